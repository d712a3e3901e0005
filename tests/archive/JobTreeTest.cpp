/*
 * Checks the rules for folders in the archive tree, laid out as year, week and job. ParseRelFolder
 * judges the text of a relative path, IsInside judges where a path really leads on disk, and
 * JobFolders walks the tree and hands over the job folders it accepts. The last two run on
 * temporary directories that hold decoys beside the valid folders.
 */
#include "archive/JobTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::TempDir;

TEST(JobTreeTest, ParsesRelativeFoldersStrictly) {
    struct Case {
        std::string Rel;
        bool Ok;
    };
    // Exactly three parts are accepted: four digits, a capital W with two digits, and a job folder
    // name. A doubled or trailing slash, a backslash or an absolute path is refused, not repaired.
    const std::vector<Case> cases = {
        {"2024/W18/K7M-2418-0A", true},
        {"2024/W18/K7M-2418-0A-2", true},
        {"2024/W18/../../etc", false},
        {"/etc/passwd", false},
        {"2024\\W18\\K7M-2418-0A", false},
        {"2024/W18/K7M-2418-0A/", false},
        {"2024/w18/K7M-2418-0A", false},
        {"24/W18/K7M-2418-0A", false},
        {"2024/W18", false},
        {"", false},
        {"2024//W18/K7M-2418-0A", false},
        {"2024/W1/K7M-2418-0A", false},
    };
    for (const auto& c : cases) {
        auto parsed = JobTree::ParseRelFolder(c.Rel);
        EXPECT_EQ(parsed.has_value(), c.Ok) << c.Rel;
    }
    EXPECT_EQ(*JobTree::ParseRelFolder("2024/W18/K7M-2418-0A"), fs::path("2024") / "W18" / "K7M-2418-0A");
}

TEST(JobTreeTest, InsideIsDecidedOnResolvedComponents) {
    TempDir dir;
    fs::create_directories(dir / "Velmaro/2024/W18/K7M-2418-0A");
    fs::create_directories(dir / "Velmaro2/2024");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "Velmaro/2024/W18/link");
    const fs::path base = dir / "Velmaro";
    struct Case {
        fs::path Path;
        bool Inside;
    };
    // The base does not count as inside itself, while a path that does not exist yet may.
    // Comparing plain text would let "Velmaro2" pass as a child of "Velmaro", and without
    // resolving links "link/x" would seem to be inside.
    const std::vector<Case> cases = {
        {base / "2024/W18/K7M-2418-0A", true}, {base / "2024/W18/not-yet-there", true}, {base, false},
        {dir / "Velmaro2/2024", false},                                          // a sibling with the same prefix
        {base / "2024/../../outside", false},  {base / "2024/W18/link", false},  // a link leading out of the tree
        {base / "2024/W18/link/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobTree::IsInside(base, c.Path), c.Inside) << c.Path;
    }
}

TEST(JobTreeTest, WalksYearWeekJobFoldersInOrdinalOrder) {
    TempDir dir;
    const fs::path base = dir / "Velmaro";
    auto job = [&](const std::string& rel, bool withRecord) {
        fs::create_directories(base / rel);
        // "{}" is no valid record, so the walk goes by the presence of the file and not by its
        // content.
        if (withRecord) std::ofstream(base / rel / "tarif.json") << "{}";
    };
    // Created out of order on purpose, so the sorted result must come from the walk. The folder
    // without a record, the malformed years and the lower-case week must not show up.
    job("2024/W10/K7M-2410-01", true);
    job("2024/W09/K7M-2409-02", true);
    job("2024/W09/K7M-2409-01", true);
    job("2024/W09/empty", false);
    job("2024x/W09/K7M-2409-03", true);
    job("abcd/W09/K7M-2409-04", true);
    job("2024/w18/K7M-2418-05", true);
    job("2023/W52/K7M-2352-01", true);
    std::vector<std::string> seen;
    JobTree::JobFolders(base, [&](const fs::path& folder) { seen.push_back(JobTree::RelativeText(base, folder)); });
    EXPECT_EQ(seen, (std::vector<std::string>{"2023/W52/K7M-2352-01", "2024/W09/K7M-2409-01", "2024/W09/K7M-2409-02",
                                              "2024/W10/K7M-2410-01"}));
    // A base folder that does not exist gives no calls and no exception.
    std::vector<std::string> none;
    JobTree::JobFolders(dir / "missing", [&](const fs::path& folder) { none.push_back(folder.string()); });
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace velmaro::archive
