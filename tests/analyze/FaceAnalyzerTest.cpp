#include <gtest/gtest.h>

#include <cmath>

#include "base/Errors.h"
#include "core/analyze/FaceAnalyzer.h"
#include "core/imaging/Srgb.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/analyze/CanonicalMesh.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

using imports::SourceFormat;
using namespace velmaro::testing;

// A synthetic 900 x 700 portrait: the reference face moved right and down, on grey.
imaging::SourceImage Portrait() {
    Canvas canvas(900, 700);
    // The shift of 130 and 60 puts the irises at (380, 360) and (520, 360): 140 px apart, their
    // midpoint at x 450. The expected values in the tests below rest on these numbers.
    canvas.Face(ReferenceFace.Scaled(1.0f, 130, 60), 18);
    return canvas.ToSource();
}

// Collects stage names in the order they are reported. The callback captures this, so the object
// must outlive the analysis, and names pile up over several analyses until a test clears them.
struct Stages {
    std::vector<std::string> Names;
    StageCallback Callback() {
        return [this](std::string_view stage, double ms) {
            EXPECT_GE(ms, 0.0);
            Names.emplace_back(stage);
        };
    }
};

class FaceAnalyzerStandin : public ::testing::Test {
protected:
    FaceAnalysis Analyze(imaging::SourceImage& source, bool autoOrient = true, int32_t exif = 1) {
        return FaceAnalyzer(*models.Pool)
            .Analyze(source, SourceFormat::Jpeg, 1.0, std::nullopt, stages.Callback(), autoOrient, exif);
    }
    StandinPool models;
    Stages stages;
};

TEST_F(FaceAnalyzerStandin, UprightPortraitIsConfirmedAndMeasured) {
    const imaging::SourceImage original = Portrait();
    imaging::SourceImage source = original;
    const FaceAnalysis a = Analyze(source);

    ASSERT_TRUE(a.Orientation);
    EXPECT_EQ(a.Orientation->Decision, "exif-confirmed");
    EXPECT_EQ(a.Orientation->AppliedRotationDeg, 0);
    EXPECT_EQ(a.Orientation->Score, 0.982);
    // A confirmed orientation must leave the source alone: it still shares its pixels with the
    // original, so nothing was rotated or copied.
    EXPECT_TRUE(source.SharesPixelsWith(original));
    EXPECT_EQ(stages.Names, (std::vector<std::string>{"preview", "yunet", "orientation", "landmarks", "metrics"}));

    // Asserted rather than expected, since the optional results are dereferenced below and a
    // missing face has to end the test here.
    ASSERT_TRUE(a.HasFace());
    EXPECT_EQ(a.FaceCount, 1);
    EXPECT_EQ(a.SourceWidth, 900);
    // 188 is the left edge of the detected box on the unshifted reference face, and 130 is the
    // shift made in Portrait.
    EXPECT_NEAR(a.Face->X, 188 + 130, 0.5);
    EXPECT_NEAR(a.Landmarks->X[468], 380, 0.75);
    EXPECT_NEAR(a.Landmarks->Y[473], 360, 0.75);
    EXPECT_TRUE(a.Notes.empty());
    EXPECT_FALSE(a.MultipleFaces());
    EXPECT_EQ(a.Sheet.How, "full");
    ASSERT_TRUE(a.Gate);
    EXPECT_NEAR(a.Face->H, 264, 3.0);
    // The gate's head size follows from the detected box, not from the mesh: a box 264 px high
    // gives about 332 px.
    EXPECT_NEAR(a.Gate->HeadPx, a.Face->H * 1.257, 1e-3);

    const FaceMetrics& m = *a.Metrics;
    EXPECT_NEAR(m.RollDeg, 0, 0.5);
    EXPECT_NEAR(m.YawDeg, 0, 0.5);
    EXPECT_NEAR(m.PitchDeg, -0.62, 0.3);  // level, its eyes 10 px below the frame's middle: seen from above
    EXPECT_NEAR(m.EarA, 0.30, 0.01);
    EXPECT_NEAR(m.EarB, 0.30, 0.01);
    EXPECT_NEAR(m.GazeH, 0, 0.01);
    EXPECT_EQ(m.EyesOpen(), CheckLevel::Pass);
    EXPECT_EQ(m.Pose(), CheckLevel::Pass);
    EXPECT_NEAR(m.BackgroundUnevenness, 0, 1e-6);  // an even grey backdrop
    EXPECT_NEAR(a.Head->EyeMidX, 450, 0.75);
    // The head height scales with the iris distance: 140 * 2.4 * 1.28 is about 430 px.
    EXPECT_NEAR(a.Head->HeadHeightPx, 140 * 2.4 * 1.28, 2.0);
}

