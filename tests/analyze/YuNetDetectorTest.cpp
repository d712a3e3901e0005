#include <gtest/gtest.h>

#include <cmath>

#include "base/Errors.h"
#include "core/analyze/YuNetDetector.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

using models::TensorOutput;
using namespace velmaro::testing;

// Model outputs of the three strides with nothing above any threshold.
std::vector<TensorOutput> EmptyOutputs() {
    // The grids have 80 x 80, 40 x 40 and 20 x 20 cells, with one class value, one object value,
    // four box values and ten key point values per cell. Outputs are grouped by stride, so kps_32
    // is the last one, which a later test relies on.
    std::vector<TensorOutput> outputs;
    for (int stride : {8, 16, 32}) {
        const size_t cells = static_cast<size_t>(640 / stride) * (640 / stride);
        const std::string s = std::to_string(stride);
        outputs.push_back({"cls_" + s, {}, std::vector<float>(cells, 0.0f)});
        // The object value is already 1, so a test can raise a cell by setting its class value
        // alone: the score is sqrt(cls x obj).
        outputs.push_back({"obj_" + s, {}, std::vector<float>(cells, 1.0f)});
        outputs.push_back({"bbox_" + s, {}, std::vector<float>(cells * 4, 0.0f)});
        outputs.push_back({"kps_" + s, {}, std::vector<float>(cells * 10, 0.0f)});
    }
    return outputs;
}

// Returns a reference for editing in place, valid until the output list is replaced or changes
// size. A misspelt name throws instead of leaving the outputs silently unchanged.
std::vector<float>& Values(std::vector<TensorOutput>& outputs, const std::string& name) {
    for (auto& output : outputs) {
        if (output.Name == name) return output.Values;
    }
    throw std::logic_error(name);
}

TEST(YuNetDetector, LevelsStretchOnlyImagesWithANarrowRange) {
    auto planes = [](std::vector<float> values) { return std::array<imaging::Plane, 3>{values, values, values}; };
    struct Case {
        const char* what;
        std::vector<float> grey;  // one value per pixel, same in all channels
        std::pair<float, float> expected;
    };
    // 0.25 x 255 = 63.75 falls in bin 63 and 0.75 x 255 = 191.25 in bin 191, which are the limits
    // expected below.
    std::vector<float> ramp;  // 200 pixels from 0.25 to 0.75 (bins 63 .. 191)
    for (int i = 0; i < 200; ++i)
        ramp.push_back(0.25f + 0.5f * i / 199.0f);
    // The ten dark pixels lie near bin 5 and the ten bright ones near bin 249. That 1 % at each
    // end is enough to count as a full range, so the expected limits stay 0 and 1.
    std::vector<float> tails(1000, 0.5f);  // narrow middle, 1 % in each tail beyond bins 20 and 225
    for (int i = 0; i < 10; ++i)
        tails[i] = 0.02f, tails[999 - i] = 0.98f;
    for (const Case& c : {Case{"uniform grey", std::vector<float>(100, 0.5f), {0.0f, 1.0f}},
                          Case{"ramp", ramp, {63.0f / 255.0f, 191.0f / 255.0f}},
                          Case{"dark and bright tails", tails, {0.0f, 1.0f}}, Case{"empty", {}, {0.0f, 1.0f}}}) {
        const auto p = planes(c.grey);
        EXPECT_EQ(YuNetDetector::Levels(p[0], p[1], p[2]), c.expected) << c.what;
    }
}

TEST(YuNetDetector, LetterboxScaleAndResizedSizeAreFloat32) {
    struct Case {
        int32_t w, h, rw, rh;
    };
    // The smaller of 640 / w and 640 / h wins, and sizes are cut, not rounded: 533 x 0.8 = 426.4
    // gives 426. The portrait case is bound by its height, and the last case shows that small
    // images are enlarged.
    for (const Case& c :
         {Case{800, 533, 640, 426}, Case{799, 800, 639, 640}, Case{640, 480, 640, 480}, Case{100, 50, 640, 320}}) {
        const float g = YuNetDetector::LetterboxScale(c.w, c.h);
        EXPECT_EQ(static_cast<int32_t>(static_cast<float>(c.w) * g), c.rw) << c.w << "x" << c.h;
        EXPECT_EQ(static_cast<int32_t>(static_cast<float>(c.h) * g), c.rh) << c.w << "x" << c.h;
    }
    // A width of 0 has no finite scale, so it must be refused before any division.
    EXPECT_THROW(YuNetDetector::LetterboxScale(0, 10), ArgumentError);
}

