// The frame editor panel: modes, the strip, selections, the colour, orientation turns, showing
// and hiding, the option cells' geometry and one run with real clicks.

#include "effects_test_support.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effects/frame/FrameMakerView.h"
#include "effects/frame/FrameOptionStrip.h"
#include "gpu/ImageView.h"
#include "platform/MotionProvider.h"
#include "ui/util/ViewUtils.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using Mode = FrameMakerView::DisplayMode;
using L = FramePaddingLevel::PaddingLevel;

// Drives the frame editor panel from outside and reads back its fields, its cells and its painted
// pixels. A mode button refills the strip; choosing an option stores it, frames the photo again
// for the preview and tells the delegate, whose calls Recorder counts. Turns, slides and scrolling
// are animated, and part of the layout settles 0.3 s after set-up, so tests finish or advance
// these before they read end values. Device orientation, scheduler and window list are shared
// between panels, so a test sets them before it builds or opens what depends on them. The painting
// tests measure where bright pixels lie in an image.
struct Recorder : FrameMakerViewDelegate {
    int changes = 0, closes = 0;
    void frameMakerViewDidChangeFrame(FrameMakerView&) override { ++changes; }
    void frameMakerViewDidClose(FrameMakerView&) override { ++closes; }
};

// Gives a shown panel whose running animations have been brought to their end, so a test starts
// from settled values. The delayed layout step is not forced here; a test that relies on it calls
// finishInitialLayout() itself.
template <class View = FrameMakerView>
std::unique_ptr<View> makePanel(int w = 390, int h = 420)
{
    auto view = std::make_unique<View>();
    view->resize(w, h);
    view->show(); // hidden widgets get their resize only when shown
    pumpEvents();
    view->finishAnimations();
    return view;
}

TEST(FrameMakerPanel, ModeButtonsSwitchTheStripAndScrollToTheChoice)
{
    auto view = makePanel();
    auto* strip = view->collectionView;
    struct Case {
        FrameModeButton* button;
        Mode mode;
        // The selected index is the default of each mode: no padding and corner 0 are the last of
        // six options, Origin is the last of nine.
        int count, selected;
    };
    for (const Case c : {Case{view->paddingButton, Mode::padding, 6, 5}, Case{view->cornerButton, Mode::corner, 6, 5},
                         Case{view->ratioButton, Mode::ratio, 9, 8}}) {
        view->buttonTapped(c.button);
        strip->finishScrolling();
        EXPECT_EQ(view->currentMode, c.mode);
        EXPECT_EQ(strip->count(), c.count);
        // Cells are 60 long with gaps of 10, so nine of them take 620 in a strip of 390. Centring
        // cell 8 asks for 560 + 30 − 195 = 395, which is held to 620 − 390 = 230.
        EXPECT_EQ(strip->offset(), strip->centredOffset(c.selected));
        for (FrameModeButton* b : view->modeButtons())
            EXPECT_EQ(b->alpha(), b == c.button ? 1.0 : 0.5);
        EXPECT_EQ(strip->scrollCurve(), AnimationCurve::easeInOut(0.3));
        // Freshly configured cells are whole; only the chosen one is bright.
        for (int i = 0; i < strip->count(); ++i) {
            EXPECT_EQ(strip->cell(i).contentAlpha, i == c.selected ? 1.0 : 0.7);
            EXPECT_EQ(strip->cell(i).scale, 1.0);
        }
    }
    // The Origin cell at the end of the ratio strip: scrolled as far as the content goes.
    EXPECT_GT(strip->offset(), 0);
}

TEST(FrameMakerPanel, AnIndexOutsideTheStripIsReportedAndNotScrolled)
{
    auto view = makePanel();
    // Centring item 2 asks for 140 + 30 − 195, which is below zero and becomes 0. If index 9 were
    // held to the last option instead of refused, the target would jump to 230.
    view->collectionView->scrollToItem(2, false);
    const double before = view->collectionView->targetOffset();
    for (const int index : {9, -1}) {
        // Made anew for each index, so the message has to come from this call and not from the one
        // before.
        LogCapture logs;
        view->scrollToOption(index);
        EXPECT_TRUE(logs.contains("Error: Invalid index " + std::to_string(index) + ". It should be between 0 and 8."));
        EXPECT_EQ(view->collectionView->targetOffset(), before);
    }
}