// The upright case, k = 0, is covered by the test above; here the other three quarter turns are
// undone. The EXIF value 6 shows up in the note but causes no turn of its own, since the pixels
// must come back exactly as they were.
TEST_F(FaceAnalyzerStandin, TurnedPortraitsAreTurnedBackInAllFourOrientations) {
    const imaging::SourceImage upright = Portrait();
    for (int32_t k : {1, 2, 3}) {
        imaging::SourceImage source = upright.RotateQuarter(k);
        // Quarter turns add up to a full circle: a frame turned once needs three more, so the
        // applied rotation for k = 1 is 270 degrees.
        const int32_t back = 4 - k;
        stages.Names.clear();
        const FaceAnalysis a = Analyze(source, true, 6);
        ASSERT_TRUE(a.Orientation) << k;
        EXPECT_EQ(a.Orientation->Decision, "face-overrides-exif") << k;
        EXPECT_EQ(a.Orientation->AppliedRotationDeg, back * 90) << k;
        EXPECT_EQ(a.Orientation->Score, 0.982) << k;
        // Compared byte for byte, which works because quarter turns only move pixels and never
        // resample them.
        EXPECT_EQ(*source.Rgba8(), *upright.Rgba8()) << k;
        // For k = 1 and 3 the incoming frame is 700 wide, so 900 shows that width and height were
        // swapped back as well.
        EXPECT_EQ(source.Width(), 900) << k;
        EXPECT_EQ(a.SourceWidth, 900) << k;
        EXPECT_EQ(a.Notes, (std::vector<std::string>{"Yön düzeltildi: EXIF 6 sonrası +" + std::to_string(back * 90) +
                                                     "° (yüze göre)."}))
            << k;
        ASSERT_TRUE(a.HasFace()) << k;
        // Landmarks are given in the coordinates of the turned-back source, hence the same
        // positions as in the upright test.
        EXPECT_NEAR(a.Landmarks->X[468], 380, 0.75) << k;
        EXPECT_NEAR(a.Landmarks->Y[468], 360, 0.75) << k;
        EXPECT_NEAR(a.Metrics->RollDeg, 0, 0.5) << k;
    }
}

TEST_F(FaceAnalyzerStandin, WithoutAutoOrientationATurnedFaceStaysTurned) {
    const imaging::SourceImage turned = Portrait().RotateQuarter(2);
    imaging::SourceImage source = turned;
    const FaceAnalysis a = Analyze(source, false);
    EXPECT_FALSE(a.Orientation);
    EXPECT_TRUE(source.SharesPixelsWith(turned));
    EXPECT_EQ(std::count(stages.Names.begin(), stages.Names.end(), "orientation"), 0);
    ASSERT_TRUE(a.HasFace());
    // The absolute value is taken because a half turn can be measured as either +180 or -180
    // degrees.
    EXPECT_NEAR(std::abs(a.Metrics->RollDeg), 180, 0.5);
}

