// The analysis on real photos of real people, run through the networks of the model
// folder (as tools/fetch-models.py converts them), with cases made from the photos at
// run time: turned without EXIF, dark glasses or a mask painted on, shrunk into a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/analyze/FaceAnalyzer.h"
#include "core/analyze/FaceMeasure.h"
#include "core/analyze/ShotScorer.h"
#include "core/import/Importer.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/analyze/CanonicalMesh.h"

namespace velmaro::analyze {
namespace {

using imports::SourceFormat;
using namespace velmaro::testing;

std::filesystem::path Photo(const std::string& name) {
    return SharedPhotos() / name;
}

// A pool over the model folder's detectors and landmarker; Pool is null, and Missing
// names what is absent, when one of them is not on this machine.
struct ModelFolderPool {
    ModelFolder Folder;
    std::unique_ptr<models::OrtPool> Pool;
    std::string Missing;

    explicit ModelFolderPool(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            const auto found = ConvertedModel(static_cast<const std::string&>(Folder.Manifest().Get(id).File));
            if (!found) {
                Missing = id + " (tools/fetch-models.py)";
                return;
            }
            Folder.Put(id, *found);
        }
        Pool = std::make_unique<models::OrtPool>(models::ModelStore(Folder.Path(), Folder.Manifest()),
                                                 models::OrtOptions{2, false});
    }
};

// An 8-bit photo that the cases paint on.
class Pixels {
public:
    explicit Pixels(const imaging::SourceImage& image)
        : width_(image.Width()), height_(image.Height()), rgba_(*image.Rgba8()) {}
    // The photo reduced so that its longer side is at most maxSide.
    static Pixels Reduced(const std::filesystem::path& file, int32_t maxSide) {
        const imaging::SourceImage image = imports::Importer::Load(file).Image;
        return Pixels(FaceAnalyzer::PreviewSource(image.Downscale(maxSide)));
    }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void Set(int32_t x, int32_t y, std::array<uint8_t, 3> c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::copy(c.begin(), c.end(), rgba_.begin() + (static_cast<ptrdiff_t>(y) * width_ + x) * 4);
    }
    std::array<uint8_t, 3> At(int32_t x, int32_t y) const {
        const auto* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Every pixel for which inside(x, y) holds takes the colour.
    void Paint(const std::function<bool(float, float)>& inside, std::array<uint8_t, 3> c) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                if (inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)) Set(x, y, c);
            }
        }
    }
    imaging::SourceImage Source() const { return imaging::SourceImage(width_, height_, rgba_); }

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> rgba_;
};

// Dark lenses over both eyes with a bridge between them.
void PaintGlasses(Pixels& photo, const Landmarks& m) {
    const float eyes = m.Dist(468, 473);
    photo.Paint(
        [&](float x, float y) {
            for (const int iris : {468, 473}) {
                const float dx = (x - m.X[iris]) / (0.42f * eyes), dy = (y - m.Y[iris]) / (0.3f * eyes);
                if (dx * dx + dy * dy <= 1) return true;
            }
            const float midY = (m.Y[468] + m.Y[473]) * 0.5f;
            return x > m.X[468] && x < m.X[473] && std::abs(y - midY + 0.1f * eyes) < 0.04f * eyes;
        },
        {22, 22, 28});
}

// An FFP2 mask: white from the middle of the nose down over the chin, cheek to cheek.
void PaintMask(Pixels& photo, const Landmarks& m) {
    const float top = m.Y[195];
    const float bottom = m.Y[152] + 0.1f * (m.Y[152] - m.Y[10]);
    const float cx = (m.X[234] + m.X[454]) * 0.5f, half = (m.X[454] - m.X[234]) * 0.5f;
    photo.Paint(
        [&](float x, float y) {
            if (y < top || y > bottom) return false;
            // Narrowing towards the chin like the face does.
            const float t = (y - top) / (bottom - top);
            return std::abs(x - cx) < half * (1.0f - 0.55f * t * t);
        },
        {236, 236, 230});
}

// Seven copies of the photo, each shrunk so that its face is about faceHeight pixels
// high, side by side on a green backdrop: a group photo of small faces.
Pixels Group(const Pixels& person, float faceHeightInPerson, float faceHeight) {
    const float s = faceHeight / faceHeightInPerson;
    const int32_t w = static_cast<int32_t>(person.Width() * s), h = static_cast<int32_t>(person.Height() * s);
    Pixels group(imaging::SourceImage(800, 450, std::vector<uint8_t>(800 * 450 * 4, 255)));
    group.Paint([](float, float) { return true; }, {92, 120, 84});
    for (int32_t k = 0; k < 7; ++k) {
        const int32_t x0 = 40 + k * (w + 30), y0 = 150 + (k % 2) * 40;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x)
                group.Set(x0 + x, y0 + y, person.At(static_cast<int32_t>(x / s), static_cast<int32_t>(y / s)));
        }
    }
    return group;
}

