/*
 * Runs typed searches and filters against a small archive and compares the job numbers that come
 * back, order included. The fixture opens an archive before each test and indexes three jobs that
 * differ in name, phone, date, state and package. Found turns the rows of a search into job
 * numbers, and FoundText wraps it for queries that set nothing but the text. Expected lists put
 * the latest creation time first, so a changed sort order fails here just as a wrong match does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

struct Job {
    std::string No;
    std::string Customer;
    std::string Phone;
    std::string Created;
    std::string State = "basildi";
    std::optional<JobPackage> Package;
};

class JobArchiveSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = fixture_.Open();
        // 0B and 0C lie one minute apart on either side of local midnight. In UTC both fall on 2
        // May (20:59 and 21:00), so the date test notices if days are cut in UTC instead of at the
        // job's own offset.
        const std::vector<Job> jobs = {
            {"K7M-2418-0A", "Şükrü Işık", "+90 (532) 111 22 33", "2024-05-02T10:00:00+03:00", "basildi",
             JobPackage{"bio", "Biyometrik 50%_özel", "10x15", 1, {PackageItem{"TR-PASAPORT", 4}}}},
            {"K7M-2418-0B", "Çağla İnce", "0212 444 55 66", "2024-05-02T23:59:00+03:00", "islendi", std::nullopt},
            {"K7M-2418-0C", "Ayşe Öztürk", "05051234567", "2024-05-03T00:00:00+03:00", "taslak",
             JobPackage{"ves", "Vesikalık", "10x15", 1, {PackageItem{"TR-VESIKALIK", 6}}}},
        };
        for (const auto& job : jobs)
            Index(job);
    }

    void Index(const Job& job) {
        JobTarif tarif;
        tarif.JobNo = job.No;
        tarif.Customer = job.Customer;
        tarif.Phone = job.Phone;
        // Created must be a readable timestamp, because the parse result is dereferenced without a
        // check.
        tarif.Created = *DateTimeOffset::Parse(job.Created);
        tarif.Updated = tarif.Created;
        tarif.State = job.State;
        tarif.Package = job.Package;
        // RelFolder takes the record itself, so the fields have to be filled before this call.
        archive_->Index(tarif, JobArchive::RelFolder(tarif), "yerel", "", "dizine alındı");
    }

    std::vector<std::string> Found(const ArchiveQuery& query) {
        std::vector<std::string> numbers;
        for (const auto& row : archive_->Search(query))
            numbers.push_back(row.JobNo);
        return numbers;
    }

    std::vector<std::string> FoundText(const std::string& text) {
        ArchiveQuery query;
        query.Text = text;
        return Found(query);
    }

    ArchiveFixture fixture_;
    // Declared after fixture_ and therefore destroyed before it, so the archive is gone by the
    // time the fixture is torn down.
    std::unique_ptr<JobArchive> archive_;
};

using Numbers = std::vector<std::string>;

TEST_F(JobArchiveSearchTest, TypedTextFindsTheJobHoweverItIsTyped) {
    struct Case {
        std::string Typed;
        Numbers Expected;
    };
    // Both sides are folded: "isik" meets "Işık", and a phone is found with or without 0 or +90,
    // or by its last four digits. The letter O in "OA" is read as zero. Text that holds no letter
    // or digit, such as "--", sets no condition and returns the three jobs.
    const std::vector<Case> cases = {
        {"sukru", {"K7M-2418-0A"}},
        {"ŞÜKRÜ IŞIK", {"K7M-2418-0A"}},
        {"isik", {"K7M-2418-0A"}},
        {"ılgaz", {}},
        {"cagla ince", {"K7M-2418-0B"}},
        {"İNCE", {"K7M-2418-0B"}},
        {"öz", {"K7M-2418-0C"}},
        {"532 111 2233", {"K7M-2418-0A"}},
        {"0532 111 22 33", {"K7M-2418-0A"}},
        {"+90 532 111 22 33", {"K7M-2418-0A"}},
        {"05321112233", {"K7M-2418-0A"}},
        {"2233", {"K7M-2418-0A"}},
        {"(212) 444-55-66", {"K7M-2418-0B"}},
        {"5051234567", {"K7M-2418-0C"}},
        {"k7m 2418 0a", {"K7M-2418-0A"}},
        {"K7M-2418-OA", {"K7M-2418-0A"}},
        {"24180a", {"K7M-2418-0A"}},
        {"2418", {"K7M-2418-0C", "K7M-2418-0B", "K7M-2418-0A"}},
        {"vesikalik", {"K7M-2418-0C"}},
        {"--", {"K7M-2418-0C", "K7M-2418-0B", "K7M-2418-0A"}},
        {"", {"K7M-2418-0C", "K7M-2418-0B", "K7M-2418-0A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoundText(c.Typed), c.Expected) << c.Typed;
    }
}

TEST_F(JobArchiveSearchTest, QuerySyntaxInTypedTextNeverBreaksOrWidensTheSearch) {
    const Numbers all = {"K7M-2418-0C", "K7M-2418-0B", "K7M-2418-0A"};
    struct Case {
        std::string Typed;
        Numbers Expected;
    };
    // Typed words must all match the same job. "sukru OR ayse" is empty because 0A has no "or" or
    // "ayse", whereas a working OR operator would return 0A and 0C.
    const std::vector<Case> cases = {
        {R"(sukru" OR "ayse)", {}},  // OR stays a word, the quote cannot end the string
        {"sukru OR ayse", {}},
        {"NEAR(sukru ayse", {}},
        {"tokens:sukru", {}},         // no column filter
        {"-sukru", {"K7M-2418-0A"}},  // no negation
        {"^sukru", {"K7M-2418-0A"}},
        {"sukru*", {"K7M-2418-0A"}},
        {"'; DROP TABLE jobs; --", {}},
        {"\"", all},  // punctuation only: no text condition at all
        {"*", all},
        {"%", all},
    };
    for (const auto& c : cases) {
        Numbers found;
        EXPECT_NO_THROW(found = FoundText(c.Typed)) << c.Typed;
        EXPECT_EQ(found, c.Expected) << c.Typed;
    }
    // The DROP TABLE text was searched for as plain words, so the three rows are still there.
    EXPECT_EQ(archive_->Count(), 3);
}

TEST_F(JobArchiveSearchTest, ProductFilterMatchesWildcardsLiterally) {
    struct Case {
        std::string Product;
        Numbers Expected;
    };
    // As a wildcard "%" would return more than 0A, and "5_%" would match "50%_özel"; taken
    // literally, "5_%" occurs nowhere. "tr-vesikalik" shows that item codes are searched besides
    // the package name. Blanks alone mean no filter.
    const std::vector<Case> cases = {
        {"biyometrik", {"K7M-2418-0A"}},
        {"50%_", {"K7M-2418-0A"}},
        {"%", {"K7M-2418-0A"}},
        {"_", {"K7M-2418-0A"}},
        {"5_%", {}},
        {"tr-vesikalik", {"K7M-2418-0C"}},
        {"ÖZEL", {"K7M-2418-0A"}},
        {"  ", {"K7M-2418-0C", "K7M-2418-0B", "K7M-2418-0A"}},
    };
    for (const auto& c : cases) {
        ArchiveQuery query;
        query.Product = c.Product;
        EXPECT_EQ(Found(query), c.Expected) << c.Product;
    }
}

TEST_F(JobArchiveSearchTest, DateBoundsIncludeTheWholeLastDay) {
    ArchiveQuery query;
    query.To = CivilDate{2024, 5, 2};
    EXPECT_EQ(Found(query), (Numbers{"K7M-2418-0B", "K7M-2418-0A"}));
    // With To still at 2 May, a From of 3 May would give an empty range.
    query.To.reset();
    query.From = CivilDate{2024, 5, 3};
    EXPECT_EQ(Found(query), Numbers{"K7M-2418-0C"});
    query.From = CivilDate{2024, 5, 2};
    query.To = CivilDate{2024, 5, 2};
    query.Text = "ince";
    EXPECT_EQ(Found(query), Numbers{"K7M-2418-0B"});
}

TEST_F(JobArchiveSearchTest, FiltersLimitAndDeletedRows) {
    ArchiveQuery query;
    // Returns the draft and the processed job and leaves out the printed one.
    query.Filter = "yarim";
    EXPECT_EQ(Found(query), (Numbers{"K7M-2418-0C", "K7M-2418-0B"}));
    query.Text = "2418";
    query.Limit = 1;
    EXPECT_EQ(Found(query), Numbers{"K7M-2418-0C"});
    // Starts from a new query so that the text and the limit of 1 do not carry over into the day
    // filters.
    query = ArchiveQuery{};
    query.Filter = "bugun";
    EXPECT_EQ(Found(query), Numbers{});
    Index({"K7M-2418-0D", "Bugünkü Müşteri", "", DateTimeOffset::Now().ToRoundTrip(), "basildi", std::nullopt});
    EXPECT_EQ(Found(query), Numbers{"K7M-2418-0D"});
    query.Filter = "hafta";
    EXPECT_EQ(Found(query), Numbers{"K7M-2418-0D"});
    EXPECT_EQ(archive_->TodayCount(), 1);
}

}  // namespace
}  // namespace velmaro::archive
