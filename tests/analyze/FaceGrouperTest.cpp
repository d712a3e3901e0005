#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/analyze/FaceGrouper.h"
#include "core/analyze/SFaceEmbedder.h"
#include "tests/analyze/AnalyzeFixtures.h"
#include "tests/analyze/FullScanGrouping.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

// A unit vector in the plane of the first two axes at this angle from axis 0, so
// the cosine between two of them is the cosine of their angle difference.
std::shared_ptr<FaceEmbedding> Unit(double radians, size_t length = 4) {
    std::vector<float> v(length, 0.0f);
    v[0] = static_cast<float>(std::cos(radians));
    v[1] = static_cast<float>(std::sin(radians));
    return std::make_shared<FaceEmbedding>(std::move(v));
}

// The angle whose cosine with angle 0 is c.
double AngleFor(double cosine) {
    return std::acos(cosine);
}

DateTimeOffset At(double seconds) {
    DateTimeOffset t = DateTimeOffset::FromParts({2026, 5, 2}, 10, 0, 0, 0, 180);
    t.Ticks += static_cast<int64_t>(seconds * DateTimeOffset::TicksPerSecond);
    return t;
}

GroupFrame Frame(std::string name, std::shared_ptr<FaceEmbedding> embedding, std::optional<double> seconds = {}) {
    GroupFrame f;
    f.Name = std::move(name);
    f.Embedding = std::move(embedding);
    if (seconds) f.Taken = At(*seconds);
    f.FaceScore = 0.9;
    return f;
}

TEST(FaceGrouper, DistanceAddsTimeAndBurstTerms) {
    const GroupingOptions o;
    auto a = Frame("a", Unit(0), 0.0);
    auto b = Frame("b", Unit(AngleFor(0.9)), 3.0);
    EXPECT_NEAR(FaceGrouper::Distance(a, b, o), 0.1 + 0.22 * 3 / 90 - 0.12, 1e-6);
    b.Taken = At(400);  // beyond the time scale: full time term, no burst
    EXPECT_NEAR(FaceGrouper::Distance(a, b, o), 0.1 + 0.22, 1e-6);
    b.Taken.reset();  // one untimed frame: no time terms
    EXPECT_NEAR(FaceGrouper::Distance(a, b, o), 0.1, 1e-6);
    // Another offset, same instant: a burst.
    GroupFrame c = Frame("c", Unit(0));
    c.Taken = DateTimeOffset::FromParts({2026, 5, 2}, 7, 0, 0, 0, 0);
    EXPECT_NEAR(FaceGrouper::Distance(a, c, o), 0 - 0.12, 1e-6);
}

TEST(FaceGrouper, GroupsTheEdgeCases) {
    struct Case {
        const char* what;
        std::vector<GroupFrame> frames;
        GroupingResult expected;
    };
    const double cos03 = AngleFor(0.3);
    const Case cases[] = {
        {"no frames", {}, {}},
        {"one frame", {Frame("a", Unit(0))}, {{{1, {"a"}, 0.8, "Kişi 1"}}, {}}},
        {"burst of close frames merges",
         {Frame("a", Unit(0), 0.0), Frame("b", Unit(AngleFor(0.9)), 3.0)},
         {{{1, {"a", "b"}, 1.0, "Kişi 1"}}, {}}},
        {"far apart untimed stay two",
         {Frame("a", Unit(0)), Frame("b", Unit(cos03))},
         {{{1, {"a"}, 0.48, "Kişi 1"}, {2, {"b"}, 0.48, "Kişi 2"}}, {}}},
        {"no embedding is only unassigned",
         {Frame("z", nullptr), Frame("b", Unit(0)), Frame("a", nullptr)},
         {{{1, {"b"}, 0.8, "Kişi 1"}}, {"z", "a"}}},
        {"timed before untimed, then by name",
         {Frame("u2", Unit(0)), Frame("u1", Unit(0)), Frame("t", Unit(0), 100.0)},
         {{{1, {"t", "u1", "u2"}, 1.0, "Kişi 1"}}, {}}},
    };
    for (const Case& c : cases) {
        const GroupingResult result = FaceGrouper::Group(c.frames);
        EXPECT_EQ(result, c.expected) << c.what << ": " << ToText(result);
    }
}