TEST(FrameMakerPanel, AColourBeforeAnyPhotoIsKeptForLater)
{
    auto view = makePanel();
    Recorder delegate;
    view->delegate = &delegate;
    LogCapture logs;
    view->colorPickerViewControllerDidSelectColor(QColor(255, 0, 0));
    EXPECT_TRUE(logs.contains("!colorPickerViewControllerDidSelectColor"));
    EXPECT_TRUE(logs.contains("no iamge colorPickerViewControllerDidSelectColor"));
    EXPECT_EQ(view->selectedBackgroundColor, QColor(255, 0, 0));
    // With no photo there is no new frame to report, so the owner hears nothing although the
    // colour is stored.
    EXPECT_EQ(delegate.changes, 0);

    // With a photo and a margin the colour frames it.
    view->updateImageWithFrame(flatImage(40, 30, {0.2f, 0.4f, 0.6f, 1}));
    view->buttonTapped(view->paddingButton);
    view->selectOption(0); // extra large
    EXPECT_EQ(delegate.changes, 1);
    view->colorPickerViewControllerDidSelectColor(QColor(0, 0, 255));
    EXPECT_EQ(delegate.changes, 2);
    // The chosen colour goes into the framed image; the widget behind it keeps its own dark grey.
    EXPECT_EQ(view->imageView->backgroundColor(), QColor(23, 23, 23));
    const Pixels preview = render(view->imageView->image());
    // The margin 0.25 × 30 = 7.5 leaves room for 25 × 15, so the photo is placed at 20 × 15 in the
    // 40 × 30 canvas. Pixel (1, 1) is margin and (20, 15) is photo.
    EXPECT_NEAR(preview(1, 1, 2), 1.0f, 1e-3f);
    EXPECT_NEAR(preview(1, 1, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(preview(20, 15, 2), 0.6f, 0.01f);
}

TEST(FrameMakerPanel, SelectingAnOptionStoresItFramesAgainAndTellsTheOwner)
{
    struct Case {
        // A pointer to member, because the table is written before the panel whose button it picks
        // exists.
        FrameModeButton* FrameMakerView::*button;
        Mode mode;
        int item;
    };
    const Case cases[] = {{&FrameMakerView::ratioButton, Mode::ratio, 1},
                          {&FrameMakerView::paddingButton, Mode::padding, 3},
                          {&FrameMakerView::cornerButton, Mode::corner, 0}};
    for (const Case& c : cases) {
        // A new panel for each case keeps the other two choices at their defaults and starts the
        // count from 0. The width of 600 has room for all six padding or corner cells, which take
        // 410.
        auto view = makePanel(600, 420);
        Recorder delegate;
        view->delegate = &delegate;
        view->updateImageWithFrame(flatImage(40, 30, {0.5f, 0.5f, 0.5f, 1}));
        view->buttonTapped(view.get()->*c.button);
        view->selectOption(c.item);
        EXPECT_EQ(delegate.changes, 1);
        EXPECT_EQ(view->selectedIndex(c.mode), c.item);
        switch (c.mode) {
        case Mode::ratio: EXPECT_EQ(view->selectedRatio, (FrameSizeRatio{16, 9, false})); break;
        case Mode::padding: EXPECT_EQ(view->selectedPaddingLevel, L::small); break;
        case Mode::corner: EXPECT_EQ(view->selectedCorner, (FrameCorner{0.2})); break;
        }
        const gpu::Image preview = view->imageView->image();
        // The default Origin would leave the preview at 4:3. A ratio of 16:9 shows that the photo
        // was framed again, with the canvas grown from 40 × 30 to 53.3 × 30.
        if (c.mode == Mode::ratio) {
            EXPECT_NEAR(preview.width() / preview.height(), 16.0 / 9.0, 0.01);
        }
        for (const int item : view->collectionView->visibleItems()) {
            const FrameOptionCell& cell = view->collectionView->cell(item);
            EXPECT_EQ(cell.isActive, item == c.item);
            EXPECT_EQ(cell.contentAlpha, item == c.item ? 1.0 : 0.7);
            // A choice also shrinks the other cells to half size, unlike a change of mode, after
            // which freshly filled cells are whole.
            EXPECT_EQ(cell.scale, item == c.item ? 1.0 : 0.5);
            EXPECT_EQ(cell.rotation, 0.0);
        }
    }
}

TEST(FrameMakerPanel, OptionCellGeometry)
{
    struct Ratio {
        double w, h;
        QSizeF size;
        QSizeF content{60, 60};
    };
    // The longer side of the drawn rectangle is 0.8 of the content's shorter side and the other
    // follows from the ratio: 0.8 × 60 = 48, then 48 × 9 / 16 = 27. A zero on either side gives an
    // empty rectangle.
    for (const Ratio r : {Ratio{9, 16, {27, 48}}, Ratio{16, 9, {48, 27}}, Ratio{1, 1, {48, 48}}, Ratio{3000, 4000, {36, 48}},
                          Ratio{0, 100, {0, 0}}, Ratio{100, 0, {0, 0}},
                          // The rectangle fits 0.8 of the shorter side of the content.
                          Ratio{16, 9, {32, 18}, {60, 40}}, Ratio{9, 16, {18, 32}, {40, 60}}}) {
        FrameOptionCell cell;
        cell.contentSize = r.content;
        cell.configureRatio("x", r.w, r.h);
        EXPECT_NEAR(cell.ratioView.frame.width(), r.size.width(), 1e-9) << r.w << ":" << r.h;
        EXPECT_NEAR(cell.ratioView.frame.height(), r.size.height(), 1e-9) << r.w << ":" << r.h;
        // This holds for the empty rectangles too, which still sit in the middle of the content.
        EXPECT_EQ(cell.ratioView.frame.center(), QPointF(r.content.width() / 2, r.content.height() / 2));
        EXPECT_FALSE(cell.ratioView.hidden);
        EXPECT_TRUE(cell.cornerView.hidden);
    }
    {
        FrameOptionCell cell;
        cell.configureCorner("5", 16);
        // A square of 0.8 × 60 = 48 leaves 6 on each side. Filling the cell for one mode hides the
        // shapes of the other modes, so they cannot be drawn on top of each other.
        EXPECT_EQ(cell.cornerView.frame, QRectF(6, 6, 48, 48));
        EXPECT_FALSE(cell.cornerView.hidden);
        EXPECT_TRUE(cell.ratioView.hidden);
        EXPECT_TRUE(cell.paddingOuterView.hidden);
    }
    // Selection and reuse: alpha and size; the turn belongs to the orientation and stays.
    struct State {
        int step; // 0 selected, 1 not selected, 2 reused
        double alpha, scale, rotation;
    };
    for (const State st : {State{0, 1.0, 1.0, -90}, State{1, 0.7, 0.5, -90}, State{2, 0.7, 0.5, 0}}) {
        FrameOptionCell cell;
        cell.rotation = -90;
        cell.scale = 1.0;
        // An alpha that none of the steps should end with, so a step that forgets to set it is
        // noticed.
        cell.contentAlpha = 0.3;
        if (st.step == 2)
            cell.prepareForReuse();
        else
            cell.setSelected(st.step == 0);
        EXPECT_EQ(cell.contentAlpha, st.alpha) << st.step;
        EXPECT_EQ(cell.scale, st.scale) << st.step;
        EXPECT_EQ(cell.rotation, st.rotation) << st.step;
    }
    auto view = makePanel();
    view->updateImageWithFrame(flatImage(300, 400, {0.5f, 0.5f, 0.5f, 1})); // 3000 × 4000 in proportion
    // Origin takes its shape from the photo and not from its stored 1:1, which would draw 48 × 48
    // instead of 36 × 48.
    const FrameOptionCell& origin = view->collectionView->cell(8);
    EXPECT_EQ(origin.ratioLabel, "Origin");
    EXPECT_NEAR(origin.ratioView.frame.width(), 36, 1e-9);
    EXPECT_NEAR(origin.ratioView.frame.height(), 48, 1e-9);
    EXPECT_EQ(view->collectionView->cell(0).ratioLabel, "9:16");

    view->buttonTapped(view->cornerButton);
    EXPECT_EQ(view->collectionView->cell(0).ratioLabel, "5");
    EXPECT_EQ(view->collectionView->cell(0).cornerView.cornerRadius, 16);
    EXPECT_EQ(view->collectionView->cell(5).ratioLabel, "0");
    EXPECT_EQ(view->collectionView->cell(5).cornerView.cornerRadius, 0);

    view->buttonTapped(view->paddingButton);
    const double inner[] = {0.35, 0.45, 0.6, 0.75, 0.8, 1.0};
    for (int i = 0; i < 6; ++i) {
        const FrameOptionCell& cell = view->collectionView->cell(i);
        // The frames are stated before the shrink to 0.7, which is kept apart in
        // paddingOuterScale. An inner square of 0.35 has a frame of 21 and is painted 14.7 wide.
        EXPECT_NEAR(cell.paddingInnerView.frame.width(), 60 * inner[i], 1e-9);
        EXPECT_EQ(cell.paddingOuterView.frame.size(), QSizeF(60, 60));
        EXPECT_EQ(cell.paddingOuterScale, 0.7);
        EXPECT_TRUE(cell.ratioLabelHidden);
    }
}

TEST(FrameMakerPanel, OrientationTurnsThePreviewTheButtonsAndTheCells)
{
    struct Case {
        bool landscapeLayout;
        DeviceOrientation orientation;
        double preview, buttons, cells;
    };
    // Angles in degrees. In the portrait layout preview, buttons and cells turn together. In the
    // landscape layout an upright device sends the buttons to 90 but the preview and cells to −90;
    // face up counts as upright for buttons and cells, yet leaves the preview at 0.
    const Case cases[] = {
        {false, DeviceOrientation::portrait, 0, 0, 0},
        {false, DeviceOrientation::landscapeLeft, 90, 90, 90},
        {false, DeviceOrientation::faceUp, 0, 0, 0},
        {true, DeviceOrientation::portrait, -90, 90, -90},
        {true, DeviceOrientation::landscapeLeft, 0, 0, 0},
        {true, DeviceOrientation::faceUp, 0, 90, -90},
    };
    for (const Case& c : cases) {
        // The provider is shared and keeps its value from one case to the next, so each case sets
        // it before building its panel.
        MotionProvider::shared().setDeviceOrientation(c.orientation);
        std::unique_ptr<FrameMakerView> view;
        if (c.landscapeLayout)
            view = makePanel<FrameMakerView_Landscape>(700, 200);
        else
            view = makePanel(390, 420);
        // Called directly, because the orientation was set before this panel existed to be told of
        // the change.
        view->adjustLayoutForOrientation();
        view->finishAnimations();
        const std::string what = (c.landscapeLayout ? "landscape layout, " : "portrait layout, ") +
                                 std::to_string(int(c.orientation));
        EXPECT_EQ(view->previewRotation(), c.preview) << what;
        for (FrameModeButton* b : {view->ratioButton, view->paddingButton, view->cornerButton})
            EXPECT_EQ(b->rotation(), c.buttons) << what;
        // The colour button takes no part in the turning and stays at 0 in all six cases.
        EXPECT_EQ(view->backgroundColorButton->rotation(), 0) << what;
        EXPECT_EQ(view->collectionView->cell(0).rotation, c.cells) << what;
    }
    // A choice in the turned strip shrinks the other cells and keeps every cell's turn.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    {
        auto landscape = makePanel<FrameMakerView_Landscape>(700, 200);
        landscape->selectOption(7);
        for (const int item : landscape->collectionView->visibleItems()) {
            const FrameOptionCell& cell = landscape->collectionView->cell(item);
            EXPECT_EQ(cell.rotation, -90) << item;
            EXPECT_EQ(cell.scale, item == 7 ? 1.0 : 0.5) << item;
        }
    }
    // The panel follows the device's notification.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    auto view = makePanel();
    // In the portrait layout this turns to 90 just as landscape left does.
    // adjustLayoutForOrientation() is not called here, so the panel has to react to the change by
    // itself.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeRight);
    pumpEvents();
    EXPECT_EQ(view->previewTurnCurve(), AnimationCurve::easeInOut(0.3));
    EXPECT_EQ(view->ratioButton->turnCurve(), AnimationCurve::easeInOut(0.3));
    view->finishAnimations();
    EXPECT_EQ(view->previewRotation(), 90);
    EXPECT_EQ(view->ratioButton->rotation(), 90);
}

TEST(FrameMakerPanel, ThePreviewTurnsItsPictureOnceAndShowsItTurningMeanwhile)
{
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    auto view = makePanel(390, 420);
    // Runs the delayed layout step now, so the preview already has its final height and a late
    // resize cannot add to the render count taken below.
    view->finishInitialLayout();
    view->finishAnimations();
    EXPECT_FALSE(view->isTurningPreview()); // nothing to turn without a photo
    view->updateImageWithFrame(flatImage(40, 30, {0.2f, 0.4f, 0.6f, 1}));
    // The picture arrives some time after the call returns. Counting before it is there would
    // charge its render to the turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->imageView->displayedImage().isNull(); }, 5000));
    const int rendersBefore = view->imageView->renderedCount();

    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
    pumpEvents();
    // The preview holds the turned picture from the start; the old one turns over it.
    EXPECT_EQ(view->imageView->image().width(), 30);
    EXPECT_EQ(view->imageView->image().height(), 40);
    ASSERT_TRUE(view->isTurningPreview());
    // The overlay is looked up by its object name, so a change of that name has to be made here as
    // well.
    auto* overlay = view->findChild<QWidget*>(QStringLiteral("FrameMakerPreviewTurn"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), view->imageView->geometry());
    // At the start of the turn it shows the picture as it was: the photo in the middle, the
    // preview's own colour beside it.
    const QImage start = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint centre(start.width() / 2, start.height() / 2);
    EXPECT_NEAR(qBlue(start.pixel(centre)), 153, 8);
    // Fitted into 390 × 280, the photo is 373.3 × 280 and leaves bars of 8.3 at the sides, so x =
    // 2 is bar. Blue tells the two apart: 0.6 × 255 = 153 against 23.
    EXPECT_NEAR(qBlue(start.pixel(2, centre.y())), 23, 2);
    EXPECT_NEAR(qBlue(start.pixel(centre.x(), 2)), 153, 8); // the 4:3 photo fills the box's height
    EXPECT_NEAR(qBlue(start.pixel(centre.x(), start.height() - 3)), 153, 8);

    view->finishAnimations();
    EXPECT_EQ(view->previewRotation(), 90);
    // The overlay may outlast the finished animation, so its end is waited for and not expected at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isTurningPreview(); }, 5000));
    // Turned once: the picture was rendered again once or twice (the steps of the turn render nothing).
    EXPECT_LE(view->imageView->renderedCount() - rendersBefore, 2);
    const QImage shown = view->imageView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A quarter-turned 4:3 picture in a 390 × 280 box: 210 wide, centred.
    EXPECT_NEAR(qBlue(shown.pixel(195, 140)), 153, 8);
    // (390 − 210) / 2 = 90, so the turned picture spans 90 … 300: x = 80 lies beside it and x =
    // 100 on it.
    EXPECT_NEAR(qBlue(shown.pixel(80, 140)), 23, 2);
    EXPECT_NEAR(qBlue(shown.pixel(100, 140)), 153, 8);
    // Puts the shared orientation back, so the tests that follow start upright.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
}

TEST(FrameMakerPanel, LandscapeLayoutHasAVerticalStripAndNoPreviewOfItsOwn)
{
    LogCapture logs;
    auto view = makePanel<FrameMakerView_Landscape>(700, 200);
    EXPECT_TRUE(logs.contains("setupLandscapeLayoutsetupLandscapeLayout"));
    EXPECT_FALSE(view->devicePortrait);
    EXPECT_EQ(view->collectionView->axis(), FrameOptionStrip::Axis::vertical);
    // The strip ends at x = 85, 15 before the button stack. The stack keeps 20 free above and
    // below, which leaves 200 − 40 = 160 for its height.
    EXPECT_EQ(view->collectionView->geometry(), QRect(25, 0, 60, 200));
    EXPECT_EQ(view->buttonStack->geometry(), QRect(100, 20, 60, 160));
    // 700 − 50 − 5 = 645 keeps 5 free at the right edge, and (200 − 50) / 2 = 75 centres the
    // button in the height.
    EXPECT_EQ(view->closeButton->geometry(), QRect(645, 75, 50, 50));
    // A Qt widget without a parent is not drawn inside the panel, so it is up to the owner to
    // place this preview.
    EXPECT_EQ(view->imageView->parentWidget(), nullptr);
    EXPECT_EQ(view->ratioButton->parentWidget(), view->buttonStack);
    EXPECT_EQ(view->buttonStack->property("cornerRadius").toDouble(), 12.0);
    // Its preview frame follows the panel when the orientation is applied (0.3 s after set-up).
    view->finishInitialLayout();
    // The width is what remains of 700 beyond the button stack's right edge at 160.
    EXPECT_EQ(view->imageView->geometry(), QRect(0, 0, 540, 200));
}

TEST(FrameMakerPanel, ThePortraitLayoutSettlesAfterAThirdOfASecond)
{
    // Has to come before the panel is made, so that the 0.3 s step waits for advance() and the
    // layout before it can be read. makePanel() is not used because it would finish the animations
    // first.
    useManualScheduler();
    auto view = std::make_unique<FrameMakerView>();
    view->resize(390, 420);
    view->show();
    pumpEvents();
    // At first the preview is 300 high and reaches 10 points into the strip, which begins at 290;
    // the delayed step shortens it to 280.
    EXPECT_EQ(view->imageView->geometry(), QRect(0, 0, 390, 300));
    EXPECT_EQ(view->collectionView->geometry(), QRect(0, 290, 390, 60));
    EXPECT_EQ(view->buttonStack->geometry(), QRect(0, 370, 390, 50));
    // The default choice, Origin at index 8, is not scrolled to yet. The delayed step does that as
    // well and ends at 230.
    EXPECT_EQ(view->collectionView->offset(), 0);
    advance(0.3);
    view->finishAnimations();
    EXPECT_EQ(view->imageView->geometry(), QRect(0, 0, 390, 280)); // 10 above the strip
    EXPECT_EQ(view->collectionView->offset(), view->collectionView->centredOffset(8));
}

TEST(FrameMakerPanel, ClosingTellsTheOwnerThenSlidesOut)
{
    auto view = makePanel();
    Recorder delegate;
    view->delegate = &delegate;
    EXPECT_EQ(view->alpha(), 1.0); // the panel starts visible, in place
    EXPECT_EQ(view->translationX(), 0.0);
    view->show();
    view->showAnimated();
    EXPECT_EQ(view->slideCurve(), AnimationCurve::easeInOut(0.3));
    // Starting the slide puts the panel at its first frame at once: fully clear and its own width
    // of 390 to the right.
    EXPECT_EQ(view->alpha(), 0.0);
    EXPECT_EQ(view->translationX(), 390.0);
    view->finishAnimations();
    EXPECT_EQ(view->alpha(), 1.0);
    EXPECT_EQ(view->translationX(), 0.0);
    EXPECT_TRUE(view->isVisible());

    view->buttonTapped(view->closeButton);
    // The owner is told at the tap, while the panel is still in view; hiding waits for the end of
    // the slide.
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(view->slideCurve(), AnimationCurve::easeInOut(0.3));
    EXPECT_TRUE(view->isVisible());
    view->finishAnimations();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->alpha(), 0.0);

    LogCapture logs;
    view->closeButtonTapped();
    EXPECT_TRUE(logs.contains("closeButtonTapped"));
    // Closing a panel that is already hidden is reported again, so a delegate has to cope with
    // more than one call.
    EXPECT_EQ(delegate.closes, 2);
}