// Without a face the analysis ends after detection: no mesh or metrics stage is reported, and the
// sheet region falls back to the whole frame.
TEST_F(FaceAnalyzerStandin, BlankFrameHasNoFace) {
    imaging::SourceImage source = Canvas(1000, 600).ToSource();
    const FaceAnalysis a = Analyze(source, false);
    EXPECT_EQ(a.FaceCount, 0);
    EXPECT_FALSE(a.HasFace());
    EXPECT_FALSE(a.Gate);
    EXPECT_FALSE(a.Metrics);
    EXPECT_EQ(a.Notes, (std::vector<std::string>{"Yüz bulunamadı."}));
    EXPECT_EQ(a.Sheet.How, "no-face");
    EXPECT_EQ(a.Sheet.Region, (imaging::RectI{0, 0, 1000, 600}));
    EXPECT_EQ(stages.Names, (std::vector<std::string>{"preview", "yunet"}));

    // With auto-orientation: no upright face anywhere, nothing turned.
    const FaceAnalysis oriented = Analyze(source, true);
    ASSERT_TRUE(oriented.Orientation);
    EXPECT_EQ(oriented.Orientation->Decision, "no-upright-face");
    // The reported score is 0 here, not the -1 that marks a missing upright face inside Decide.
    EXPECT_EQ(oriented.Orientation->Score, 0);
}

// Auto-orientation is off, so the low mesh confidence can only show as a note and plays no part in
// choosing a turn.
TEST_F(FaceAnalyzerStandin, LowLandmarkConfidenceAddsANote) {
    models.Folder.Put("face-landmarker", StandinVariant("landmarker-constant-logit"));
    models.Reopen();
    imaging::SourceImage source = Portrait();
    const FaceAnalysis a = Analyze(source, false);
    EXPECT_EQ(a.Notes, (std::vector<std::string>{"Landmark güveni düşük (0.50)."}));
}

// The mesh model is needed only once a face is found. Opening the pool over a missing file and
// analysing a blank frame, turns included, must therefore both succeed, and the error comes with
// the first portrait.
TEST_F(FaceAnalyzerStandin, MissingLandmarkerFailsOnlyFramesWithAFace) {
    models.Folder.Put("face-landmarker", models.Folder.Path() / "absent.onnx");
    models.Reopen();
    imaging::SourceImage blank = Canvas(640, 480).ToSource();
    EXPECT_EQ(Analyze(blank).FaceCount, 0);
    imaging::SourceImage portrait = Portrait();
    EXPECT_THROW(Analyze(portrait), FileNotFoundError);
}

// The half-turned portrait gets turned back internally before the mesh model fails. The caller's
// source must still share its old pixels, so the turned picture may be handed over only when the
// whole analysis succeeds.
TEST_F(FaceAnalyzerStandin, FailureAfterTheTurnLeavesTheCallersSourceAsItWas) {
    const imaging::SourceImage turned = Portrait().RotateQuarter(2);
    imaging::SourceImage source = turned;
    // The mesh model breaks once the orientation step is over.
    bool broken = false;
    StageCallback breakAfterOrientation = [&](std::string_view stage, double) {
        if (stage != "orientation") return;
        models.Folder.Put("face-landmarker", StandinVariant("landmarker-no-mesh"));
        // Disposes the very pool the running analysis was given. Reopen would destroy that object
        // in the middle of the call.
        models.Pool->Dispose();
        broken = true;
    };
    EXPECT_THROW(FaceAnalyzer(*models.Pool)
                     .Analyze(source, SourceFormat::Jpeg, 1.0, std::nullopt, breakAfterOrientation, true, 1),
                 InvalidDataError);
    // Shows that the orientation stage was reached, so the exception came after the turn and not
    // from an earlier step.
    EXPECT_TRUE(broken);
    EXPECT_TRUE(source.SharesPixelsWith(turned));
}

