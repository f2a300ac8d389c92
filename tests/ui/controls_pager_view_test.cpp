// The paging strip: fixed items along either axis, the transformers' scale and fade, glides and
// settles on the main-queue clock, drags, flicks, wheel notches and taps through real events on a
// shown window, cell reuse, and what a vertical strip paints.
#include "ui/controls/PagerView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Both data source and delegate of the pager under test. Each drag, settling, animation end and
// tap selection it is told of becomes a line in `events`, in the order of the calls, so one
// comparison checks which callbacks came, their order and the index each carried.
struct Strip : PagerViewDataSource, PagerViewDelegate {
    int count = 10;
    // Counts requests for a cell, not cells made: a reused cell adds one here just as a new one
    // does.
    int configured = 0;
    std::vector<std::string> events;
    bool allowSelection = true;

    int numberOfItems(PagerView&) override { return count; }
    PagerViewCell* cellForItem(PagerView& pager, int index) override
    {
        ++configured;
        PagerViewCell* cell = pager.dequeueReusableCell(QStringLiteral("cell"), index);
        // Written on each request, because a reused cell may come back with the number of the item
        // it showed before.
        cell->textLabel()->setText(QString::number(index));
        return cell;
    }
    bool shouldSelectItem(PagerView&, int) override { return allowSelection; }
    void didSelectItem(PagerView&, int index) override { events.push_back("select " + std::to_string(index)); }
    void willBeginDragging(PagerView&) override { events.push_back("begin"); }
    void willEndDragging(PagerView&, int target) override { events.push_back("end " + std::to_string(target)); }
    void didEndDecelerating(PagerView& pager) override
    {
        // Reads the index at the moment of the callback, so the recorded number also shows that
        // the strip had already reached its item when it told of it.
        events.push_back("rest " + std::to_string(pager.currentIndex()));
    }
    void didEndScrollAnimation(PagerView& pager) override
    {
        events.push_back("arrived " + std::to_string(pager.currentIndex()));
    }
};

// Sets up a horizontal strip of ten 60 × 40 items in a 300 × 80 view. The window is the pager's
// parent and deletes it. The window stays hidden until a test shows it; tests without real events
// call the pager's drag methods directly.
class Pager : public ::testing::Test {
protected:
    void SetUp() override
    {
        pager = new PagerView(&window);
        pager->dataSource = &strip;
        pager->delegate = &strip;
        pager->setItemSize({60, 40});
        pager->setGeometry(0, 0, 300, 80);
        window.setStyleSheet(QStringLiteral("background: black;"));
    }
    // Runs the main-queue clock until glides end.
    static void settle()
    {
        // Five seconds of clock time in steps of 0.05. It moves only a clock that the test has
        // taken over with useManualScheduler(), so that call has to come first.
        for (int i = 0; i < 100; ++i)
            advance(0.05);
    }

    QWidget window;
    PagerView* pager = nullptr;
    Strip strip;
};

} // namespace

TEST_F(Pager, ItemsLieAtTheirPitchAndTheTransformersShrinkAndFadeThem)
{
    pager->setInteritemSpacing(10);
    pager->reloadData();
    EXPECT_EQ(pager->numberOfItems(), 10);
    EXPECT_EQ(pager->currentIndex(), 0);
    // Left edge (300 - 60) / 2 = 120 and top (80 - 40) / 2 = 20.
    EXPECT_EQ(pager->itemFrame(0), QRectF(120, 20, 60, 40)) << "the current item in the middle";
    // The pitch is the item's width plus the spacing, 60 + 10 = 70, so item 2 has its centre 140
    // right of the middle at 150.
    EXPECT_EQ(pager->itemFrame(2).center(), QPointF(150 + 2 * 70, 40));

    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, 0.7, 0.8});
    struct Case {
        int index;
        double scale, alpha;
    };
    // The strip rests on item 0, so an item's index is also its distance in pitches. Item 3 gets
    // the same values as item 1 because the minimums are already reached one pitch away.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0.7, 0.8}, Case{3, 0.7, 0.8}}) {
        EXPECT_NEAR(pager->itemScale(c.index), c.scale, 1e-9) << c.index;
        EXPECT_NEAR(pager->itemAlpha(c.index), c.alpha, 1e-9) << c.index;
    }
    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, 0.5, 0.2});
    EXPECT_NEAR(pager->itemScale(1), 0.5, 1e-9);
    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, 0.9, 0.2});
    EXPECT_NEAR(pager->itemScale(1), 0.9, 1e-9) << "a tenth of the way per item, floored at the minimum";
    EXPECT_NEAR(pager->itemAlpha(1), 0.2, 1e-9);

    // The wheel: items on a circle as wide as the strip; a quarter turn away they are hidden.
    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::wheel, 0.5, 0.5});
    // The pitch of 70 over the circle's radius, half the strip's width: about 0.467 radians. Its
    // cosine is about 0.893, which gives item 1 a scale and an alpha near 0.947.
    const double angle = 70.0 / 150;
    EXPECT_NEAR(pager->itemFrame(1).center().x(), 150 + 150 * std::sin(angle), 1e-6);
    EXPECT_NEAR(pager->itemScale(1), 1 - 0.5 * (1 - std::cos(angle)), 1e-9);
    EXPECT_NEAR(pager->itemAlpha(1), 1 - 0.5 * (1 - std::cos(angle)), 1e-9);
    // Item 3 lies at 210 / 150 = 1.4 radians, just short of a quarter turn (about 1.571); item 4
    // at 280 / 150 = 1.87 is past it.
    EXPECT_EQ(pager->visibleItems(), (std::vector<int>{0, 1, 2, 3})) << "item 4 lies past a quarter turn";
}

