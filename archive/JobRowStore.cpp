/*
 * Maps job records to index rows and back, and tracks which weekly sequences are taken. Upsert and
 * DeleteJob each change the jobs row and its full-text row together, so the caller's transaction
 * has to cover both statements. WriteNumberStateOf derives a number's state from the record and
 * stores it through SetNumberState; NextSequence later reads those rows to pick a sequence. Rows
 * and Events turn query results back into structs. The class keeps no state of its own; everything
 * goes through the connection passed in.
 */
#include "archive/JobRowStore.h"

#include "archive/JobIndexSchema.h"
#include "archive/JobNumber.h"
#include "archive/JobState.h"
#include "archive/SearchText.h"

namespace velmaro::archive {

namespace {

// The update list leaves out parent_job_no and created, which is what preserves their first
// values; a plain INSERT OR REPLACE would overwrite them. The $ names must match the bindings in
// Upsert.
constexpr std::string_view kUpsert = R"sql(
INSERT INTO jobs(job_no, parent_job_no, created, updated, state, customer, phone, package, folder, location,
                 compliance, search, tarif_sha, product, aliases)
VALUES($j, $p, $c, $u, $s, $cu, $ph, $pk, $f, $l, $co, $se, $h, $pr, $a)
ON CONFLICT(job_no) DO UPDATE SET updated=excluded.updated, state=excluded.state, customer=excluded.customer,
  phone=excluded.phone, package=excluded.package, folder=excluded.folder, location=excluded.location,
  compliance=excluded.compliance, search=excluded.search, tarif_sha=excluded.tarif_sha,
  product=excluded.product, aliases=excluded.aliases
)sql";

// Rows reads these columns by position, so a change of order or number here must be made there
// too. The trailing space lets a clause be appended directly.
constexpr std::string_view kRowColumns =
    "SELECT job_no, parent_job_no, created, updated, state, customer, phone, package, folder, location, compliance "
    "FROM jobs ";

// Throws instead of substituting a time, so one unreadable timestamp fails the whole Rows or
// Events call.
DateTimeOffset ParseTime(const std::string& text) {
    auto parsed = DateTimeOffset::Parse(text);
    if (!parsed) {
        throw InvalidDataError("dizinde okunamayan zaman: " + text);
    }
    return *parsed;
}

}  // namespace

void JobRowStore::Upsert(SqliteConnection& db, const JobTarif& tarif, std::string_view rel, std::string_view location,
                         std::string_view hash) {
    // Without a package this stays empty and is bound that way, while product becomes an empty
    // string.
    std::optional<std::string> package;
    std::string product;
    if (tarif.Package) {
        package = tarif.Package->Name;
        // The product key covers the name, id, paper and every item's spec, but not the copies or
        // counts.
        std::vector<std::string> parts = {tarif.Package->Name, tarif.Package->Id, tarif.Package->Paper};
        for (const auto& item : tarif.Package->Items)
            parts.push_back(item.Spec);
        product = SearchText::ProductKey(parts);
    }
    std::string aliases = SearchText::JoinSpaced(tarif.OldJobNos);
    db.Exec(kUpsert, {{"$j", tarif.JobNo},
                      {"$p", tarif.ParentJobNo},
                      {"$c", tarif.Created.ToRoundTrip()},
                      {"$u", tarif.Updated.ToRoundTrip()},
                      {"$s", tarif.State},
                      {"$cu", tarif.Customer},
                      {"$ph", tarif.Phone},
                      {"$pk", package},
                      {"$f", std::string(rel)},
                      {"$l", std::string(location)},
                      {"$co", tarif.Compliance},
                      {"$se", SearchText::SearchKey(tarif.JobNo, tarif.Customer, tarif.Phone)},
                      {"$h", std::string(hash)},
                      {"$pr", product},
                      {"$a", aliases}});
    // Gets the same product and aliases strings as the row above, so that the jobs row and its
    // full-text row describe the same job.
    JobIndexSchema::FtsPut(db, tarif.JobNo,
                           SearchText::Tokens(tarif.JobNo, tarif.Customer, tarif.Phone, product, aliases));
}

void JobRowStore::InsertEvent(SqliteConnection& db, std::string_view jobNo, const DateTimeOffset& ts,
                              std::string_view state, const std::optional<std::string>& detail) {
    db.Exec("INSERT INTO job_events(job_no, ts, state, detail) VALUES($j, $t, $s, $d)",
            {{"$j", std::string(jobNo)}, {"$t", ts.ToRoundTrip()}, {"$s", std::string(state)}, {"$d", detail}});
}