TEST(FaceGrouper, ALinkAtTheThresholdMergesAndTiesGoToTheFirstPair) {
    // Distances are set through the threshold: two identical vectors (distance 0)
    // merge at threshold 0, and at -0.001 they do not.
    GroupingOptions at;
    at.Threshold = 0;
    const std::vector<GroupFrame> same{Frame("a", Unit(0)), Frame("b", Unit(0))};
    EXPECT_EQ(FaceGrouper::Group(same, at).Groups.size(), 1u);
    at.Threshold = -0.001;
    EXPECT_EQ(FaceGrouper::Group(same, at).Groups.size(), 2u);

    // Same faces at 0, 45 and 90 s: the links a-b and b-c are both exactly half the
    // time term. a-b is scanned first, so b joins a; c then sits at the average
    // (0.22 + 0.11) / 2 above the threshold and stays alone.
    GroupingOptions o;
    o.Threshold = 0.12;
    const std::vector<GroupFrame> chain{Frame("c", Unit(0), 90.0), Frame("b", Unit(0), 45.0), Frame("a", Unit(0), 0.0)};
    const GroupingResult result = FaceGrouper::Group(chain, o);
    ASSERT_EQ(result.Groups.size(), 2u) << ToText(result);
    EXPECT_EQ(result.Groups[0].Frames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(result.Groups[1].Frames, (std::vector<std::string>{"c"}));

    // A merged-in cluster's frames follow the absorbing cluster's frames.
    const std::vector<GroupFrame> pairs{Frame("a", Unit(0)), Frame("b", Unit(2)), Frame("c", Unit(0.01)),
                                        Frame("d", Unit(2.01))};
    const GroupingResult two = FaceGrouper::Group(pairs);
    ASSERT_EQ(two.Groups.size(), 2u);
    EXPECT_EQ(two.Groups[0].Frames, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(two.Groups[1].Frames, (std::vector<std::string>{"b", "d"}));
}

// A card of n frames of the given persons: each frame a person's direction plus
// noise, in `dimensions` values. Shots are `spacing` seconds apart; every third is
// untimed when asked. Noise 0 repeats vectors exactly, so many links tie.
std::vector<GroupFrame> RandomCard(size_t n, size_t persons, size_t dimensions, float noise, double spacing,
                                   bool someUntimed, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> centres(persons, std::vector<float>(dimensions));
    for (auto& centre : centres) {
        for (float& v : centre)
            v = normal(random);
    }
    std::vector<GroupFrame> frames;
    for (size_t i = 0; i < n; ++i) {
        std::vector<float> v = centres[random() % persons];
        double norm = 0;
        for (float& x : v) {
            x += noise * normal(random);
            norm += static_cast<double>(x) * x;
        }
        for (float& x : v)
            x = static_cast<float>(x / std::sqrt(norm));
        std::optional<double> seconds = static_cast<double>(i / 2) * spacing;  // pairs share an instant
        if (someUntimed && i % 3 == 0) seconds.reset();
        frames.push_back(
            Frame("IMG_" + std::to_string(1000 + (i * 7919) % n), std::make_shared<FaceEmbedding>(v), seconds));
    }
    return frames;
}

TEST(FaceGrouper, GroupsExactlyAsAFullScanOfAllClusterPairs) {
    struct Case {
        const char* what;
        std::vector<GroupFrame> frames;
        double threshold;
    };
    const Case cases[] = {
        {"persons in 128 values", RandomCard(240, 24, 128, 0.5f, 20, false, 1), 0.52},
        {"bursts and untimed frames", RandomCard(200, 12, 16, 0.35f, 3, true, 2), 0.52},
        {"repeated vectors tie everywhere", RandomCard(160, 5, 4, 0.0f, 45, true, 3), 0.12},
        {"few directions, a loose threshold", RandomCard(200, 3, 3, 0.6f, 10, false, 4), 0.9},
        {"one vector for every frame", RandomCard(120, 1, 8, 0.0f, 0, false, 5), 0.52},
        {"nothing merges", RandomCard(80, 80, 64, 0.0f, 600, false, 6), -0.5},
    };
    for (const Case& c : cases) {
        GroupingOptions o;
        o.Threshold = c.threshold;
        const GroupingResult expected = testing::GroupByFullScan(c.frames, o);
        EXPECT_EQ(FaceGrouper::Group(c.frames, o), expected) << c.what;
        EXPECT_GT(expected.Groups.size(), 0u) << c.what;
    }
}

// Small cards of a few directions and a few instants on a 7-second grid: many
// links are equal on paper and differ only in the last bits, depending on the
// order their distances are added in. The first smallest link must still be
// the full scan's, bit for bit.
TEST(FaceGrouper, NearTiesMergeAsInAFullScan) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const size_t n = 6 + random() % 20;
        std::vector<std::shared_ptr<FaceEmbedding>> directions(1 + random() % 4);
        for (auto& direction : directions)
            direction = Unit(static_cast<double>(random() % 7) * 0.1);
        std::vector<GroupFrame> frames;
        for (size_t i = 0; i < n; ++i) {
            std::optional<double> seconds;
            if (random() % 4 != 0) seconds = static_cast<double>(random() % 12) * 7.0;
            frames.push_back(Frame("f" + std::to_string(i), directions[random() % directions.size()], seconds));
        }
        GroupingOptions o;
        o.Threshold = 0.05 * static_cast<double>(1 + random() % 12);
        ASSERT_EQ(FaceGrouper::Group(frames, o), testing::GroupByFullScan(frames, o)) << "seed " << seed;
    }
}

