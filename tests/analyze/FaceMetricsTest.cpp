/*
 * Checks how mesh and pixels become face measurements, and how those become Pass, Warn or Fail.
 * The verdict tests set FaceMetrics members by hand and probe values on both sides of the limits.
 * The measuring tests build a CanonicalMesh of known proportions, derive HeadGeometry from it and
 * pass both with an image to FaceMeasure, so expected angles and ratios follow from simple
 * geometry. Flat grey canvases isolate the mesh-based measures, while painted patches exercise the
 * ones read from pixels. HeadGeometry is finally checked by itself, level and turned.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/analyze/FaceMeasure.h"
#include "core/analyze/FaceMetrics.h"
#include "core/analyze/HeadGeometry.h"
#include "tests/analyze/CanonicalMesh.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

using namespace velmaro::testing;
// NaN marks a value that was not measured. The verdict cases below expect Pass for it, so a
// missing measurement raises no complaint.
constexpr double NaN = FaceMetrics::NaN;

TEST(FaceMetrics, VerdictsAtTheirEdges) {
    struct Case {
        const char* what;
        FaceMetrics metrics;
        // A pointer to a const member function lets one loop call a different verdict for each
        // row.
        CheckLevel (FaceMetrics::*verdict)() const;
        CheckLevel expected;
    };
    // Sets one member through its pointer and leaves the others at their defaults, so a row
    // depends on a single value.
    auto with = [](auto member, double value) {
        FaceMetrics m;
        m.*member = value;
        return m;
    };
    // The lower eye decides: 0.30 with 0.1999 fails although the average is about 0.25. A NaN in
    // one eye gives Pass even beside 0.1.
    auto ears = [](double a, double b) {
        FaceMetrics m;
        m.EarA = a;
        m.EarB = b;
        return m;
    };
    // Yaw and pitch are judged together by size, not sign, and the worse one counts: with yaw 3
    // and pitch 7 the pitch alone causes the Warn.
    auto pose = [](double yaw, double pitch) {
        FaceMetrics m;
        m.YawDeg = yaw;
        m.PitchDeg = pitch;
        return m;
    };
    using F = FaceMetrics;
    using L = CheckLevel;
    // Limits belong to the milder side: a gap of 0.015 still passes and 0.03 still only warns,
    // while sharpness, where higher is better, warns at exactly 40 and passes at exactly 80.
    const Case cases[] = {
        {"ear 0.23 / 0.30", ears(0.23, 0.30), &F::EyesOpen, L::Warn},
        {"ear 0.20", ears(0.20, 0.30), &F::EyesOpen, L::Warn},
        {"ear 0.1999", ears(0.30, 0.1999), &F::EyesOpen, L::Fail},
        {"ear 0.24", ears(0.24, 0.24), &F::EyesOpen, L::Pass},
        {"ear NaN", ears(NaN, 0.1), &F::EyesOpen, L::Pass},
        {"gap 0.015", with(&F::MouthGap, 0.015), &F::MouthClosed, L::Pass},
        {"gap 0.0151", with(&F::MouthGap, 0.0151), &F::MouthClosed, L::Warn},
        {"gap 0.03", with(&F::MouthGap, 0.03), &F::MouthClosed, L::Warn},
        {"gap 0.0301", with(&F::MouthGap, 0.0301), &F::MouthClosed, L::Fail},
        {"smile -0.045", with(&F::SmileLift, -0.045), &F::Neutral, L::Pass},
        {"smile -0.046", with(&F::SmileLift, -0.046), &F::Neutral, L::Warn},
        {"gaze -0.13", with(&F::GazeH, -0.13), &F::Gaze, L::Warn},
        {"gaze 0.12", with(&F::GazeH, 0.12), &F::Gaze, L::Pass},
        {"yaw -9", pose(-9, 0), &F::Pose, L::Fail},
        {"yaw 3 pitch 7", pose(3, 7), &F::Pose, L::Warn},
        {"pitch -10", pose(0, -10), &F::Pose, L::Warn},
        {"pitch 10.5", pose(0, 10.5), &F::Pose, L::Fail},
        {"yaw 5 pitch 6", pose(5, 6), &F::Pose, L::Pass},
        {"pose NaN", pose(NaN, NaN), &F::Pose, L::Pass},
        {"sharp 39.9", with(&F::EyeSharpness, 39.9), &F::Sharp, L::Fail},
        {"sharp 40", with(&F::EyeSharpness, 40), &F::Sharp, L::Warn},
        {"sharp 80", with(&F::EyeSharpness, 80), &F::Sharp, L::Pass},
        {"roll -12.5", with(&F::RollDeg, -12.5), &F::Roll, L::Warn},
        {"roll 12", with(&F::RollDeg, 12), &F::Roll, L::Pass},
        {"backdrop NaN", with(&F::BackgroundUnevenness, NaN), &F::BackgroundShadow, L::Pass},
        {"backdrop 12.5", with(&F::BackgroundUnevenness, 12.5), &F::BackgroundShadow, L::Warn},
        {"backdrop 12", with(&F::BackgroundUnevenness, 12), &F::BackgroundShadow, L::Pass},
        {"shadow -13", with(&F::ShadowDeltaL, -13), &F::Shadow, L::Warn},
    };
    for (const Case& c : cases)
        EXPECT_EQ((c.metrics.*c.verdict)(), c.expected) << c.what;
}

TEST(FaceMetrics, ExposureAndPitchWord) {
    FaceMetrics m;
    struct Case {
        double lstar, clipHigh;
        CheckLevel expected;
    };
    // Lightness and clipping are combined, and the worse one counts: 65 is a good lightness but
    // fails with 0.2 clipped. A NaN lightness passes even with 0.5 clipped, so it has to be
    // handled before the clipping.
    for (const Case& c :
         {Case{NaN, 0.5, CheckLevel::Pass}, Case{39.9, 0, CheckLevel::Fail}, Case{65, 0.2, CheckLevel::Fail},
          Case{80, 0, CheckLevel::Pass}, Case{80.1, 0, CheckLevel::Warn}, Case{45, 0, CheckLevel::Warn},
          Case{65, 0.06, CheckLevel::Warn}, Case{65, 0.05, CheckLevel::Pass}}) {
        m.FaceClipHigh = c.clipHigh;
        EXPECT_EQ(m.ExposureLevel(c.lstar), c.expected) << c.lstar << " " << c.clipHigh;
    }
    // Only a pitch above zero gives the downward word. Zero, negative values and NaN share the
    // other one; NaN fits because it compares false with everything.
    for (const auto& [pitch, word] : std::vector<std::pair<double, std::string>>{
             {0, "baş yukarı"}, {NaN, "baş yukarı"}, {-3, "baş yukarı"}, {0.1, "baş aşağı"}}) {
        m.PitchDeg = pitch;
        EXPECT_EQ(m.PitchWord(), word) << pitch;
    }
}

// Geometry and measurement use the same mesh, so a test that moves points cannot leave the two out
// of step.
FaceMetrics MeasureOn(const imaging::SourceImage& source, const Landmarks& mesh) {
    return FaceMeasure::Measure(source, mesh, HeadGeometry::FromMesh(mesh));
}

TEST(FaceMeasure, IdealMeshGivesANeutralFrontalFace) {
    const imaging::SourceImage grey = Canvas(600, 600, Grey).ToSource();
    const FaceMetrics m = MeasureOn(grey, CanonicalMesh(300, 300, 100));  // eyes in the frame's middle
    EXPECT_NEAR(m.RollDeg, 0, 1e-9);
    EXPECT_NEAR(m.YawDeg, 0, 1e-9);
    EXPECT_NEAR(m.PitchDeg, 0, 1e-3);
    // Lids 12 apart over corners 40 apart give 12 / 40 = 0.30 for both eyes.
    EXPECT_NEAR(m.EarA, 0.30, 1e-5);
    EXPECT_NEAR(m.EarB, 0.30, 1e-5);
    EXPECT_EQ(m.MouthGap, 0);
    EXPECT_NEAR(m.SmileLift, 0, 1e-9);
    EXPECT_NEAR(m.GazeH, 0, 1e-6);
    EXPECT_NEAR(m.GazeV, 0, 1e-6);
    // A flat grey crop: no edges, no cheek difference, no clipping or glare.
    EXPECT_EQ(m.EyeSharpness, 0);
    EXPECT_EQ(m.ShadowDeltaL, 0);
    EXPECT_NEAR(m.FaceLstar, FaceMeasure::Lstar(128 / 255.0), 0.05);
    EXPECT_EQ(m.FaceClipHigh, 0);
    EXPECT_EQ(m.LensGlare, 0);
    // Measure leaves the backdrop value unset here, and the verdict table above maps that to Pass.
    EXPECT_TRUE(std::isnan(m.BackgroundUnevenness));
}

TEST(FaceMeasure, TurningTheMeshChangesOnlyTheRoll) {
    const imaging::SourceImage grey = Canvas(600, 600, Grey).ToSource();
    // A lowered chin, a wider left eye and a turned head, so that the measures are not all zero.
    Landmarks tilted = TurnedInDepth(CanonicalMesh(300, 280, 100), 8, 0);
    tilted.Y[144] += 5;
    tilted.Z[454] += 10;
    const FaceMetrics level = MeasureOn(grey, tilted);
    // The pivot is the eye midpoint, so the eyes keep their place in the frame. Turning about
    // another point would move them up or down and change the pitch as well as the roll.
    const imaging::Affine turn = imaging::Affine::Translate(-300, -280)
                                     .Then(imaging::Affine::RotateScale(30, 1))
                                     .Then(imaging::Affine::Translate(300, 280));
    const FaceMetrics turned = MeasureOn(grey, tilted.Transform(turn));
    EXPECT_NEAR(turned.RollDeg, level.RollDeg + 30, 1e-4);
    for (auto member : {&FaceMetrics::YawDeg, &FaceMetrics::PitchDeg, &FaceMetrics::EarA, &FaceMetrics::EarB,
                        &FaceMetrics::MouthGap, &FaceMetrics::SmileLift, &FaceMetrics::GazeH, &FaceMetrics::GazeV}) {
        EXPECT_NEAR(turned.*member, level.*member, 1e-4);
    }
    // Lids 12 apart, seen 8 degrees from above, one of them moved by 5; corners 40 apart.
    const double lids = 12 * std::cos(8 * M_PI / 180);
    // The ratio is the sum of two lid gaps over twice the corner distance: 12 * cos 8 = 11.88, so
    // (11.88 + 5 + 11.88) / 80 is about 0.36.
    EXPECT_NEAR(level.EarA, (lids + 5 + lids) / (40.0 * 2), 1e-4);
    // Eyes 20 px above the middle add atan(20 / 686.35) = 1.67 degrees to the 8 degree turn, about
    // 9.67 in all.
    EXPECT_NEAR(level.PitchDeg, 8 + std::atan(20 / 686.35) * 180 / M_PI, 0.01);  // eyes 20 px above the middle
    // A depth difference of 10 across a width of 180 gives about 3.18 degrees.
    EXPECT_NEAR(level.YawDeg, std::atan2(10.0, 180.0) * 180 / M_PI, 1e-4);
}

// The pitch follows a turn of the head in depth, whatever its yaw, and counts the
// view from below or above when the eyes sit above or below the frame's middle (a
// level camera with a 35 mm lens: 686 px from the lens to this 600 x 600 frame).
TEST(FaceMeasure, PitchFollowsTheHeadAndItsPlaceInTheFrame) {
    const imaging::SourceImage grey = Canvas(600, 600, Grey).ToSource();
    struct Case {
        double pitch;
        double yaw;
        double eyeY;
        double expected;
    };
    // Eyes at 200 are 100 px above the middle, and atan(100 / 686) = 8.29 degrees, so a head
    // turned by -8.29 there reads 0. Eyes at 250 add 4.17 to a turn of 10, giving 14.17. Rows with
    // yaw expect the plain pitch, which shows that the two angles do not mix.
    const Case cases[] = {
        {0, 0, 300, 0},     {10, 0, 300, 10},     {-10, 0, 300, -10},  {15, 0, 300, 15}, {-15, 0, 300, -15},
        {12, 15, 300, 12},  {-12, -15, 300, -12}, {15, -20, 300, 15},  {0, 20, 300, 0},  {0, 0, 200, 8.29},
        {0, 0, 400, -8.29}, {-8.29, 0, 200, 0},   {10, 0, 250, 14.17},
    };
    for (const Case& c : cases) {
        const FaceMetrics m = MeasureOn(grey, TurnedInDepth(CanonicalMesh(300, c.eyeY, 100), c.pitch, c.yaw));
        EXPECT_NEAR(m.PitchDeg, c.expected, 0.05) << "pitch " << c.pitch << ", yaw " << c.yaw << ", eyes at " << c.eyeY;
    }
}

TEST(FaceMeasure, IrisesUnderFourPixelsApartAreNotMeasured) {
    const imaging::SourceImage grey = Canvas(100, 100, Grey).ToSource();
    // At 3.9 px the fields differ in what they report: lightness is NaN, while sharpness and cheek
    // difference stay 0. A zero sharpness is a real value to Sharp(), so such a small face fails
    // there instead of passing as unmeasured.
    const FaceMetrics m = MeasureOn(grey, CanonicalMesh(50, 50, 3.9));
    EXPECT_TRUE(std::isnan(m.FaceLstar));
    EXPECT_EQ(m.EyeSharpness, 0);
    EXPECT_EQ(m.Sharp(), CheckLevel::Fail);
    EXPECT_EQ(m.ShadowDeltaL, 0);
}

TEST(FaceMeasure, QualityReadsTheAlignedCrop) {
    // Irises 64 px apart at (268, 266) and (332, 266): the crop is the source at scale 1
    // with its origin at (204, 200). Left cheek dark, right cheek light, a white
    // reflection beside the first iris, a clipped patch on the forehead.
    Canvas canvas(600, 600, Grey);
    // Rectangles are written as crop origin plus crop coordinates, so the second numbers can be
    // compared directly with regions of the aligned crop. Moving or resizing the mesh below would
    // shift the crop away from these patches.
    canvas.Fill(204 + 50, 200 + 106, 204 + 71, 200 + 128, {60, 60, 60});
    canvas.Fill(204 + 122, 200 + 106, 204 + 143, 200 + 128, {200, 200, 200});
    canvas.Fill(204 + 34, 200 + 48, 204 + 48, 200 + 60, White);
    canvas.Fill(204 + 48, 200 + 22, 204 + 145, 200 + 30, White);
    const Landmarks mesh = CanonicalMesh(300, 266, 64);
    const FaceQuality q = FaceMeasure::Quality(canvas.ToSource(), mesh, HeadGeometry::FromMesh(mesh), 0.0);
    // The sign is left minus right: about 25.3 - 80.6 = -55.3, negative because the left cheek is
    // the dark one.
    EXPECT_NEAR(q.CheekDifference, FaceMeasure::Lstar(60 / 255.0) - FaceMeasure::Lstar(200 / 255.0), 0.5);
    // The forehead patch is 145 - 48 = 97 wide and 30 - 22 = 8 high, so 776 / 7663 is about 0.101.
    // The white reflection, 14 by 12, would add about 0.022, well over the tolerance, so it must
    // not be counted here.
    EXPECT_NEAR(q.ClipHigh, 97.0 * 8 / 7663, 0.003);
    EXPECT_GT(q.Glare, 0.02);
    EXPECT_GT(q.EyeSharpness, 0);  // the reflection's edges
}

TEST(FaceMeasure, LstarOfEncodedValues) {
    EXPECT_NEAR(FaceMeasure::Lstar(1.0), 100, 1e-9);
    EXPECT_EQ(FaceMeasure::Lstar(0.0), 0);
    // The input is gamma-encoded: 0.5 decodes to about 0.214 linear light, which gives 53.39.
    // Skipping the decoding would give about 76.
    EXPECT_NEAR(FaceMeasure::Lstar(0.5), 53.389, 0.01);
    // Near black both curves are straight lines, division by 12.92 and multiplication by 903.3, so
    // the result is about 0.699.
    EXPECT_NEAR(FaceMeasure::Lstar(0.01), 903.3 * 0.01 / 12.92, 1e-9);
}

TEST(HeadGeometry, FromALevelAndATurnedMesh) {
    const HeadGeometry level = HeadGeometry::FromMesh(CanonicalMesh(300, 280, 100));
    EXPECT_NEAR(level.EyeMidX, 300, 1e-4);
    EXPECT_NEAR(level.UpX, 0, 1e-9);
    EXPECT_NEAR(level.UpY, -1, 1e-9);
    // The head height is 240 * 1.28 = 307.2 px. Its lower end lies 150 below the eyes, at y 430,
    // which puts the crown at 430 - 307.2 = 122.8.
    EXPECT_NEAR(level.HeadHeightPx, 240 * 1.28, 1e-3);
    EXPECT_NEAR(level.CrownY, 280 + 150 - 240 * 1.28, 1e-3);
    EXPECT_EQ(level.CrownMode, "skull-estimate");
    const HeadGeometry turned = HeadGeometry::FromMesh(CanonicalMesh(300, 280, 100, 90));
    EXPECT_NEAR(turned.UpX, 1, 1e-6);
    EXPECT_NEAR(turned.HeadHeightPx, 240 * 1.28, 1e-3);
    // After a 90 degree turn, up points along +x. The lower end moves to x 300 - 150 = 150, and
    // the crown lies 307.2 further right, at 457.2.
    EXPECT_NEAR(turned.CrownX, 300 - 150 + 240 * 1.28, 1e-3);
}

}  // namespace
}  // namespace velmaro::analyze
