#include "archive/JobIndexSchema.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "archive/SearchFolding.h"
#include "archive/SearchText.h"

namespace velmaro::archive {

namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT);
CREATE TABLE IF NOT EXISTS job_numbers(week TEXT NOT NULL, seq INTEGER NOT NULL, state TEXT NOT NULL,
  updated TEXT NOT NULL, PRIMARY KEY(week, seq));
CREATE TABLE IF NOT EXISTS jobs(job_no TEXT PRIMARY KEY, parent_job_no TEXT, created TEXT NOT NULL,
  updated TEXT NOT NULL, state TEXT NOT NULL, customer TEXT, phone TEXT, package TEXT, folder TEXT NOT NULL,
  location TEXT NOT NULL DEFAULT 'arsiv', compliance TEXT, search TEXT, tarif_sha TEXT);
CREATE INDEX IF NOT EXISTS jobs_created ON jobs(created);
CREATE TABLE IF NOT EXISTS job_events(id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT NOT NULL,
  ts TEXT NOT NULL, state TEXT NOT NULL, detail TEXT);
CREATE INDEX IF NOT EXISTS job_events_job ON job_events(job_no);
CREATE VIRTUAL TABLE IF NOT EXISTS jobs_fts USING fts5(tokens, tokenize='unicode61');
)sql";

// The form of the full-text tokens the rows were written with. Form 2 keeps the
// letters of job numbers as written; older rows read look-alike letters as
// digits and could not tell "K7M-2418-0L" from "K7M-2418-01".
constexpr std::string_view kTokenFormKey = "fts_tokens";
constexpr std::string_view kTokenForm = "2";

std::set<std::string> JobColumns(SqliteConnection& connection) {
    std::set<std::string> columns;
    auto statement = connection.Prepare("PRAGMA table_info(jobs)");
    while (statement.Step()) {
        columns.insert(statement.Text(1));
    }
    return columns;
}

void AddMissingColumns(SqliteConnection& connection) {
    auto columns = JobColumns(connection);
    if (!columns.contains("product")) {
        connection.Exec("ALTER TABLE jobs ADD COLUMN product TEXT");
    }
    if (!columns.contains("aliases")) {
        connection.Exec("ALTER TABLE jobs ADD COLUMN aliases TEXT");
    }
}

// Switching to WAL needs the file to itself and fails at once, without the
// busy timeout, while another connection creates or reads it; so it is retried
// for as long as that timeout.
void SwitchToWal(SqliteConnection& connection) {
    constexpr int kSqliteBusy = 5;
    constexpr int kSqliteLocked = 6;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        try {
            auto mode = connection.Scalar("PRAGMA journal_mode=WAL;");
            if (mode && mode->Text() && *mode->Text() == "wal") return;
            if (std::chrono::steady_clock::now() >= deadline) {
                throw SqliteError(kSqliteBusy, "günlük kipi WAL yapılamadı");
            }
        } catch (const SqliteError& error) {
            bool busy = error.PrimaryCode() == kSqliteBusy || error.PrimaryCode() == kSqliteLocked;
            if (!busy || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(pause);
    }
}

std::int64_t CountRows(SqliteConnection& connection, std::string_view sql) {
    auto value = connection.Scalar(sql);
    return value && value->Int() ? *value->Int() : 0;
}

struct FtsRow {
    std::int64_t RowId = 0;
    std::string Tokens;
};

}  // namespace

SqliteConnection JobIndexSchema::OpenConnection(const std::string& path) {
    auto connection = SqliteConnection::Open(path);
    Init(connection);  // on failure the connection closes with the object
    return connection;
}

void JobIndexSchema::Init(SqliteConnection& connection) {
    connection.Exec("PRAGMA busy_timeout=5000;");
    SwitchToWal(connection);
    connection.Exec("PRAGMA synchronous=FULL;");
    // Another process may be creating the same file: the schema and the column
    // check happen in one write transaction, which waits for the other's.
    SqliteTransaction transaction(connection);
    connection.Exec(kSchema);
    AddMissingColumns(connection);
    transaction.Commit();
    SyncFts(connection);
}

std::string JobIndexSchema::QuickCheck(SqliteConnection& connection) {
    try {
        auto value = connection.Scalar("PRAGMA quick_check;");
        // The check has read every page; a cache left full of them makes each
        // later search recycle pages one by one (measured: searches 1.7x slower).
        connection.ReleaseMemory();
        if (!value || value->IsNull()) {
            return "?";
        }
        if (const auto* text = value->Text()) {
            return *text;
        }
        return std::to_string(*value->Int());
    } catch (const SqliteError& e) {
        return std::string("hata: ") + e.what();
    }
}

void JobIndexSchema::FtsPut(SqliteConnection& connection, std::string_view jobNo, std::string_view tokens) {
    FtsDelete(connection, jobNo);
    connection.Exec("INSERT INTO jobs_fts(rowid, tokens) SELECT rowid, $t FROM jobs WHERE job_no=$j",
                    {{"$t", std::string(tokens)}, {"$j", std::string(jobNo)}});
}

void JobIndexSchema::FtsDelete(SqliteConnection& connection, std::string_view jobNo) {
    connection.Exec("DELETE FROM jobs_fts WHERE rowid IN (SELECT rowid FROM jobs WHERE job_no=$j)",
                    {{"$j", std::string(jobNo)}});
}

void JobIndexSchema::SyncFts(SqliteConnection& connection) {
    SqliteTransaction transaction(connection);
    auto form = connection.Scalar("SELECT v FROM meta WHERE k=$k", {{"$k", std::string(kTokenFormKey)}});
    bool currentForm = form && form->Text() && *form->Text() == kTokenForm;
    if (currentForm &&
        CountRows(connection, "SELECT count(*) FROM jobs") == CountRows(connection, "SELECT count(*) FROM jobs_fts")) {
        return;
    }
    connection.Exec("DELETE FROM jobs_fts");
    std::vector<FtsRow> rows;
    {
        auto statement =
            connection.Prepare("SELECT rowid, job_no, customer, phone, product, aliases, package FROM jobs");
        while (statement.Step()) {
            auto product = statement.OptionalText(4);
            if (!product) {
                auto package = statement.OptionalText(6);
                product = package ? SearchFolding::Fold(*package) : std::string();
            }
            rows.push_back({statement.Int(0),
                            SearchText::Tokens(statement.Text(1), statement.OptionalText(2), statement.OptionalText(3),
                                               *product, statement.OptionalText(5).value_or(""))});
        }
    }
    auto insert = connection.Prepare("INSERT INTO jobs_fts(rowid, tokens) VALUES($r, $t)");
    for (const auto& row : rows) {
        insert.Bind({{"$r", row.RowId}, {"$t", row.Tokens}});
        insert.Step();
        insert.Reset();
    }
    connection.Exec("INSERT OR REPLACE INTO meta(k, v) VALUES($k, $v)",
                    {{"$k", std::string(kTokenFormKey)}, {"$v", std::string(kTokenForm)}});
    transaction.Commit();
}

}  // namespace velmaro::archive