TEST(FaceGrouper, UnusableEmbeddingsNeverLookConfident) {
    auto nan = std::make_shared<FaceEmbedding>(std::vector<float>{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0});
    const GroupingResult result =
        FaceGrouper::Group({Frame("bad", nan), Frame("ok", Unit(0)),
                            Frame("empty", std::make_shared<FaceEmbedding>(std::vector<float>{}))});
    EXPECT_EQ(result.Unassigned, (std::vector<std::string>{"bad", "empty"}));
    ASSERT_EQ(result.Groups.size(), 1u);
    EXPECT_EQ(result.Groups[0].Frames, std::vector<std::string>{"ok"});
}

TEST(FaceEmbedding, CosineNeedsASecondVectorAtLeastAsLong) {
    const FaceEmbedding longer(std::vector<float>{0.6f, 0.8f, 0.0f});
    const FaceEmbedding shorter(std::vector<float>{0.6f, 0.8f});
    EXPECT_NEAR(shorter.Cosine(longer), 1.0, 1e-6);
    try {
        (void)longer.Cosine(shorter);
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        // The message names lengths, never values.
        EXPECT_EQ(std::string(e.what()).find("0.6"), std::string::npos);
    }
}

TEST(FaceEmbedding, TextFormsHideTheValues) {
    auto embedding = std::make_shared<FaceEmbedding>(std::vector<float>{0.25f, -0.5f});
    EXPECT_EQ(ToText(*embedding), "FaceEmbedding(gizli)");
    const std::string text = ToText(Frame("IMG_1.JPG", embedding, 0.0));
    EXPECT_NE(text.find("Embedding = FaceEmbedding(gizli)"), std::string::npos) << text;
    EXPECT_EQ(text.find("0.25"), std::string::npos) << text;
    EXPECT_EQ(text.find("-0.5"), std::string::npos) << text;

    embedding->Clear();
    EXPECT_TRUE(embedding->Vector().empty());
    // A cleared embedding no longer groups.
    EXPECT_EQ(FaceGrouper::Group({Frame("IMG_1.JPG", embedding)}).Unassigned, std::vector<std::string>{"IMG_1.JPG"});
}

TEST(SFaceEmbedder, AlignmentRecoversAKnownSimilarity) {
    // Key points = the template moved by a known similarity; the fit must map them back.
    const std::array<double, 10> templ{38.2946, 51.6963, 73.5318, 51.5014, 56.0252,
                                       71.7366, 41.5493, 92.3655, 70.7299, 92.2041};
    const imaging::Affine toSource = imaging::Affine::RotateScale(17, 3.5).Then(imaging::Affine::Translate(410, -25));
    std::array<float, 10> kps{};
    for (int k = 0; k < 5; ++k) {
        const auto [x, y] = toSource.Apply(templ[2 * k], templ[2 * k + 1]);
        kps[2 * k] = static_cast<float>(x);
        kps[2 * k + 1] = static_cast<float>(y);
    }
    const std::optional<imaging::Affine> fit = SFaceEmbedder::AlignTransform(kps);
    ASSERT_TRUE(fit.has_value());
    const imaging::Affine expected = toSource.Inverse();
    EXPECT_NEAR(fit->A, expected.A, 1e-6);
    EXPECT_NEAR(fit->B, expected.B, 1e-6);
    EXPECT_NEAR(fit->D, expected.D, 1e-6);
    EXPECT_NEAR(fit->E, expected.E, 1e-6);
    EXPECT_NEAR(fit->C, expected.C, 1e-3);
    EXPECT_NEAR(fit->F, expected.F, 1e-3);
    for (int k = 0; k < 5; ++k) {
        const auto [x, y] = fit->Apply(kps[2 * k], kps[2 * k + 1]);
        EXPECT_NEAR(x, templ[2 * k], 1e-3);
        EXPECT_NEAR(y, templ[2 * k + 1], 1e-3);
    }
}