TEST_F(Pager, AVerticalStripIsLaidOutTopToBottom)
{
    pager->setScrollDirection(PagerScrollDirection::vertical);
    pager->setGeometry(0, 0, 80, 300);
    pager->setItemSize({80, 50});
    pager->reloadData();
    // Top edge (300 - 50) / 2 = 125. With no spacing the next item starts 50 lower, at 175.
    EXPECT_EQ(pager->itemFrame(0), QRectF(0, 125, 80, 50));
    EXPECT_EQ(pager->itemFrame(1), QRectF(0, 175, 80, 50));

    // Painted: the label of item 0 in the middle, nothing turned.
    ASSERT_TRUE(showWindow(&window, {80, 300}));
    pager->scrollToItem(2, false);
    pumpEvents();
    const QImage painted = paintedWindow(&window);
    // With item 2 centred at 125 to 175, item 0 starts at 25, so the top 20 rows hold only the
    // black window and serve as the dark reference.
    EXPECT_GT(meanColor(painted, QRect(20, 135, 40, 30)).luma(), meanColor(painted, QRect(0, 0, 80, 20)).luma())
        << "item 2's white label drawn in the middle";
    ASSERT_NE(pager->cellForItem(2), nullptr);
    EXPECT_EQ(pager->cellForItem(2)->textLabel()->text(), "2");
}

TEST_F(Pager, ScrollingGlidesOnTheClockAndTellsItsEnd)
{
    // Glides now advance only when the test moves the clock, which makes the position halfway
    // through a glide repeatable.
    useManualScheduler();
    pager->reloadData();
    pager->scrollToItem(4, true);
    EXPECT_TRUE(pager->isScrollAnimating());
    advance(0.1);
    EXPECT_GT(pager->scrollPosition(), 0);
    EXPECT_LT(pager->scrollPosition(), 4);
    settle();
    EXPECT_EQ(pager->currentIndex(), 4);
    EXPECT_EQ(strip.events, std::vector<std::string>{"arrived 4"});

    strip.events.clear();
    pager->scrollToItem(4, true);
    EXPECT_TRUE(strip.events.empty()) << "already there: nothing told";
    // This jump is not animated and adds no line to `events`; the comparison below finds only the
    // arrival at item 0.
    pager->scrollToItem(99, false);
    EXPECT_EQ(pager->currentIndex(), 9) << "clamped to the last item";
    pager->scrollToItem(-3, true);
    // Ends the glide at once without moving the clock, and the arrival is still told.
    pager->finishScrolling();
    EXPECT_EQ(pager->currentIndex(), 0);
    EXPECT_EQ(strip.events, std::vector<std::string>{"arrived 0"});
}

