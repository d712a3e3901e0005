/*
 * Drives the processor into runs that end without output: an unknown specification, an unusable
 * file name, a missing file and a picture without a face. Process returns a result in each case,
 * with the reason in the summary's status, and the output folder must not have been created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "core/compose/Compliance.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/edit/MasterEditor.h"
#include "core/import/Importer.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/Processor.h"
#include "tests/pipeline/StandinProcessor.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::Keys;
using velmaro::testing::Standins;

// The photo does not exist either, so an error naming the specification shows that the ids are
// checked first. The empty timings confirm that no stage ran.
TEST(Processor, UnknownSpecificationFailsBeforeDecoding) {
    Standins s;
    const ProcessResult r =
        s.Proc->Process(s.Out.Path() / "missing.jpg", std::nullopt, s.Options({"tr-passport", "xx-nothing"}));
    EXPECT_EQ(r.Summary.Status, "error");
    ASSERT_TRUE(r.Summary.Error);
    // Only the start is compared, which leaves the rest of the list of known ids free to change.
    EXPECT_EQ(r.Summary.Error->rfind("Bilinmeyen ölçü: xx-nothing (var olanlar: tr-biometric, tr-passport", 0), 0u);
    EXPECT_EQ(r.Summary.Input, "missing.jpg");
    EXPECT_TRUE(r.Summary.TimingsMs.empty());
    EXPECT_FALSE(r.Recipe);
    EXPECT_FALSE(fs::exists(s.Out.Path() / "cikti"));
}

TEST(Processor, HostileStemsAndMissingFilesEndInAnErrorSummary) {
    Standins s;
    const ProcessResult dots = s.Proc->Process("/cards/..", std::nullopt, s.Options({"tr-passport"}));
    EXPECT_EQ(dots.Summary.Status, "error");
    EXPECT_EQ(dots.Summary.Error, "geçersiz çıktı klasörü adı: ..");
    const ProcessResult missing = s.Proc->Process(s.Out.Path() / "yok.jpg", std::nullopt, s.Options({"tr-passport"}));
    EXPECT_EQ(missing.Summary.Status, "error");
    EXPECT_FALSE(fs::exists(s.Out.Path() / "cikti"));
}

TEST(Processor, FrameWithoutFaceWritesNothing) {
    Standins s;
    const fs::path path = s.Out.Path() / "bos.png";
    imaging::Rgb grey(400, 300);
    std::fill(grey.R.begin(), grey.R.end(), 0.5f);
    std::fill(grey.G.begin(), grey.G.end(), 0.5f);
    std::fill(grey.B.begin(), grey.B.end(), 0.5f);
    // The master writer serves as PNG encoder here, with an opaque, evenly grey picture.
    master::MasterPng::Save(imaging::MasterImage(std::move(grey), imaging::Plane(400 * 300, 1.0f)), path);
    const ProcessResult r = s.Proc->Process(path, std::nullopt, s.Options({"tr-passport"}));
    EXPECT_EQ(r.Summary.Status, "no-face");
    EXPECT_EQ(r.Summary.Format, "png");
    EXPECT_EQ(r.Summary.SourcePx, (std::vector<int32_t>{400, 300}));
    EXPECT_FALSE(r.Recipe);
    EXPECT_FALSE(fs::exists(s.Out.Path() / "cikti"));
    // Unlike the unknown specification, this run gets as far as decoding, so format, size and
    // timings are filled in.
    EXPECT_EQ(Keys(r.Summary.TimingsMs).front(), "decode");
}

}  // namespace
}  // namespace velmaro::pipeline
