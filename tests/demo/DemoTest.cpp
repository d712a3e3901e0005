/*
 * Runs the velmaro-demo program as a child process and checks its exit code and printed report.
 * The test writes its photos into a temporary folder, then RunDemo passes the program a data
 * folder followed by the photo paths and hands back what it printed and how it ended. One run
 * mixes a cut photo with two whole ones, the other has a whole one only.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/import/TestImages.h"
#include "support/TempDir.h"

namespace velmaro::testing {
namespace {

struct DemoRun {
    int exitCode = -1;
    std::string output;
};

DemoRun RunDemo(const std::string& arguments) {
    // 2>&1 sends error output into the same pipe, so the captured text holds both streams.
    const std::string command =
        (std::filesystem::path(VELMARO_BINARY_DIR) / "bin" / "velmaro-demo").string() + " " + arguments + " 2>&1";
    DemoRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    // A child ended by a signal has no exit code; -1 then matches neither 0 nor 1 expected below.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(DemoTest, APhotoThatCannotBeImportedIsReportedAndTheOthersGoOn) {
    TempDir dir;
    const Bytes jpeg = EncodeJpeg(Quadrants(64, 48));
    // Half the bytes still begin as a JPEG, so the failure comes from decoding, not from an absent
    // file.
    WriteFile(dir / "cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
    WriteFile(dir / "good.jpg", jpeg);
    WriteFile(dir / "also-good.png", EncodePng(Quadrants(64, 48)));

    const DemoRun run = RunDemo((dir / "data").string() + " " + (dir / "cut.jpg").string() + " " +
                                (dir / "good.jpg").string() + " " + (dir / "also-good.png").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cut.jpg: İÇE AKTARILAMADI: çözülemedi: cut.jpg"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("good.jpg: 64 x 48"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("also-good.png: 64 x 48"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kaynak doğrulandı: evet"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1 of 3 photos could not be imported"), std::string::npos) << run.output;

    // A data folder of its own keeps the first run's imports out of this one.
    const DemoRun good = RunDemo((dir / "data2").string() + " " + (dir / "good.jpg").string());
    EXPECT_EQ(good.exitCode, 0) << good.output;
}

}  // namespace
}  // namespace velmaro::testing