TEST_F(Pager, DragsSettleOnAnItemAndFlicksGoAtLeastToTheNext)
{
    useManualScheduler();
    pager->reloadData();
    // A slow drag of 1.6 items settles on item 2.
    for (int i = 1; i <= 8; ++i) {
        advance(0.1);
        // The argument is the whole distance since the drag began, not the step since the last
        // call: -12 × 8 = -96 points, over a pitch of 60, is 1.6 items. Twelve points per 0.1 s
        // keeps the drag slow.
        pager->dragChanged(-12.0 * i);
    }
    EXPECT_TRUE(pager->isDragging());
    EXPECT_NEAR(pager->scrollPosition(), 1.6, 1e-9);
    pager->dragEnded(-96);
    settle();
    EXPECT_EQ(pager->currentIndex(), 2);
    EXPECT_EQ(strip.events, (std::vector<std::string>{"begin", "end 2", "rest 2"}));

    // A quick short flick from 2 goes to 3 (the deceleration distance allows one item).
    strip.events.clear();
    // Ten points in 0.01 s is 1000 points a second. The finger itself moves only 15 points, to
    // position 2.25, which would round back to item 2, so it is the speed that carries the strip
    // to 3.
    pager->dragChanged(-5);
    advance(0.01);
    pager->dragEnded(-15);
    settle();
    EXPECT_EQ(pager->currentIndex(), 3);
    // A long fast flick is held to one item beyond the one under the middle.
    strip.events.clear();
    pager->dragChanged(-50);
    advance(0.02);
    // From item 3, 170 points reach 3 + 170 / 60 = 5.83. The item nearest the middle is then 6,
    // and one more gives 7, however high the speed.
    pager->dragEnded(-170);
    // Checked before settle(): the target is told as the finger lifts, ahead of the glide towards
    // it.
    EXPECT_EQ(strip.events.back(), "end 7");
    settle();
    // With an automatic distance the speed alone decides.
    pager->setDecelerationDistance(PagerView::automaticDistance);
    pager->dragChanged(-50);
    advance(0.02);
    // The finger alone brings the strip from 7 to 8.5, and 40 points in 0.02 s is 2000 points a
    // second. Item 9 is the last, so the glide has nowhere further to rest.
    pager->dragEnded(-90);
    settle();
    EXPECT_GE(pager->currentIndex(), 9);
}

TEST_F(Pager, DragsPastTheEndsStretchAndSpringBackOrStop)
{
    useManualScheduler();
    pager->reloadData();
    pager->dragChanged(100);
    EXPECT_LT(pager->scrollPosition(), 0);
    // A strip that followed the finger fully would stand at -100 / 60, about -1.67.
    EXPECT_GT(pager->scrollPosition(), -100.0 / 60) << "the strip follows the finger only partly";
    pager->dragEnded(100);
    settle();
    EXPECT_EQ(pager->scrollPosition(), 0) << "springs back to the first item";

    pager->setBounces(false);
    pager->dragChanged(100);
    EXPECT_EQ(pager->scrollPosition(), 0);
    // The drag is ended before scrolling is switched off, so the next one starts afresh.
    pager->dragEnded(100);
    settle();
    pager->setScrollEnabled(false);
    pager->dragChanged(-200);
    EXPECT_EQ(pager->scrollPosition(), 0) << "a strip that cannot scroll stays";
}

TEST_F(Pager, RealDragsWheelNotchesAndTapsOnTheWindow)
{
    pager->setInteritemSpacing(0);
    ASSERT_TRUE(showWindow(&window, {300, 80}));
    // A drag of one item and a bit to the left.
    drag(&window, {250, 40}, {170, 40}, 8, 30);
    // The clock is not driven by hand here, so the test waits for the strip to come to rest. The
    // prefix match leaves the index open, since real timing decides the speed of the drag; 80
    // points alone are 1.33 items.
    ASSERT_TRUE(pumpUntil([&] { return !strip.events.empty() && strip.events.back().rfind("rest", 0) == 0; }));
    EXPECT_EQ(strip.events.front(), "begin");
    EXPECT_GE(pager->currentIndex(), 1);
    const int afterDrag = pager->currentIndex();

    // Each notch one item; up is towards earlier items.
    strip.events.clear();
    // Qt counts 120 units to a wheel notch, so -240 is two notches towards later items and the 60
    // further down is half of one.
    wheel(&window, {150, 40}, {0, -240});
    ASSERT_TRUE(pumpUntil([&] { return !pager->isDecelerating() && !strip.events.empty(); }));
    EXPECT_EQ(pager->currentIndex(), afterDrag + 2);
    EXPECT_EQ(strip.events.front(), "end " + std::to_string(afterDrag + 2));
    wheel(&window, {150, 40}, {0, 60});
    pumpEvents();
    EXPECT_EQ(pager->currentIndex(), afterDrag + 2) << "half a notch moves nothing";

    // A tap on the item right of the middle selects it; the delegate may refuse.
    strip.events.clear();
    const int right = pager->currentIndex() + 1;
    // The frame is asked for right before the click, so the tap hits the item wherever the strip
    // stands by then.
    click(&window, pager->itemFrame(right).center().toPoint());
    EXPECT_EQ(strip.events, std::vector<std::string>{"select " + std::to_string(right)});
    EXPECT_TRUE(pager->isSelected(right));
    strip.allowSelection = false;
    click(&window, pager->itemFrame(right - 1).center().toPoint());
    EXPECT_TRUE(pager->isSelected(right));
    EXPECT_FALSE(pager->isSelected(right - 1));
    // The items fill only the band from y = 20 to 60, so this point lies above them all.
    click(&window, {2, 2});
    EXPECT_EQ(strip.events.size(), 1u) << "a tap beside the items selects nothing";
}