TEST(FrameMakerPanel, TheSlideEndsWhereTheOwnerPlacedThePanel)
{
    // The owner places the panel before its window is shown and again while it slides in.
    QWidget window;
    window.resize(390, 600);
    auto* view = new FrameMakerView(&window);
    view->setGeometry(0, 400, 390, 200);
    view->showAnimated();
    window.show();
    pumpEvents();
    // The position is the place given by the owner plus the offset of the slide: 0 + 390 across
    // and 400 down.
    EXPECT_EQ(view->pos(), QPoint(390, 400));
    // Placing the panel during the slide moves its resting place and keeps the offset, so y
    // becomes 380 while x stays at 390 although 0 was asked for.
    view->setGeometry(0, 380, 390, 220);
    EXPECT_EQ(view->pos(), QPoint(390, 380));
    view->finishAnimations();
    EXPECT_EQ(view->pos(), QPoint(0, 380));
    // The slid-out position must not be taken for a new resting place, or the next showAnimated()
    // would end at x = 390 and not at 0.
    view->hideAnimated();
    view->finishAnimations();
    EXPECT_EQ(view->pos(), QPoint(390, 380));
    EXPECT_FALSE(view->isVisible());
    view->showAnimated();
    view->finishAnimations();
    EXPECT_EQ(view->pos(), QPoint(0, 380));
    EXPECT_EQ(view->alpha(), 1.0);
}

