// The layouts, the canvas ratios and their custom case.

#include "collage/grid/CollageValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

using namespace kiplo;

TEST(CollageLayoutValues, TwelveLayoutsInStoredOrderWithNamesAndSlots)
{
    struct Row {
        CollageLayout layout;
        const char* name;
        int count;
    };
    // The rows stand in the order that allCases() must return, since the loop compares the two by
    // index.
    const Row rows[] = {
        {CollageLayout::horizontal2, "H Split", 2}, {CollageLayout::vertical2, "V Split", 2},
        {CollageLayout::threeLeft, "Left", 3},      {CollageLayout::threeRight, "Right", 3},
        {CollageLayout::horizontal3, "H 3", 3},     {CollageLayout::vertical3, "V 3", 3},
        {CollageLayout::grid2x2, "Grid", 4},        {CollageLayout::horizontal4, "H Strip", 4},
        {CollageLayout::vertical4, "V Strip", 4},   {CollageLayout::threeTop, "Top", 3},
        {CollageLayout::threeBottom, "Bottom", 3},  {CollageLayout::grid3x3, "Grid 3x3", 9},
    };
    const auto& all = CollageLayout::allCases();
    // An ASSERT, because the loop runs to all.size() and would read past the end of rows if there
    // were more layouts than rows.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i], rows[i].layout);
        // The number behind each kind must equal its position, so inserting or moving a layout in
        // the middle changes the numbers of those after it and fails here.
        EXPECT_EQ(int(all[i].kind()), int(i));
        EXPECT_EQ(all[i].displayName(), rows[i].name);
        EXPECT_EQ(all[i].slotCount(), rows[i].count);
        // Only grid3x3 holds more than four photos.
        EXPECT_EQ(all[i].slotCount() > 4, all[i] == CollageLayout::grid3x3);
    }
    // A layout built without arguments is the 2 × 2 grid, which is not the first of the list.
    EXPECT_EQ(CollageLayout(), CollageLayout::grid2x2);
}

TEST(AspectRatioValues, FiveFixedRatiosInOrder)
{
    struct Row {
        AspectRatio ratio;
        const char* name;
        double value;
    };
    // The value is width over height, so upright ratios are below 1: 4:5 is 0.8 and 9:16 is
    // 0.5625.
    const Row rows[] = {
        {AspectRatio::square, "1:1", 1.0},           {AspectRatio::portrait, "4:5", 0.8},
        {AspectRatio::landscape, "4:3", 4.0 / 3.0}, {AspectRatio::instagram, "9:16", 0.5625},
        {AspectRatio::wide, "16:9", 16.0 / 9.0},
    };
    const auto& all = AspectRatio::allCases();
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i], rows[i].ratio);
        EXPECT_FALSE(all[i].isCustom());
        EXPECT_EQ(all[i].displayName(), rows[i].name);
        EXPECT_DOUBLE_EQ(all[i].ratio(), rows[i].value);
    }
    EXPECT_EQ(AspectRatio(), AspectRatio::square);
}

TEST(AspectRatioValues, CustomRatiosShowTheirWholeComponentsAndKeepTheExactRatio)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double w, h;
        std::string name;
        double ratio;
    };
    // The name cuts each component to a whole number while ratio() divides the components as
    // given, so 2.9 by 1 reads "2:1" but stays 2.9. A component that is not a number shows as "?"
    // and makes the ratio NaN.
    const Row rows[] = {
        {2.9, 1, "2:1", 2.9},
        {1080, 1350, "1080:1350", 0.8},
        {3, 2, "3:2", 1.5},
        {-0.5, 1, "0:1", -0.5}, // truncated toward zero, without a sign
        {-2.5, 1, "-2:1", -2.5},
        {nan, 1, "?:1", nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AspectRatio r = AspectRatio::custom(row.w, row.h);
        EXPECT_TRUE(r.isCustom());
        EXPECT_EQ(r.displayName(), row.name);
        // NaN is not equal even to itself, so this row needs isnan() in place of a comparison.
        if (std::isnan(row.ratio)) {
            EXPECT_TRUE(std::isnan(r.ratio()));
        } else {
            EXPECT_DOUBLE_EQ(r.ratio(), row.ratio);
        }
    }
    // 1e300 has 301 digits before the decimal point, and ":1" adds two characters. Converting the
    // component through an integer type could not hold such a value.
    EXPECT_EQ(AspectRatio::custom(1e300, 1).displayName().size(), 301u + 2u);
}

TEST(AspectRatioValues, CustomRatiosEqualOnlyCustomRatiosOfTheSameComponents)
{
    std::hash<AspectRatio> hash;
    // The same ratio number, yet not the fixed case.
    EXPECT_NE(AspectRatio::custom(1080, 1350), AspectRatio::portrait);
    // Equal numbers do not make equal values: equality looks at the case and the components, so
    // 4:3 and 8:6 differ as well.
    EXPECT_DOUBLE_EQ(AspectRatio::custom(1080, 1350).ratio(), AspectRatio::portrait.ratio());
    EXPECT_NE(AspectRatio::custom(4, 3), AspectRatio::landscape);
    EXPECT_NE(AspectRatio::custom(4, 3), AspectRatio::custom(8, 6));
    EXPECT_NE(AspectRatio::custom(4, 3), AspectRatio::custom(3, 4));

    // -0.0 and 0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // give equal ratios different hashes.
    const std::pair<AspectRatio, AspectRatio> equal[] = {
        {AspectRatio::custom(4, 3), AspectRatio::custom(4, 3)},
        {AspectRatio::custom(-0.0, 1), AspectRatio::custom(0.0, 1)},
        {AspectRatio::custom(1, -0.0), AspectRatio::custom(1, 0.0)},
        {AspectRatio::wide, AspectRatio::allCases()[4]},
    };
    for (const auto& [a, b] : equal) {
        SCOPED_TRACE(a.displayName());
        EXPECT_EQ(a, b);
        // Unordered containers rely on equal values having equal hashes; without that, the set
        // below could hold the same ratio twice.
        EXPECT_EQ(hash(a), hash(b));
    }

    std::unordered_set<AspectRatio> set(AspectRatio::allCases().begin(), AspectRatio::allCases().end());
    set.insert(AspectRatio::custom(4, 3));
    set.insert(AspectRatio::custom(4, 3));
    set.insert(AspectRatio::custom(1, 1));
    // Five fixed ratios, one custom 4:3 although it is inserted twice, and the custom 1:1, which
    // stays apart from square: 5 + 1 + 1 = 7.
    EXPECT_EQ(set.size(), 7u);
    EXPECT_TRUE(set.count(AspectRatio::custom(1, 1)));
}
