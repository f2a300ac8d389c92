// The panels on screen: real clicks and drags on the shown window, and what they paint.

#include "editor/panels/EffectPanels.h"
#include "editor/panels/KiploEditSettingView.h"
#include "editor/panels/KiploEffectAdjustView.h"
#include "editor/panels/KiploFrameSettingView.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "editor/kit/TextureThumbnails.h"
#include "editor/kit/VisualEffectGridScrollView.h"
#include "editor_test_support.h"
#include "ScopedEnv.h"
#include "engine/VRXEffectManager.h"
#include "ui/controls/IntensityControl.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using Photo = ManagerFixture<VRXEffectManager_Photo>;

// Puts panels in real windows, sends them clicks and drags, and checks both the processor's values
// and the painted pixels. A selection is read from the image by counting pixels near the theme's
// red, so the tests need not know how a cell draws itself. The usual order is to make the manager,
// build and show the panel, act, and pump events so that the writes reach the processor. Where
// something moves or loads, a test also finishes or waits for it before painting, since an image
// taken midway would hold sizes and colours in between.
bool isThemeRed(const QColor& c)
{
    const QColor red = KiploUITheme::red();
    return std::abs(c.red() - red.red()) < 40 && c.green() < 60 && c.blue() < 60 && c.red() > 150;
}

// Counts over the whole rectangle, last row and column included, because QRect::bottom() and
// right() name pixels inside it. The rectangle is in the image's own coordinates, so one taken
// from a child widget has to be mapped to the painted widget first.
int redPixels(const QImage& image, QRect rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += isThemeRed(image.pixelColor(x, y));
    return n;
}

// The click helpers are given points in the coordinates of the widget they act on. child must be a
// descendant of top, as mapTo() requires.
QPoint centreIn(QWidget* child, QWidget* top)
{
    return child->mapTo(top, child->rect().center());
}

} // namespace

TEST(PanelScreen, ATappedFilmTurnsRedAndIsWritten)
{
    Photo f;
    VRXEffectManager& m = f.make();
    // makeEffectPanel() returns a bare pointer to the base type, so the test takes ownership here.
    std::unique_ptr<KiploFilterSettingView> panel(
        dynamic_cast<KiploFilterSettingView*>(makeEffectPanel(VRXEffectCategory::filter, m)));
    ASSERT_TRUE(showWindow(panel.get(), QSize(240, 420)));
    VisualEffectScrollView* list = panel->list();
    const QRectF second = list->itemFrame(1);
    QImage shown = paintedWindow(list);
    EXPECT_GT(redPixels(shown, list->itemFrame(0).toRect()), 500); // "Nature", selected
    EXPECT_EQ(redPixels(shown, second.toRect()), 0);

    click(list, second.center().toPoint());
    pumpEvents();
    EXPECT_EQ(m.filterProcessor.currentPreset.value(), "KD Ektar 100.jpg");
    // Ends the change of selection at once, so that neither cell is painted halfway between the
    // two states.
    list->finishAnimations();
    shown = paintedWindow(list);
    // The frames are asked for again, not reused from above, because a new selection may scroll
    // the list.
    EXPECT_GT(redPixels(shown, list->itemFrame(1).toRect()), 500);
    EXPECT_EQ(redPixels(shown, list->itemFrame(0).toRect()), 0);
    // A drag only scrolls: neither the selection nor the processor changes.
    drag(list, QPoint(120, 300), QPoint(120, 150));
    pumpEvents();
    EXPECT_EQ(panel->selectedPresetIndex.value(), 1);
    EXPECT_EQ(m.filterProcessor.currentPreset.value(), "KD Ektar 100.jpg");
}

