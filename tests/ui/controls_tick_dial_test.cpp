// The snapping tick dial on a shown window: a fling comes to rest exactly on a tick with one
// haptic tick and one report, a wheel notch moves one tick, the double tap jumps to the value
// nearest the default, live scrolling reports the ticks passed and shrinks the far ones.
#include "platform/Haptics.h"
#include "ui/controls/FilmRoll_ScrollView.h"
#include "ui/controls/RulerValues.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

struct Recorder : FilmRoll_ScrollView_Delegate {
    std::vector<float> values;
    int began = 0;
    int ended = 0;
    void valueChanged(float value) override { values.push_back(value); }
    void scrollWillBegin() override { ++began; }
    void scrollDidEnd() override { ++ended; }
};

struct Stage {
    QWidget window;
    FilmRoll_ScrollView* dial;
    Recorder recorder;
    explicit Stage(std::vector<float> values = rulerRows(0, 1, 0.05f))
    {
        window.setStyleSheet(QStringLiteral("background: black;"));
        dial = new FilmRoll_ScrollView(&window);
        dial->setGeometry(0, 0, 300, 60);
        dial->delegate = &recorder;
        dial->setSliderValues(std::move(values));
    }
    // The tick under the centre line now.
    int tick() const { return dial->closestIndex(dial->contentOffset()); }
    bool restsOnATick() const { return std::abs(dial->contentOffset() - dial->offsetFor(tick())) < 1e-9; }
};

} // namespace

TEST(TickDial, BuildsATickPerValueWithEveryFourthLong)
{
    Stage s;
    ASSERT_EQ(s.dial->bars().size(), 21u);
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_EQ(s.dial->bars()[i]->isHighlighted, i % 4 == 0) << i;
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    EXPECT_EQ(s.tick(), 0) << "tick 0 under the line at first";
    EXPECT_EQ(s.dial->contentInset(), 147.5);
    EXPECT_EQ(s.dial->bars()[2]->geometry().x(), 177) << "30 points on from tick 0, under the line at 147.5";

    Stage empty(std::vector<float>{});
    ASSERT_TRUE(showWindow(&empty.window, QSize(300, 60)));
    EXPECT_TRUE(empty.dial->bars().empty());
    EXPECT_EQ(empty.dial->closestIndex(1234), 0);
    empty.dial->handleDoubleTap();
    doubleClick(&empty.window, QPoint(150, 40));
    EXPECT_TRUE(empty.recorder.values.empty());
}

TEST(TickDial, AFlingRestsExactlyOnTheNearerTickWithOneHapticAndOneReport)
{
    Stage s;
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    auto haptics = recordHaptics();
    // Left by 53 points in quick moves: the row glides on to the right past where it was let go.
    drag(&s.window, QPoint(200, 45), QPoint(147, 45), 5, 8);
    EXPECT_EQ(s.recorder.began, 1);
    ASSERT_EQ(s.recorder.values.size(), 1u) << "live scrolling is off: only where it will rest";
    const float value = s.recorder.values[0];
    ASSERT_TRUE(pumpUntil([&] { return s.recorder.ended == 1; }));
    EXPECT_TRUE(s.restsOnATick());
    EXPECT_EQ(s.dial->sliderValues()[std::size_t(s.tick())], value);
    EXPECT_GT(s.tick(), 3) << "carried past the 53 points dragged";
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    EXPECT_EQ(s.dial->topLabel()->text(), QString::asprintf("%.2f", double(value)));
    EXPECT_FALSE(s.dial->isScrolling());
}

TEST(TickDial, AReleaseProjectsItsSpeedAndSnapsTheTarget)
{
    Stage s;
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    struct Case {
        double from;     // the offset where the finger lets go
        double velocity; // the finger's points per second (left is negative)
        int tick;
    };
    // A tick is 15 points apart; tick t rests at offset 15 t − 147.5.
    const double four = s.dial->offsetFor(4);
    const Case cases[] = {
        {four + 7, 0, 4},          // between ticks, nearer 4
        {four + 8, 0, 5},          // nearer 5
        {four, -303.1, 6},         // 30 points on (303.1 × 0.099): two ticks
        {four, 2000, 0},           // far back past the first: held to it
        {four, -9000, 20},         // far on past the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " at " << c.velocity);
        s.dial->setContentOffset(c.from);
        s.dial->endDrag(c.velocity);
        s.dial->finishAnimations();
        EXPECT_EQ(s.tick(), c.tick);
        EXPECT_TRUE(s.restsOnATick());
    }
}

TEST(TickDial, AWheelNotchMovesOneTick)
{
    Stage s;
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    auto haptics = recordHaptics();
    wheel(&s.window, QPoint(150, 45), QPoint(0, -120));
    s.dial->finishAnimations();
    EXPECT_EQ(s.tick(), 1);
    wheel(&s.window, QPoint(150, 45), QPoint(0, -120));
    wheel(&s.window, QPoint(150, 45), QPoint(0, 120));
    s.dial->finishAnimations();
    EXPECT_EQ(s.tick(), 1);
    EXPECT_EQ(s.recorder.values, (std::vector<float>{0.05f, 0.1f, 0.05f}));
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 3);
    wheel(&s.window, QPoint(150, 45), QPoint(0, 120));
    wheel(&s.window, QPoint(150, 45), QPoint(0, 120));
    s.dial->finishAnimations();
    EXPECT_EQ(s.tick(), 0) << "held at the first tick";
}

TEST(TickDial, ADoubleTapJumpsToTheValueNearestTheDefault)
{
    Stage s({0, 0.5f, 1});
    s.dial->defaultValue = 0.4f;
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    doubleClick(&s.window, QPoint(150, 45));
    EXPECT_EQ(s.tick(), 1) << "at once, without a glide";
    EXPECT_TRUE(s.restsOnATick());
    EXPECT_EQ(s.dial->topLabel()->text(), "0.50");
    EXPECT_TRUE(s.recorder.values.empty()) << "reported only with live scrolling";
    EXPECT_EQ(s.recorder.ended, 0);
}

TEST(TickDial, LiveScrollingReportsTheTicksPassedAndShrinksTheFarOnes)
{
    Stage s;
    s.dial->isScrollEnable = true;
    s.dial->labelPrefix = QStringLiteral("x ");
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 60)));
    s.recorder.values.clear(); // the tick placed when it was laid out
    auto haptics = recordHaptics();
    press(&s.window, QPoint(200, 45));
    for (int x = 190; x >= 140; x -= 10)
        moveTo(&s.window, QPoint(x, 45));
    EXPECT_TRUE(s.dial->isScrolling());
    EXPECT_GE(s.recorder.values.size(), 3u) << "each tick passed";
    EXPECT_TRUE(std::is_sorted(s.recorder.values.begin(), s.recorder.values.end()));
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), int(s.recorder.values.size()));
    EXPECT_TRUE(s.dial->topLabel()->text().startsWith(QStringLiteral("x ")));
    // The tick under the line stands full height; one far off is a fifth of it.
    const int under = s.tick();
    EXPECT_NEAR(s.dial->bars()[std::size_t(under)]->height(), 40, 6);
    EXPECT_NEAR(s.dial->bars()[20]->height(), 8, 1);
    release(&s.window, QPoint(140, 45));
    ASSERT_TRUE(pumpUntil([&] { return s.recorder.ended == 1; }));
    EXPECT_FALSE(s.dial->isScrolling());
    EXPECT_TRUE(s.restsOnATick());
}
