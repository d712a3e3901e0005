/*
 * Checks the line format of the log, how it opens its file, and how it behaves on write errors and
 * under several threads. The log is one state shared by the whole process and reached through
 * static calls, so the fixture closes it after each test. Tests open it on a path in their own
 * temporary folder, write, and read the file back while the log is still open, which works only if
 * written lines reach the file at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/common/Log.h"
#include "base/Errors.h"
#include "support/TempDir.h"

namespace velmaro::app {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test {
protected:
    // Runs before dir_ is destroyed, so the log no longer holds a file in the folder when that
    // goes.
    void TearDown() override { Log::Close(); }
    velmaro::testing::TempDir dir_;
};

// Seven is a minimum width: 0 gets six spaces, 1234567 fills the field, and 12345678 widens it
// instead of being cut.
TEST_F(LogTest, LinesCarryTheElapsedMillisecondsRightAlignedInSeven) {
    EXPECT_EQ(Log::FormatLine(0, "başlıyor"), "[      0 ms] başlıyor\r\n");
    EXPECT_EQ(Log::FormatLine(1234567, "x"), "[1234567 ms] x\r\n");
    EXPECT_EQ(Log::FormatLine(12345678, "x"), "[12345678 ms] x\r\n");
}

TEST_F(LogTest, WritesBeforeOpenGoNowhereAndOpenStartsTheFileEmpty) {
    Log::Write("kayıp satır");
    const auto path = dir_ / "alt/klasor/velmaro.log";
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before Open has to discard it.
    std::ofstream(path) << "eski içerik\n";
    Log::Open(path);
    Log::Write("ilk satır");
    Log::Write("ikinci · satır");
    const std::string text = ReadAll(path);
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\[ {0,6}\d+ ms\] ilk satır\r\n\[ {0,6}\d+ ms\] ikinci · satır\r\n)")))
        << text;
}

TEST_F(LogTest, OpenCreatesMissingFoldersAndRaisesWhatItCannotOpen) {
    Log::Open(std::nullopt);
    Log::Open(dir_ / "a/b/c.log");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "a/b/c.log"));
    EXPECT_THROW(Log::Open(std::filesystem::path("")), IoError);
    // A regular file stands where the log path needs a folder, so the folder cannot be created.
    std::ofstream(dir_ / "dosya") << "x";
    EXPECT_THROW(Log::Open(dir_ / "dosya/alt.log"), IoError);
    // The log that was open stays the log.
    Log::Write("hala burada");
    EXPECT_NE(ReadAll(dir_ / "a/b/c.log").find("hala burada"), std::string::npos);
}

TEST_F(LogTest, AFullDiskIsReportedOnceAndNeverThrown) {
    // On Linux this device opens normally but fails writes with a disk-full error.
    Log::Open(std::filesystem::path("/dev/full"));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        Log::Write("disk dolu");
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("günlüğe yazılamadı"), std::string::npos);
    // Equal first and last positions mean one occurrence. The check above is needed because two
    // misses would be equal too.
    EXPECT_EQ(reported.find("günlüğe yazılamadı"), reported.rfind("günlüğe yazılamadı"));
}

TEST_F(LogTest, LinesOfManyThreadsNeverInterleave) {
    const auto path = dir_ / "es.log";
    Log::Open(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                Log::Write("iş parçacığı " + std::to_string(t) + " satır " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(ReadAll(path));
    int count = 0;
    // getline removes only the \n, so the \r is still part of the line.
    const std::regex form(R"(\[ {0,6}\d+ ms\] iş parçacığı \d satır \d+\r)");
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(std::regex_match(line, form)) << line;
    }
    EXPECT_EQ(count, 8 * 500);
}

}  // namespace
}  // namespace velmaro::app