TEST(FrameMakerPanel, TheColourDialogAppliesEachColourAndCancelRestoresTheFirst)
{
    QWidget root;
    root.resize(390, 600);
    auto* view = new FrameMakerView(&root);
    view->setGeometry(0, 0, 390, 600);
    root.show();
    pumpEvents();
    Recorder delegate;
    view->delegate = &delegate;
    view->updateImageWithFrame(flatImage(40, 30, {0.5f, 0.5f, 0.5f, 1}));

    // One window that is not the key window, so the dialog has nothing to attach to.
    setApplicationWindowList([] { return std::vector<ApplicationWindow>{{false, nullptr}}; });
    view->presentColorPicker();
    EXPECT_EQ(root.findChild<QColorDialog*>(), nullptr); // no key window: nothing is shown

    setApplicationWindowList([&root] { return std::vector<ApplicationWindow>{{true, &root}}; });
    view->presentColorPicker();
    auto* picker = root.findChild<QColorDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentColor(), QColor(Qt::white));
    // The colour takes effect while the dialog is still open: the photo is framed again and the
    // owner is told before anything is accepted.
    picker->setCurrentColor(QColor(0, 128, 255));
    EXPECT_EQ(view->selectedBackgroundColor, QColor(0, 128, 255));
    EXPECT_EQ(delegate.changes, 1);
    // Cancelling puts back the white from when the dialog opened. That frames the photo once more,
    // so it counts as a second change.
    picker->reject();
    EXPECT_EQ(view->selectedBackgroundColor, QColor(Qt::white));
    EXPECT_EQ(delegate.changes, 2);

    view->presentColorPicker();
    picker = root.findChild<QColorDialog*>(QStringLiteral("FrameMakerColorPicker"));
    ASSERT_NE(picker, nullptr);
    picker->setCurrentColor(QColor(255, 0, 0));
    picker->accept();
    EXPECT_EQ(view->selectedBackgroundColor, QColor(255, 0, 0));
    // Accepting keeps what was already applied and sends no further report; the third change came
    // from setCurrentColor.
    EXPECT_EQ(delegate.changes, 3);
    // The list's lambda refers to root, and the panel, a child of root, outlives delegate, which
    // was declared later and is destroyed first. Both ties are cut before the locals go.
    setApplicationWindowList(nullptr);
    view->delegate = nullptr;
}