TEST(PanelScreen, DraggingTheBloomRulerWritesOnlyBloom)
{
    // Set before the manager is made, so that queued work waits for runMainQueue() below and the
    // checks do not depend on timing.
    useManualScheduler();
    Photo f;
    VRXEffectManager& m = f.make();
    std::unique_ptr<KiploEffectAdjustView> panel(
        dynamic_cast<KiploEffectAdjustView*>(makeEffectPanel(VRXEffectCategory::effect, m)));
    ASSERT_TRUE(showWindow(panel.get(), QSize(240, 420)));
    WheelPickerView* picker = panel->ruler(KiploEffectAdjustView::bloom)->picker();
    // 80 points to the left: two steps on.
    drag(picker, QPoint(200, 20), QPoint(120, 20));
    runMainQueue();
    EXPECT_EQ(panel->selectedIndex_bloom.value(), 2);
    // Two steps of twenty: 2 / 20 = 0.1. Grain and vignette are checked as well because the three
    // rulers share one processor.
    EXPECT_DOUBLE_EQ(m.effectProcessor.bloomIntensity.value(), 0.1);
    EXPECT_EQ(m.effectProcessor.grainIntensity.value(), 0);
    EXPECT_EQ(m.effectProcessor.vignetteIntensity.value(), 0);
    EXPECT_EQ(panel->ruler(KiploEffectAdjustView::bloom)->labelText(), ".1");
}

TEST(PanelScreen, TheResetButtonClearsEveryAdjustment)
{
    Photo::store("vrx_basic.contrast", 0.6);
    Photo::store("vrx_basic.noise", 0.2);
    // Index 2 opens the panel on contrast. Noise has a value too but is not on the ruler, so the
    // reset is seen to reach adjustments that are not on show.
    Photo::store("vrx_basic.currentControlIndex", 2);
    Photo f;
    VRXEffectManager& m = f.make();
    std::unique_ptr<KiploEditSettingView> panel(
        dynamic_cast<KiploEditSettingView*>(makeEffectPanel(VRXEffectCategory::edit, m)));
    ASSERT_TRUE(showWindow(panel.get(), QSize(240, 480)));
    EXPECT_TRUE(panel->resetButton()->isVisible());
    // Contrast runs from -1 to 1 over 20 steps: (0.6 + 1) × 10 = 16.
    EXPECT_EQ(panel->selectedIntensityIndex.value(), 16);
    click(panel.get(), centreIn(panel->resetButton(), panel.get()));
    pumpEvents();
    EXPECT_EQ(m.basicProcessor.contrast.value(), 0);
    EXPECT_EQ(m.basicProcessor.noise.value(), 0);
    // hasEffect() asks about the processor as a whole, beyond the two adjustments named above.
    EXPECT_FALSE(m.basicProcessor.hasEffect());
    EXPECT_EQ(panel->ruler()->labelText(), "0");
}

TEST(PanelScreen, FrameModesSwitchSubPanelsAndARatioCellWritesOnce)
{
    Photo f;
    VRXEffectManager& m = f.make();
    std::unique_ptr<KiploFrameSettingView> panel(
        dynamic_cast<KiploFrameSettingView*>(makeEffectPanel(VRXEffectCategory::frame, m)));
    ASSERT_TRUE(showWindow(panel.get(), QSize(240, 760)));
    pumpEvents();
    // Marks left from opening the panel are dropped, so the count below is that of the clicks
    // alone.
    f.reprocessMarks = 0;
    QImage shown = paintedWindow(panel.get());
    // geometry() is relative to the button's parent, so it is moved by the parent's place in the
    // panel to match the painted image.
    const QRect ratioButton = panel->modeButton(KiploFrameSettingType::ratio)->geometry().translated(
        panel->modeButton(KiploFrameSettingType::ratio)->parentWidget()->mapTo(panel.get(), QPoint()));
    EXPECT_GT(redPixels(shown, ratioButton), 200);

    QAbstractButton* sixteenNine = panel->ratioCell(4);
    // The tall window is there to hold this cell. If the cell lay outside, the mapped click would
    // miss it, so the test stops here.
    ASSERT_TRUE(panel->rect().contains(sixteenNine->mapTo(panel.get(), sixteenNine->rect().bottomRight())));
    click(panel.get(), centreIn(sixteenNine, panel.get()));
    click(panel.get(), centreIn(sixteenNine, panel.get())); // the selected cell again
    pumpEvents();
    EXPECT_EQ(m.frameProcessor.currentRatio.value(), 4);
    EXPECT_EQ(f.reprocessMarks, 1);

    click(panel.get(), centreIn(panel->modeButton(KiploFrameSettingType::padding), panel.get()));
    EXPECT_EQ(panel->selectedSetting.value(), KiploFrameSettingType::padding);
    click(panel.get(), centreIn(panel->paddingCell(3), panel.get()));
    pumpEvents();
    EXPECT_EQ(m.frameProcessor.currentPadding.value(), 3);
    shown = paintedWindow(panel.get());
    // The rectangle measured at the start is used again, which relies on the mode buttons staying
    // in place when the sub-panel changes.
    EXPECT_EQ(redPixels(shown, ratioButton), 0);
    const QRect paddingCell(panel->paddingCell(3)->mapTo(panel.get(), QPoint()), panel->paddingCell(3)->size());
    EXPECT_GT(redPixels(shown, paddingCell), 800);
}

