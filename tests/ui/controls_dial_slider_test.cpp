// The dial slider: rubber band, truncation while dragging and rounding on release, the ticks
// it draws, its two update modes and its haptics.
#include "platform/Haptics.h"
#include "ui/controls/DialSliderView.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;

// Inside the range the raw value is the base plus the steps moved; past an end, an excess of e
// steps counts as 2 ln(1 + e). Ten steps from 10, with 10 as the upper bound, give 10 + 2 ln 11 ≈
// 14.8, half a step gives 10 + 2 ln 1.5 ≈ 10.8, and the lower end mirrors this. At the bound
// itself e is 0, so the two pieces meet without a jump.
TEST(DialSliderGeometry, RubberBandBeyondTheEnds)
{
    struct Case {
        const char* name;
        int base;
        double steps; // finger movement in steps, to the left (raising the value)
        int lo, hi;
        double raw;
    };
    const double ln11 = std::log(11.0);
    const Case cases[] = {
        {"inside", 5, 2.5, 0, 10, 7.5},
        {"at the upper end", 5, 5, 0, 10, 10},
        {"ten past the upper end", 10, 10, 0, 10, 10 + 2 * ln11},
        {"ten past the lower end", 0, -10, 0, 10, -2 * ln11},
        {"half a step past", 10, 0.5, 0, 10, 10 + 2 * std::log(1.5)},
        {"negative range", -3, -2, -10, -1, -5},
    };
    const double step = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double raw = dialRawValue(c.base, -c.steps * step, step, c.lo, c.hi);
        EXPECT_NEAR(raw, c.raw, 1e-12);
    }
    // Ten steps past the end move the dial by 2 ln 11 ≈ 4.8 steps.
    const double raw = dialRawValue(10, -10 * step, step, 0, 10);
    EXPECT_NEAR(-dialDragOffset(step, 10, raw) / step, 4.796, 0.001);
}

TEST(DialSliderGeometry, TruncatesWhileDraggingAndRoundsOnRelease)
{
    struct Case {
        int base;
        double steps;
        int lo, hi;
        // underMarker is the raw value cut toward zero, final the rounded one, and both stay
        // within lo and hi: -4.7 shows -4 and ends at -5. From 8, six steps pass the bound by 4,
        // so the raw value is 10 + 2 ln 5 ≈ 13.2 and both become 10.
        int underMarker, final;
    };
    const Case cases[] = {
        {0, 4.7, 0, 10, 4, 5},     {0, 4.2, 0, 10, 4, 4},    {0, 4.5, 0, 10, 4, 5},
        {0, -4.7, -10, 10, -4, -5}, {0, -4.5, -10, 10, -4, -5}, // toward zero, halves away from zero
        {8, 6, 0, 10, 10, 10},     {2, -9, 0, 10, 0, 0},     // clamped at the ends
    };
    const double step = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.base << " + " << c.steps);
        const double tx = -c.steps * step;
        EXPECT_EQ(dialValueUnderMarker(dialRawValue(c.base, tx, step, c.lo, c.hi), c.lo, c.hi), c.underMarker);
        EXPECT_EQ(dialFinalValue(c.base, tx, step, c.lo, c.hi), c.final);
    }
}