TEST(FrameMakerPanel, APhotoWithoutPixelsKeepsThePreviewAndFramesToItself)
{
    auto view = makePanel();
    view->updateImageWithFrame(flatImage(40, 30, {0.5f, 0.5f, 0.5f, 1}));
    const void* shown = view->imageView->image().identity();
    LogCapture logs;
    view->updateImageWithFrame(gpu::Image());
    EXPECT_TRUE(logs.contains("Failed to create framed image."));
    // A failed framing leaves the last good picture in place and does not blank the preview.
    EXPECT_EQ(view->imageView->image().identity(), shown);
    // The Origin cell of a photo without a side draws nothing.
    EXPECT_TRUE(view->collectionView->cell(8).ratioView.frame.isEmpty());
    const gpu::Image empty;
    // When framing fails the input itself is handed back, so the caller still gets an image.
    EXPECT_EQ(view->makeFramedImage(empty).identity(), empty.identity());
}

TEST(FrameMakerPanel, TeardownSaysSo)
{
    // Declared outside the inner block, so it is still capturing when the panel is destroyed at
    // the end of that block.
    LogCapture logs;
    { auto view = makePanel(); }
    EXPECT_TRUE(logs.contains("frameMakerView deinit"));
}

// White-ish pixels of a painted cell or button: their bounding box and the brightest value.
struct Ink {
    // Stays empty when no pixel passes the threshold.
    QRect box;
    int peak = 0;
};

