/*
 * Checks the parsing of a serialized gain table map and the arithmetic of its lookups. The parsing
 * tests describe a map as a GainMapLayout, let GainMapBytes turn it into bytes and pass those to
 * Parse, which answers bad input with an empty optional. The lookup tests build the map straight
 * from its fields, so they do not depend on Parse.
 */
#include "core/import/GainTableMap.h"

#include "fixtures/DngWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmaro::testing {
namespace {

using imports::GainTableMap;

TEST(GainTableMapTest, ParsesAValidMap) {
    GainMapLayout layout;
    layout.PointsV = 2;
    layout.PointsH = 3;
    layout.SpacingV = 0.5;
    layout.SpacingH = 0.25;
    layout.OriginV = 0.1;
    layout.OriginH = -0.2;
    layout.TablePoints = 2;
    layout.Weights = {1, 2, 3, 4, 5};
    // One gain for each row, column and table point: 2 * 3 * 2 = 12. The values all differ, so
    // gains read in the wrong order would fail the comparison.
    layout.Table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::optional<GainTableMap> map = GainTableMap::Parse(GainMapBytes(layout));
    ASSERT_TRUE(map.has_value());
    GainTableMap expected{2, 3, 0.5, 0.25, 0.1, -0.2, 2, {1, 2, 3, 4, 5}, layout.Table};
    EXPECT_EQ(*map, expected);
}

TEST(GainTableMapTest, RejectsMalformedAndNonFiniteMaps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case spoils one property of the default layout. Where the point counts change to a
    // plausible size, the table is resized with them, so that its length is not the reason for the
    // refusal.
    struct Case {
        const char* what;
        std::function<void(GainMapLayout&)> change;
    } cases[] = {
        {"one table point", [](GainMapLayout& l) { l.TablePoints = 1, l.Table.resize(4); }},
        {"4097 columns", [](GainMapLayout& l) { l.PointsH = 4097, l.Table.resize(2 * 4097 * 2); }},
        {"no rows", [](GainMapLayout& l) { l.PointsV = 0; }},
        {"negative rows", [](GainMapLayout& l) { l.PointsV = 0x80000001u; }},
        {"zero spacing", [](GainMapLayout& l) { l.SpacingV = 0; }},
        {"negative spacing", [](GainMapLayout& l) { l.SpacingH = -1; }},
        {"NaN spacing", [=](GainMapLayout& l) { l.SpacingV = nan; }},
        {"infinite spacing", [=](GainMapLayout& l) { l.SpacingH = inf; }},
        {"NaN origin", [=](GainMapLayout& l) { l.OriginH = nan; }},
        {"NaN weight", [=](GainMapLayout& l) { l.Weights[2] = nanf; }},
        {"NaN gain", [=](GainMapLayout& l) { l.Table[5] = nanf; }},
        {"table cut short", [](GainMapLayout& l) { l.Table.pop_back(); }},
    };
    // The unchanged layout must parse, or the cases below could be refused for something other
    // than their change.
    ASSERT_TRUE(GainTableMap::Parse(GainMapBytes({})).has_value());
    for (const Case& c : cases) {
        GainMapLayout layout;
        c.change(layout);
        EXPECT_FALSE(GainTableMap::Parse(GainMapBytes(layout)).has_value()) << c.what;
    }
    EXPECT_FALSE(GainTableMap::Parse(std::vector<uint8_t>(63, 0)).has_value());
}

TEST(GainTableMapTest, TrilinearLookup) {
    // 2x2 points over the whole image; at weight 0 the gains are 1..4, at weight 1 ten times that.
    GainTableMap map{2, 2, 1, 1, 0, 0, 2, {1, 0, 0, 0, 0}, {1, 10, 2, 20, 3, 30, 4, 40}};
    // In the centre the four corners average to (1 + 2 + 3 + 4) / 4 = 2.5. At the last point
    // weight 0.5 lies halfway between 4 and 40, which gives 22. A NaN weight counts as 0.
    struct Case {
        double h, v;
        float weight, gain;
    } cases[] = {
        {0, 0, 0, 1},
        {1, 0, 0, 2},
        {0, 1, 0, 3},
        {1, 1, 0, 4},  // the exact last point
        {5, 5, 0, 4},  // clamped to the map
        {-1, -1, 0, 1},
        {0.5, 0.5, 0, 2.5},
        {1, 1, 1, 40},
        {1, 1, 0.5f, 22},
        {1, 1, 7, 40},  // weight clamped to 1
        {0, 0, std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(map.Gain(c.h, c.v, c.weight), c.gain) << c.h << "," << c.v << " w " << c.weight;
    }
    // The weights 1, 2 and 3 multiply the three arguments in order, 4 the smallest of them and 5
    // the largest: 4 * 0.1 = 0.4 and 5 * 0.4 = 2.0.
    GainTableMap weights{1, 1, 1, 1, 0, 0, 2, {1, 2, 3, 4, 5}, {1, 1}};
    EXPECT_FLOAT_EQ(weights.Weighted(0.1f, 0.2f, 0.4f), 0.1f + 0.4f + 1.2f + 0.4f + 2.0f);
}

}  // namespace
}  // namespace velmaro::testing
