// The grid collage's control panel as a person uses it: the layout tiles and their thumbnails,
// the ratio buttons with their frames and marks, the custom ratio button and the numbers its
// overlay opens on, the colour well's OK and Cancel, and the spacing slider with its value and
// stored spacing.

#include "collage/grid/CollageControlPanel.h"
#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CustomRatioOverlay.h"
#include "collage/grid/GridCollage.h"
#include "platform/Haptics.h"
#include "platform/MainQueue.h"
#include "ui/controls/ColorWell.h"
#include "ui/controls/PaintedButton.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QColorDialog>
#include <QScrollArea>
#include <QSlider>
#include <gtest/gtest.h>

namespace kiplo {
namespace {

using namespace testing;

TEST(CollagePanelGeometry, RatioFramesHaveALongSideOf28)
{
    struct Case {
        AspectRatio ratio;
        double width, height;
    };
    const Case cases[] = {
        {AspectRatio::square, 28, 28},    {AspectRatio::portrait, 22.4, 28}, {AspectRatio::landscape, 28, 21},
        {AspectRatio::instagram, 15.75, 28}, {AspectRatio::wide, 28, 15.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio.displayName());
        const QSizeF frame = collage::ratioFrameSize(c.ratio.ratio());
        EXPECT_NEAR(frame.width(), c.width, 1e-9);
        EXPECT_NEAR(frame.height(), c.height, 1e-9);
    }
    // An unusable ratio must give an empty size. A frame with a NaN side would not count as empty,
    // because NaN compares false with 0, so this also keeps NaN out of the painting code.
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(collage::ratioFrameSize(bad).isEmpty());
}

// With a gap of 2 in a box of 40, the large cell takes 0.6 × 40 = 24, the stack gets the remaining
// 40 − 24 − 2 = 14, and its two cells are (40 − 2) / 2 = 19 long. Cells come in slot order, so the
// large one is last for threeRight and threeBottom. Equal columns share what the gaps leave: (40 −
// 3 × 2) / 4 = 8.5.
TEST(CollagePanelGeometry, AThreeCellThumbnailHasALargeCellOfSixTenthsAndAStackOfTwo)
{
    struct Case {
        CollageLayout layout;
        std::vector<QRectF> cells;
    };
    const Case cases[] = {
        {CollageLayout::threeLeft, {QRectF(0, 0, 24, 40), QRectF(26, 0, 14, 19), QRectF(26, 21, 14, 19)}},
        {CollageLayout::threeRight, {QRectF(0, 0, 14, 19), QRectF(0, 21, 14, 19), QRectF(16, 0, 24, 40)}},
        {CollageLayout::threeTop, {QRectF(0, 0, 40, 24), QRectF(0, 26, 19, 14), QRectF(21, 26, 19, 14)}},
        {CollageLayout::threeBottom, {QRectF(0, 0, 19, 14), QRectF(21, 0, 19, 14), QRectF(0, 16, 40, 24)}},
        {CollageLayout::horizontal4, {QRectF(0, 0, 8.5, 40), QRectF(10.5, 0, 8.5, 40), QRectF(21, 0, 8.5, 40), QRectF(31.5, 0, 8.5, 40)}},
        {CollageLayout::grid2x2, {QRectF(0, 0, 19, 19), QRectF(21, 0, 19, 19), QRectF(0, 21, 19, 19), QRectF(21, 21, 19, 19)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.displayName());
        expectCells(collage::layoutThumbnailCells(c.layout, QSizeF(40, 40)), c.cells);
    }
    // A box smaller than its gaps: cells of no size, never negative.
    for (const QRectF& cell : collage::layoutThumbnailCells(CollageLayout::grid3x3, QSizeF(3, 3)))
        EXPECT_EQ(cell.size(), QSizeF(0, 0));
    // Every layout has a thumbnail cell per slot, inside its box.
    for (const CollageLayout layout : CollageLayout::allCases()) {
        const auto cells = collage::layoutThumbnailCells(layout, QSizeF(40, 40));
        EXPECT_EQ(int(cells.size()), layout.slotCount()) << layout.displayName();
        // The box is widened by 1e-9 on each side so that rounding in a cell's far edge doesn't
        // count as leaving it.
        for (const QRectF& cell : cells)
            EXPECT_TRUE(QRectF(0, 0, 40, 40).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(cell)) << layout.displayName();
    }
}

// The panel's control as painted: its brightest grey.
int litOf(Screen& s, QWidget* control)
{
    // The whole window is painted and only the control's rectangle, mapped to window coordinates,
    // is searched. What counts is therefore what shows on screen, not a state flag of the control.
    const QImage shot = paintedWindow(s.grid.get());
    return brightest(shot, QRect(control->mapTo(s.grid.get(), QPoint(0, 0)), control->size()));
}

TEST(CollageControlPanel, TheSelectedRatioIsMarkedByEqualityAndACustomOneShowsItsNumbers)
{
    Screen s;
    CollageControlPanel& panel = *s.grid->controlPanel();
    // Each call paints the window again, so the answer belongs to the model's state at that moment
    // and may be asked before and after a click.
    const auto lit = [&](QWidget* w) { return litOf(s, w) > 180; };
    EXPECT_TRUE(lit(panel.ratioButton(AspectRatio::square)));
    EXPECT_FALSE(lit(panel.ratioButton(AspectRatio::landscape)));
    EXPECT_FALSE(lit(panel.customRatioButton()));

    auto haptics = recordHaptics();
    click(s.grid.get(), s.centreOf(panel.ratioButton(AspectRatio::landscape)));
    EXPECT_EQ(s.model().selectedAspectRatio.value(), AspectRatio::landscape);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    EXPECT_TRUE(lit(panel.ratioButton(AspectRatio::landscape)));
    EXPECT_FALSE(lit(panel.ratioButton(AspectRatio::square)));
    // A preset has no numbers to show on the custom button, so its label is the empty string.
    EXPECT_EQ(CollageControlPanel::customRatioLabel(AspectRatio::landscape), QString());

    // 4:3 entered as a custom ratio is the landscape's ratio, yet marks no preset.
    s.model().selectedAspectRatio = AspectRatio::custom(4, 3);
    // The loop covers the presets together, so a mark left behind on landscape by the earlier
    // click would be caught too.
    for (const AspectRatio& ratio : AspectRatio::allCases())
        EXPECT_FALSE(lit(panel.ratioButton(ratio))) << ratio.displayName();
    EXPECT_TRUE(lit(panel.customRatioButton()));
    EXPECT_EQ(CollageControlPanel::customRatioLabel(AspectRatio::custom(5, 4)), QStringLiteral("5:4"));
    // Components are cut to whole numbers, not rounded: 5.9 shows as 5, where rounding would give
    // 6:4.
    EXPECT_EQ(CollageControlPanel::customRatioLabel(AspectRatio::custom(5.9, 4.2)), QStringLiteral("5:4"));
}

TEST(CollageControlPanel, ATileSelectsItsLayoutAndTheSelectedOneRebuildsItsSlots)
{
    Screen s;
    CollageControlPanel& panel = *s.grid->controlPanel();
    auto haptics = recordHaptics();
    click(s.grid.get(), s.centreOf(panel.layoutTile(CollageLayout::vertical3)));
    EXPECT_EQ(s.model().selectedLayout.value(), CollageLayout::vertical3);
    EXPECT_EQ(s.model().collageItems.value().size(), 3u);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // The tile is lit once selected, the others not.
    EXPECT_GT(litOf(s, panel.layoutTile(CollageLayout::vertical3)), litOf(s, panel.layoutTile(CollageLayout::horizontal2)));

    // The selected tile again: the same layout, its slots made anew, one light haptic.
    s.pick(1, photoFile("red.jpg", kRed));
    // The ids are noted because a rebuilt slot can look just like the old one; only a new id tells
    // that it was made anew.
    std::vector<QUuid> before;
    for (const CollageItem& item : s.model().collageItems.value())
        before.push_back(item.id);
    // Cleared so that the counts below belong to the second click alone.
    haptics->clear();
    click(s.grid.get(), s.centreOf(panel.layoutTile(CollageLayout::vertical3)));
    EXPECT_EQ(s.model().selectedLayout.value(), CollageLayout::vertical3);
    const auto items = s.model().collageItems.value();
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_NE(items[i].id, before[i]);
    // The photo was picked into slot 1 and is now in slot 0: the new slots are filled from the
    // front with the photos that were there, without keeping gaps.
    EXPECT_TRUE(s.photoIn(0)) << "the photo is kept, moved to the front";
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // The total over all styles is also 1, so the rebuild adds no haptic of another kind.
    EXPECT_EQ(haptics->count(), 1);
}

TEST(CollageControlPanel, ANewRatioGlidesTheCanvasAndANewLayoutMovesTheSlotsOnTheClock)
{
    // The manual clock is installed before the screen is made, so animations move only when
    // advance() is called and the points in between can be checked exactly.
    auto scheduler = useManualScheduler();
    Screen s;
    CollageControlPanel& panel = *s.grid->controlPanel();
    const QRectF square = s.grid->canvasRect();
    click(s.grid.get(), s.centreOf(panel.ratioButton(AspectRatio::wide)));
    // canvasRect() is the target and jumps at the click; shownCanvasRect() is what is on screen
    // and travels towards it. That is why the end can be read here before time has moved.
    const QRectF wide = s.grid->canvasRect();
    EXPECT_EQ(s.grid->shownCanvasRect(), square) << "it starts where it was";
    // Half of the 0.2 s, where the height must lie strictly between both ends.
    advance(0.1);
    const QRectF between = s.grid->shownCanvasRect();
    EXPECT_LT(between.height(), square.height());
    EXPECT_GT(between.height(), wide.height());
    // This makes 0.3 s in all, past the end, so the shown rectangle has to equal the target
    // exactly rather than come close to it.
    advance(0.2);
    EXPECT_EQ(s.grid->shownCanvasRect(), wide) << "ease-in-out over 0.2 s";

    const std::vector<QRectF> before = s.canvas()->slotFrames();
    click(s.grid.get(), s.centreOf(panel.layoutTile(CollageLayout::vertical2)));
    advance(0.05);
    const std::vector<QRectF> moving = s.canvas()->shownSlotFrames();
    const std::vector<QRectF> after = s.canvas()->slotFrames();
    // The shown frames already have the new layout's count during the move; checked fatally
    // because slot 0 is read from both lists next.
    ASSERT_EQ(moving.size(), after.size());
    EXPECT_NE(moving[0], after[0]);
    // Differing from the old frame as well as the new one proves the slot is under way: it has
    // neither jumped to the end nor stayed put.
    EXPECT_NE(moving[0], before[0]);
    advance(2.0);
    EXPECT_EQ(s.canvas()->shownSlotFrames(), after);
}

TEST(CollageControlPanel, TheLayoutChooserIsAtMost320TallAndScrollsToTheLastTile)
{
    Screen s(QSize(844, 900));
    QScrollArea* chooser = s.grid->controlPanel()->layoutChooser();
    EXPECT_LE(chooser->height(), CollageControlPanel::kChooserMaxHeight);
    Screen small;
    QScrollArea* scrolled = small.grid->controlPanel()->layoutChooser();
    PaintedButton* last = small.grid->controlPanel()->layoutTile(CollageLayout::allCases().back());
    // The click goes to a point of the window, so the tile has to be scrolled into the visible
    // part first, or the press would land on something else.
    scrolled->ensureWidgetVisible(last);
    pumpEvents();
    click(small.grid.get(), small.centreOf(last));
    EXPECT_EQ(small.model().selectedLayout.value(), CollageLayout::allCases().back());
}

TEST(CollageControlPanel, TheCustomButtonOpensTheOverlayOnTheNumbersToEdit)
{
    Screen s;
    CollageControlPanel& panel = *s.grid->controlPanel();
    // Opens the overlay by a real click, waits until it has entered almost fully, and returns the
    // numbers the screen handed it. The wait matters because the next step may click inside the
    // overlay.
    const auto open = [&] {
        click(s.grid.get(), s.centreOf(panel.customRatioButton()));
        EXPECT_TRUE(s.grid->showingCustomRatio.value());
        EXPECT_TRUE(pumpUntil([&] { return s.grid->customRatioOverlay() && s.grid->customRatioOverlay()->presence() > 0.99; }));
        return std::pair{s.grid->customWidth.value(), s.grid->customHeight.value()};
    };
    // Closes through the flag, without applying, and waits until the overlay is gone; otherwise it
    // would still cover the panel when the next click is sent.
    const auto closeOverlay = [&] {
        s.grid->showingCustomRatio = false;
        EXPECT_TRUE(pumpUntil([&] { return !s.grid->customRatioOverlay(); }));
    };
    auto haptics = recordHaptics();
    // 4:3 is the starting pair while a preset is selected and nothing has been entered.
    EXPECT_EQ(open(), std::pair(4, 3)) << "a new screen";
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // 5:2 entered and applied through the overlay.
    s.grid->customWidth = 5;
    s.grid->customHeight = 2;
    haptics->clear();
    click(s.grid.get(), s.centreOf(s.grid->customRatioOverlay()->applyButton()));
    // APPLY takes the screen's customWidth and customHeight, which were set directly above without
    // turning the wheels.
    EXPECT_EQ(s.model().selectedAspectRatio.value(), AspectRatio::custom(5, 2));
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    EXPECT_FALSE(s.grid->showingCustomRatio.value());
    EXPECT_TRUE(pumpUntil([&] { return !s.grid->customRatioOverlay(); }));
    // A preset selected since: the last numbers entered.
    click(s.grid.get(), s.centreOf(panel.ratioButton(AspectRatio::square)));
    // A preset brings no numbers of its own, so the pair left from the applied 5:2 is used again.
    EXPECT_EQ(open(), std::pair(5, 2));
    closeOverlay();
    // A custom ratio selected: its components, truncated.
    s.model().selectedAspectRatio = AspectRatio::custom(3.7, 1.2);
    // Truncated, 3.7 becomes 3 and 1.2 becomes 1; rounding would have opened on 4:1.
    EXPECT_EQ(open(), std::pair(3, 1));
    closeOverlay();
}

TEST(CollageControlPanel, TheWellTakesAColourWithItsOpacityOnOkAndKeepsItOnCancel)
{
    Screen s;
    ColorWell* well = s.grid->controlPanel()->colorWell();
    EXPECT_TRUE(well->options().showsAlpha);
    click(s.grid.get(), s.centreOf(well));
    QColorDialog* dialog = well->dialog();
    // The click returns while the dialog is open, so the test can go on driving it from here.
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Moving through the dialog changes nothing yet.
    dialog->setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    pumpEvents();
    // The model is written on OK only, so black, the starting background, still stands while the
    // dialog shows red.
    EXPECT_EQ(s.model().configuration.value().backgroundColor, QColor(Qt::black));
    dialog->accept();
    pumpEvents();
    const QColor taken = s.model().configuration.value().backgroundColor;
    EXPECT_EQ(taken.red(), 255);
    // An 8-bit alpha can't hold 0.5 exactly: the nearest values are 127/255 = 0.498 and 128/255 =
    // 0.502, both within this tolerance.
    EXPECT_NEAR(taken.alphaF(), 0.5, 0.005);
    EXPECT_NEAR(s.model().savedColorOpacity.value(), 0.5, 0.005);
    EXPECT_NEAR(s.model().savedColorRed.value(), 1, 1e-6);
    EXPECT_EQ(well->color(), taken);

    // Cancel keeps the colour, and the dialog opens on it next time.
    click(s.grid.get(), s.centreOf(well));
    dialog->setCurrentColor(QColor(0, 0, 255));
    dialog->reject();
    pumpEvents();
    EXPECT_EQ(s.model().configuration.value().backgroundColor, taken);
    EXPECT_EQ(well->color(), taken);
    // Compared as 8-bit rgba, since two QColors that look alike may differ in their finer inner
    // values.
    EXPECT_EQ(dialog->currentColor().rgba(), taken.rgba());
}

TEST(CollageControlPanel, TheSliderStepsTheSpacingByHalvesAndStoresEachStep)
{
    Screen s;
    CollageControlPanel& panel = *s.grid->controlPanel();
    // The slider counts in whole numbers, each worth 0.5 of spacing, so its range of 20 steps
    // covers 0 to 10.
    QSlider* slider = panel.spacingSlider();
    EXPECT_LE(slider->width(), CollageControlPanel::kSliderMaxWidth);
    EXPECT_EQ(panel.spacingText(), QStringLiteral("0.0"));
    // Keys are sent to the window and go to the widget with focus, so the slider must have it
    // first.
    slider->setFocus();
    for (int step = 1; step <= 20; ++step) {
        key(s.grid.get(), Qt::Key_Right);
        SCOPED_TRACE(step);
        EXPECT_DOUBLE_EQ(s.model().configuration.value().spacing, step * 0.5);
        EXPECT_DOUBLE_EQ(s.model().savedSpacing.value(), step * 0.5);
    }
    EXPECT_EQ(panel.spacingText(), QStringLiteral("10.0"));
    // One step beyond the top changes nothing; 10 is the limit.
    key(s.grid.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s.model().configuration.value().spacing, 10);
    // The slots move apart with it.
    const auto frames = s.canvas()->slotFrames();
    // Slots 0 and 1 lie side by side here, so the distance from one's right edge to the other's
    // left edge is the spacing itself.
    EXPECT_NEAR(frames[1].left() - frames[0].right(), 10, 1e-9);
    key(s.grid.get(), Qt::Key_Home);
    EXPECT_EQ(panel.spacingText(), QStringLiteral("0.0"));
    EXPECT_DOUBLE_EQ(s.model().savedSpacing.value(), 0);
    // A spacing set elsewhere moves the slider.
    s.model().configuration.modify([](CollageConfiguration& c) { c.spacing = 3.5; });
    // A value of 3.5 is 3.5 ÷ 0.5 = 7 steps. The model was changed without touching the slider, so
    // it must follow the model as well as write to it.
    EXPECT_EQ(slider->value(), 7);
    EXPECT_EQ(panel.spacingText(), QStringLiteral("3.5"));
}

} // namespace
} // namespace kiplo
