// The rulers' value grid, nearest rows and texts.
#include "ui/controls/RulerValues.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kiplo;

namespace {
// Both constants feed the table of refused ranges. NaN compares false with every number, so a
// check that only asks whether lo is at or above hi would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(RulerValues, RowsLieOnTheGridWithBothEnds)
{
    struct Case {
        float lo, hi, step;
        std::vector<float> rows;
    };
    // The step need not divide the range: 0.3 … 1 by 0.3 gives 0.9 as the last full step, and then
    // 1 itself closes the row list.
    const Case cases[] = {
        {0.5f, 4, 0.5f, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}},
        {0.3f, 1, 0.3f, {0.3f, 0.6f, 0.9f, 1}},
        {-1, 1, 0.5f, {-1, -0.5f, 0, 0.5f, 1}},
        {0, 1, 0.4f, {0, 0.4f, 0.8f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << " … " << c.hi << " by " << c.step);
        // The vectors are compared with no tolerance, so each row must be the same float as the
        // literal written in the table.
        EXPECT_EQ(rulerRows(c.lo, c.hi, c.step), c.rows);
    }
    // Twenty steps of 0.05: 21 rows, each the float of its decimal (0.15 is 0.15f, not 3 × 0.05f).
    const auto twenty = rulerRows(0, 1, 0.05f);
    // The size is asserted, not just expected, because the loop below indexes up to row 20.
    ASSERT_EQ(twenty.size(), 21u);
    // The quotient is worked out in double and rounded to float once: k = 3 gives 15 / 100.0,
    // which becomes 0.15f.
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(twenty[std::size_t(k)], float(k * 5 / 100.0)) << k;
    const auto signed41 = rulerRows(-1, 1, 0.05f);
    ASSERT_EQ(signed41.size(), 41u);
    EXPECT_EQ(signed41[20], 0.0f) << "zero exactly, not a rounding away from it";
    EXPECT_EQ(rulerRows(-1, 1, 0.1f)[10], 0.0f);
    // Three steps up from -1: -1 + 3 × 0.1 = -0.7, again compared exactly.
    EXPECT_EQ(rulerRows(-1, 1, 0.1f)[3], -0.7f);
}

TEST(RulerValues, InvalidRangesGiveNoRows)
{
    struct Case {
        const char* what;
        float lo, hi, step;
    };
    const Case cases[] = {
        {"equal ends", 1, 1, 0.1f},      {"falling", 1, 0, 0.1f},          {"no step", 0, 1, 0},
        {"backward step", 0, 1, -0.1f},  {"endless", 0, kInf, 0.1f},       {"not a number", kNaN, 1, 0.1f},
        {"step not a number", 0, 1, kNaN}, {"10 002 rows", 0, 10001, 1},  {"far too many", 0, 1, 1e-7f},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(isValidRulerRange(c.lo, c.hi, c.step)) << c.what;
        EXPECT_TRUE(rulerRows(c.lo, c.hi, c.step).empty()) << c.what;
    }
    // Both ends count as rows, so 0 … 10000 makes 10 001 rows and is still taken, while one step
    // more is in the refused table above.
    EXPECT_EQ(rulerRows(0, 10000, 1).size(), kMaximumRulerRows) << "the most rows taken";
}

TEST(RulerValues, NearestRowKeepsTheEarlierOfTwoEquallyNear)
{
    // Turned round, index 0 holds 1, index 20 holds 0 and index 40 holds -1. 0.025 lies halfway
    // between rows 19 and 20, so the tie goes to the lower index, not to the lower value.
    std::vector<float> down = rulerRows(-1, 1, 0.05f);
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(nearestRow(down, 0.025f), 19) << "0.05 comes before 0";
    EXPECT_EQ(nearestRow(down, 0), 20);
    EXPECT_EQ(nearestRow(down, 7), 0);
    EXPECT_EQ(nearestRow(down, kNaN), -1);
    EXPECT_EQ(nearestRow({}, 0), -1);
    // rowOf wants a value that is a row, where nearestRow settles for the closest: 0.37 is off the
    // 0.05 grid, and 0.5 is ten steps down from 1.
    EXPECT_EQ(rowOf(down, 0.37f), -1);
    EXPECT_EQ(rowOf(down, 0.5f), 10);
}

TEST(RulerValues, RoundedRowsDropRepeats)
{
    // To one decimal 0.04 becomes 0, and 0.06 becomes 0.1. Each then equals a neighbour, which
    // leaves two rows of four.
    EXPECT_EQ(roundedRows({0, 0.04f, 0.06f, 0.1f}, 1), (std::vector<float>{0, 0.1f}));
    const auto picker = roundedRows(rulerRows(0, 1, 0.05f), 2);
    ASSERT_EQ(picker.size(), 21u);
    EXPECT_EQ(picker[6], 0.3f);
}

TEST(RulerValues, Texts)
{
    struct Case {
        float value;
        const char* unsignedText;
        const char* signedText;
    };
    const Case cases[] = {
        {0.5f, ".5", ".5"},  {0.05f, ".05", ".1"}, {0, ".0", "0.0"},     {1, "1.0", "1.0"},     {0.37f, ".37", ".4"},
        {1.5f, "1.5", ".5"}, {4, "4.0", ".0"},     {-1, "-1.0", "-1.0"}, {-0.3f, "-.3", "-.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unsignedRulerText(c.value), c.unsignedText) << c.value;
        EXPECT_EQ(signedRulerText(c.value), c.signedText) << c.value;
    }
    EXPECT_EQ(rowsDescription({0, 0.05f, 1}), "[0.0, 0.05, 1.0]");
}

TEST(RulerValues, TicksAreLongEveryFifthRow)
{
    const QRectF row(0, 0, 30, 15);
    // The long tick takes the full width and is 2 thick, centred in the row: (15 - 2) / 2 = 6.5.
    // The short one is 1 thick and 70 % as long: 21 of 30, inset by 4.5.
    const RulerTick major = rulerTick(row, 5, false);
    EXPECT_EQ(major.rect, QRectF(0, 6.5, 30, 2));
    EXPECT_EQ(major.opacity, 1);
    const RulerTick minor = rulerTick(row, 3, false);
    EXPECT_EQ(minor.rect, QRectF(4.5, 7, 21, 1));
    EXPECT_EQ(minor.opacity, 0.5);
    // Across a horizontal ruler the tick stands upright.
    EXPECT_EQ(rulerTick(QRectF(0, 0, 15, 35), 0, true).rect, QRectF(6.5, 0, 2, 35));
    EXPECT_EQ(rulerTick(QRectF(0, 0, 15, 35), 0, true).opacity, 1);
    EXPECT_EQ(rulerTick(QRectF(0, 0, 15, 35), 2, true).opacity, 0.5);
    EXPECT_EQ(rulerTick(QRectF(0, 0, 15, 35), 2, true).rect, QRectF(7, 5.25, 1, 24.5));
}