// Key points are x, y pairs: two eyes, nose, two mouth corners. In the 45 degree case the vertical
// order is right (eyes at 10 and 30, nose 40, mouth 50), so the slope of the eye line alone must
// reject it. A NaN coordinate must count as not upright.
TEST(FaceAnalyzer, UprightTestsOnKeyPointsAndMesh) {
    struct Case {
        const char* what;
        std::array<float, 10> kps;
        bool upright;
    };
    for (const Case& c : {Case{"upright", {10, 10, 30, 10, 20, 20, 12, 30, 28, 30}, true},
                          Case{"upside down", {30, 30, 10, 30, 20, 20, 28, 10, 12, 10}, false},
                          Case{"nose below mouth", {10, 10, 30, 10, 20, 40, 12, 30, 28, 30}, false},
                          Case{"eye line at 45 degrees", {10, 10, 30, 30, 20, 40, 12, 50, 28, 50}, false},
                          Case{"NaN", {10, std::nanf(""), 30, 10, 20, 20, 12, 30, 28, 30}, false}}) {
        EXPECT_EQ(FaceAnalyzer::IsUpright(Face{0, 0, 1, 1, 1, c.kps}), c.upright) << c.what;
    }
    Landmarks mesh = CanonicalMesh(100, 100, 40);
    EXPECT_TRUE(FaceAnalyzer::LandmarksUpright(mesh));
    // The geometry stays frontal, so only the confidence, lowered from 0.98 to 0.49, can turn the
    // answer.
    mesh.Confidence = 0.49f;
    EXPECT_FALSE(FaceAnalyzer::LandmarksUpright(mesh));
    EXPECT_FALSE(FaceAnalyzer::LandmarksUpright(CanonicalMesh(100, 100, 40, 90)));
    EXPECT_FALSE(FaceAnalyzer::LandmarksUpright(CanonicalMesh(100, 100, 40, 180)));
}

// Decide gets the score of the frame as it stands and a function that scores it after q quarter
// turns; -1 means no upright face. A turn must beat the best score so far by more than 0.02. From
// -1, turn 2 with 0.9 wins and turn 3 with 0.91 does not displace it; after 0.5, a 0.53 does.
TEST(FaceAnalyzer, OrientationDecisions) {
    struct Case {
        const char* what;
        double first;
        std::array<double, 3> turned;
        const char* decision;
        double score;
        int32_t turns;
    };
    // The largest double under 0.45, which must still be confirmed.
    const double below = std::nextafter(0.45, 0.0);
    // From this score on the frame is accepted at once, even if a turn would score 0.99.
    const double clear = 0.8;
    const Case cases[] = {
        {"clearly upright: no turn tried", clear, {0.99, 0.99, 0.99}, "exif-confirmed", clear, 0},
        {"upside down, yet upright at first sight", 0.64, {0.3, 0.92, -1}, "face-overrides-exif", 0.92, 2},
        {"confirmed at 0.45 when no turn is better", 0.45, {0.46, 0.47, -1}, "exif-confirmed", 0.45, 0},
        {"confirmed one ulp below 0.45", below, {-1, below + 0.02, -1}, "exif-confirmed", below, 0},
        {"kept with low confidence", 0.30, {0.315, 0.31, -1}, "exif-kept-low-confidence", 0.30, 0},
        {"a turn wins clearly", -1, {-1, 0.9, 0.91}, "face-overrides-exif", 0.9, 2},
        {"a later turn beats it by more than 0.02", 0.2, {-1, 0.5, 0.53}, "face-overrides-exif", 0.53, 3},
        {"no upright face", -1, {-1, -1, -1}, "no-upright-face", 0, 0},
    };
    const std::vector<Face> original{Face{1, 2, 3, 4, 0.9f, {}}};
    for (const Case& c : cases) {
        std::vector<int32_t> tried;
        const auto result = FaceAnalyzer::Decide(original, c.first, [&](int32_t q) {
            tried.push_back(q);
            // Returns q faces for turn q, so the size of the final list tells which turn's
            // detections were kept. The original list has one face, and no case here lets turn 1
            // win.
            return std::pair{std::vector<Face>(static_cast<size_t>(q)), c.turned[static_cast<size_t>(q) - 1]};
        });
        EXPECT_EQ(result.Decision, c.decision) << c.what;
        EXPECT_EQ(result.Score, c.score) << c.what;
        EXPECT_EQ(result.Turns, c.turns) << c.what;
        EXPECT_EQ(result.Faces.size(), c.turns == 0 ? 1u : static_cast<size_t>(c.turns)) << c.what;
        // Below the clear score all three turns are tried, even after one has already won.
        EXPECT_EQ(tried.size(), c.first >= clear ? 0u : 3u) << c.what;
    }
    // A turn scoring exactly best + 0.02 does not win.
    const double best = 0.25;
    // The tied score is computed as best + 0.02 rather than written as 0.27, so that rounding
    // cannot push it past the margin.
    const auto tie = FaceAnalyzer::Decide(original, best, [&](int32_t q) {
        return std::pair{std::vector<Face>{}, q == 1 ? best + 0.02 : -1.0};
    });
    EXPECT_EQ(tie.Turns, 0);
    EXPECT_EQ(tie.Decision, "exif-kept-low-confidence");
}