TEST(YuNetDetector, TensorIsBgrAnchoredTopLeftAndZeroOutside) {
    Canvas canvas(640, 480, Grey);
    // Different colours in opposite corners reveal swapped channels, swapped axes or a centred
    // image, which a uniform canvas would hide.
    canvas.Fill(0, 0, 10, 10, Red).Fill(630, 470, 640, 480, Blue);
    const std::vector<float> tensor = YuNetDetector::BuildTensor(canvas.ToRgb());
    const size_t plane = 640 * 640;
    // The tensor is stored plane by plane, then row by row, and a row is 640 wide even where the
    // image ends earlier.
    auto at = [&](int c, int x, int y) { return tensor[c * plane + static_cast<size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(0, 5, 5), 0.0f);    // blue of red
    EXPECT_EQ(at(2, 5, 5), 255.0f);  // red of red
    EXPECT_EQ(at(0, 635, 475), 255.0f);
    EXPECT_EQ(at(1, 320, 200), 128.0f);  // grey passes unstretched as v * 255
    EXPECT_EQ(at(1, 320, 480), 0.0f);    // below the image
    EXPECT_EQ(at(1, 320, 639), 0.0f);
}

TEST(YuNetDetector, DecodeMapsCellsThroughStrideAndScale) {
    auto outputs = EmptyOutputs();
    // Stride 16, row 3, column 5: cell 125.
    const size_t k = 3 * 40 + 5;
    Values(outputs, "cls_16")[k] = 0.36f;  // sqrt(0.36f) is exactly the threshold 0.6f
    // The first two box values are offsets from the cell in units of the stride, and the next two
    // are logarithms of the size. Width is exp(ln 2) x 16 = 32 and height exp(ln 4) x 16 = 64
    // before the scale is divided out.
    Values(outputs, "bbox_16")[4 * k] = 0.5f;
    Values(outputs, "bbox_16")[4 * k + 1] = 0.25f;
    Values(outputs, "bbox_16")[4 * k + 2] = std::log(2.0f);
    Values(outputs, "bbox_16")[4 * k + 3] = std::log(4.0f);
    for (int i = 0; i < 10; ++i)
        Values(outputs, "kps_16")[10 * k + i] = 0.1f * static_cast<float>(i);

    const std::vector<Face> faces = YuNetDetector::Decode(outputs, 2.0f, 0.6f);
    ASSERT_EQ(faces.size(), 1u);
    const Face& f = faces[0];
    EXPECT_EQ(f.Score, 0.6f);
    // centre (5.5 * 16, 3.25 * 16) = (88, 52), size 32 x 64, all halved
    EXPECT_FLOAT_EQ(f.X, (88 - 16) / 2.0f);
    EXPECT_FLOAT_EQ(f.Y, (52 - 32) / 2.0f);
    EXPECT_FLOAT_EQ(f.W, 16.0f);
    EXPECT_FLOAT_EQ(f.H, 32.0f);
    // Even entries are x offsets from column 5 and odd entries are y offsets from row 3. Entry 9
    // holds 0.9, which gives (3 + 0.9) x 16 / 2 = 31.2.
    EXPECT_FLOAT_EQ(f.Kps[0], 5.0f * 16 / 2);
    EXPECT_FLOAT_EQ(f.Kps[9], (3 + 0.9f) * 16 / 2);

    EXPECT_TRUE(YuNetDetector::Decode(EmptyOutputs(), 1.0f, 0.6f).empty());
    // Comparisons with NaN are false, so a test of the form score < threshold would let this cell
    // through. It must be dropped.
    Values(outputs, "cls_16")[k] = std::nanf("");
    EXPECT_TRUE(YuNetDetector::Decode(outputs, 1.0f, 0.6f).empty());
}

TEST(YuNetDetector, DecodeNamesAMissingOrShortOutput) {
    auto outputs = EmptyOutputs();
    outputs.pop_back();  // kps_32
    EXPECT_THROW(YuNetDetector::Decode(outputs, 1.0f, 0.6f), NotFoundError);
    outputs = EmptyOutputs();
    // The stride 8 grid needs 6400 x 4 = 25600 box values, so the length has to be checked before
    // a cell is read.
    Values(outputs, "bbox_8").resize(10);
    EXPECT_THROW(YuNetDetector::Decode(outputs, 1.0f, 0.6f), InvalidDataError);
}

Face Box(float x, float y, float w, float h, float score) {
    return Face{x, y, w, h, score, {}};
}

TEST(YuNetDetector, SuppressKeepsTheBestAndDropsOverlapsAtTheThreshold) {
    const Face best = Box(0, 0, 100, 100, 0.9f);
    const Face overlapping = Box(40, 0, 100, 100, 0.8f);
    const Face apart = Box(300, 0, 100, 100, 0.7f);
    const float iou = YuNetDetector::IoU(best, overlapping);
    // The boxes share 60 x 100 = 6000, and the union is 20000 - 6000 = 14000, so the ratio is
    // about 0.43.
    EXPECT_NEAR(iou, 6000.0f / 14000.0f, 1e-6);
    // An overlap equal to the threshold suppresses; just above it keeps both.
    EXPECT_EQ(YuNetDetector::Suppress({overlapping, apart, best}, iou), (std::vector<Face>{best, apart}));
    EXPECT_EQ(YuNetDetector::Suppress({overlapping, best}, std::nextafter(iou, 1.0f)),
              (std::vector<Face>{best, overlapping}));
    EXPECT_TRUE(YuNetDetector::Suppress({}, 0.3f).empty());
}

TEST(YuNetDetector, EqualScoresKeepStrideAndCellOrder) {
    std::vector<Face> candidates;
    // Boxes are 10 wide and 20 apart, so none overlap and the result shows the order alone. Forty
    // equal scores are more than common std::sort implementations handle by insertion sort, which
    // could keep the order by luck.
    for (int i = 0; i < 40; ++i)
        candidates.push_back(Box(static_cast<float>(i) * 20, 0, 10, 10, 0.75f));
    // The better box goes into the middle, so it has to move to the front without disturbing the
    // equal ones around it.
    candidates.insert(candidates.begin() + 17, Box(2000, 0, 10, 10, 0.9f));
    const std::vector<Face> kept = YuNetDetector::Suppress(candidates, 0.3f);
    ASSERT_EQ(kept.size(), 41u);
    EXPECT_EQ(kept[0].X, 2000.0f);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(kept[static_cast<size_t>(i) + 1].X, static_cast<float>(i) * 20) << i;
}

TEST(Face, ScaledMovesKeyPointsByTheirAxisOffset) {
    Face face{10, 20, 30, 40, 0.5f, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}};
    const Face half = face.Scaled(0.5f, 10, 20);
    // Positions are scaled and then shifted, sizes are scaled only: x is 10 x 0.5 + 10 = 15, while
    // the width is 30 x 0.5 = 15. Key points alternate x and y, so 2 becomes 11 with the x offset
    // and 4 becomes 22 with the y offset.
    EXPECT_EQ(half, (Face{15, 30, 15, 20, 0.5f, {11, 22, 13, 24, 15, 26, 17, 28, 19, 30}}));
    EXPECT_EQ(half.Cx(), 22.5f);
    EXPECT_EQ(half.Area(), 300.0f);
}