FaceAnalysis Analyze(const FaceAnalyzer& analyzer, imaging::SourceImage& source) {
    return analyzer.Analyze(source, SourceFormat::Jpeg, 1.0, std::nullopt, {}, true, 1);
}

class RealPortraitCases : public ::testing::Test {
protected:
    void SetUp() override {
        if (!real.Pool) GTEST_SKIP() << "model folder network missing: " << real.Missing;
        if (!std::filesystem::exists(Photo("meds-S001-01.jpg"))) GTEST_SKIP() << "no real photos at " << Photo("");
    }
    ModelFolderPool real{{"yunet", "face-landmarker", "yunet-far"}};
};

TEST_F(RealPortraitCases, PortraitsComeOutUprightFromEveryTurn) {
    const FaceAnalyzer analyzer(*real.Pool);
    for (const char* name : {"meds-S001-01.jpg", "meds-S001-02.jpg", "pexels-3780866.jpg"}) {
        const Pixels photo = Pixels::Reduced(Photo(name), 480);
        imaging::SourceImage upright = photo.Source();
        const FaceAnalysis reference = Analyze(analyzer, upright);
        ASSERT_TRUE(reference.HasFace()) << name;
        for (const int32_t q : {1, 2, 3}) {
            imaging::SourceImage source = photo.Source().RotateQuarter(q);
            const FaceAnalysis a = Analyze(analyzer, source);
            ASSERT_TRUE(a.HasFace()) << name << " turned " << q * 90;
            EXPECT_EQ(a.Orientation->AppliedRotationDeg, (4 - q) % 4 * 90) << name << " turned " << q * 90;
            EXPECT_EQ(a.Orientation->Decision, "face-overrides-exif") << name << " turned " << q * 90;
            EXPECT_EQ(source.Width(), upright.Width()) << name;
            // Upright again: the same face at the same place.
            EXPECT_NEAR(a.Head->EyeMidX, reference.Head->EyeMidX, 4) << name << " turned " << q * 90;
            EXPECT_NEAR(a.Head->EyeMidY, reference.Head->EyeMidY, 4) << name << " turned " << q * 90;
        }
    }
}

// Frontal faces before a level camera read level and pass the pose check: the three
// mugshots of one person (in -02 her face sits high in the frame, so the camera sees
// it from about 9 degrees below), the upright copy beside the turned one, and a
// close-up. The open mouth in -01 and the smile do not move the rigid points. The
// upright copy's yaw reads 5.4 degrees (a warning of its own), so only its pitch counts.
TEST_F(RealPortraitCases, LevelFrontalFacesReadLevel) {
    const FaceAnalyzer analyzer(*real.Pool);
    struct Case {
        const char* photo;
        bool posePasses;
    };
    const Case cases[] = {
        {"meds-S001-01.jpg", true},        {"meds-S001-02.jpg", true},   {"meds-S001-03.jpg", true},
        {"meds-S419-01_40deg.jpg", false}, {"pexels-3780866.jpg", true},
    };
    for (const Case& c : cases) {
        imaging::SourceImage source = imports::Importer::Load(Photo(c.photo)).Image;
        const FaceAnalysis a = Analyze(analyzer, source);
        ASSERT_TRUE(a.HasFace()) << c.photo;
        const FaceMetrics& m = *a.Metrics;
        EXPECT_LE(std::abs(m.PitchDeg), 5) << c.photo;
        if (!c.posePasses) continue;
        EXPECT_LE(std::abs(m.YawDeg), 5) << c.photo;
        EXPECT_EQ(m.Pose(), CheckLevel::Pass) << c.photo << ": pitch " << m.PitchDeg << ", yaw " << m.YawDeg;
    }
}

