#include "core/matte/Matting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/matte/HairRefiner.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::matte {
namespace {

using imaging::Plane;
using imaging::Rgb;
using testing::ModelFolder;

using Colour = std::array<float, 3>;

// Vertical bands of uniform colour, left to right, each of the given width.
Rgb Bands(int32_t h, const std::vector<std::pair<int32_t, Colour>>& bands) {
    int32_t w = 0;
    for (const auto& band : bands)
        w += band.first;
    Rgb image(w, h);
    for (int32_t y = 0; y < h; ++y) {
        int32_t x = 0;
        for (const auto& [width, c] : bands) {
            for (int32_t k = 0; k < width; ++k, ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                image.R[i] = c[0];
                image.G[i] = c[1];
                image.B[i] = c[2];
            }
        }
    }
    return image;
}

float At(const Plane& p, int32_t w, int32_t x, int32_t y) {
    return p[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

std::vector<std::string> Names(const MatteResult& r) {
    std::vector<std::string> names;
    for (const auto& lap : r.TimingsMs)
        names.push_back(lap.first);
    return names;
}

// The portrait stand-in gives clip(2 (R' - G') + 0.5) of the -1..1 input; the
// precise one the logit 4 (R' - G') of the ImageNet-normalised input; the hair one
// the tile's red level.
constexpr Colour Person{0.9f, 0.3f, 0.1f};    // portrait: 1; with R and B swapped it would be 0
constexpr Colour Halfway{0.55f, 0.5f, 0.5f};  // portrait: 0.7 (0.6 without the -1..1 mapping)
constexpr Colour Backdrop{0.2f, 0.8f, 0.2f};  // portrait: 0

class MattingTest : public ::testing::Test {
protected:
    MattingTest() { folder_.PutStandins(); }

    models::OrtPool& Pool() { return pool_; }
    ModelFolder folder_;
    models::OrtPool pool_{models::ModelStore(folder_.Path(), folder_.Manifest())};
};

TEST(MatteNetworks, PortraitInputSize) {
    struct Case {
        int32_t W, H, PW, PH;
    };
    for (const Case& c :
         {Case{1600, 1200, 512, 384}, Case{1200, 1600, 384, 512}, Case{1000, 1000, 512, 512}, Case{1000, 700, 512, 352},
          Case{700, 20, 512, 32}, Case{5, 3, 512, 288}, Case{20, 700, 32, 512}}) {
        EXPECT_EQ(MatteNetworks::PortraitSize(c.W, c.H), std::make_pair(c.PW, c.PH)) << c.W << "x" << c.H;
    }
}

TEST_F(MattingTest, DefaultModeFeedsTheNetworkItsInputAndKeepsSureRegionsExact) {
    const Rgb image = Bands(300, {{150, Person}, {100, Halfway}, {150, Backdrop}});
    const Matting matting(Pool());
    const MatteResult r = matting.Run(image, 20, 100);
    ASSERT_EQ(r.Alpha.size(), image.R.size());
    EXPECT_EQ(r.Mode, "default");
    EXPECT_EQ(r.Models, std::vector<std::string>{"modnet-int8"});
    EXPECT_EQ(Names(r), (std::vector<std::string>{"modnet", "trimap", "guided_filter", "fg_estimate"}));
    EXPECT_EQ(r.RefineWidth, 400);
    EXPECT_EQ(r.RefineHeight, 300);
    EXPECT_EQ(r.VitTiles, 0);
    EXPECT_EQ(r.HairPlusAuto, false);
    EXPECT_FALSE(std::isnan(r.HairFrizz));
    EXPECT_EQ(At(r.Alpha, 400, 40, 150), 1.0f);
    EXPECT_NEAR(At(r.Alpha, 400, 200, 150), 0.7f, 1e-4);
    EXPECT_EQ(At(r.Alpha, 400, 360, 150), 0.0f);
    // Outside the uncertain band every value is exactly 0 or 1.
    const int32_t band = 4;
    for (int32_t x = 0; x < 400; ++x) {
        const bool nearEdge = std::abs(x - 150) <= 2 * band || std::abs(x - 250) <= 2 * band;
        const bool middle = x > 150 && x < 250;
        const float a = At(r.Alpha, 400, x, 150);
        if (!nearEdge && !middle) {
            EXPECT_TRUE(a == 0.0f || a == 1.0f) << x << " " << a;
        }
    }
    // Where the person is opaque the foreground is the person's colour.
    EXPECT_NEAR(At(r.Foreground.R, 400, 40, 150), Person[0], 1e-5);
}

TEST_F(MattingTest, LargeInputsWorkAtTheRefineSizeAndComeBackAtFullSize) {
    // A refine size below the image's, so that a small image takes the large-input path.
    const Rgb image = Bands(450, {{300, Person}, {300, Backdrop}});
    const Matting matting(Pool());
    MatteOptions refined;
    refined.RefineMaxSide = 400;
    const MatteResult r = matting.Run(image, 25, 150, refined);
    EXPECT_EQ(r.RefineWidth, 400);
    EXPECT_EQ(r.RefineHeight, 300);
    ASSERT_EQ(r.Alpha.size(), image.R.size());
    ASSERT_EQ(r.Foreground.Width, 600);
    EXPECT_EQ(Names(r).front(), "refine_resize");
    EXPECT_EQ(Names(r).back(), "upsample");
    for (const int32_t x : {0, 150, 275, 325, 599}) {
        const size_t i = static_cast<size_t>(225) * 600 + static_cast<size_t>(x);
        if (r.Alpha[i] >= 0.995f) {
            EXPECT_EQ(r.Foreground.R[i], image.R[i]) << x;
            EXPECT_EQ(r.Foreground.G[i], image.G[i]) << x;
        }
    }
    EXPECT_EQ(At(r.Alpha, 600, 75, 225), 1.0f);
    EXPECT_EQ(At(r.Alpha, 600, 525, 225), 0.0f);

    MatteOptions never;
    never.RefineMaxSide = 0;
    const MatteResult full = matting.Run(image, 25, 150, never);
    EXPECT_EQ(full.RefineWidth, 600);
    EXPECT_EQ(Names(full).front(), "modnet");
}

// The uniform colour whose stand-in logit is L: R' - G' = L / 4 with G' = 0.
Rgb LogitImage(float logit) {
    return Bands(64, {{64, Colour{0.485f + logit / 4.0f * 0.229f, 0.456f, 0.3f}}});
}

TEST_F(MattingTest, PreciseModeNormalisesAndDecidesTheLogisticOnce) {
    const Matting matting(Pool());
    MatteOptions precise;
    precise.Mode = MatteMode::Hassas;
    precise.HairPlus = true;  // ignored in this mode
    const MatteResult first = matting.Run(LogitImage(-3.0f), 0, 30, precise);
    EXPECT_EQ(first.Mode, "hassas");
    EXPECT_EQ(first.Models, std::vector<std::string>{"birefnet-lite-dc"});
    EXPECT_TRUE(std::isnan(first.HairFrizz));
    EXPECT_EQ(first.VitTiles, 0);
    EXPECT_FALSE(first.HairPlusAuto);
    EXPECT_EQ(Names(first), (std::vector<std::string>{"birefnet", "fg_estimate"}));
    EXPECT_NEAR(first.Alpha[100], 1.0f / (1.0f + std::exp(3.0f)), 1e-4);

    // This logit map lies inside 0..1; the network still gives logits.
    const MatteResult second = matting.Run(LogitImage(0.5f), 0, 30, precise);
    EXPECT_NEAR(second.Alpha[100], 1.0f / (1.0f + std::exp(-0.5f)), 1e-4);

    // A network whose output is already a probability is read as it is.
    ModelFolder clipped;
    clipped.Put("birefnet-lite-dc", testing::StandinVariant("birefnet-clipped"));
    models::OrtPool pool(models::ModelStore(clipped.Path(), clipped.Manifest()));
    const Matting plain(pool);
    EXPECT_NEAR(plain.Run(LogitImage(0.5f), 0, 30, precise).Alpha[100], 0.5f, 1e-4);
    EXPECT_NEAR(plain.Run(LogitImage(0.25f), 0, 30, precise).Alpha[100], 0.25f, 1e-4);
}

TEST_F(MattingTest, ForcedHairRefinementWithoutHairLeavesTheEdgeAlpha) {
    const Rgb image = Bands(200, {{100, Person}, {100, Backdrop}});
    const Matting matting(Pool());
    MatteOptions forced;
    forced.HairPlus = true;
    const MatteResult plain = matting.Run(image, 10, 80);
    const MatteResult r = matting.Run(image, 10, 80, forced);
    EXPECT_EQ(r.Mode, "default+sac");
    EXPECT_EQ(r.Models, (std::vector<std::string>{"modnet-int8", "vitmatte-s"}));
    EXPECT_EQ(r.VitTiles, 0);
    EXPECT_EQ(r.VitPixels, 0);
    EXPECT_FALSE(r.HairPlusAuto);
    EXPECT_EQ(Names(r)[3], "vitmatte");
    EXPECT_EQ(r.Alpha, plain.Alpha);
}

TEST_F(MattingTest, MissingModelsAndBadHairOptionsFailBeforeAnyResult) {
    ModelFolder empty;
    models::OrtPool pool(models::ModelStore(empty.Path(), empty.Manifest()));
    const Matting matting(pool);
    const Rgb image = Bands(64, {{64, Person}});
    try {
        matting.Run(image, 0, 30);
        ADD_FAILURE();
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("model eksik: modnet-int8"), std::string::npos);
    }
    MatteOptions precise;
    precise.Mode = MatteMode::Hassas;
    EXPECT_THROW(matting.Run(image, 0, 30, precise), FileNotFoundError);

    // Checked before the network runs, so the missing model is never reached.
    struct Case {
        const char* Name;
        void (*Change)(MatteOptions&);
    };
    const Case bad[] = {
        {"tile = 2 margin", [](MatteOptions& o) { o.HairPlusTile = 64; }},
        {"tile < margin", [](MatteOptions& o) { o.HairPlusTile = 16; }},
        {"cell 0", [](MatteOptions& o) { o.HairPlusCell = 0; }},
        {"negative cell", [](MatteOptions& o) { o.HairPlusCell = -32; }},
        {"margin 0", [](MatteOptions& o) { o.HairPlusMargin = 0; }},
        {"max side 0", [](MatteOptions& o) { o.HairPlusMaxSide = 0; }},
        {"min side 0", [](MatteOptions& o) { o.HairPlusMinSide = 0; }},
        {"no pixels", [](MatteOptions& o) { o.HairPlusMaxPixels = 0; }},
        {"negative tiles", [](MatteOptions& o) { o.HairPlusMaxTiles = -1; }},
        {"huge margin", [](MatteOptions& o) { o.HairPlusMargin = 2000000000; }},
    };
    for (const Case& c : bad) {
        MatteOptions o;
        c.Change(o);
        EXPECT_THROW(matting.Run(image, 0, 30, o), ArgumentError) << c.Name;
        EXPECT_THROW(HairRefiner(matting.Networks(), o), ArgumentError) << c.Name;
    }
    MatteOptions fine;
    fine.HairPlusTile = 65;
    fine.HairPlusMaxTiles = 0;
    EXPECT_NO_THROW(HairRefiner(matting.Networks(), fine));
}

TEST(HairRefiner, SpansCoverTheRangeWithOverlap) {
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        int32_t A, B, Tile, Overlap;
        Spans Expected;
    };
    const Case cases[] = {
        {0, 1000, 640, 64, {{0, 640}, {360, 1000}}},
        {5, 645, 640, 64, {{5, 645}}},
        {0, 100, 640, 64, {{0, 100}}},
        {10, 2010, 640, 64, {{10, 650}, {463, 1103}, {917, 1557}, {1370, 2010}}},
        {0, 10, 4, 2, {{0, 4}, {2, 6}, {4, 8}, {6, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HairRefiner::Spans(c.A, c.B, c.Tile, c.Overlap), c.Expected) << c.B;
    EXPECT_THROW(HairRefiner::Spans(0, 1000, 64, 64), ArgumentError);
    EXPECT_THROW(HairRefiner::Spans(0, 1000, 64, -1), ArgumentError);
}

// Hand-made matting planes: a trimap band whose alpha is a checkerboard (every band
// pixel an edge) over the given boxes, 0.5 elsewhere in the band.
struct HairScene {
    int32_t W, H;
    Rgb Image;
    Plane Alpha, Trimap, Head;

    HairScene(int32_t w, int32_t h, float red)
        : W(w), H(h), Image(w, h), Alpha(Size(), 0.0f), Trimap(Size(), 0.0f), Head(Size(), 1.0f) {
        std::fill(Image.R.begin(), Image.R.end(), red);
    }
    size_t Size() const { return static_cast<size_t>(W) * static_cast<size_t>(H); }
    size_t I(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(W) + x; }

    // checker: the side of the checkerboard's squares, 0 for a band without edges.
    void Band(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t checker) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                Trimap[I(x, y)] = 0.5f;
                Alpha[I(x, y)] = checker > 0 ? static_cast<float>((x / checker + y / checker) % 2) : 0.5f;
            }
        }
    }
};

TEST_F(MattingTest, HairTilesBlendTheNetworkAlphaWithFeatheredEdgesAndHeadWeight) {
    HairScene s(400, 400, 0.3f);
    s.Band(100, 100, 200, 300, 1);  // hot cells: columns 3..6, rows 3..9
    s.Band(200, 100, 300, 300, 0);  // band without edges
    for (int32_t y = 250; y < 400; ++y) {
        for (int32_t x = 0; x < 400; ++x)
            s.Head[s.I(x, y)] = 0.6f;
    }
    const MatteNetworks networks(Pool());
    const HairRefiner refiner(networks, MatteOptions{});
    const HairTiles tiles = refiner.Boxes(s.Trimap, s.Alpha, s.Head, 400, 400);
    ASSERT_EQ(tiles.Chosen.size(), 1U);
    EXPECT_EQ(tiles.Chosen[0].Box, (HairBox{64, 64, 256, 352}));

    const HairPlusResult r = refiner.Refine(s.Image, s.Alpha, s.Trimap, s.Head);
    EXPECT_EQ(r.Tiles, 1);
    EXPECT_EQ(r.Pixels, 192 * 288);
    struct Probe {
        int32_t X, Y;
        float Expected;
    };
    const Probe probes[] = {
        {150, 150, 0.3f},                       // inside the tile: the network's alpha
        {151, 270, 0.4f * 0.0f + 0.6f * 0.3f},  // head weight 0.6 over an edge alpha of 0 ((151+270) odd -> 1?)
        {240, 150, 0.5f * 0.5f + 0.5f * 0.3f},  // 16 px from the tile's inner edge: weight 0.5
        {224, 150, 0.3f},                       // 32 px in: full weight
        {260, 150, 0.5f},                       // beyond the tile: the edge alpha
        {50, 50, 0.0f},                         // outside the band
    };
    for (const Probe& p : probes) {
        float expected = p.Expected;
        if (p.X == 151) expected = 0.4f * s.Alpha[s.I(p.X, p.Y)] + 0.6f * 0.3f;
        EXPECT_NEAR(r.Alpha[s.I(p.X, p.Y)], expected, 1e-5) << p.X << "," << p.Y;
    }
}

TEST_F(MattingTest, HairTileChoiceMergingAndBudget) {
    const MatteNetworks networks(Pool());
    const HairRefiner refiner(networks, MatteOptions{});
    struct Case {
        const char* Name;
        std::vector<std::array<int32_t, 4>> Hot;
        size_t Tiles;
    };
    const Case cases[] = {
        // One cell (32 px) apart on both axes: always one region.
        {"near", {{64, 64, 160, 160}, {192, 64, 288, 160}}, 1},
        // Far apart and small against their union: two regions.
        {"far", {{64, 64, 160, 160}, {1024, 1024, 1120, 1120}}, 2},
        // Four equally dense, far apart: the first three in candidate order.
        {"four", {{64, 64, 160, 160}, {1024, 64, 1120, 160}, {64, 1024, 160, 1120}, {1024, 1024, 1120, 1120}}, 3},
    };
    for (const Case& c : cases) {
        HairScene s(1200, 1200, 0.3f);
        for (const auto& b : c.Hot)
            s.Band(b[0], b[1], b[2], b[3], 1);
        const HairTiles tiles = refiner.Boxes(s.Trimap, s.Alpha, s.Head, 1200, 1200);
        EXPECT_EQ(tiles.Chosen.size(), c.Tiles) << c.Name;
        if (std::string(c.Name) == "four") {
            EXPECT_EQ(tiles.Chosen[0].Box.X0, 32);
            EXPECT_EQ(tiles.Chosen[1].Box.X0, 992);
            EXPECT_EQ(tiles.Chosen[2].Box.Y0, 992);
            EXPECT_EQ(tiles.CandidateArea, 4 * tiles.Chosen[0].Box.Area());
        }
    }

    // Candidates far over the budget: the refinement shrinks once and stays within it.
    HairScene big(2400, 2400, 0.3f);
    big.Band(200, 200, 2200, 2200, 4);  // squares that survive the shrink
    const HairPlusResult r = refiner.Refine(big.Image, big.Alpha, big.Trimap, big.Head);
    EXPECT_EQ(r.Tiles, 1);
    EXPECT_EQ(r.Pixels, 640 * 640);
}

TEST_F(MattingTest, FrizzCountsHotCellsPerCellOfFaceHeight) {
    const MatteNetworks networks(Pool());
    const HairRefiner refiner(networks, MatteOptions{});
    HairScene s(320, 320, 0.3f);
    s.Band(0, 0, 64, 32, 1);  // two cells of 32 x 32: activity (31 * 32 * 2 - 31 + ...) / 32 each
    const double mass = refiner.Frizz(s.Trimap, s.Alpha, s.Head, 320, 320, 0);
    EXPECT_GT(mass, 2 * 0.7);
    EXPECT_DOUBLE_EQ(refiner.Frizz(s.Trimap, s.Alpha, s.Head, 320, 320, 16), mass);  // below one cell: / 1
    EXPECT_DOUBLE_EQ(refiner.Frizz(s.Trimap, s.Alpha, s.Head, 320, 320, 128), mass / 4);
    // Head weight at or below 0.5 switches the cells off.
    std::fill(s.Head.begin(), s.Head.end(), 0.5f);
    EXPECT_EQ(refiner.Frizz(s.Trimap, s.Alpha, s.Head, 320, 320, 0), 0.0);
}

}  // namespace
}  // namespace velmaro::matte