TEST(SFaceEmbedder, UnusableKeyPointsGiveNoTransform) {
    std::array<float, 10> same{};
    same.fill(120.0f);
    EXPECT_FALSE(SFaceEmbedder::AlignTransform(same).has_value());
    std::array<float, 10> withNaN{10, 10, 50, 10, 30, 30, 15, 50, 45, 50};
    withNaN[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SFaceEmbedder::AlignTransform(withNaN).has_value());
    withNaN[4] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(SFaceEmbedder::AlignTransform(withNaN).has_value());
}

TEST(SFaceEmbedder, TensorIsPlanarRgbTimes255AndNormalisationIsL2) {
    imaging::Rgb crop(2, 1);
    crop.R = {0.0f, 1.0f};
    crop.G = {0.5f, 0.25f};
    crop.B = {1.0f, 0.0f};
    EXPECT_EQ(SFaceEmbedder::BuildTensor(crop), (std::vector<float>{0, 255, 127.5f, 63.75f, 255, 0}));

    EXPECT_EQ(SFaceEmbedder::Normalise({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(SFaceEmbedder::Normalise({0, 0}), (std::vector<float>{0, 0}));
    EXPECT_FALSE(SFaceEmbedder::Normalise({1, std::numeric_limits<float>::quiet_NaN()}).has_value());
    EXPECT_FALSE(SFaceEmbedder::Normalise({}).has_value());
}

Face FaceAt(const testing::FacePoints& p) {
    Face face;
    face.Kps = {p.Eye1.X, p.Eye1.Y,   p.Eye2.X,   p.Eye2.Y,   p.Nose.X,
                p.Nose.Y, p.Mouth1.X, p.Mouth1.Y, p.Mouth2.X, p.Mouth2.Y};
    face.Score = 0.95f;
    return face;
}

TEST(SFaceEmbedder, StandinGroupsSyntheticPersonsAcrossScalesAndPositions) {
    testing::StandinPool models;
    const SFaceEmbedder embedder(*models.Pool);
    struct Shot {
        const char* name;
        testing::Colour skin;
        float scale, dx, dy;
        double seconds;
    };
    const testing::Colour light{235, 225, 215};
    const testing::Colour dark{45, 35, 30};
    // Frames far apart in time, so only the faces decide.
    const Shot shots[] = {{"A1", light, 1.0f, 0, 0, 0},
                          {"B1", dark, 1.0f, 0, 0, 200},
                          {"A2", light, 0.6f, 150, 40, 400},
                          {"B2", dark, 1.3f, -120, -60, 600},
                          {"A3", light, 1.4f, -200, -150, 800}};
    std::vector<GroupFrame> frames;
    for (const Shot& shot : shots) {
        const testing::FacePoints points = testing::ReferenceFace.Scaled(shot.scale, shot.dx, shot.dy);
        testing::Canvas canvas(900, 800);
        canvas.Face(points, static_cast<int32_t>(16 * shot.scale), shot.skin);
        auto embedding = embedder.Embed(canvas.ToSource(), FaceAt(points));
        ASSERT_NE(embedding, nullptr) << shot.name;
        EXPECT_NEAR(embedding->Cosine(*embedding), 1.0, 1e-5);
        frames.push_back(Frame(shot.name, embedding, shot.seconds));
    }
    // A face whose key points are all one point gets no embedding.
    testing::Canvas blank(200, 200);
    Face degenerate;
    degenerate.Kps.fill(50.0f);
    EXPECT_EQ(embedder.Embed(blank.ToSource(), degenerate), nullptr);
    frames.push_back(Frame("X", nullptr, 1000));

    const GroupingResult result = FaceGrouper::Group(frames);
    ASSERT_EQ(result.Groups.size(), 2u) << ToText(result);
    // Members are listed in merge order; which copy joins first is not the point here.
    std::vector<std::string> first = result.Groups[0].Frames;
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(result.Groups[1].Frames, (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(result.Groups[1].Label, "Kişi 2");
    EXPECT_EQ(result.Unassigned, std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace velmaro::analyze
