/*
 * Loads the C maths library, which is already in the process, by its absolute path and looks up
 * exports in it, then checks refused paths, file naming and the program's folder. MathLibrary
 * supplies the real path, and the refused bare and relative names are cut from it.
 */
#include "platform/NativeLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

namespace velmaro::platform {
namespace {

// The full path of the loaded C maths library, found through one of its functions.
std::filesystem::path MathLibrary() {
    Dl_info info{};
    double (*cosine)(double) = &::cos;
    // The empty path returned on failure is not absolute, so the caller's ASSERT_TRUE stops the
    // test there.
    if (dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // The loader may report a symlink; canonical resolves it to an absolute path and throws if the
    // file does not exist.
    return std::filesystem::canonical(info.dli_fname);
}

TEST(NativeLibraryTest, LoadsOnlyByAbsolutePathAndBindsExports) {
    const std::filesystem::path math = MathLibrary();
    ASSERT_TRUE(math.is_absolute()) << math;

    std::string error;
    std::unique_ptr<NativeLibrary> library = NativeLibrary::LoadFromPath(math, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(library->Symbol("cos"), nullptr);
    EXPECT_EQ(library->Symbol("velmaro_no_such_export"), nullptr);

    struct Case {
        std::filesystem::path path;
        std::string error;  // empty: any loader text
    } refused[] = {
        // The bare name would load through the system's search; a path must say where.
        {math.filename(), "not an absolute path: " + math.filename().string()},
        {std::filesystem::path(".") / math.filename(), "not an absolute path: ./" + math.filename().string()},
        {"/nonexistent/velmaro/libvelmaro_raw.so", ""},
    };
    for (const Case& c : refused) {
        // Cleared so that text left by one case cannot satisfy the next.
        error.clear();
        EXPECT_EQ(NativeLibrary::LoadFromPath(c.path, &error), nullptr) << c.path;
        if (c.error.empty()) {
            EXPECT_FALSE(error.empty()) << c.path;
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(NativeLibraryTest, NamesAndProgramFolder) {
    EXPECT_EQ(NativeLibrary::FileName("velmaro_raw"), "libvelmaro_raw.so");
    const std::filesystem::path folder = NativeLibrary::ProgramFolder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    // The test program itself must lie in that folder, so renaming the test_platform binary breaks
    // this check.
    EXPECT_TRUE(std::filesystem::exists(folder / "test_platform")) << folder;
}

}  // namespace
}  // namespace velmaro::platform
