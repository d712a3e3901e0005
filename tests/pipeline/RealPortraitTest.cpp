#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/analyze/FaceAnalyzer.h"
#include "core/compose/Compliance.h"
#include "core/compose/Composer.h"
#include "core/import/Importer.h"
#include "core/pipeline/Processor.h"
#include "tests/support/TempDir.h"

namespace velmaro::pipeline {
namespace {

namespace fs = std::filesystem;
using imaging::SourceImage;

// The shared folder of real photos beside the repository.
std::optional<fs::path> PhotoFolder() {
    const fs::path folder = velmaro::testing::SharedPhotos();
    if (fs::exists(folder / "meds-S001-02.jpg")) return folder;
    return std::nullopt;
}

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
            imports::ImportResult composed = imports::Importer::Load(jpeg);
            const double k = composed.Image.Width() / spec.Size.W;
            const analyze::FaceAnalysis a =
                analyze::FaceAnalyzer(processor.Pool())
                    .Analyze(composed.Image, imports::SourceFormat::Jpeg, 1.0, std::nullopt, {}, false, 1);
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

uint8_t At(const SourceImage& image, int32_t x, int32_t y, int32_t c) {
    return (*image.Rgba8())[(static_cast<size_t>(y) * image.Width() + x) * 4 + c];
}

// Columns x0..x1-1 and rows y0..y1-1 of the photo.
SourceImage Cut(const SourceImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<uint8_t> rgba;
    for (int32_t y = y0; y < y1; ++y) {
        const auto row = image.Rgba8()->begin() + (static_cast<std::ptrdiff_t>(y) * image.Width() + x0) * 4;
        rgba.insert(rgba.end(), row, row + static_cast<std::ptrdiff_t>(x1 - x0) * 4);
    }
    return SourceImage(x1 - x0, y1 - y0, std::move(rgba));
}

// The photo turned by degrees about its centre onto a black canvas of w x h.
SourceImage OnBlackCanvas(const SourceImage& image, double degrees, int32_t w, int32_t h) {
    const double a = degrees * std::numbers::pi / 180;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x + 0.5 - w / 2.0;
            const double dy = y + 0.5 - h / 2.0;
            const double sx = dx * std::cos(a) + dy * std::sin(a) + image.Width() / 2.0;
            const double sy = -dx * std::sin(a) + dy * std::cos(a) + image.Height() / 2.0;
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            rgba[i + 3] = 255;
            if (sx < 0 || sy < 0 || sx >= image.Width() || sy >= image.Height()) continue;
            const auto rgb = image.Sample(static_cast<float>(sx), static_cast<float>(sy));
            for (int32_t c = 0; c < 3; ++c)
                rgba[i + c] = imaging::Rgb::B8(rgb[c]);
        }
    }
    return SourceImage(w, h, std::move(rgba));
}

// The longest side brought down to maxSide, as a smaller camera would give it.
SourceImage Shrunk(const SourceImage& image, int32_t maxSide) {
    return SourceImage::FromBitmap(image.Downscale(maxSide).ToBitmap());
}

// The head as an office measures it on the print, in mm: from the chin (the
// landmarks of the composed photo, analysed as a new photo) up to the first row
// whose central band differs from the background colour.
double OfficeHeadMm(models::OrtPool& pool, const imaging::Bitmap& photo, const std::string& background, double k) {
    SourceImage image = SourceImage::FromBitmap(photo);
    const analyze::FaceAnalysis a =
        analyze::FaceAnalyzer(pool).Analyze(image, imports::SourceFormat::Jpeg, 1.0, std::nullopt, {}, false, 1);
    if (!a.HasFace()) return NAN;
    const auto bg = compose::Composer::ParseHex(background);
    const int32_t x0 = image.Width() * 35 / 100;
    const int32_t x1 = image.Width() * 65 / 100;
    for (int32_t y = 0; y < image.Height(); ++y) {
        int32_t differing = 0;
        for (int32_t x = x0; x < x1; ++x) {
            int32_t difference = 0;
            for (int32_t c = 0; c < 3; ++c)
                difference += std::abs(At(image, x, y, c) - static_cast<int32_t>(std::lround(bg[c] * 255)));
            if (difference > 60) ++differing;
        }
        if (differing * 20 >= x1 - x0) return (a.Head->ChinY - y) / k;
    }
    return NAN;
}

// Share of the composed photo's pixels along its left, right and top edges that
// are near black: what a canvas left in the photo shows there.
double BlackEdgeShare(const imaging::Bitmap& photo) {
    int32_t black = 0;
    int32_t count = 0;
    const auto visit = [&](int32_t x, int32_t y) {
        const uint8_t* p = &photo.Pixels[(static_cast<size_t>(y) * photo.Width + x) * 4];
        black += std::max({p[0], p[1], p[2]}) < 40 ? 1 : 0;
        ++count;
    };
    const int32_t band = photo.Width / 20;
    for (int32_t y = 0; y < photo.Height; ++y) {
        for (int32_t x = 0; x < band; ++x) {
            visit(x, y);
            visit(photo.Width - 1 - x, y);
        }
    }
    for (int32_t y = 0; y < band; ++y) {
        for (int32_t x = band; x < photo.Width - band; ++x)
            visit(x, y);
    }
    return static_cast<double>(black) / count;
}

const ComplianceItem* Item(const ComplianceReport& report, std::string_view id) {
    for (const ComplianceItem& item : report.Items) {
        if (item.Id == id) return &item;
    }
    return nullptr;
}

struct PhotoCase {
    const char* name;
    const char* file;
    std::function<SourceImage(const SourceImage&)> make;
    bool headCut;           // the head is not whole in the source: a red item, no green report
    bool skullFramedFails;  // framed by the skull estimate, the head is measured out of range
};