TEST(FaceAnalyzer, MedianAndNoteNumbers) {
    std::vector<double> even{4, 1, 3, 2};
    // With an even count the upper of the two middle values is taken, not their mean: 1, 2, 3, 4
    // gives 3 and not 2.5.
    EXPECT_EQ(FaceAnalyzer::Median(even), 3);
    std::vector<double> odd{5, 1, 3};
    EXPECT_EQ(FaceAnalyzer::Median(odd), 3);
    // 0.125 is exact in binary and thus a true tie; it must round up to 0.13, where rounding half
    // to even would give 0.12. 0.4049 must be rounded in one step, since going through 0.405 could
    // end at 0.41.
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {0.499, "0.50"}, {0.125, "0.13"}, {0.0, "0.00"}, {0.07, "0.07"}, {0.4049, "0.40"}}) {
        EXPECT_EQ(FaceAnalyzer::TwoDecimals(value), text) << value;
    }
}

// A preview whose left half has L* left and right half L* right.
imaging::Rgb Backdrop(int32_t w, int32_t h, double left, double right) {
    imaging::Rgb rgb(w, h);
    // L* is turned into linear light and then sRGB-encoded, because the preview holds encoded
    // values. With R, G and B equal, the lightness of a pixel is exactly the one asked for.
    const float l = imaging::Srgb::EncodeExact(static_cast<float>(imaging::Srgb::LinFromLstar(left)));
    const float r = imaging::Srgb::EncodeExact(static_cast<float>(imaging::Srgb::LinFromLstar(right)));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            rgb.R[i] = rgb.G[i] = rgb.B[i] = x < w / 2 ? l : r;
        }
    }
    return rgb;
}

TEST(FaceAnalyzer, BackdropUnevenness) {
    // The face spans x 350 to 450, centred on the seam at 400, so the backdrop left of it is all
    // L* 50 and right of it all L* 65: a difference of 15. In the small frame further down, only
    // 20 px remain on each side and 10 px above, and the result is NaN instead of a number.
    const Face face{350, 150, 100, 120, 0.9f, {}};
    const double uneven = FaceAnalyzer::Backdrop(Backdrop(800, 600, 50, 65), face);
    EXPECT_NEAR(uneven, 15, 0.05);
    FaceMetrics m;
    m.BackgroundUnevenness = uneven;
    EXPECT_EQ(m.BackgroundShadow(), CheckLevel::Warn);
    // A face filling the frame leaves too few samples beside and above it.
    EXPECT_TRUE(std::isnan(FaceAnalyzer::Backdrop(Backdrop(200, 200, 50, 65), Face{20, 10, 160, 180, 0.9f, {}})));
}

// The real detector with the stand-in mesh model on composites of a real portrait.
class AnalyzerRealDetector : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RealYunet()) GTEST_SKIP() << "real YuNet detector not found beside the repository (../shared/models)";
        VELMARO_REQUIRE_FILE(Astronaut());
        models.Folder.Put("yunet", *RealYunet());
        models.Reopen();
    }
    // Copies of the astronaut photo (512 x 512) at the given corners of a canvas.
    imaging::SourceImage Composite(int32_t w, int32_t h, Colour paper, std::vector<std::pair<int, int>> at) {
        const imaging::SourceImage photo = imports::Importer::Load(Astronaut()).Image;
        Canvas canvas(w, h, paper);
        for (auto [x0, y0] : at) {
            for (int32_t y = 0; y < photo.Height(); ++y) {
                for (int32_t x = 0; x < photo.Width(); ++x) {
                    // Four bytes per pixel in row order; the alpha byte is dropped. The pointer
                    // reaches into the photo's own buffer, so the photo has to stay alive
                    // throughout the loop.
                    const uint8_t* p = &(*photo.Rgba8())[(static_cast<size_t>(y) * photo.Width() + x) * 4];
                    canvas.Set(x0 + x, y0 + y, {p[0], p[1], p[2]});
                }
            }
        }
        return canvas.ToSource();
    }
    // Takes the source by value so that a freshly built composite can be passed directly, though
    // the analyzer needs a modifiable object.
    FaceAnalysis Analyze(imaging::SourceImage source) {
        return FaceAnalyzer(*models.Pool).Analyze(source, SourceFormat::Png, 1.0, std::nullopt, {}, false, 1);
    }
    StandinPool models;
};

