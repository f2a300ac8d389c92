// The frame editor panel: modes, the strip, selections, the colour, orientation turns, showing
// and hiding, the option cells' geometry and one run with real clicks.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/frame/FrameMakerView.h"
#include "effects/frame/FrameOptionStrip.h"
#include "gpu/ImageView.h"
#include "platform/MotionProvider.h"
#include "ui/util/ViewUtils.h"

#include <QColorDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using Mode = FrameMakerView::DisplayMode;
using L = FramePaddingLevel::PaddingLevel;

struct Recorder : FrameMakerViewDelegate {
    int changes = 0, closes = 0;
    void frameMakerViewDidChangeFrame(FrameMakerView&) override { ++changes; }
    void frameMakerViewDidClose(FrameMakerView&) override { ++closes; }
};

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
        int count, selected;
    };
    for (const Case c : {Case{view->paddingButton, Mode::padding, 6, 5}, Case{view->cornerButton, Mode::corner, 6, 5},
                         Case{view->ratioButton, Mode::ratio, 9, 8}}) {
        view->buttonTapped(c.button);
        strip->finishScrolling();
        EXPECT_EQ(view->currentMode, c.mode);
        EXPECT_EQ(strip->count(), c.count);
        EXPECT_EQ(strip->offset(), strip->centredOffset(c.selected));
        for (FrameModeButton* b : view->modeButtons())
            EXPECT_EQ(b->alpha(), b == c.button ? 1.0 : 0.5);
    }
    // The Origin cell at the end of the ratio strip: scrolled as far as the content goes.
    EXPECT_GT(strip->offset(), 0);
}