// Reads each pixel as a grey value from 0 to 255. The threshold limits the box alone; the peak is
// taken over the whole image, so a very dim drawing can have a peak and an empty box.
Ink inkOf(const QImage& image, int threshold = 60)
{
    Ink ink;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const int v = qGray(rgb.pixel(x, y));
            ink.peak = std::max(ink.peak, v);
            if (v > threshold)
                ink.box |= QRect(x, y, 1, 1);
        }
    return ink;
}

// Paints on black, so whatever is bright comes from the cell. The image is 60 × 60 with one pixel
// to a point, which lets the tests compare frames with pixels directly.
QImage paintCell(const FrameOptionCell& cell)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    cell.paint(p, QRectF(0, 0, 60, 60));
    return image;
}

TEST(FrameOptionCellPainting, OutlinesSitWhereTheFramesSayTurnedScaledAndDimmed)
{
    struct Case {
        const char* what;
        std::function<void(FrameOptionCell&)> setUp;
        QRect box;
        // Bounds for the brightest grey. At an alpha of 0.7, white comes out near 0.7 × 255 = 178,
        // hence 170 … 185 for the dimmed case.
        int peakMin, peakMax;
    };
    // A 16:9 outline is 48 × 27 with its top at (60 − 27) / 2 = 16.5, so it touches 28 rows from
    // 16 on. Turned about the middle it swaps its sides; at half size it is 24 × 13.5 from (18,
    // 23.25).
    const Case cases[] = {
        {"16:9", [](FrameOptionCell& c) { c.configureRatio("", 16, 9); }, QRect(6, 16, 48, 28), 250, 255},
        {"16:9 turned", [](FrameOptionCell& c) { c.configureRatio("", 16, 9), c.rotation = 90; }, QRect(16, 6, 28, 48),
         250, 255},
        {"16:9 half size", [](FrameOptionCell& c) { c.configureRatio("", 16, 9), c.scale = 0.5; }, QRect(18, 23, 24, 14),
         200, 255},
        {"16:9 dimmed", [](FrameOptionCell& c) { c.configureRatio("", 16, 9), c.contentAlpha = 0.7; },
         QRect(6, 16, 48, 28), 170, 185},
        {"corner", [](FrameOptionCell& c) { c.configureCorner("", 0); }, QRect(6, 6, 48, 48), 250, 255},
        // The outer margin square at 0.7 of the cell: 42 wide.
        {"margin", [](FrameOptionCell& c) { c.configurePadding(FramePaddingLevel::PaddingLevel::none); },
         QRect(9, 9, 42, 42), 250, 255},
    };
    for (const Case& c : cases) {
        FrameOptionCell cell;
        // Upright, whole and opaque first, so that a case departs from this start just where its
        // set-up says so.
        cell.rotation = 0;
        cell.scale = 1;
        cell.contentAlpha = 1;
        c.setUp(cell);
        const Ink ink = inkOf(paintCell(cell));
        // One pixel either way is allowed, since an edge such as 16.5 falls inside a pixel row and
        // smoothing spreads it.
        EXPECT_LE(std::abs(ink.box.left() - c.box.left()), 1) << c.what << " left " << ink.box.left();
        EXPECT_LE(std::abs(ink.box.top() - c.box.top()), 1) << c.what << " top " << ink.box.top();
        EXPECT_LE(std::abs(ink.box.right() - c.box.right()), 1) << c.what << " right " << ink.box.right();
        EXPECT_LE(std::abs(ink.box.bottom() - c.box.bottom()), 1) << c.what << " bottom " << ink.box.bottom();
        EXPECT_GE(ink.peak, c.peakMin) << c.what;
        EXPECT_LE(ink.peak, c.peakMax) << c.what;
    }

    // Rounded corners leave the square's corner dark; the inner margin square shrinks with the level.
    auto brightAt = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) > 100; };
    FrameOptionCell corner;
    corner.scale = 1;
    corner.contentAlpha = 1;
    corner.configureCorner("", 0);
    EXPECT_TRUE(brightAt(paintCell(corner), 7, 7));
    corner.configureCorner("", 16);
    // The arc's centre is (6 + 16, 6 + 16) = (22, 22), about 20.5 from pixel (7, 7) and so beyond
    // the radius. At x = 30 the top edge is straight again, which the next check uses.
    EXPECT_FALSE(brightAt(paintCell(corner), 7, 7));
    EXPECT_TRUE(brightAt(paintCell(corner), 30, 7));

    FrameOptionCell margin;
    margin.scale = 1;
    margin.contentAlpha = 1;
    margin.configurePadding(FramePaddingLevel::PaddingLevel::extraLarge); // inner 0.35 × 60 × 0.7 = 14.7
    const QImage extraLarge = paintCell(margin);
    // The left side is at 30 − 7.35 = 22.65, so x = 23 is on the line, 20 is in the gap to the
    // outer square and 27 is in the hollow inside.
    EXPECT_TRUE(brightAt(extraLarge, 23, 30));
    EXPECT_FALSE(brightAt(extraLarge, 20, 30));
    EXPECT_FALSE(brightAt(extraLarge, 27, 30));
    margin.configurePadding(FramePaddingLevel::PaddingLevel::medium); // 0.6 × 42 = 25.2
    const QImage medium = paintCell(margin);
    // Here the left side is at 30 − 12.6 = 17.4. The line has moved out to 18, and 23, where the
    // smaller square had its line, is dark.
    EXPECT_TRUE(brightAt(medium, 18, 30));
    EXPECT_FALSE(brightAt(medium, 23, 30));
}

