#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "core/compose/Compliance.h"
#include "core/contracts/CoreJson.h"
#include "core/contracts/Contracts.h"
#include "core/edit/MasterEditor.h"
#include "core/import/Importer.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/Processor.h"
#include "tests/pipeline/PipelinePortrait.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::ModelFolder;
using velmaro::testing::PipelinePortrait;

// A processor over the stand-in networks, with a temporary output folder.
struct StandinProcessor {
    ModelFolder Models;
    velmaro::testing::TempDir Out;
    std::unique_ptr<Processor> Processor_;

    StandinProcessor() {
        Models.PutStandins();
        Processor_ = std::make_unique<Processor>(models::ModelStore(Models.Path(), Models.Manifest()), 4);
    }
    Processor& P() { return *Processor_; }

    // The portrait written as a PNG named name, ready to be processed.
    fs::path Source(PipelinePortrait& portrait, const std::string& name) {
        const imaging::SourceImage image = portrait.Make(P().Pool());
        imaging::Rgb rgb(image.Width(), image.Height());
        for (size_t i = 0; i < rgb.R.size(); ++i) {
            rgb.R[i] = (*image.Rgba8())[i * 4] / 255.0f;
            rgb.G[i] = (*image.Rgba8())[i * 4 + 1] / 255.0f;
            rgb.B[i] = (*image.Rgba8())[i * 4 + 2] / 255.0f;
        }
        const fs::path path = Out.Path() / name;
        master::MasterPng::Save(imaging::MasterImage(std::move(rgb), imaging::Plane(rgb.R.size(), 1.0f)), path);
        return path;
    }
};

ProcessOptions Options(const fs::path& out, std::vector<std::string> specs) {
    ProcessOptions o;
    o.Specs = std::move(specs);
    o.OutDir = out.string();
    // The stand-in matte needs the greenish backdrop as drawn.
    o.Develop = develop::DevelopOptions{};
    o.Develop->AutoWb = false;
    o.Develop->AutoExposure = false;
    return o;
}

std::vector<std::string> Keys(const OrderedMap<double>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

TEST(Processor, UnknownSpecificationFailsBeforeDecoding) {
    StandinProcessor s;
    const ProcessResult r = s.P().Process(s.Out.Path() / "missing.jpg", std::nullopt,
                                          Options(s.Out.Path(), {"tr-passport", "xx-nothing"}));
    EXPECT_EQ(r.Summary.Status, "error");
    ASSERT_TRUE(r.Summary.Error);
    EXPECT_EQ(r.Summary.Error->rfind("Bilinmeyen ölçü: xx-nothing (var olanlar: tr-biometric, tr-passport", 0), 0u);
    EXPECT_EQ(r.Summary.Input, "missing.jpg");
    EXPECT_TRUE(r.Summary.TimingsMs.empty());
    EXPECT_FALSE(r.Recipe);
    EXPECT_FALSE(fs::exists(s.Out.Path() / "missing"));
}

TEST(Processor, HostileStemsAndMissingFilesEndInAnErrorSummary) {
    StandinProcessor s;
    const ProcessResult dots = s.P().Process("/cards/..", std::nullopt, Options(s.Out.Path(), {"tr-passport"}));
    EXPECT_EQ(dots.Summary.Status, "error");
    EXPECT_EQ(dots.Summary.Error, "geçersiz çıktı klasörü adı: ..");
    const ProcessResult missing =
        s.P().Process(s.Out.Path() / "yok.jpg", std::nullopt, Options(s.Out.Path(), {"tr-passport"}));
    EXPECT_EQ(missing.Summary.Status, "error");
    EXPECT_TRUE(fs::is_empty(s.Out.Path()));
}

TEST(Processor, FrameWithoutFaceWritesNothing) {
    StandinProcessor s;
    const fs::path path = s.Out.Path() / "bos.png";
    imaging::Rgb grey(400, 300);
    std::fill(grey.R.begin(), grey.R.end(), 0.5f);
    std::fill(grey.G.begin(), grey.G.end(), 0.5f);
    std::fill(grey.B.begin(), grey.B.end(), 0.5f);
    master::MasterPng::Save(imaging::MasterImage(std::move(grey), imaging::Plane(400 * 300, 1.0f)), path);
    const ProcessResult r = s.P().Process(path, std::nullopt, Options(s.Out.Path(), {"tr-passport"}));
    EXPECT_EQ(r.Summary.Status, "no-face");
    EXPECT_EQ(r.Summary.Format, "png");
    EXPECT_EQ(r.Summary.SourcePx, (std::vector<int32_t>{400, 300}));
    EXPECT_FALSE(r.Recipe);
    EXPECT_FALSE(fs::exists(s.Out.Path() / "bos"));
    EXPECT_EQ(Keys(r.Summary.TimingsMs).front(), "decode");
}

}  // namespace
}  // namespace velmaro::pipeline
