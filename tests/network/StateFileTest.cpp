/*
 * Runs FileJobNumberStore against a real file and checks the exact JSON it writes, the permissions
 * it leaves, and how it reads text that is partial, impossible or broken. The fixture gives each
 * test its own folder, and either a save or WriteFile puts the state file there. Saves finish in
 * the background, so a test waits for WaitUntilSaved before it looks at the file. Contents are
 * then checked as raw text or through a second store on the same path, which has only the disk to
 * go by.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/WholeFile.h"
#include "network/FileJobNumberStore.h"
#include "network/StateFile.h"
#include "network/support/LanFixtures.h"

namespace velmaro::network {
namespace {

using test::PcA;
using test::PcB;
using test::Row;

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes that run at the same time out of each
        // other's folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("velmaro-lan-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        // The inner folder is not created here, so the first save has to make the missing parents
        // itself.
        path_ = folder_ / "dizin" / "is-no-ag.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Puts text in place without going through the store. Binary mode keeps the bytes exact, and
    // the temporary stream closes at the end of the statement, so a store opened next sees all of
    // it.
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
};

TEST_F(StateFileTest, WritesTheWholeTableCompactlyInOrder) {
    FileJobNumberStore store(path_);
    // A missing file counts as an empty table, and loading must not create it.
    EXPECT_TRUE(store.Load().empty());
    EXPECT_FALSE(std::filesystem::exists(path_));

    JobNumberRow committed = Row("2451", 2, 1, JobState::Kaydedildi, PcA(), 1765000000000);
    committed.OldSeq = 7;
    store.Save({Row("2450", 1, 0, JobState::Ayrildi, PcB(), 5, true), committed});
    // This save passes one row, yet the text below holds three: a save adds to the rows saved
    // before it and does not replace the table.
    store.Save({Row("2451", 3, 0, JobState::Bosaldi, PcA(), 6)});
    store.WaitUntilSaved();
    const auto text = WholeFile::TryRead(path_);
    ASSERT_TRUE(text);
    // Rows come out by week, then number. The Ayrildi row's lease is its stamp 5 plus 900000; the
    // other two have 0. A row that owes no renumbering has no OwedRenumber member.
    EXPECT_EQ(*text, "[{\"Week\":\"2450\",\"Seq\":1,\"Epoch\":0,\"State\":\"Ayrildi\","
                     "\"Owner\":\"10000000-0000-0000-0000-000000000002\",\"StampMs\":5,\"LeaseMs\":900005,"
                     "\"Temporary\":true,\"OldSeq\":-1},"
                     "{\"Week\":\"2451\",\"Seq\":2,\"Epoch\":1,\"State\":\"Kaydedildi\","
                     "\"Owner\":\"00112233-4455-6677-8899-aabbccddeeff\",\"StampMs\":1765000000000,\"LeaseMs\":0,"
                     "\"Temporary\":false,\"OldSeq\":7},"
                     "{\"Week\":\"2451\",\"Seq\":3,\"Epoch\":0,\"State\":\"Bosaldi\","
                     "\"Owner\":\"00112233-4455-6677-8899-aabbccddeeff\",\"StampMs\":6,\"LeaseMs\":0,"
                     "\"Temporary\":false,\"OldSeq\":-1}]");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits; only the owner may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path_.string() + ".~vl"));

    FileJobNumberStore reread(path_);
    const auto rows = reread.Load();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], committed);
    EXPECT_FALSE(reread.LoadProblem());
}

TEST_F(StateFileTest, ReadsLenientlyWhereTheFormatAllows) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<JobNumberRow> expected;
    };
    // What a row with only Week, Seq and State must load as: epoch 0, an empty owner and stamp 0.
    JobNumberRow defaults = Row("2451", 4, 0, JobState::Kaydedildi, {}, 0);
    std::vector<Case> cases = {
        {"null", "null", {}},
        {"empty array", "[]", {}},
        {"state as number, missing members default",
         R"([{"Week":"2451","Seq":4,"State":2,"Extra":{"x":[1]}}])",
         {defaults}},
        {"later duplicate wins",
         R"([{"Week":"2451","Seq":4,"State":"Ayrildi"},{"Week":"2451","Seq":4,"State":"Kaydedildi"}])",
         {defaults}},
    };
    // Added apart from the list because it needs a changed copy of the defaults.
    JobNumberRow owed = defaults;
    owed.OwedRenumber = JobState::Kaydedildi;
    cases.push_back(
        {"a renumbering still owed", R"([{"Week":"2451","Seq":4,"State":2,"OwedRenumber":"Kaydedildi"}])", {owed}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        FileJobNumberStore store(path_);
        EXPECT_EQ(store.Load(), c.expected);
        EXPECT_FALSE(store.LoadProblem());
    }
    // The owed renumbering is one more member after the nine, which readers
    // that do not know it skip.
    FileJobNumberStore store(path_);
    store.Save({owed});
    store.WaitUntilSaved();
    // The pattern includes the closing brace, so the owed state has to be the row's last member.
    EXPECT_NE(WholeFile::TryRead(path_)->find(R"("OldSeq":-1,"OwedRenumber":"Kaydedildi"})"), std::string::npos);
}

// Two levels of failure: a well-formed row with an unacceptable value costs only that row, while
// text or a value that cannot be read costs the whole file.
TEST_F(StateFileTest, ImpossibleRowsAreLeftOutAndBrokenFilesSetAside) {
    // Seven rows, of which only number 6 survives. The others fail on a null week, number 46656, a
    // non-digit in the week, number -1, OldSeq -7 (only -1 stands for none) and a missing State,
    // which has no default.
    WriteFile(R"([{"Week":null,"Seq":1,"State":1},{"Week":"2451","Seq":46656,"State":1},)"
              R"({"Week":"24x1","Seq":1,"State":1},{"Week":"2451","Seq":-1,"State":1},)"
              R"({"Week":"2451","Seq":5,"State":"Ayrildi","OldSeq":-7},{"Week":"2451","Seq":7},)"
              R"({"Week":"2451","Seq":6,"State":1}])");
    FileJobNumberStore store(path_);
    const auto rows = store.Load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Seq, 6);
    ASSERT_TRUE(store.LoadProblem());
    EXPECT_NE(store.LoadProblem()->find("6 rows"), std::string::npos);

    // The last number is 2^32 + 1, which would turn into a valid 1 if it were cut to 32 bits.
    for (const char* broken :
         {"", "{", R"([{"Week":"2451","Seq":1,"State":"Yok"}])", R"({"Week":"2451"})", R"([{"Week":"2451","Seq":1.5}])",
          R"([{"Week":"2451","Seq":1,"Owner":"abc"}])", R"([{"Week":"2451","Seq":4294967297}])"}) {
        SCOPED_TRACE(broken);
        // Clears the file set aside in the previous pass, so the expected suffix is -1 every time.
        std::filesystem::remove_all(folder_);
        WriteFile(broken);
        FileJobNumberStore bad(path_);
        EXPECT_TRUE(bad.Load().empty());
        ASSERT_TRUE(bad.LoadProblem());
        EXPECT_FALSE(std::filesystem::exists(path_));
        const auto aside = WholeFile::TryRead(path_.string() + ".bozuk-1");
        ASSERT_TRUE(aside);
        // The set-aside copy must keep the original bytes, even when there are none.
        EXPECT_EQ(*aside, broken);
        // The next save starts a fresh file.
        bad.Save({Row("2451", 1, 0, JobState::Ayrildi, PcA(), 1)});
        bad.WaitUntilSaved();
        EXPECT_EQ(FileJobNumberStore(path_).Load().size(), 1u);
    }
}

}  // namespace
}  // namespace velmaro::network