void JobRowStore::SetNumberState(SqliteConnection& db, std::string_view week, std::int64_t seq,
                                 std::string_view state) {
    // The updated column holds the time of this write, not a time taken from the job's record.
    db.Exec("INSERT OR REPLACE INTO job_numbers(week, seq, state, updated) VALUES($w, $q, $s, $u)",
            {{"$w", std::string(week)},
             {"$q", seq},
             {"$s", std::string(state)},
             {"$u", DateTimeOffset::Now().ToRoundTrip()}});
}

void JobRowStore::WriteNumberStateOf(SqliteConnection& db, const JobTarif& tarif) {
    // Cancelling a job that has a parent therefore never releases a sequence.
    if (tarif.ParentJobNo) return;
    // Read as written: a look-alike reading would release or commit another
    // job's number ("K7M-2418-0L" is not "K7M-2418-01").
    auto number = JobNumber::ParseExact(tarif.JobNo);
    // A record whose number is still empty ends here without an error.
    if (!number) return;
    // The default covers drafts, processed jobs and any unknown state. "BOSALDI" is the one state
    // that NextSequence hands out again.
    std::string_view state = "AYRILDI";
    if (tarif.State == JobState::Cancelled) {
        state = "BOSALDI";
    } else if (JobState::IsDone(tarif.State)) {
        state = "KAYDEDILDI";
    }
    SetNumberState(db, number->Week, number->Seq, state);
}

// With sequences 1, 2 and 3 stored and 2 released, this returns 2; with none released it returns
// 4. It only reads, so until the caller records the result with SetNumberState, a second call
// gives the same sequence.
std::int64_t JobRowStore::NextSequence(SqliteConnection& db, std::string_view week) {
    const SqlParams params = {{"$w", std::string(week)}};
    auto released = db.Scalar("SELECT min(seq) FROM job_numbers WHERE week=$w AND state='BOSALDI'", params);
    // min() and max() over no rows still yield one row holding NULL, so the value is tested as
    // well as the row.
    if (released && released->Int()) return *released->Int();
    auto highest = db.Scalar("SELECT max(seq) FROM job_numbers WHERE week=$w", params);
    if (highest && highest->Int()) return *highest->Int() + 1;
    return 1;
}

bool JobRowStore::Has(SqliteConnection& db, std::string_view jobNo) {
    return db.Scalar("SELECT 1 FROM jobs WHERE job_no=$j", {{"$j", std::string(jobNo)}}).has_value();
}

// No statement here touches job_events or job_numbers; releasing the sequence is a separate call
// to SetNumberState.
void JobRowStore::DeleteJob(SqliteConnection& db, std::string_view jobNo) {
    JobIndexSchema::FtsDelete(db, jobNo);
    db.Exec("DELETE FROM jobs WHERE job_no=$j", {{"$j", std::string(jobNo)}});
}

// The tail is joined to the SQL as text, so it should hold only clauses and $ names, with the
// values in params.
std::vector<JobRow> JobRowStore::Rows(SqliteConnection& db, std::string_view tail, const SqlParams& params) {
    auto statement = db.Prepare(std::string(kRowColumns) + std::string(tail));
    statement.Bind(params);
    std::vector<JobRow> rows;
    while (statement.Step()) {
        rows.push_back(JobRow{statement.Text(0), statement.OptionalText(1), ParseTime(statement.Text(2)),
                              ParseTime(statement.Text(3)), statement.Text(4), statement.OptionalText(5),
                              statement.OptionalText(6), statement.OptionalText(7), statement.Text(8),
                              statement.Text(9), statement.OptionalText(10)});
    }
    return rows;
}

std::vector<JobEvent> JobRowStore::Events(SqliteConnection& db, std::string_view jobNo, std::int32_t limit) {
    // Ordering by id gives the latest inserted event first, even where the timestamps disagree.
    // SQLite treats a negative limit as no limit.
    auto statement = db.Prepare("SELECT ts, state, detail FROM job_events WHERE job_no=$j ORDER BY id DESC LIMIT $l");
    statement.Bind({{"$j", std::string(jobNo)}, {"$l", limit}});
    std::vector<JobEvent> events;
    while (statement.Step()) {
        // A NULL detail reads as empty text, so callers cannot tell the two apart.
        events.push_back(
            JobEvent{ParseTime(statement.Text(0)), statement.Text(1), statement.OptionalText(2).value_or("")});
    }
    return events;
}

}  // namespace velmaro::archive