TEST(FrameOptionStrip, ScrollsWithinItsContentAndTellsTaps)
{
    FrameOptionStrip strip(FrameOptionStrip::Axis::horizontal);
    strip.resize(300, 60);
    int items = 9;
    // Refers to the local count, so the later change to 3 takes effect with the next reloadData().
    strip.numberOfItems = [&items] { return items; };
    std::vector<int> taps;
    strip.didSelectItem = [&taps](int item) { taps.push_back(item); };
    strip.reloadData();
    EXPECT_EQ(strip.offset(), 0);
    EXPECT_EQ(strip.itemRect(1), QRectF(70, 0, 60, 60));
    // Centred where the content allows: 9 cells are 620 long.
    EXPECT_EQ(strip.centredOffset(0), 0);
    // 280 + 30 − 150 = 160. For cell 8 the same sum gives 440, which is held to 620 − 300 = 320.
    EXPECT_EQ(strip.centredOffset(4), 160);
    EXPECT_EQ(strip.centredOffset(8), 320);
    EXPECT_TRUE(strip.scrollToItem(4, true));
    EXPECT_EQ(strip.targetOffset(), 160);
    EXPECT_EQ(strip.scrollCurve(), AnimationCurve::easeInOut(0.3));
    strip.finishScrolling();
    EXPECT_EQ(strip.offset(), 160);
    EXPECT_FALSE(strip.scrollToItem(9, true));

    // A wheel notch moves 40 points, never past the ends.
    auto wheel = [&strip](int delta) {
        // Qt counts wheel turns in eighths of a degree, and 120 is one usual notch. The turn is
        // given as vertical though the strip is horizontal, so the strip has to map it to its own
        // axis.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &event);
    };
    wheel(-120);
    EXPECT_EQ(strip.offset(), 200);
    // Ten notches ask for 400 more, but 200 + 400 is held to the end at 320.
    for (int i = 0; i < 10; ++i)
        wheel(-120);
    EXPECT_EQ(strip.offset(), 320);
    for (int i = 0; i < 10; ++i)
        wheel(120);
    EXPECT_EQ(strip.offset(), 0);

    // A tap chooses the cell under it; a drag scrolls and chooses nothing.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(100, 30));
    // Moving 50 points to the left pulls the content along, so the offset grows from 0 to 50.
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(200, 30));
    QTest::mouseMove(&strip, QPoint(150, 30));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, std::vector<int>{1});
    EXPECT_EQ(strip.offset(), 50);

    // Fewer cells than room: nothing to scroll.
    items = 3;
    // Three cells take 200 of the 300 points, so reloading also has to bring the old offset of 50
    // back to 0.
    strip.reloadData();
    EXPECT_EQ(strip.offset(), 0);
    EXPECT_EQ(strip.centredOffset(2), 0);

    FrameOptionStrip column(FrameOptionStrip::Axis::vertical);
    column.resize(60, 200);
    column.numberOfItems = [] { return 6; };
    column.reloadData();
    EXPECT_EQ(column.itemRect(2), QRectF(0, 140, 60, 60));
    // The vertical strip does the same sum down its height. The result, 140, is below the limit of
    // 410 − 200 = 210 and is not held back.
    EXPECT_EQ(column.centredOffset(3), 3 * 70 + 30 - 100);
}

TEST(FrameMakerPanel, ModeButtonsPaintTheirSymbolCentredDimmedAndTurned)
{
    FrameModeButton button(QStringLiteral("aspectratio"));
    button.resize(50, 50);
    const auto shot = [&button] {
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::black);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no background
        return image;
    };
    const Ink upright = inkOf(shot());
    ASSERT_FALSE(upright.box.isEmpty());
    EXPECT_GE(upright.peak, 240);
    EXPECT_NE(upright.box.width(), upright.box.height()); // the symbol is wider than tall
    // Pixels 0 … 49 have their middle at 24.5. QRect::center() gives whole numbers, so a
    // difference of half a pixel is normal.
    EXPECT_LE(std::abs(upright.box.center().x() - 24.5), 1.0);
    EXPECT_LE(std::abs(upright.box.center().y() - 24.5), 1.0);

    button.turnTo(90);
    EXPECT_EQ(button.turnCurve(), AnimationCurve::easeInOut(0.3));
    // Without this the next picture would catch the symbol at some angle on the way, and its box
    // would not have the sides swapped.
    button.finishTurning();
    const Ink turned = inkOf(shot());
    EXPECT_LE(std::abs(turned.box.width() - upright.box.height()), 1);
    EXPECT_LE(std::abs(turned.box.height() - upright.box.width()), 1);

    // The brightest pixel follows the alpha, and 0.6 of it while pressed.
    struct Case {
        double alpha;
        bool down;
        double factor;
    };
    // The two factors multiply: a dimmed button that is also pressed shows 0.5 × 0.6 = 0.3 of the
    // full brightness.
    for (const Case c : {Case{0.5, false, 0.5}, Case{1.0, true, 0.6}, Case{0.5, true, 0.3}}) {
        button.setAlpha(c.alpha);
        button.setDown(c.down);
        EXPECT_NEAR(inkOf(shot(), 20).peak, upright.peak * c.factor, 4) << c.alpha << " " << c.down;
    }
}