TEST(FrameMakerPanel, AnIndexOutsideTheStripIsReportedAndNotScrolled)
{
    auto view = makePanel();
    view->collectionView->scrollToItem(2, false);
    const double before = view->collectionView->targetOffset();
    for (const int index : {9, -1}) {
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
    EXPECT_EQ(delegate.changes, 0);

    // With a photo and a margin the colour frames it.
    view->updateImageWithFrame(flatImage(40, 30, {0.2f, 0.4f, 0.6f, 1}));
    view->buttonTapped(view->paddingButton);
    view->selectOption(0); // extra large
    EXPECT_EQ(delegate.changes, 1);
    view->colorPickerViewControllerDidSelectColor(QColor(0, 0, 255));
    EXPECT_EQ(delegate.changes, 2);
    const Pixels preview = render(view->imageView->image());
    EXPECT_NEAR(preview(1, 1, 2), 1.0f, 1e-3f);
    EXPECT_NEAR(preview(1, 1, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(preview(20, 15, 2), 0.6f, 0.01f);
}

TEST(FrameMakerPanel, SelectingAnOptionStoresItFramesAgainAndTellsTheOwner)
{
    struct Case {
        FrameModeButton* FrameMakerView::*button;
        Mode mode;
        int item;
    };
    const Case cases[] = {{&FrameMakerView::ratioButton, Mode::ratio, 1},
                          {&FrameMakerView::paddingButton, Mode::padding, 3},
                          {&FrameMakerView::cornerButton, Mode::corner, 0}};
    for (const Case& c : cases) {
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
        if (c.mode == Mode::ratio) {
            EXPECT_NEAR(preview.width() / preview.height(), 16.0 / 9.0, 0.01);
        }
        for (const int item : view->collectionView->visibleItems()) {
            const FrameOptionCell& cell = view->collectionView->cell(item);
            EXPECT_EQ(cell.isActive, item == c.item);
            EXPECT_EQ(cell.contentAlpha, item == c.item ? 1.0 : 0.7);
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
    };
    for (const Ratio r : {Ratio{9, 16, {27, 48}}, Ratio{16, 9, {48, 27}}, Ratio{1, 1, {48, 48}}, Ratio{3000, 4000, {36, 48}},
                          Ratio{0, 100, {0, 0}}, Ratio{100, 0, {0, 0}}}) {
        FrameOptionCell cell;
        cell.configureRatio("x", r.w, r.h);
        EXPECT_NEAR(cell.ratioView.frame.width(), r.size.width(), 1e-9) << r.w << ":" << r.h;
        EXPECT_NEAR(cell.ratioView.frame.height(), r.size.height(), 1e-9) << r.w << ":" << r.h;
        EXPECT_EQ(cell.ratioView.frame.center(), QPointF(30, 30));
        EXPECT_FALSE(cell.ratioView.hidden);
        EXPECT_TRUE(cell.cornerView.hidden);
    }
    auto view = makePanel();
    view->updateImageWithFrame(flatImage(300, 400, {0.5f, 0.5f, 0.5f, 1})); // 3000 × 4000 in proportion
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
    const Case cases[] = {
        {false, DeviceOrientation::portrait, 0, 0, 0},
        {false, DeviceOrientation::landscapeLeft, 90, 90, 90},
        {false, DeviceOrientation::faceUp, 0, 0, 0},
        {true, DeviceOrientation::portrait, -90, 90, -90},
        {true, DeviceOrientation::landscapeLeft, 0, 0, 0},
        {true, DeviceOrientation::faceUp, 0, 90, -90},
    };
    for (const Case& c : cases) {
        MotionProvider::shared().setDeviceOrientation(c.orientation);
        std::unique_ptr<FrameMakerView> view;
        if (c.landscapeLayout)
            view = makePanel<FrameMakerView_Landscape>(700, 200);
        else
            view = makePanel(390, 420);
        view->adjustLayoutForOrientation();
        view->finishAnimations();
        const std::string what = (c.landscapeLayout ? "landscape layout, " : "portrait layout, ") +
                                 std::to_string(int(c.orientation));
        EXPECT_EQ(view->previewRotation(), c.preview) << what;
        for (FrameModeButton* b : {view->ratioButton, view->paddingButton, view->cornerButton})
            EXPECT_EQ(b->rotation(), c.buttons) << what;
        EXPECT_EQ(view->backgroundColorButton->rotation(), 0) << what;
        EXPECT_EQ(view->collectionView->cell(0).rotation, c.cells) << what;
    }
    // The panel follows the device's notification.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    auto view = makePanel();
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeRight);
    pumpEvents();
    view->finishAnimations();
    EXPECT_EQ(view->previewRotation(), 90);
    EXPECT_EQ(view->ratioButton->rotation(), 90);
}

TEST(FrameMakerPanel, LandscapeLayoutHasAVerticalStripAndNoPreviewOfItsOwn)
{
    LogCapture logs;
    auto view = makePanel<FrameMakerView_Landscape>(700, 200);
    EXPECT_TRUE(logs.contains("setupLandscapeLayoutsetupLandscapeLayout"));
    EXPECT_FALSE(view->devicePortrait);
    EXPECT_EQ(view->collectionView->axis(), FrameOptionStrip::Axis::vertical);
    EXPECT_EQ(view->collectionView->geometry(), QRect(25, 0, 60, 200));
    EXPECT_EQ(view->buttonStack->geometry(), QRect(100, 20, 60, 160));
    EXPECT_EQ(view->closeButton->geometry(), QRect(645, 75, 50, 50));
    EXPECT_EQ(view->imageView->parentWidget(), nullptr);
    EXPECT_EQ(view->ratioButton->parentWidget(), view->buttonStack);
    // Its preview frame follows the panel when the orientation is applied (0.3 s after set-up).
    view->finishInitialLayout();
    EXPECT_EQ(view->imageView->geometry(), QRect(0, 0, 540, 200));
}

TEST(FrameMakerPanel, ThePortraitLayoutSettlesAfterAThirdOfASecond)
{
    useManualScheduler();
    auto view = std::make_unique<FrameMakerView>();
    view->resize(390, 420);
    view->show();
    pumpEvents();
    EXPECT_EQ(view->imageView->geometry(), QRect(0, 0, 390, 300));
    EXPECT_EQ(view->collectionView->geometry(), QRect(0, 290, 390, 60));
    EXPECT_EQ(view->buttonStack->geometry(), QRect(0, 370, 390, 50));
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
    view->show();
    view->showAnimated();
    EXPECT_EQ(view->alpha(), 0.0);
    EXPECT_EQ(view->translationX(), 390.0);
    view->finishAnimations();
    EXPECT_EQ(view->alpha(), 1.0);
    EXPECT_EQ(view->translationX(), 0.0);
    EXPECT_TRUE(view->isVisible());

    view->buttonTapped(view->closeButton);
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_TRUE(view->isVisible());
    view->finishAnimations();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->alpha(), 0.0);

    LogCapture logs;
    view->closeButtonTapped();
    EXPECT_TRUE(logs.contains("closeButtonTapped"));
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
    EXPECT_EQ(view->pos(), QPoint(390, 400));
    view->setGeometry(0, 380, 390, 220);
    EXPECT_EQ(view->pos(), QPoint(390, 380));
    view->finishAnimations();
    EXPECT_EQ(view->pos(), QPoint(0, 380));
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

    setApplicationWindowList([] { return std::vector<ApplicationWindow>{{false, nullptr}}; });
    view->presentColorPicker();
    EXPECT_EQ(root.findChild<QColorDialog*>(), nullptr); // no key window: nothing is shown

    setApplicationWindowList([&root] { return std::vector<ApplicationWindow>{{true, &root}}; });
    view->presentColorPicker();
    auto* picker = root.findChild<QColorDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentColor(), QColor(Qt::white));
    picker->setCurrentColor(QColor(0, 128, 255));
    EXPECT_EQ(view->selectedBackgroundColor, QColor(0, 128, 255));
    EXPECT_EQ(delegate.changes, 1);
    picker->reject();
    EXPECT_EQ(view->selectedBackgroundColor, QColor(Qt::white));
    EXPECT_EQ(delegate.changes, 2);

    view->presentColorPicker();
    picker = root.findChild<QColorDialog*>(QStringLiteral("FrameMakerColorPicker"));
    ASSERT_NE(picker, nullptr);
    picker->setCurrentColor(QColor(255, 0, 0));
    picker->accept();
    EXPECT_EQ(view->selectedBackgroundColor, QColor(255, 0, 0));
    EXPECT_EQ(delegate.changes, 3);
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
    EXPECT_EQ(view->imageView->image().identity(), shown);
    // The Origin cell of a photo without a side draws nothing.
    EXPECT_TRUE(view->collectionView->cell(8).ratioView.frame.isEmpty());
    const gpu::Image empty;
    EXPECT_EQ(view->makeFramedImage(empty).identity(), empty.identity());
}

TEST(FrameMakerPanel, TeardownSaysSo)
{
    LogCapture logs;
    { auto view = makePanel(); }
    EXPECT_TRUE(logs.contains("frameMakerView deinit"));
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

    view->collectionView->scrollToItem(0, false);
    const QPoint cellCentre = view->collectionView->itemRect(1).center().toPoint();
    QTest::mouseClick(view->collectionView, Qt::LeftButton, {}, cellCentre);
    EXPECT_EQ(view->selectedRatioIndex, 1);
    EXPECT_EQ(view->selectedRatio, (FrameSizeRatio{16, 9, false}));
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(delegate.closes, 0);
    view->delegate = nullptr;
}

} // namespace
