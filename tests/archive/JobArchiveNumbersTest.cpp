/*
 * Checks how weekly job numbers are handed out, released and kept unique. Reserve picks a sequence
 * for the week of a date and ReserveExact claims a given one, while CreateJob, Update and Cancel
 * move the number's state along with the job. The tests read or change the job_numbers table
 * directly with SqliteCli to set up a state or to see what was stored. Sequences are written in
 * base 36, so 0A is 10 and 0L is 21.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/JobArchive.h"
#include "archive/JobTarif.h"

namespace velmaro::archive {
namespace {

// The text has to be a valid time, since the result is used without a check.
DateTimeOffset At(const std::string& text) {
    return *DateTimeOffset::Parse(text);
}

TEST(JobArchiveNumbersTest, ReserveTakesReleasedSequencesFirstThenContinues) {
    ArchiveFixture f;
    auto archive = f.Open();
    const auto may = At("2024-05-02T10:00:00+03:00");
    struct Step {
        std::string Action;  // "reserve" or "release <seq>"
        // Compared only for reserve steps; a release step carries 0 as a filler.
        int Expected;
    };
    // After 1, 2 and 3 are taken, releasing 2 makes the next reserve return 2. The one after that
    // goes on from the highest number with 4.
    const std::vector<Step> steps = {
        {"reserve", 1}, {"reserve", 2}, {"reserve", 3}, {"release 2", 0}, {"reserve", 2}, {"reserve", 4},
    };
    for (const auto& step : steps) {
        if (step.Action == "reserve") {
            auto number = archive->Reserve(may);
            EXPECT_EQ(number.Studio, "K7M");
            EXPECT_EQ(number.Week, "2418");
            EXPECT_EQ(number.Seq, step.Expected);
        } else {
            // The release is written straight into the table. Skipping 8 characters drops the word
            // and its space and leaves the sequence.
            SqliteCli(f.Db(),
                      "UPDATE job_numbers SET state='BOSALDI' WHERE week='2418' AND seq=" + step.Action.substr(8));
        }
    }
    // This Monday belongs to ISO week 1 of 2025, so both year and week differ from the calendar
    // year.
    EXPECT_EQ(archive->Reserve(At("2024-12-30T09:00:00+03:00")).Week, "2501");
}

TEST(JobArchiveNumbersTest, ReserveRefusesBeforeWritingWhenTheWeekIsFull) {
    ArchiveFixture f;
    auto archive = f.Open();
    // The highest sequence allowed, 36 * 36 * 36 - 1, or ZZZ in base 36. One row is enough to fill
    // the week, because reserving goes on from the highest sequence and does not fill gaps that
    // were never used.
    archive->ReserveExact("2418", 46655);
    EXPECT_THROW(archive->Reserve(At("2024-05-02T10:00:00+03:00")), InvalidOperationError);
    // Still one row, so the refused Reserve left nothing behind.
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT count(*) || ' ' || max(seq) FROM job_numbers WHERE week='2418'"), "1 46655");
    EXPECT_THROW(archive->ReserveExact("2418", 46656), ArgumentError);
    // Four characters long like a real week, so a check of the length alone would let it through.
    EXPECT_THROW(archive->ReserveExact("24/8", 1), ArgumentError);
}

TEST(JobArchiveNumbersTest, ReserveExactOverwritesAnyState) {
    ArchiveFixture f;
    auto archive = f.Open();
    SqliteCli(f.Db(), "INSERT INTO job_numbers VALUES('2418', 10, 'KAYDEDILDI', 'x')");
    // The row already counts as saved, yet an exact reservation sets it back to reserved without
    // an error.
    auto number = archive->ReserveExact("2418", 10);
    EXPECT_EQ(number.ToString(), "K7M-2418-0A");
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT state FROM job_numbers WHERE week='2418' AND seq=10"), "AYRILDI");
}

TEST(JobArchiveNumbersTest, CancellingALookAlikeNumberReleasesOnlyThatNumber) {
    ArchiveFixture f;
    auto archive = f.Open();
    const auto may = At("2024-05-02T10:00:00+03:00");
    archive->ReserveExact("2418", 1);
    auto printed = archive->CreateJob("K7M-2418-01", std::nullopt, std::nullopt);
    printed.Tarif.Customer = "Şükrü Işık";
    archive->Update(printed.Tarif, printed.Folder, "basildi", "basıldı");
    // Sequence 21 is written 0L, which is easily read as 01, the printed job. Treating the two as
    // one would release or overwrite the wrong number.
    archive->ReserveExact("2418", 21);
    auto cancelled = archive->CreateJob("K7M-2418-0L", std::nullopt, std::nullopt);
    archive->Cancel(cancelled.Tarif, cancelled.Folder, "vazgeçti");
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT seq || ' ' || state FROM job_numbers WHERE week='2418' ORDER BY seq"),
              "1 KAYDEDILDI\n21 BOSALDI");

    auto next = archive->Reserve(may);
    EXPECT_EQ(next.ToString(), "K7M-2418-0L");
    archive->CreateJob(next.ToString(), std::nullopt, std::nullopt);
    // The printed job is untouched, and a number in use is never created again.
    EXPECT_THROW(archive->CreateJob("K7M-2418-01", std::nullopt, std::nullopt), InvalidOperationError);
    auto row = archive->Get("K7M-2418-01");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->State, "basildi");
    EXPECT_EQ(row->Customer, "Şükrü Işık");
    EXPECT_EQ(JobTarif::Load(printed.Folder).Record.State, "basildi");
    // Both 1 and 21 are in use again and nothing is released, so counting goes on after 21.
    EXPECT_EQ(archive->Reserve(may).Seq, 22);

    // A search names the job typed; the look-alike reading only helps when
    // nothing is named as typed.
    auto found = [&](const std::string& text) {
        ArchiveQuery query;
        query.Text = text;
        std::vector<std::string> numbers;
        for (const auto& job : archive->Search(query))
            numbers.push_back(job.JobNo);
        return numbers;
    };
    EXPECT_EQ(found("K7M-2418-0L"), std::vector<std::string>{"K7M-2418-0L"});
    EXPECT_EQ(found("K7M-2418-01"), std::vector<std::string>{"K7M-2418-01"});
    EXPECT_EQ(found("K7M-2418-0I"), std::vector<std::string>{"K7M-2418-01"});
}

TEST(JobArchiveNumbersTest, ThreadsAndASecondConnectionNeverShareASequence) {
    ArchiveFixture f;
    auto first = f.Open();
    auto second = f.Open();  // another connection to the same file, as a second instance would have
    const auto may = At("2024-05-02T10:00:00+03:00");
    std::vector<std::vector<int>> taken(8);
    std::vector<std::string> errors(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop changes it while threads run. Each
        // thread writes only to its own slot in the two vectors, so they need no lock.
        threads.emplace_back([&, t] {
            JobArchive& archive = t % 2 == 0 ? *first : *second;
            try {
                for (int i = 0; i < 40; ++i)
                    taken[t].push_back(archive.Reserve(may).Seq);
            } catch (const std::exception& e) {
                errors[t] = e.what();  // a deferred transaction fails here with "database is locked"
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Comparing the whole list shows the message of a thread that failed, not just that one did.
    EXPECT_EQ(errors, std::vector<std::string>(8));
    std::set<int> distinct;
    std::size_t all = 0;
    for (const auto& list : taken) {
        distinct.insert(list.begin(), list.end());
        all += list.size();
    }
    // A sequence handed out twice would be counted twice in the total but only once in the set.
    EXPECT_EQ(distinct.size(), all);
}

// A number whose job is kept only in the archive tree (made on another PC, or
// left out of this index) is in use: creating it again is refused, and neither
// the archive copy nor the buffer tree changes.
TEST(JobArchiveNumbersTest, NumberWhoseFolderIsInTheArchiveTreeIsNotCreatedAgain) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->ArchiveAvailable());
    JobTarif kept;
    kept.JobNo = "K7M-2418-0D";
    kept.Customer = "Ayşe Öztürk";
    const fs::path folder = f.ArchiveBase() / "2024/W18/K7M-2418-0D";
    // Saved straight into the archive tree, past the archive object, so the index has no row for
    // this job and only the folder shows that the number is taken.
    JobTarif::Save(kept, folder);
    const std::string record = ReadFile(folder / JobTarif::FileName);

    EXPECT_THROW(archive->CreateJob("K7M-2418-0D", std::nullopt, std::nullopt), InvalidOperationError);
    EXPECT_EQ(ReadFile(folder / JobTarif::FileName), record);
    EXPECT_FALSE(fs::exists(f.Buffer() / "2024/W18/K7M-2418-0D"));
    // The refusal must not add the found job to the index as a side effect.
    EXPECT_FALSE(archive->Get("K7M-2418-0D"));
}

}  // namespace
}  // namespace velmaro::archive