TEST(FrameMakerPanel, TheGradientRunsFromTheSurfaceColourOnTheLeftToBlackOnTheRight)
{
    auto view = makePanel(390, 420);
    QWidget* layer = gradientLayerOf(view.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), view->rect());
    const QImage image = layer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 0x17 is 23, the same grey as the preview's background.
    EXPECT_NEAR(qRed(image.pixel(0, 200)), 0x17, 1);
    EXPECT_NEAR(qRed(image.pixel(389, 200)), 0, 1);
    for (const int x : {0, 100, 200, 389})
        EXPECT_NEAR(qRed(image.pixel(x, 0)), qRed(image.pixel(x, 419)), 1) << x; // horizontal
}

TEST(FrameMakerPanel, ClicksOnTheModeButtonsAndACell)
{
    QWidget window;
    window.resize(390, 420);
    auto* view = new FrameMakerView(&window);
    view->setGeometry(0, 0, 390, 420);
    Recorder delegate;
    view->delegate = &delegate;
    window.show();
    pumpEvents();
    view->finishAnimations();

    QTest::mouseClick(view->paddingButton, Qt::LeftButton);
    EXPECT_EQ(view->currentMode, Mode::padding);
    QTest::mouseClick(view->cornerButton, Qt::LeftButton);
    EXPECT_EQ(view->currentMode, Mode::corner);
    QTest::mouseClick(view->ratioButton, Qt::LeftButton);
    EXPECT_EQ(view->currentMode, Mode::ratio);
    EXPECT_EQ(view->ratioButton->alpha(), 1.0);
    EXPECT_EQ(view->paddingButton->alpha(), 0.5);

    // Back to offset 0 without animation, so cell 1 is in view at 70 … 130 and its rectangle is
    // the same in the strip as in the content.
    view->collectionView->scrollToItem(0, false);
    const QPoint cellCentre = view->collectionView->itemRect(1).center().toPoint();
    QTest::mouseClick(view->collectionView, Qt::LeftButton, {}, cellCentre);
    EXPECT_EQ(view->selectedRatioIndex, 1);
    EXPECT_EQ(view->selectedRatio, (FrameSizeRatio{16, 9, false}));
    // No photo was ever set, yet the choice is reported, unlike a colour picked without a photo.
    // The three mode clicks before it added nothing.
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(delegate.closes, 0);
    // The recorder was declared after the window and is destroyed before it, while the panel lives
    // as long as the window.
    view->delegate = nullptr;
}

} // namespace

TEST(FrameOptionStrip, InAShownWindowATapChoosesItsCellAndADragScrollsThePaintedCells)
{
    // The strip over a black window, as the panel shows it.
    QWidget window;
    window.setStyleSheet("background: black");
    auto* strip = new FrameOptionStrip(FrameOptionStrip::Axis::horizontal, &window);
    strip->setGeometry(0, 0, 300, 60);
    strip->numberOfItems = [] { return 9; };
    // The item number as label makes neighbouring cells look different, so a shift of the strip
    // shows in the pixels.
    strip->configureCell = [](FrameOptionCell& cell, int item) { cell.configureCorner(QString::number(item), 8); };
    std::vector<int> taps;
    strip->didSelectItem = [&taps](int item) { taps.push_back(item); };
    strip->reloadData();
    ASSERT_TRUE(showWindow(&window, QSize(300, 60)));
    const QImage before = paintedWindow(&window);

    click(&window, {100, 30});
    EXPECT_EQ(taps, std::vector<int>{1}) << "the cell at 70 … 130";
    drag(&window, {200, 30}, {150, 30}, 5, 0);
    EXPECT_EQ(strip->offset(), 50);
    EXPECT_EQ(taps, std::vector<int>{1}) << "a drag chooses nothing";
    const QImage after = paintedWindow(&window);
    // After the drag, column 50 of the first picture has to be column 0 of the second. The last 50
    // columns are left out, as they show cells that were outside the first picture.
    EXPECT_LE(differingPixels(before.copy(50, 0, 250, 60), after.copy(0, 0, 250, 60), QRect(0, 0, 250, 60), 8), 20)
        << "the cells drawn 50 points to the left";
    // Backs up the check above, which two blank pictures would also pass.
    EXPECT_GT(differingPixels(before, after, QRect(0, 0, 300, 60), 8), 100);

    // Less than 6 points along the strip is still a tap, on the cell under the release.
    drag(&window, {100, 30}, {104, 34}, 2, 0);
    // The 4 points of this short move are dropped and not scrolled, so the offset from the earlier
    // drag stands.
    EXPECT_EQ(strip->offset(), 50);
    EXPECT_EQ(taps, (std::vector<int>{1, 2})) << "154 in the content: the cell at 140 … 200";
}
