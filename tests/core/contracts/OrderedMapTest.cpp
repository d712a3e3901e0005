/*
 * Checks OrderedMap as a sequence of entries that can also be looked up by key: setting a key
 * again changes its value in place, and iteration follows first insertion. Find returns a pointer
 * to the stored value, or null for an unknown key, and writing through it changes the map.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/contracts/OrderedMap.h"

namespace velmaro {
namespace {

std::vector<std::pair<std::string, int>> Entries(const OrderedMap<int>& map) {
    return {map.begin(), map.end()};
}

TEST(OrderedMap, KeepsFirstPositionTakesLastValueAndMatchesCaseExactly) {
    OrderedMap<int> map;
    map.Set("b", 1);
    map.Set("A", 2);
    map.Set("a", 3);
    map.Set("b", 4);
    EXPECT_EQ(Entries(map), (std::vector<std::pair<std::string, int>>{{"b", 4}, {"A", 2}, {"a", 3}}));
    ASSERT_NE(map.Find("A"), nullptr);
    EXPECT_EQ(*map.Find("A"), 2);
    EXPECT_EQ(map.Find("B"), nullptr);
    // The empty string is an ordinary key: absent until it is set, then found like the others.
    EXPECT_FALSE(map.Contains(""));
    map.Set("", 5);
    EXPECT_EQ(*map.Find(""), 5);
}

TEST(OrderedMap, CopiesAreIndependentAndCompareByEntriesInOrder) {
    OrderedMap<int> original{{"x", 1}, {"y", 2}};
    OrderedMap<int> copy = original;
    *copy.Find("x") = 10;
    // Adding a key and the write through Find above must leave the original untouched, which would
    // fail if the two shared storage.
    copy.Set("z", 3);
    EXPECT_EQ(*original.Find("x"), 1);
    EXPECT_EQ(original.Find("z"), nullptr);
    EXPECT_EQ(*copy.Find("x"), 10);
    EXPECT_EQ(*copy.Find("z"), 3);

    OrderedMap<int> moved = std::move(copy);
    EXPECT_EQ(*moved.Find("z"), 3);

    EXPECT_EQ(original, (OrderedMap<int>{{"x", 1}, {"y", 2}}));
    // Same keys and values in another order make a different map.
    EXPECT_NE(original, (OrderedMap<int>{{"y", 2}, {"x", 1}}));
}

TEST(OrderedMap, ManyKeysAreAllFound) {
    OrderedMap<int> map;
    for (int i = 0; i < 5000; ++i)
        map.Set("k" + std::to_string(i), i);
    // Samples every seventh key, 715 lookups in all, after the map has grown to full size.
    for (int i = 0; i < 5000; i += 7) {
        ASSERT_NE(map.Find("k" + std::to_string(i)), nullptr) << i;
        EXPECT_EQ(*map.Find("k" + std::to_string(i)), i);
    }
    EXPECT_EQ(map.size(), 5000u);
    EXPECT_EQ(map.begin()->first, "k0");
}

}  // namespace
}  // namespace velmaro