TEST_F(AnalyzerRealDetector, TwoPeopleSideBySideAreNotAPrintSheet) {
    // The photos cover x 20 to 532 and 568 to 1080, with 36 px of grey between them. Two faces on
    // a backdrop that is not paper white stay a group picture, so the backdrop is still measured.
    const FaceAnalysis a = Analyze(Composite(1100, 600, Grey, {{20, 44}, {568, 44}}));
    EXPECT_EQ(a.FaceCount, 2);
    EXPECT_FALSE(a.Sheet.IsSheet);
    EXPECT_TRUE(a.MultipleFaces());
    ASSERT_FALSE(a.Notes.empty());
    EXPECT_EQ(a.Notes[0], "Karede 2 yüz var; en büyüğü seçildi.");
    EXPECT_FALSE(std::isnan(a.Metrics->BackgroundUnevenness));
}

TEST_F(AnalyzerRealDetector, PrintsOnWhitePaperAreASheet) {
    const FaceAnalysis a = Analyze(Composite(1104, 1104, White, {{20, 20}, {572, 20}, {20, 572}, {572, 572}}));
    EXPECT_EQ(a.FaceCount, 4);
    EXPECT_TRUE(a.Sheet.IsSheet);
    EXPECT_EQ(a.Sheet.Cells, 4);
    EXPECT_FALSE(a.MultipleFaces());
    ASSERT_FALSE(a.Notes.empty());
    // rfind with position 0 matches only at the start of the text, making this a prefix test; the
    // rest of the note, after the word grid, is left open.
    EXPECT_EQ(a.Notes[0].rfind("Çoklu baskı sayfası algılandı (4 yüz, grid", 0), 0u) << a.Notes[0];
    // Unevenness is not measured on a sheet, where the surroundings of a face are neighbouring
    // prints and paper.
    EXPECT_TRUE(std::isnan(a.Metrics->BackgroundUnevenness));
    // The region is one print, in source pixels.
    EXPECT_LE(a.Sheet.Region.Width(), 560);
    // A print is 512 px, so 560 leaves room for a margin, while a region spanning two prints would
    // need at least 1064.
    EXPECT_LE(a.Sheet.Region.Height(), 560);
}

// The real detector and the converted landmarker on Debian's portraits.
TEST(AnalyzerRealModels, PortraitsAreFrontalWithOpenEyes) {
    RealModelsPool real;
    // RealModelsPool leaves its pool null when either model is missing, so this check must come
    // before the dereference.
    if (!real.Pool) GTEST_SKIP() << "real YuNet detector or converted landmarker not found";
    models::OrtPool& pool = *real.Pool;
    for (const auto& photo : {Astronaut(), GraceHopper()}) {
        // The skip returns from the whole test, so when the first photo is missing the second is
        // not analysed either.
        if (!std::filesystem::exists(photo)) GTEST_SKIP() << "missing " << photo;
        imaging::SourceImage source = imports::Importer::Load(photo).Image;
        const FaceAnalysis a = FaceAnalyzer(pool).Analyze(source, SourceFormat::Png, 1.0, std::nullopt, {}, true, 1);
        EXPECT_EQ(a.FaceCount, 1) << photo;
        ASSERT_TRUE(a.HasFace()) << photo;
        EXPECT_EQ(a.Orientation->Decision, "exif-confirmed") << photo;
        EXPECT_LE(std::abs(a.Metrics->YawDeg), 8) << photo;
        EXPECT_NE(a.Metrics->EyesOpen(), CheckLevel::Fail) << photo;
        EXPECT_GT(a.Landmarks->Confidence, 0.9f) << photo;
    }
}

}  // namespace
}  // namespace velmaro::analyze
