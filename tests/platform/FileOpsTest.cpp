#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "platform/FileOps.h"
#include "support/TempDir.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

std::string ReadAll(FileOps& ops, const fs::path& path) {
    FileHandle file = ops.OpenRead(path);
    std::string text;
    std::byte chunk[3];
    while (std::size_t got = ops.Read(file, chunk)) {
        text.append(reinterpret_cast<const char*>(chunk), got);
    }
    ops.Close(file);
    return text;
}

TEST(FileOpsTest, CreateNewIsExclusiveAndReplaceSwapsTheWholeFile) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    {
        std::ofstream(dir / "hedef") << "eski";
    }
    try {
        ops.CreateNew(dir / "hedef");
        FAIL();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(ReadAll(ops, dir / "hedef"), "eski");

    FileHandle file = ops.CreateNew(dir / "gecici");
    ops.Write(file, Bytes("yeni içerik"));
    ops.Sync(file);
    ops.DropCache(file);
    ops.Close(file);
    ops.Replace(dir / "gecici", dir / "hedef");
    EXPECT_EQ(ReadAll(ops, dir / "hedef"), "yeni içerik");
    EXPECT_FALSE(fs::exists(dir / "gecici"));
    EXPECT_THROW(ops.Replace(dir / "gecici", dir / "hedef"), std::system_error);
    EXPECT_THROW(ops.OpenRead(dir / "yok"), std::system_error);
}

// A file that a writer holds open is in use; once closed it may be removed.
TEST(FileOpsTest, RemoveIfUnusedSkipsFilesThatAreBeingWritten) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    FileHandle file = ops.CreateNew(dir / "a.~vl");
    EXPECT_FALSE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_TRUE(fs::exists(dir / "a.~vl"));
    ops.Close(file);
    EXPECT_TRUE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_FALSE(fs::exists(dir / "a.~vl"));
    EXPECT_FALSE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_FALSE(ops.Remove(dir / "a.~vl"));
}

TEST(FileOpsTest, CreateFoldersMakesTheChainAndFailsOnAFile) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    ops.CreateFolders(dir / "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    {
        std::ofstream(dir / "dosya") << "x";
    }
    EXPECT_THROW(ops.CreateFolders(dir / "dosya/alt"), std::system_error);
}

}  // namespace
}  // namespace velmaro::platform