// GoogleTest builds a new fixture for each test, so a test that replaces a model does so in its
// own StandinPool object.
class YuNetStandin : public ::testing::Test {
protected:
    StandinPool models;
};

TEST_F(YuNetStandin, FindsTheSyntheticFaceOnceAtItsMarkers) {
    Canvas canvas(640, 480);
    canvas.Face(ReferenceFace);
    const std::vector<Face> faces = YuNetDetector(*models.Pool).Detect(canvas.ToRgb(), 0.6f, 0.3f);
    ASSERT_EQ(faces.size(), 1u);
    const Face& f = faces[0];
    // The expected box is centred on the nose marker: 188 + 264 / 2 = 320 and 228 + 264 / 2 = 360.
    EXPECT_NEAR(f.X, 188, 0.01);
    EXPECT_NEAR(f.Y, 228, 0.01);
    EXPECT_NEAR(f.W, 264, 0.01);
    EXPECT_NEAR(f.H, 264, 0.01);
    EXPECT_EQ(f.Score, 1.0f);
    const float expected[10] = {250, 300, 390, 300, 320, 360, 270, 420, 370, 420};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(f.Kps[i], expected[i], 0.01) << i;
}

TEST_F(YuNetStandin, ScalesBoxesBackFromTheLetterbox) {
    struct Case {
        int32_t w, h;
        float s;
    };
    // Enlarged (x 2) and reduced (x 0.8) into the 640 square.
    for (const Case& c : {Case{320, 240, 0.5f}, Case{800, 600, 1.25f}}) {
        Canvas canvas(c.w, c.h);
        // The face scale cancels the letterbox scale (0.5 x 2 and 1.25 x 0.8), so the model sees
        // the face at its reference size. Results must come back in canvas pixels, for example 390
        // x 0.5 = 195 for the second eye. Resampling is why the tolerance is a whole pixel.
        canvas.Face(ReferenceFace.Scaled(c.s), 20);
        const auto faces = YuNetDetector(*models.Pool).Detect(canvas.ToRgb(), 0.6f, 0.3f);
        ASSERT_EQ(faces.size(), 1u) << c.w;
        EXPECT_NEAR(faces[0].X, 188 * c.s, 1.0) << c.w;
        EXPECT_NEAR(faces[0].W, 264 * c.s, 1.0) << c.w;
        EXPECT_NEAR(faces[0].Kps[2], 390 * c.s, 1.0) << c.w;
    }
}