TEST_F(Pager, CellsAreAskedForAsTheyComeIntoViewAndReused)
{
    strip.count = 100;
    pager->reloadData();
    // 300 wide, items 60: the middle one and two on each side.
    EXPECT_EQ(pager->visibleItems(), (std::vector<int>{0, 1, 2}));
    // The count so far is the baseline. The jump to item 50 must then add exactly five requests,
    // one for each item on show there and none for the items passed over.
    const int made = strip.configured;
    PagerViewCell* first = pager->cellForItem(0);
    pager->scrollToItem(50, false);
    EXPECT_EQ(pager->visibleItems(), (std::vector<int>{48, 49, 50, 51, 52}));
    EXPECT_EQ(pager->cellForItem(0), nullptr);
    // The pointer taken while the cell showed item 0 now leads to an item on show. Three cells are
    // carried over, so the five items need only two more.
    EXPECT_GE(first->index(), 48) << "the cell of item 0 was reused";
    EXPECT_EQ(strip.configured, made + 5);
    EXPECT_LE(pager->findChildren<PagerViewCell*>().size(), 5u) << "no more cells than ever shown at once";

    // Reloading asks again for every item on show; selection past the new end is dropped.
    pager->selectItem(52, false);
    strip.count = 51;
    pager->reloadData();
    EXPECT_EQ(pager->currentIndex(), 50);
    EXPECT_TRUE(pager->selectedItems().empty());
    strip.count = 0;
    pager->reloadData();
    EXPECT_TRUE(pager->visibleItems().empty());
    EXPECT_EQ(pager->currentIndex(), 0);
    pager->scrollToItem(3, true);
    EXPECT_FALSE(pager->isScrollAnimating()) << "an empty strip does not move";
}

TEST_F(Pager, AnUnregisteredIdentifierIsLoggedAndStillGivesACell)
{
    // Has to exist before the call, so that it catches the message.
    LogCapture log;
    PagerViewCell* cell = pager->dequeueReusableCell(QStringLiteral("nope"), 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->index(), 3);
    EXPECT_EQ(cell->size(), QSize(60, 40));
    EXPECT_TRUE(log.contains("no cell registered as \"nope\""));
}

TEST_F(Pager, TheLinearTransformFallsToItsMinimumsOnePitchAwayAndMovesChooseNothing)
{
    useManualScheduler();
    pager->setItemSize({100, 50});
    pager->setInteritemSpacing(20);
    pager->setTransformer(PagerViewTransformer{PagerViewTransformer::Type::linear, 0.5, 0.5});
    pager->setGeometry(0, 0, 520, 85);
    pager->reloadData();
    // Half a pitch dragged: item 0 lies half a pitch from the middle.
    pager->dragChanged(-60);
    ASSERT_NEAR(pager->scrollPosition(), 0.5, 1e-9);
    struct Case {
        int index;
        double pitches;
        double scaleAndAlpha;
    };
    // Both values fall in a straight line from 1 to the minimum over one pitch: at half a pitch 1
    // - 0.5 × 0.5 = 0.75, and from one pitch on 0.5. Item 4 shows that the values also hold for an
    // item beyond the strip's edge.
    for (const Case& c : {Case{1, 0.5, 0.75}, Case{0, 0.5, 0.75}, Case{2, 1.5, 0.5}, Case{4, 3.5, 0.5}}) {
        EXPECT_NEAR(pager->itemScale(c.index), c.scaleAndAlpha, 1e-9) << c.pitches;
        EXPECT_NEAR(pager->itemAlpha(c.index), c.scaleAndAlpha, 1e-9) << c.pitches;
    }
    // Let go without speed between two items: the target is told, nothing is selected.
    advance(0.3);
    pager->dragEnded(-60);
    settle();
    EXPECT_EQ(strip.events, (std::vector<std::string>{"begin", "end 1", "rest 1"}));
    EXPECT_TRUE(pager->selectedItems().empty());
    // With item 1 at rest in the middle the distances are whole pitches, so each item is either
    // full or at the minimum.
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 0.5}, Case{3, 2, 0.5}}) {
        EXPECT_NEAR(pager->itemScale(c.index), c.scaleAndAlpha, 1e-9) << c.pitches;
        EXPECT_NEAR(pager->itemAlpha(c.index), c.scaleAndAlpha, 1e-9) << c.pitches;
    }

    // Scrolled without animation: there at once, no selection and no end of animation told.
    strip.events.clear();
    pager->scrollToItem(3, false);
    EXPECT_EQ(pager->currentIndex(), 3);
    // A selection made by code is not told to the delegate, unlike a tap: `events` is still empty
    // at the end.
    pager->selectItem(2, false);
    EXPECT_EQ(pager->currentIndex(), 2) << "selecting centres";
    EXPECT_EQ(pager->selectedItems(), std::vector<int>{2});
    settle();
    EXPECT_TRUE(strip.events.empty());
}