// Height and opacity fall linearly with the distance from the centre, taken as a fraction of half
// the width that stops growing at 1. Tick 5 stands 50 of 100 points out, fraction 0.5: height 30 ×
// (1 - 0.4 × 0.5) = 24, opacity (1 - 0.6 × 0.5) × 0.5 = 0.35. Multiples of 5 start from height 30,
// the others from 20; a tick that isn't selected has half the opacity.
TEST(DialSliderGeometry, TicksShrinkAndFadeTowardsTheEdges)
{
    const auto ticks = dialTicks(200, 40, 10, 0, 0, 0, -100, 100);
    auto find = [&](int index) -> const DialTick* {
        for (const DialTick& t : ticks)
            if (t.index == index)
                return &t;
        return nullptr;
    };
    struct Case {
        int index;
        double width, height, opacity;
        bool selected;
    };
    const Case cases[] = {
        {0, 2, 30, 1, true},                      // the value: yellow, full height
        {5, 1, 30 * 0.8, (1 - 0.6 * 0.5) * 0.5, false},
        {-5, 1, 30 * 0.8, (1 - 0.6 * 0.5) * 0.5, false}, // multiples of 5 below zero too
        {1, 1, 20 * 0.96, (1 - 0.06) * 0.5, false},
        {10, 1, 18, 0.4 * 0.5, false},            // at the edge
        {-11, 1, 12, 0.4 * 0.5, false},           // just outside, still drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const DialTick* t = find(c.index);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->rect.width(), c.width, 1e-9);
        EXPECT_NEAR(t->rect.height(), c.height, 1e-9);
        EXPECT_NEAR(t->rect.center().y(), 20, 1e-9);
        EXPECT_NEAR(t->rect.center().x(), 100 + 10 * c.index, 1e-9);
        EXPECT_NEAR(t->opacity, c.opacity, 1e-9);
        EXPECT_EQ(t->selected, c.selected);
    }
    EXPECT_EQ(find(-12), nullptr) << "more than 10 points off the canvas";
    EXPECT_NE(find(11), nullptr) << "exactly 10 points off is still drawn";
    EXPECT_EQ(find(12), nullptr);

    // The visible interval follows the drag offset; a range outside it draws nothing.
    EXPECT_TRUE(dialTicks(200, 40, 10, 0, 0, 0, 100, 120).empty());
    // An offset of -1000 is 100 steps of 10 points, which brings value 100 to the centre; with
    // offset 0 it would stand at x = 1100, far off the canvas.
    EXPECT_FALSE(dialTicks(200, 40, 10, 0, -1000, 0, 100, 120).empty());
    EXPECT_EQ(dialCentreMarker(200, 40), QRectF(98.5, 2.5, 3, 35));
}

// With the flag set, 10 points go off the top first. The canvas gets half of what is left unless
// the spacer would fall under 12: of 40 points, 30 remain and 15 go to the canvas; of 30, 20
// remain and the canvas gets 20 - 12 = 8. When less than 12 remains, as with 15, its height is 0
// and not negative.
TEST(DialSliderGeometry, CanvasSharesTheHeightWithTheSpacer)
{
    EXPECT_EQ(dialCanvasFrame(300, 40, true), QRectF(0, 10, 300, 15));
    EXPECT_EQ(dialCanvasFrame(300, 40, false), QRectF(0, 0, 300, 20));
    EXPECT_EQ(dialCanvasFrame(300, 30, true), QRectF(0, 10, 300, 8)) << "the spacer keeps 12 points";
    EXPECT_EQ(dialCanvasFrame(300, 15, true), QRectF(0, 10, 300, 0));
}

namespace {

// Members are destroyed in reverse order, so the view goes before the value it is bound to. The
// callbacks hold `this`, so a Dial has to stay where it was built.
struct Dial {
    Published<int> value;
    std::vector<int> writes;
    std::vector<int> ended;
    Cancellable watch;
    std::unique_ptr<DialSliderView> view;

    // Dropping the first value keeps the start value out of `writes`, which then lists just the
    // later changes.
    Dial(int start, DialSliderView::UpdateMode mode, int lo = 0, int hi = 20)
        : value(start), watch(value.subscribeDropFirst([this](const int& v) { writes.push_back(v); }))
    {
        view = std::make_unique<DialSliderView>(Binding<int>::of(value), lo, hi, 10, DialSliderView::LabelFormatter{},
                                                true, mode, [this](int v) { ended.push_back(v); });
        view->resize(200, 60); // canvas from y 10 to 35
        view->show();
    }
    static constexpr int y = 20;
};

} // namespace

TEST(DialSlider, RealTimeWritesEveryStepAndOnceMoreAtTheEnd)
{
    auto haptics = kiplo::testing::recordHaptics();
    Dial d(5, DialSliderView::UpdateMode::realTime);
    QTest::mousePress(d.view.get(), Qt::LeftButton, Qt::NoModifier, {100, Dial::y});
    EXPECT_TRUE(d.view->isDragging());
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    QTest::mouseMove(d.view.get(), {85, Dial::y}); // raw 6.5: 6 under the marker
    EXPECT_EQ(d.view->tempValue(), 6);
    EXPECT_EQ(d.view->labelText(), "6");
    QTest::mouseMove(d.view.get(), {53, Dial::y}); // raw 9.7: three steps in one event
    EXPECT_EQ(d.view->labelText(), "9") << "truncated while dragging";
    EXPECT_EQ(haptics->selections(), 2) << "one per event that changes the value";
    QTest::mouseMove(d.view.get(), {52, Dial::y}); // still 9
    EXPECT_EQ(haptics->selections(), 2);
    QTest::mouseRelease(d.view.get(), Qt::LeftButton, Qt::NoModifier, {53, Dial::y});
    // The release at 53 is 47 points left of the press: 5 + 4.7 = 9.7, cut to 9 while dragging and
    // rounded to 10 now.
    EXPECT_EQ(d.writes, (std::vector<int>{6, 9, 10})) << "rounded on release";
    EXPECT_EQ(d.view->labelText(), "10");
    EXPECT_TRUE(d.ended.empty()) << "onEnded belongs to the other mode";
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 2);
    EXPECT_DOUBLE_EQ(haptics->events().back().intensity, 0.8);
}

