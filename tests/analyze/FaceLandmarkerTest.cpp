/*
 * Checks the way from a detected face to a 478-point mesh: choosing the square crop, decoding
 * output tensors back into image coordinates, and picking the crop for a further pass. The first
 * tests feed hand-made tensors and meshes to static functions, so their expected numbers can be
 * worked out on paper. The LandmarkerStandin fixture then runs the whole path on drawn faces, from
 * canvas through YuNetDetector to FaceLandmarker. The last test does the same on photos and is
 * skipped when models or photos are absent. Mesh points 468 and 473 serve as the two irises.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Errors.h"
#include "core/analyze/FaceLandmarker.h"
#include "core/analyze/YuNetDetector.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

using models::TensorOutput;
using namespace velmaro::testing;

// The 1434 values are 478 points of x, y, z in a row. With one point repeated, a test can read any
// index, such as X[0] or Y[477], and expect the same position.
TensorOutput ConstantMesh(const std::string& name, float x, float y, float z) {
    TensorOutput mesh{name, {1, 1434}, std::vector<float>(1434)};
    for (size_t j = 0; j < 478; ++j) {
        mesh.Values[3 * j] = x;
        mesh.Values[3 * j + 1] = y;
        mesh.Values[3 * j + 2] = z;
    }
    return mesh;
}

// The box is fixed with its centre at (140, 150), away from the eye midpoints used below, so a
// crop centred on the eyes would be noticed.
Face FaceWithEyes(float x1, float y1, float x2, float y2) {
    return Face{100, 100, 80, 100, 0.9f, {x1, y1, x2, y2, 0, 0, 0, 0, 0, 0}};
}

TEST(FaceLandmarker, FirstCropFollowsTheEyeLine) {
    const MeshCrop level = FaceLandmarker::FirstCrop(FaceWithEyes(120, 140, 160, 140));
    // The centre is 100 + 80 / 2 = 140 and 100 + 100 / 2 = 150; the side is 1.5 times the longer
    // box side, 1.5 * 100 = 150.
    EXPECT_EQ(level, (MeshCrop{140, 150, 150, 0}));
    // Image y grows downwards, so a second eye 10 px higher gives a negative angle, and one 40 px
    // right and 40 px lower gives 45 degrees.
    EXPECT_LT(FaceLandmarker::FirstCrop(FaceWithEyes(120, 140, 160, 130)).ThetaDeg, 0.0);
    EXPECT_NEAR(FaceLandmarker::FirstCrop(FaceWithEyes(120, 140, 160, 180)).ThetaDeg, 45.0, 1e-9);
}

TEST(FaceLandmarker, DecodeMapsCropPixelsThroughTheCropTransform) {
    const MeshCrop crop{300, 200, 512, 30};
    // The crop centre lands on the crop's centre, whatever the angle; depth scales by side / 256.
    const Landmarks centre = FaceLandmarker::Decode({ConstantMesh("Identity", 128, 128, 10)}, crop);
    EXPECT_NEAR(centre.X[0], 300, 1e-4);
    EXPECT_NEAR(centre.Y[477], 200, 1e-4);
    EXPECT_EQ(centre.Z[5], 20.0f);
    EXPECT_EQ(centre.Confidence, 0.5f);  // no presence output

    // One crop pixel right of the centre runs along the 30 degree axis, twice as long.
    const Landmarks right =
        FaceLandmarker::Decode({ConstantMesh("Identity", 129, 128, 0), TensorOutput{"Identity_1", {1}, {4.0f}},
                                TensorOutput{"Identity_2", {1}, {-4.0f}}},
                               crop);
    EXPECT_NEAR(right.X[0], 300 + 2 * std::cos(M_PI / 6), 1e-4);
    EXPECT_NEAR(right.Y[0], 200 + 2 * std::sin(M_PI / 6), 1e-4);
    // The presence logit 4 gives a sigmoid of about 0.982. Identity_2 holds -4, so reading the
    // wrong output would give about 0.018.
    EXPECT_FLOAT_EQ(right.Confidence, 1.0f / (1.0f + std::exp(-4.0f)));
}

TEST(FaceLandmarker, DecodeTakesTheLastMeshAndFailsWithoutOne) {
    // Side 256 centred on (128, 128) without a turn makes crop pixels equal image pixels, so X[0]
    // tells which mesh was decoded: 10 for a, 20 for b. The trailing three-value tensor must not
    // count as a mesh.
    const MeshCrop crop{128, 128, 256, 0};
    const Landmarks last = FaceLandmarker::Decode(
        {ConstantMesh("a", 10, 10, 0), ConstantMesh("b", 20, 20, 0), TensorOutput{"c", {3}, {1, 2, 3}}}, crop);
    EXPECT_EQ(last.X[0], 20.0f);
    try {
        // A size of 1433 is one short of 478 * 3, so neither output qualifies as a mesh. Returning
        // normally reaches ADD_FAILURE, and an exception of another type escapes the try block and
        // also fails the test.
        FaceLandmarker::Decode({TensorOutput{"Identity_1", {1}, {1.0f}}, TensorOutput{"x", {1433}, {}}}, crop);
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "landmark çıktısı yok");
    }
}

TEST(FaceLandmarker, NextCropIsCentredOnTheDerotatedBounds) {
    // A 100 x 60 rectangle of points turned by 30 degrees about (400, 300), irises level with it.
    const imaging::Affine turn = imaging::Affine::Translate(-400, -300)
                                     .Then(imaging::Affine::RotateScale(30, 1))
                                     .Then(imaging::Affine::Translate(400, 300));
    Landmarks mesh;
    for (size_t i = 0; i < 478; ++i) {
        // The two lowest bits of i walk through the four corners, so the corners stay covered when
        // two points are overwritten below.
        const double x = 350 + (i % 2) * 100.0;
        const double y = 270 + ((i / 2) % 2) * 60.0;
        std::tie(mesh.X[i], mesh.Y[i]) = std::pair<float, float>(turn.Apply(x, y));
    }
    // The irises lie inside the rectangle and set the angle without widening the bounds. Their
    // midpoint is (400, 290), so the expected centre (400, 300) can only come from the bounds.
    std::tie(mesh.X[468], mesh.Y[468]) = std::pair<float, float>(turn.Apply(380, 290));
    std::tie(mesh.X[473], mesh.Y[473]) = std::pair<float, float>(turn.Apply(420, 290));
    const MeshCrop next = FaceLandmarker::NextCrop(mesh);
    EXPECT_NEAR(next.ThetaDeg, 30, 1e-4);
    EXPECT_NEAR(next.Cx, 400, 1e-3);
    EXPECT_NEAR(next.Cy, 300, 1e-3);
    // This is 1.5 times the longer derotated side, 100. Bounds taken without undoing the turn
    // would be 100 * cos 30 + 60 * sin 30 = 116.6 wide and give about 175.
    EXPECT_NEAR(next.Side, 150, 1e-3);
}

TEST(Landmarks, BoundsTransformAndDistance) {
    Landmarks mesh;
    // With no points the limits keep their starting values, so an empty range comes out inverted
    // instead of as a box at the origin.
    const auto none = mesh.Bounds(0);
    EXPECT_EQ(none[0], std::numeric_limits<float>::max());
    EXPECT_EQ(none[3], std::numeric_limits<float>::lowest());
    mesh.X[1] = 3;
    mesh.Y[1] = 4;
    mesh.Z[1] = 5;
    mesh.Confidence = 0.7f;
    EXPECT_EQ(mesh.Bounds(2), (std::array<float, 4>{0, 0, 3, 4}));
    // Distance ignores depth: 3 and 4 give 5, while including z would give about 7.07.
    EXPECT_EQ(mesh.Dist(0, 1), 5.0f);
    const Landmarks doubled =
        mesh.Transform(imaging::Affine::RotateScale(90, 2).Then(imaging::Affine::Translate(1, 0)));
    // The turn and scale take (3, 4) to (-8, 6), then the shift adds 1 to x. Depth takes the scale
    // alone, and confidence is carried over.
    EXPECT_NEAR(doubled.X[1], 1 - 8, 1e-5);
    EXPECT_NEAR(doubled.Y[1], 6, 1e-5);
    EXPECT_FLOAT_EQ(doubled.Z[1], 10.0f);
    EXPECT_EQ(doubled.Confidence, 0.7f);
}

// Markers of a face turned by angle degrees about the midpoint of its eyes and mouth.
FacePoints Turned(const FacePoints& f, double degrees) {
    const imaging::Affine t = imaging::Affine::Translate(-320, -360)
                                  .Then(imaging::Affine::RotateScale(degrees, 1))
                                  .Then(imaging::Affine::Translate(320, 360));
    auto p = [&](Point q) {
        const auto [x, y] = t.Apply(q.X, q.Y);
        return Point{static_cast<float>(x), static_cast<float>(y)};
    };
    return {p(f.Eye1), p(f.Eye2), p(f.Nose), p(f.Mouth1), p(f.Mouth2)};
}

class LandmarkerStandin : public ::testing::Test {
protected:
    Landmarks MeshOn(const FacePoints& points, int32_t passes) {
        Canvas canvas(640, 640);
        canvas.Face(points);
        const auto faces = YuNetDetector(*models.Pool).Detect(canvas.ToRgb(), 0.6f, 0.3f);
        // ASSERT macros need a void function, so this check cannot stop here; at(0) below throws
        // on an empty list instead of reading past it.
        EXPECT_EQ(faces.size(), 1u);
        return FaceLandmarker(*models.Pool).Run(canvas.ToSource(), faces.at(0), passes);
    }
    StandinPool models;
};

TEST_F(LandmarkerStandin, IrisesLandOnTheEyeMarkersLevelOrTurned) {
    for (double degrees : {0.0, 20.0, -25.0}) {
        const FacePoints points = Turned(ReferenceFace, degrees);
        // Both pass counts must meet the same 0.75 px limit, so a second pass may not drift away
        // from the markers.
        for (int32_t passes : {1, 2}) {
            const Landmarks mesh = MeshOn(points, passes);
            EXPECT_NEAR(mesh.X[468], points.Eye1.X, 0.75) << degrees << " " << passes;
            EXPECT_NEAR(mesh.Y[468], points.Eye1.Y, 0.75) << degrees << " " << passes;
            EXPECT_NEAR(mesh.X[473], points.Eye2.X, 0.75) << degrees << " " << passes;
            EXPECT_NEAR(mesh.Y[473], points.Eye2.Y, 0.75) << degrees << " " << passes;
            EXPECT_FLOAT_EQ(mesh.Confidence, 1.0f / (1.0f + std::exp(-4.0f)));
        }
    }
    const Landmarks level = MeshOn(ReferenceFace, 2);
    EXPECT_LT(level.Y[10], level.Y[468]);
    EXPECT_LT(level.Y[1], level.Y[152]);
}

TEST_F(LandmarkerStandin, VariantsOfTheOutputs) {
    struct Case {
        const char* variant;
        float confidence;
    };
    // The last case expects a logit of -0.004, a sigmoid of about 0.499. It sits close to the 0.5
    // used without a presence output, yet EXPECT_FLOAT_EQ still tells them apart.
    for (const Case& c :
         {Case{"landmarker-two-meshes", 1.0f / (1.0f + std::exp(-4.0f))}, Case{"landmarker-no-presence", 0.5f},
          Case{"landmarker-constant-logit", 1.0f / (1.0f + std::exp(0.004f))}}) {
        // The model is replaced before the pool is reopened, and MeshOn then builds a new
        // landmarker on that pool.
        models.Folder.Put("face-landmarker", StandinVariant(c.variant));
        models.Reopen();
        const Landmarks mesh = MeshOn(ReferenceFace, 2);
        EXPECT_NEAR(mesh.X[468], 250, 0.75) << c.variant;
        EXPECT_FLOAT_EQ(mesh.Confidence, c.confidence) << c.variant;
    }
    models.Folder.Put("face-landmarker", StandinVariant("landmarker-no-mesh"));
    models.Reopen();
    EXPECT_THROW(MeshOn(ReferenceFace, 1), InvalidDataError);
}

TEST_F(LandmarkerStandin, NoMarkersGiveALowConfidence) {
    Canvas canvas(640, 640);
    // Pass takes a crop directly, so no detected face is needed on an empty canvas. The expected
    // logit is -4, about 0.018.
    const Landmarks mesh = FaceLandmarker(*models.Pool).Pass(canvas.ToSource(), MeshCrop{320, 320, 300, 0});
    EXPECT_FLOAT_EQ(mesh.Confidence, 1.0f / (1.0f + std::exp(4.0f)));
}

// The real detector and the converted landmarker on Debian's portraits.
TEST(RealLandmarker, MeshEyesMatchTheDetectorsEyes) {
    RealModelsPool real;
    if (!real.Pool) GTEST_SKIP() << "real YuNet detector or converted landmarker not found";
    models::OrtPool& pool = *real.Pool;
    for (const auto& photo : {Astronaut(), GraceHopper()}) {
        // GTEST_SKIP returns from the whole test, so a missing second photo marks it skipped even
        // after the first was checked.
        if (!std::filesystem::exists(photo)) GTEST_SKIP() << "missing " << photo;
        const imaging::SourceImage source = imports::Importer::Load(photo).Image;
        const auto faces = YuNetDetector(pool).Detect(source.Downscale(800), 0.6f, 0.3f);
        ASSERT_EQ(faces.size(), 1u) << photo;
        // Detection ran on the reduced image, so the face is scaled back to source pixels: width
        // 1600 gives a factor of 2, width 600 gives 1. The cast keeps the division from
        // truncating.
        const Face face = faces[0].Scaled(static_cast<float>(source.Width()) / std::min(source.Width(), 800), 0, 0);
        const Landmarks mesh = FaceLandmarker(pool).Run(source, face, 2);
        const float eyes = std::hypot(face.Kps[2] - face.Kps[0], face.Kps[3] - face.Kps[1]);
        // The tolerance grows with the face: eyes 80 px apart allow 8 px, eyes 30 px apart still
        // allow 5.
        const float tolerance = std::max(5.0f, eyes * 0.1f);
        EXPECT_NEAR(mesh.X[468], face.Kps[0], tolerance) << photo;
        EXPECT_NEAR(mesh.Y[468], face.Kps[1], tolerance) << photo;
        EXPECT_NEAR(mesh.X[473], face.Kps[2], tolerance) << photo;
        EXPECT_NEAR(mesh.Y[473], face.Kps[3], tolerance) << photo;
        EXPECT_GT(mesh.Confidence, 0.9f) << photo;
    }
}

}  // namespace
}  // namespace velmaro::analyze
