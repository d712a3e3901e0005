// Names of files that a job record lists ("kaynak/IMG_0001.jpg", "cikti/<id>.jpg"),
// joined to a real job folder that holds a link to a folder beside it: a name
// is refused with InvalidDataError or names a path strictly inside the job
// folder, never the folder beside it, through ".." or the link.

#include <filesystem>
#include <unistd.h>

#include "app/services/JobService.h"
#include "archive/JobTree.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path& JobFolder() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / ("velmaro-fuzz-job-" + std::to_string(getpid()));
        fs::create_directories(root / "is" / "kaynak");
        fs::create_directories(root / "disari");
        std::error_code ignored;
        fs::create_directory_symlink(root / "disari", root / "is" / "bag", ignored);
        return root / "is";
    }();
    return folder;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"frame", Bytes("kaynak/IMG_0001.jpg")},
            {"up", Bytes("kaynak/../../disari/x")},
            {"link", Bytes("bag/x.jpg")},
            {"root", Bytes("/etc/passwd")}};
}

void TestOne(Input input) {
    const std::string name(Text(input));
    fs::path file;
    try {
        file = app::JobService::FileInJob(JobFolder(), name);
    } catch (const InvalidDataError&) {
        return;
    }
    FUZZ_CHECK(archive::JobTree::IsInside(JobFolder(), file));
    FUZZ_CHECK(!archive::JobTree::IsInside(JobFolder() / "bag", file));
}

}  // namespace velmaro::fuzz
