#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/analyze/FaceAnalyzer.h"
#include "core/compose/Composer.h"
#include "core/import/Importer.h"
#include "core/pipeline/Processor.h"
#include "tests/support/TempDir.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;

// The model folder that tools/fetch-models.py filled, when it holds the networks a
// default processing run needs: detector, landmarker and portrait matte.
std::optional<fs::path> RealModelFolder() {
    std::vector<fs::path> folders;
    if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) folders.emplace_back(given);
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(fs::path(home) / "lab-data/velmaro/models");
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    for (const auto& folder : folders) {
        bool complete = true;
        for (const char* id : {"yunet", "face-landmarker", "modnet-int8"}) {
            complete = complete && fs::exists(folder / static_cast<const std::string&>(manifest.Get(id).File));
        }
        if (complete) return folder;
    }
    return std::nullopt;
}

// Debian's two portraits through the whole pipeline with the real networks. The
// composed photos are analysed again, as a new photo: the head measured there
// (chin to crown) and the eye line must meet each photo specification.
TEST(ProcessorRealPortraits, ComposedPhotosMeasureWithinTheirPhotoSpecification) {
    const auto folder = RealModelFolder();
    if (!folder) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    Processor processor(models::ModelStore(*folder, ModelManifest::LoadEmbedded()), 4);
    velmaro::testing::TempDir out;
    for (const fs::path photo : {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                                 "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"}) {
        SCOPED_TRACE(photo.string());
        if (!fs::exists(photo)) GTEST_SKIP() << "missing " << photo;
        ProcessOptions options;
        options.Specs = {"tr-biometric", "us-passport-visa"};
        options.OutDir = out.Path().string();
        const ProcessResult r = processor.Process(photo, std::nullopt, options);
        ASSERT_EQ(r.Summary.Status, "ok") << r.Summary.Error.value_or("");
        for (const OutputInfo& output : r.Recipe->Outputs) {
            const std::string& id = output.Spec;
            SCOPED_TRACE(id);
            const PhotoSpec& spec = processor.Specs().Get(id);
            // Both portraits are 512 pixels wide: a red gate, so the biometric file is a preview.
            const fs::path jpeg = out.Path() / photo.stem() / output.File.Get();
            import::ImportResult composed = import::Importer::Load(jpeg);
            const double k = composed.Image.Width() / spec.Size.W;
            const analyze::FaceAnalysis a =
                analyze::FaceAnalyzer(processor.Pool())
                    .Analyze(composed.Image, import::SourceFormat::Jpeg, 1.0, std::nullopt, {}, false, 1);
            ASSERT_TRUE(a.HasFace());
            // The crown the pipeline framed by is the skull estimate or, when the hair
            // ends lower, the matte's top; measure against the same one.
            const compose::ComposeResult& c = *r.Composed.Find(id);
            const double measuredChin = a.Head->ChinY;
            const double crownFromSkull = a.Head->CrownY;
            const bool alphaTop = r.Recipe->Geometry.CrownMode.Get().rfind("alpha-top", 0) == 0;
            const double crown =
                alphaTop
                    ? crownFromSkull + (r.Recipe->Geometry.CrownArray()[1] - r.Recipe->Geometry.CrownSkullArray()[1]) *
                                           c.ScaleFromMaster
                    : crownFromSkull;
            const double headMm = (measuredChin - crown) / k;
            EXPECT_TRUE(spec.HeadHeightMm->Contains(headMm, 1 / k)) << headMm << " mm";
            // The landmarker, run again on the resampled photo, lands a few pixels from
            // where it did on the source; a millimetre still tells framing faults apart.
            EXPECT_NEAR(headMm, c.HeadMm, 1.0);
            const double eyeMm = (composed.Image.Height() - a.Head->EyeMidY) / k;
            EXPECT_NEAR(eyeMm, c.EyeFromBottomMm, 1.0);
            if (spec.EyeLineFromBottomMm) {
                EXPECT_TRUE(spec.EyeLineFromBottomMm->Contains(eyeMm, 1 / k)) << eyeMm;
            }
        }
    }
}