TEST_F(YuNetStandin, BlankImageHasNoFace) {
    EXPECT_TRUE(YuNetDetector(*models.Pool).Detect(Canvas(640, 480).ToRgb(), 0.6f, 0.3f).empty());
}

TEST_F(YuNetStandin, BrokenModelsFailWithoutAPartialResult) {
    Canvas canvas(640, 480);
    canvas.Face(ReferenceFace);
    // The model is replaced before Reopen supplies the pool for the next detector, so this order
    // matters. Both faults must surface as exceptions, not as an empty list that looks like a
    // photo without a face.
    models.Folder.Put("yunet", StandinVariant("yunet-missing-output"));
    EXPECT_THROW(YuNetDetector(models.Reopen()).Detect(canvas.ToRgb(), 0.6f, 0.3f), NotFoundError);
    models.Folder.Put("yunet", StandinVariant("yunet-int64-output"));
    EXPECT_THROW(YuNetDetector(models.Reopen()).Detect(canvas.ToRgb(), 0.6f, 0.3f), InvalidDataError);
}

// The real YuNet-format detector on Debian's portraits.
class RealYunetTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and the test body does not run, so the optional is
    // dereferenced and the pool used only when the model exists.
    void SetUp() override {
        if (!velmaro::testing::RealYunet())
            GTEST_SKIP() << "real YuNet detector not found beside the repository (../shared/models)";
        folder.Put("yunet", *velmaro::testing::RealYunet());
        pool = std::make_unique<models::OrtPool>(models::ModelStore(folder.Path(), folder.Manifest()));
    }
    std::vector<Face> DetectIn(const std::filesystem::path& photo) {
        const auto preview = imports::Importer::Load(photo).Image.Downscale(800);
        return YuNetDetector(*pool).Detect(preview, 0.6f, 0.3f);
    }
    // Declared before pool, so it is destroyed after it and the folder object outlives the pool
    // opened on it.
    ModelFolder folder;
    std::unique_ptr<models::OrtPool> pool;
};

TEST_F(RealYunetTest, FindsExactlyOneFaceOnEachPortrait) {
    for (const auto& photo : {Astronaut(), GraceHopper()}) {
        // One missing portrait skips the rest of the test, including a portrait later in the list.
        if (!std::filesystem::exists(photo)) GTEST_SKIP() << "missing " << photo;
        const auto faces = DetectIn(photo);
        ASSERT_EQ(faces.size(), 1u) << photo;
        EXPECT_GT(faces[0].Score, 0.8f) << photo;
        // Eyes above the nose, the nose above the mouth, the first eye on the left.
        const auto& k = faces[0].Kps;
        // Entries 0 to 3 are the eyes, 4 and 5 the nose, 6 to 9 the mouth corners, each as x then
        // y. Image y grows downwards, so above means a smaller value.
        EXPECT_LT(k[0], k[2]) << photo;
        EXPECT_LT(std::max(k[1], k[3]), k[5]) << photo;
        EXPECT_LT(k[5], std::min(k[7], k[9])) << photo;
    }
}

TEST_F(RealYunetTest, FindsNoFaceOnAPhotoWithoutOne) {
    VELMARO_REQUIRE_FILE(Coffee());
    EXPECT_TRUE(DetectIn(Coffee()).empty());
}

}  // namespace
}  // namespace velmaro::analyze
