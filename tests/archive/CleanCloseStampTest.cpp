/*
 * Checks when CleanCloseStamp allows the check of a database file to be skipped on the next open.
 * Record leaves a stamp at PathFor(db), and Take tells whether the file is still the one recorded,
 * with no log content beside it, and removes the stamp. The table makes one change between the two
 * calls, and a second Take must always refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FileHelpers.h"
#include "archive/CleanCloseStamp.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

// Creates the file when it is missing, so appending an empty string yields a log of length 0.
void Append(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Overwrites bytes in place and puts the modification time back, as a careless
// copy tool or a deliberate edit might: the change time still gives it away.
void OverwriteKeepingModifiedTime(const fs::path& path) {
    const auto modified = fs::last_write_time(path);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Replaces bytes 4 and 5 only, so the size stays the same and cannot reveal the change
        // either.
        file.seekp(4);
        file.write("XX", 2);
    }
    fs::last_write_time(path, modified);
}

TEST(CleanCloseStampTest, OnlyAnUntouchedFileWithoutLeftOverLogSkipsTheCheck) {
    struct Case {
        std::string Name;
        std::function<void(const fs::path& db)> AfterClose;
        bool Skips;
    };
    const Case cases[] = {
        {"untouched", [](const fs::path&) {}, true},
        {"no stamp", [](const fs::path& db) { fs::remove(CleanCloseStamp::PathFor(db)); }, false},
        {"appended to", [](const fs::path& db) { Append(db, "x"); }, false},
        {"overwritten, time put back", OverwriteKeepingModifiedTime, false},
        {"replaced by a copy", [](const fs::path& db) {
             // The bytes are identical, but the rename puts another file in the database's place,
             // and the stamp must not cover it.
             fs::copy_file(db, db.string() + ".kopya");
             fs::rename(db.string() + ".kopya", db);
         }, false},
        {"log left by a crash", [](const fs::path& db) { Append(db.string() + "-wal", "log"); }, false},
        {"empty log", [](const fs::path& db) { Append(db.string() + "-wal", ""); }, true},
        {"damaged stamp", [](const fs::path& db) {
             std::ofstream(CleanCloseStamp::PathFor(db)) << "1 2";
         }, false},
        {"file gone", [](const fs::path& db) { fs::remove(db); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        velmaro::testing::TempDir dir;
        const fs::path db = dir / "velmaro.db";
        velmaro::testing::WriteFileBytes(db, std::string(8192, 'd'));
        CleanCloseStamp::Record(db);
        c.AfterClose(db);
        EXPECT_EQ(CleanCloseStamp::Take(db), c.Skips);
        EXPECT_FALSE(fs::exists(CleanCloseStamp::PathFor(db)));
        EXPECT_FALSE(CleanCloseStamp::Take(db));  // a stamp speaks for one open only
    }
}

TEST(CleanCloseStampTest, NoStampWhileALogIsLeft) {
    velmaro::testing::TempDir dir;
    const fs::path db = dir / "velmaro.db";
    velmaro::testing::WriteFileBytes(db, std::string(4096, 'd'));
    Append(db.string() + "-wal", "log");
    // With content still in the log the close was not a clean one, so Record must not write a
    // stamp at all.
    CleanCloseStamp::Record(db);
    EXPECT_FALSE(fs::exists(CleanCloseStamp::PathFor(db)));
}

}  // namespace
}  // namespace velmaro::archive