// The photo shrunk by a whole factor (each new pixel the mean of a block) until no
// side is longer than maxSide, written as a JPEG into folder: the pipeline runs
// far faster on it and still finds the faces.
fs::path ShrunkCopy(const fs::path& photo, int32_t maxSide, const fs::path& folder) {
    const imaging::Bitmap source = import::Importer::LoadBitmap(photo).Image;
    const int32_t k = (std::max(source.Width, source.Height) + maxSide - 1) / maxSide;
    imaging::Bitmap small{source.Width / k, source.Height / k, {}};
    small.Pixels.resize(static_cast<size_t>(small.Width) * static_cast<size_t>(small.Height) * 4);
    for (int32_t y = 0; y < small.Height; ++y) {
        for (int32_t x = 0; x < small.Width; ++x) {
            for (int32_t c = 0; c < 4; ++c) {
                int32_t sum = 0;
                for (int32_t dy = 0; dy < k; ++dy) {
                    for (int32_t dx = 0; dx < k; ++dx)
                        sum += source.Pixels[(static_cast<size_t>(y * k + dy) * static_cast<size_t>(source.Width) +
                                              static_cast<size_t>(x * k + dx)) * 4 + static_cast<size_t>(c)];
                }
                small.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(small.Width) + static_cast<size_t>(x)) * 4 +
                             static_cast<size_t>(c)] = static_cast<uint8_t>((sum + k * k / 2) / (k * k));
            }
        }
    }
    const compose::EncodedJpeg jpeg = compose::Composer::EncodeJpeg(small, 72, 95, std::nullopt);
    const fs::path out = folder / photo.filename();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.Bytes.data()),
                                               static_cast<std::streamsize>(jpeg.Bytes.size()));
    return out;
}

// Frames with a second person (two people side by side; one mugshot twice, once
// turned): only the chosen person is left in the master, so no pixel of it that
// comes from beyond the split between the faces is opaque.
TEST(ProcessorRealPortraits, SecondPersonIsBackdrop) {
    const auto folder = RealModelFolder();
    if (!folder) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    const fs::path photos = fs::path(VELMARO_SOURCE_DIR) / ".." / "shared" / "photos";
    if (!fs::exists(photos)) GTEST_SKIP() << "no shared photos at " << photos;
    Processor processor(models::ModelStore(*folder, ModelManifest::LoadEmbedded()), 4);
    velmaro::testing::TempDir small;
    for (const char* name : {"meds-S419-01_40deg.jpg", "pixabay-1741925.jpg"}) {
        SCOPED_TRACE(name);
        ProcessOptions options;
        options.Specs = {"tr-vesikalik"};
        options.WriteMaster = false;
        options.WriteOutputs = false;
        const ProcessResult r =
            processor.Process(ShrunkCopy(photos / name, 320, small.Path()), std::nullopt, options);
        ASSERT_EQ(r.Summary.Status, "ok") << r.Summary.Error.value_or("");
        const analyze::SheetResult& sheet = r.Analysis->Sheet;
        ASSERT_GE(sheet.SimilarFaces, 2);
        const auto m = r.Recipe->Geometry.MasterFromSourceArray();
        const imaging::Affine sourceFromMaster = imaging::Affine{m[0], m[1], m[2], m[3], m[4], m[5]}.Inverse();
        const imaging::MasterImage& master = *r.Master;
        const int32_t w = master.Rgb.Width, h = master.Rgb.Height;
        int64_t beyond = 0, opaque = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const auto [sx, sy] = sourceFromMaster.Apply(x + 0.5, y + 0.5);
                // A few pixels of slack for the rounded transform.
                const bool outside = sx < sheet.Region.Left - 2 || sx > sheet.Region.Right + 2 ||
                                     sy < sheet.Region.Top - 2 || sy > sheet.Region.Bottom + 2;
                if (!outside) continue;
                ++beyond;
                if (master.Alpha[static_cast<size_t>(y) * static_cast<size_t>(w) + x] > 0.5f) ++opaque;
            }
        }
        EXPECT_GT(beyond, 0) << "the master shows nothing of the neighbour's side";
        EXPECT_EQ(opaque, 0) << "of " << beyond << " master pixels beyond the split";
    }
}

}  // namespace
}  // namespace velmaro::pipeline