// The real network's mesh turned in depth: the pitch moves by the turn about the
// horizontal axis and stays put under a turn about the vertical one.
TEST_F(RealPortraitCases, PitchFollowsATurnOfTheRealMesh) {
    const FaceAnalyzer analyzer(*real.Pool);
    for (const char* name : {"meds-S001-03.jpg", "pexels-3780866.jpg"}) {
        imaging::SourceImage source = imports::Importer::Load(Photo(name)).Image;
        const FaceAnalysis a = Analyze(analyzer, source);
        ASSERT_TRUE(a.HasFace()) << name;
        const double level = a.Metrics->PitchDeg;
        for (const auto& [pitch, yaw] : std::vector<std::pair<double, double>>{
                 {10, 0}, {-10, 0}, {15, 0}, {-15, 0}, {12, 15}, {-12, -15}, {15, 20}, {0, 15}, {0, -15}}) {
            const Landmarks turned = TurnedInDepth(*a.Landmarks, pitch, yaw);
            const FaceMetrics m = FaceMeasure::Measure(source, turned, HeadGeometry::FromMesh(turned));
            EXPECT_NEAR(m.PitchDeg - level, pitch, 0.5)
                << name << ": turned " << pitch << "° down, " << yaw << "° aside";
        }
    }
}

TEST_F(RealPortraitCases, HiddenEyesOrMouthAreNotJudgedFine) {
    const FaceAnalyzer analyzer(*real.Pool);
    struct Case {
        const char* photo;
        const char* paint;
        bool eyesCovered;
        bool mouthCovered;
    };
    const Case cases[] = {
        {"meds-S001-03.jpg", "", false, false},       {"pexels-3780866.jpg", "", false, false},
        {"meds-S001-03.jpg", "glasses", true, false}, {"pexels-3780866.jpg", "glasses", true, false},
        {"meds-S001-03.jpg", "mask", false, true},    {"pexels-3780866.jpg", "mask", false, true},
    };
    for (const Case& c : cases) {
        Pixels photo = Pixels::Reduced(Photo(c.photo), 480);
        imaging::SourceImage clean = photo.Source();
        const FaceAnalysis before = Analyze(analyzer, clean);
        ASSERT_TRUE(before.HasFace()) << c.photo;
        if (std::string(c.paint) == "glasses") PaintGlasses(photo, *before.Landmarks);
        if (std::string(c.paint) == "mask") PaintMask(photo, *before.Landmarks);
        imaging::SourceImage source = photo.Source();
        const FaceAnalysis a = Analyze(analyzer, source);
        ASSERT_TRUE(a.HasFace()) << c.photo << " " << c.paint;
        const FaceMetrics& m = *a.Metrics;
        EXPECT_EQ(m.EyesCovered(), c.eyesCovered) << c.photo << " " << c.paint << ": eye cover " << m.EyeCover;
        EXPECT_EQ(m.MouthCovered(), c.mouthCovered)
            << c.photo << " " << c.paint << ": lower face cover " << m.LowerFaceCover;
    }
}

TEST_F(RealPortraitCases, SmallFacesAreFound) {
    const FaceAnalyzer analyzer(*real.Pool);
    const Pixels person = Pixels::Reduced(Photo("meds-S001-03.jpg"), 600);
    imaging::SourceImage single = person.Source();
    const FaceAnalysis alone = Analyze(analyzer, single);
    ASSERT_TRUE(alone.HasFace());

    struct Case {
        std::string what;
        imaging::SourceImage source;
        int32_t atLeast;
    };
    std::vector<Case> cases;
    cases.push_back({"road race", imports::Importer::Load(Photo("race-ccby.jpg")).Image, 2});
    for (const float height : {40.0f, 56.0f}) {
        cases.push_back({"group of seven, faces of " + std::to_string(static_cast<int>(height)) + " px",
                         Group(person, alone.Face->H, height).Source(), 7});
    }
    for (Case& c : cases) {
        const FaceAnalysis a = Analyze(analyzer, c.source);
        EXPECT_TRUE(a.HasFace()) << c.what;
        EXPECT_GE(a.FaceCount, c.atLeast) << c.what;
        EXPECT_EQ(a.Orientation->AppliedRotationDeg, 0) << c.what;
        if (a.HasFace()) {
            EXPECT_GT(ShotScorer::Score(a).Total, 0) << c.what;
        }
    }
    // Photos without a face still have none, though the second detector looks at them.
    for (const auto& file : {Coffee(), Coffee().parent_path() / "chelsea.png"}) {
        VELMARO_REQUIRE_FILE(file);
        imaging::SourceImage none = imports::Importer::Load(file).Image;
        EXPECT_EQ(Analyze(analyzer, none).FaceCount, 0) << file;
    }
}

}  // namespace
}  // namespace velmaro::analyze