TEST(PanelScreen, AMissingTextureIsANamedTileThatTakesNoTap)
{
    Photo f;
    VRXEffectManager& m = f.make();
    // Built directly rather than through makeEffectPanel(), so that the test can supply its own
    // list, with a name in the middle that has no file.
    KiploOverlaySettingView panel(m.overlayProcessor, {"01_LO-FI_Special_Leaks_01.jpg", "Nowhere.jpg",
                                                       "01_LO-FI_Special_Leaks_02.jpg"});
    ASSERT_TRUE(showWindow(&panel, QSize(300, 480)));
    EXPECT_TRUE(panel.textureExists(0));
    EXPECT_FALSE(panel.textureExists(1));
    VisualEffectGridScrollView* grid = panel.grid();
    EXPECT_EQ(grid->width(), 240);
    const QPoint missing = grid->itemFrame(1).center().toPoint();
    // A dark tile with the name on it in white.
    const QImage shown = paintedWindow(grid);
    // The margin of 4 keeps whatever shows at the tile's edge out of the average and the count.
    const QRect tile = grid->itemFrame(1).toRect().adjusted(4, 4, -4, -4);
    EXPECT_LT(meanColor(shown, tile).luma(), 70);
    // Counting a few bright pixels shows that text was drawn without depending on the font or on
    // the shape of its letters.
    int white = 0;
    for (int y = tile.top(); y <= tile.bottom(); ++y)
        for (int x = tile.left(); x <= tile.right(); ++x)
            white += qGray(shown.pixel(x, y)) > 160;
    EXPECT_GT(white, 20);
    click(grid, missing);
    pumpEvents();
    EXPECT_EQ(panel.selectedOverlayIndex.value(), -1);
    // The key must be absent: a tap that wrote -1 again would pass the check above but not this
    // one.
    EXPECT_FALSE(UserDefaults::standard().contains("com.kiplo.effect.vrx_overlay.overlayIndex"));
    // The random button may pick it.
    panel.randomIndex = [](int) { return 1; };
    // With randomIndex replaced, the pick is always 1, so this shows that the tile which refused a
    // tap can still be chosen by this route.
    click(&panel, centreIn(panel.randomButton(), &panel));
    pumpEvents();
    EXPECT_EQ(m.overlayProcessor.currentOverlayIndex.value(), 1);
    click(grid, grid->itemFrame(0).center().toPoint());
    pumpEvents();
    EXPECT_EQ(m.overlayProcessor.currentOverlayIndex.value(), 0);
    click(&panel, centreIn(panel.noneButton(), &panel));
    pumpEvents();
    EXPECT_EQ(m.overlayProcessor.currentOverlayIndex.value(), -1);
}