// Real photos of people and cases made from them: the head cut by the frame at
// the top or the side, the photo turned onto a black canvas. Each composed photo
// is checked as an office would: a cut head is reported red; the canvas does not
// show; the head measured from the top of the hair to the chin lies within the
// photo specification's range, and the report says the same value.
TEST(ProcessorRealPhotos, CutHeadsCanvasesAndMeasuredHeads) {
    const auto models = RealModelFolder();
    const auto photos = PhotoFolder();
    if (!models || !photos) GTEST_SKIP() << "real networks (tools/fetch-models.py) or ../shared/photos not found";
    Processor processor(models::ModelStore(*models, ModelManifest::LoadEmbedded()), 2);
    const std::string id = "tr-biometric";
    const PhotoSpec& spec = processor.Specs().Get(id);
    // Inputs at most 320 pixels on a side keep the networks and filters cheap.
    const auto small = [](const SourceImage& i) { return Shrunk(i, 320); };
    const PhotoCase cases[] = {
        {"level mugshot", "meds-S001-02.jpg", small, false, false},
        {"smiling close-up with full hair", "pexels-3780866.jpg", small, false, true},
        {"hair cut by the top edge", "pexels-7142955.jpg", small, true, false},
        {"mugshot cut at the top through the hair", "meds-S001-02.jpg",
         [](const SourceImage& i) { return Shrunk(Cut(i, 0, 80, i.Width(), i.Height()), 320); }, true, false},
        {"half a face", "meds-S001-02.jpg",
         [](const SourceImage& i) { return Shrunk(Cut(i, 0, 0, i.Width() / 2 + 60, i.Height()), 320); }, true, false},
        {"mugshot turned on a black canvas", "meds-S001-02.jpg",
         [](const SourceImage& i) { return OnBlackCanvas(Shrunk(i, 320), 30, 450, 450); }, false, false},
        {"two copies on a black canvas, one turned", "meds-S419-01_40deg.jpg",
         [](const SourceImage& i) { return Shrunk(i, 520); }, false, false},
    };
    velmaro::testing::TempDir out;
    for (const PhotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        imports::ImportResult imported = imports::Importer::Load(*photos / c.file);
        imported.Image = c.make(imported.Image);
        ProcessOptions options;
        options.Specs = {id};
        options.OutDir = out.Path().string();
        options.WriteMaster = false;
        const fs::path source = out.Path() / (std::string(c.name) + ".jpg");
        const ProcessResult r = processor.Process(source, imported, options);
        ASSERT_EQ(r.Summary.Status, "ok") << r.Summary.Error.value_or("");
        const ComplianceReport& report = *r.Reports.Find(id);
        const compose::ComposeResult& composed = *r.Composed.Find(id);
        const ComplianceItem* cut = Item(report, "framing_head");
        if (c.headCut) {
            ASSERT_NE(cut, nullptr);
            EXPECT_EQ(cut->Level, "fail");
            EXPECT_EQ(report.Overall, "fail");
            continue;
        }
        EXPECT_EQ(cut, nullptr) << cut->Detail;
        EXPECT_LT(BlackEdgeShare(composed.Image), 0.01);
        const double k = composed.Image.Width / spec.Size.W;
        const double office = OfficeHeadMm(processor.Pool(), composed.Image, composed.Background, k);
        EXPECT_TRUE(spec.HeadHeightMm->Contains(office, 0.2)) << office << " mm";
        EXPECT_NEAR(composed.HeadMm, office, 1.0);
        EXPECT_EQ(Item(report, "head_height")->Level, "pass") << Item(report, "head_height")->Detail;

        // Framed by the skull estimate instead, as a crown guide left there would,
        // the hair above it makes the measured head taller than the target.
        GeometryInfo bySkull = r.Recipe->Geometry;
        bySkull.Crown = bySkull.CrownSkull;
        const compose::ComposeResult skull = compose::Composer::Compose(*r.Master, bySkull, spec);
        const double hairAboveSkull = bySkull.CrownSkullArray()[1] - r.Recipe->Geometry.CrownArray()[1];
        EXPECT_NEAR(skull.HeadMm - spec.TargetHeadMm(), hairAboveSkull * skull.ScaleFromMaster / k, 0.5);
        const ComplianceReport skullReport = compose::Compliance::Evaluate(spec, id, *r.Analysis, *r.Recipe, skull);
        EXPECT_EQ(Item(skullReport, "head_height")->Level, c.skullFramedFails ? "fail" : "pass")
            << Item(skullReport, "head_height")->Detail;
    }
}

// Frames with a second person (two people side by side; one mugshot twice, once
// turned): only the chosen person is left in the master, so no pixel of it that
// comes from beyond the split between the faces is opaque.
TEST(ProcessorRealPortraits, SecondPersonIsBackdrop) {
    const auto folder = RealModelFolder();
    if (!folder) GTEST_SKIP() << "converted networks not found (tools/fetch-models.py)";
    const fs::path photos = velmaro::testing::SharedPhotos();
    if (!fs::exists(photos)) GTEST_SKIP() << "no shared photos at " << photos;
    Processor processor(models::ModelStore(*folder, ModelManifest::LoadEmbedded()), 4);
    velmaro::testing::TempDir small;
    for (const char* name : {"meds-S419-01_40deg.jpg", "pixabay-1741925.jpg"}) {
        SCOPED_TRACE(name);
        ProcessOptions options;
        options.Specs = {"tr-vesikalik"};
        options.WriteMaster = false;
        options.WriteOutputs = false;
        imports::ImportResult imported = imports::Importer::Load(photos / name);
        imported.Image = Shrunk(imported.Image, 320);
        const ProcessResult r = processor.Process(small.Path() / name, imported, options);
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
