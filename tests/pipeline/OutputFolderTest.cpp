/*
 * Pins down how OutputFolder turns a source path into a folder under the parent and how it creates
 * that folder. Sources that yield no plain child name, and a link standing where the folder would
 * go, must end in InvalidDataError.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "core/pipeline/OutputFolder.h"
#include "tests/support/TempDir.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;

TEST(OutputFolder, StemsThatWouldLeaveTheParentAreRefused) {
    velmaro::testing::TempDir dir;
    const fs::path parent = dir.Path() / "out";
    EXPECT_EQ(OutputFolder::For(parent, "/cards/IMG_0001.JPG"), parent / "IMG_0001");
    // Just the last extension is dropped, and a leading dot does not start one, so ".hidden" keeps
    // its whole name.
    EXPECT_EQ(OutputFolder::For(parent, "photo.v2.png"), parent / "photo.v2");
    EXPECT_EQ(OutputFolder::For(parent, "/x/.hidden"), parent / ".hidden");
    // On POSIX a backslash is an ordinary file name character, so the last two have to be refused
    // explicitly.
    for (const fs::path& source : {fs::path("/cards/.."), fs::path("/cards/."), fs::path("/cards/"), fs::path(""),
                                   fs::path("..\\..\\evil.jpg"), fs::path("a\\b.jpg")}) {
        SCOPED_TRACE(source.string());
        EXPECT_THROW(OutputFolder::For(parent, source), InvalidDataError);
    }
    // A link already standing in the parent under the photo's name is not followed out.
    fs::create_directories(parent);
    fs::create_directories(dir.Path() / "elsewhere");
    fs::create_directory_symlink(dir.Path() / "elsewhere", parent / "IMG_0002");
    EXPECT_THROW(OutputFolder::Create(parent, OutputFolder::For(parent, "IMG_0002.jpg")), InvalidDataError);
    OutputFolder::Create(parent, parent / "IMG_0003");
    EXPECT_TRUE(fs::is_directory(parent / "IMG_0003"));
}

}  // namespace
}  // namespace velmaro::pipeline