TEST(PanelScreen, TheSelectedTextureStandsLargerAndBrighter)
{
    Photo f;
    VRXEffectManager& m = f.make();
    // A bundle of one white texture, shown twice side by side: only the selection differs.
    QTemporaryDir bundle;
    ASSERT_TRUE(solidPicture(QSize(400, 300), Qt::white).save(bundle.filePath("white.png")));
    // The optional lets the variable end at reset() instead of at the end of the test. Building
    // the panel and loading the thumbnail both need the bundle and so must come before that.
    std::optional<ScopedEnv> bundleVariable(std::in_place, "KIPLO_BUNDLE", bundle.path().toUtf8());
    KiploOverlaySettingView panel(m.overlayProcessor, {"white.png", "white.png"});
    ASSERT_TRUE(showWindow(&panel, QSize(300, 480)));
    panel.selectOverlay(0);
    // The thumbnail arrives while events run, so the wait comes before the painting. Both cells
    // name the same file.
    EXPECT_TRUE(pumpUntil([&] { return textureThumbnails().count() > 0; }));
    bundleVariable.reset();
    // Cells drawn before the thumbnail arrived have to be drawn again.
    panel.grid()->invalidateItems();
    const QImage shown = paintedWindow(panel.grid());
    const QRectF a = panel.grid()->itemFrame(0), b = panel.grid()->itemFrame(1);
    // The lit extent along the middle row: 0.9 of the cell for the selected one, 0.8 for the other.
    auto litWidth = [&](const QRectF& cell) {
        int n = 0;
        // The limit of 60 lies well below the dimmed white of about 178, so both cells count as
        // lit and only their widths differ.
        for (int x = int(cell.left()); x < int(cell.right()); ++x)
            n += qGray(shown.pixel(x, int(cell.center().y()))) > 60;
        return n;
    };
    EXPECT_NEAR(litWidth(a), 0.9 * a.width(), 2);
    EXPECT_NEAR(litWidth(b), 0.8 * b.width(), 2);
    // Drawn at 0.7 when not selected.
    EXPECT_NEAR(meanColor(shown, QRectF(a.center() - QPointF(15, 10), QSizeF(30, 20)).toRect()).luma(), 255, 2);
    // White at 0.7 over the dark ground: 0.7 × 255 = 178.5.
    EXPECT_NEAR(meanColor(shown, QRectF(b.center() - QPointF(15, 10), QSizeF(30, 20)).toRect()).luma(), 0.7 * 255, 3);
}

TEST(PanelScreen, TheSelectedRatioCellGrowsAndTheOthersStayGrey)
{
    Photo f;
    VRXEffectManager& m = f.make();
    std::unique_ptr<KiploFrameSettingView> panel(
        dynamic_cast<KiploFrameSettingView*>(makeEffectPanel(VRXEffectCategory::frame, m)));
    ASSERT_TRUE(showWindow(panel.get(), QSize(240, 760)));
    auto cellRect = [&](int i) {
        QAbstractButton* cell = panel->ratioCell(i);
        return QRect(cell->mapTo(panel.get(), QPoint()), cell->size());
    };
    panel->selectedRatioIndex = 4; // 16:9: its outline leaves the square's upper band red
    QTest::qWait(700);               // the spring
    auto redWidth = [&](const QImage& image, int i) {
        // One row, 30 above the centre. The square reaches 40 up, while the 16:9 outline reaches
        // 18 and the 4:3 one 24, or 26.4 when grown by 1.1. The row thus crosses plain fill, and
        // its red pixels give the width of the square: 80 × 1.1 = 88.
        const QRect r = cellRect(i);
        return redPixels(image, QRect(r.left(), r.center().y() - 30, r.width(), 1));
    };
    // 80-point squares: the selected one painted 1.1 times as wide.
    const QImage shown = paintedWindow(panel.get());
    EXPECT_NEAR(redWidth(shown, 4), 88, 1.5);
    EXPECT_EQ(redWidth(shown, 2), 0);
    panel->selectedRatioIndex = 2;
    QTest::qWait(700);
    const QImage again = paintedWindow(panel.get());
    EXPECT_NEAR(redWidth(again, 2), 88, 1.5);
    EXPECT_EQ(redWidth(again, 4), 0);
    // The others: grey at 0.2 over the black card, inside the white outline's ring.
    const QRect cell0 = cellRect(0);
    // Columns 38 to 35 left of the centre lie between the outline, which ends at 32, and the
    // square's edge at 40.
    const QRect fill(cell0.center().x() - 38, cell0.center().y() - 2, 4, 4);
    // Grey with a luma of 142.6 at 0.2 over black: about 28.5.
    EXPECT_NEAR(meanColor(shown, fill).luma(), 0.2 * 142.6, 4);
    // The mode buttons: red for the shown sub-panel, grey at 0.3 for the others.
    QWidget* padding = panel->modeButton(KiploFrameSettingType::padding);
    const QPoint corner = padding->mapTo(panel.get(), QPoint(3, 20));
    // The same grey at 0.3 gives about 42.8.
    EXPECT_NEAR(meanColor(shown, QRect(corner, QSize(2, 2))).luma(), 0.3 * 142.6, 5);
}
