#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileHelpers.h"
#include "archive/ArchiveFiles.h"
#include "base/Errors.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// The name checks and folder listings of the real file system answer, or raise
// the system's error kinds; never std::filesystem errors.
TEST(ArchiveFilesTest, NameChecksAndListingsAnswerOrRaiseTheErrorKinds) {
    TempDir dir;
    WriteFileBytes(dir / "b.txt", "x");
    fs::create_directory(dir / "a");
    fs::create_symlink(dir / "yok", dir / "bag");
    ArchiveFiles& files = SystemArchiveFiles();

    EXPECT_TRUE(files.Taken(dir / "b.txt"));
    EXPECT_TRUE(files.Taken(dir / "a"));
    EXPECT_TRUE(files.Taken(dir / "bag"));  // a link to nothing still holds its name
    EXPECT_FALSE(files.Taken(dir / "yok"));
    EXPECT_THROW(files.Taken(dir / std::string(300, 'u')), IoError);  // longer than a name may be

    EXPECT_EQ(files.List(dir.Path()), (std::vector<fs::path>{dir / "a", dir / "b.txt", dir / "bag"}));
    EXPECT_THROW(files.List(dir / "yok"), FileNotFoundError);
    EXPECT_THROW(files.List(dir / "b.txt"), IoError);
}

}  // namespace
}  // namespace velmaro::archive