TEST(DialSlider, OnEndedModeWritesOnceAndCallsBack)
{
    Dial d(5, DialSliderView::UpdateMode::onEnded);
    kiplo::testing::drag(d.view.get(), {100, Dial::y}, {62, Dial::y}); // raw 8.8
    EXPECT_EQ(d.writes, std::vector<int>{9});
    EXPECT_EQ(d.ended, std::vector<int>{9});
}

TEST(DialSlider, PastTheEndTheDialLagsAndSpringsBack)
{
    Dial d(18, DialSliderView::UpdateMode::realTime);
    QTest::mousePress(d.view.get(), Qt::LeftButton, Qt::NoModifier, {150, Dial::y});
    QTest::mouseMove(d.view.get(), {30, Dial::y}); // 12 steps: 10 past the upper bound 20
    // The value under the marker is clamped to 20 while the raw value is 20 + 2 ln 11 ≈ 24.8, so
    // the offset covers 6.8 steps and not the finger's 12.
    EXPECT_EQ(d.view->tempValue(), 20);
    EXPECT_NEAR(d.view->dragOffset(), -10 * (2 + 2 * std::log(11.0)), 1e-9);
    // Read before the release, which moves the centre value from 18 to 20: two steps of 10 points,
    // so the same picture needs an offset 20 points greater.
    const double before = d.view->displayedOffset();
    QTest::mouseRelease(d.view.get(), Qt::LeftButton, Qt::NoModifier, {30, Dial::y});
    EXPECT_EQ(d.value.value(), 20);
    EXPECT_EQ(d.view->dragOffset(), 0);
    EXPECT_EQ(d.view->visualBaseValue(), 20);
    // Drawn from where it stood (relative to the new centre value) back to rest.
    EXPECT_NEAR(d.view->displayedOffset(), before + 10 * (20 - 18), 1e-9);
    ASSERT_TRUE(d.view->releaseAnimation());
    EXPECT_EQ(*d.view->releaseAnimation(), AnimationCurve::interactiveSpring(0.3, 0.8, 0.25));
    d.view->finishAnimations();
    EXPECT_EQ(d.view->displayedOffset(), 0);
}

TEST(DialSlider, OutsideChangesWaitUntilTheDragEnds)
{
    Dial d(5, DialSliderView::UpdateMode::onEnded);
    QTest::mousePress(d.view.get(), Qt::LeftButton, Qt::NoModifier, {100, Dial::y});
    QTest::mouseMove(d.view.get(), {80, Dial::y});
    d.value.set(15);
    EXPECT_EQ(d.view->visualBaseValue(), 5);
    EXPECT_EQ(d.view->tempValue(), 7);
    QTest::mouseRelease(d.view.get(), Qt::LeftButton, Qt::NoModifier, {80, Dial::y});
    EXPECT_EQ(d.value.value(), 7) << "the drag's value wins";
    d.value.set(12);
    EXPECT_EQ(d.view->visualBaseValue(), 12);
    EXPECT_EQ(d.view->tempValue(), 12);
    EXPECT_EQ(d.view->labelText(), "12");
}

TEST(DialSlider, PressesOutsideTheCanvasAreNotDrags)
{
    Dial d(5, DialSliderView::UpdateMode::realTime);
    // The canvas spans y 10 to 35, so a press at 50 misses it. The release 60 points further left
    // would otherwise have added six steps.
    QTest::mousePress(d.view.get(), Qt::LeftButton, Qt::NoModifier, {100, 50});
    EXPECT_FALSE(d.view->isDragging());
    QTest::mouseRelease(d.view.get(), Qt::LeftButton, Qt::NoModifier, {40, 50});
    EXPECT_TRUE(d.writes.empty());
}

TEST(DialSlider, FormatterWritesTheLabel)
{
    Published<int> value(4);
    DialSliderView dial(Binding<int>::of(value), 1, 22, 10, [](int v) { return QStringLiteral("f/%1").arg(v / 2.0); });
    EXPECT_EQ(dial.labelText(), "f/2");
}
