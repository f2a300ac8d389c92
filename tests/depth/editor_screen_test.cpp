// The depth editor screen and its side panel: the fitted frame and taps, zoom and pan, the focus
// ring and the tap hint, compare, the loading card, the alert, the dials, the switch and the
// four buttons.

#include "depth_test_support.h"

#include "PaintedWindow.h"

#include "depth/editor/DepthEditorLayout.h"
#include "depth/editor/PhotoDepthEditorSidePanel.h"
#include "depth/editor/PhotoDepthEditorView.h"
#include "depth/editor/PhotoDepthEditorViewModel.h"
#include "media/vision/FaceDetector.h"
#include "platform/Haptics.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/DialSliderView.h"
#include "ui/controls/ProgressOverlay.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;
using State = DepthAnything::ModelLoadingState;

namespace {

// A loaded model whose depth requests answer at once with a flat map.
class InstantDepth : public PhotoDepthEditorViewModel::DepthService {
public:
    State state = State::loaded;
    State modelLoadingState() const override { return state; }
    void loadModel() override {}
    void depthImage(const gpu::PlatformImage& photo, std::function<void(DepthAnything::DepthResult)> completion) override
    {
        const QSize size = photo.pixelSize();
        completion(gpu::PlatformImage(solid(size.width(), size.height(), QColor(128, 128, 128))));
    }
    Cancellable observeModelLoadingState(std::function<void(State)>) override { return {}; }
};

// Counts the renders the screen and the panel ask for.
class CountingModel : public PhotoDepthEditorViewModel {
public:
    using PhotoDepthEditorViewModel::PhotoDepthEditorViewModel;
    int renders = 0;
    void processImage() override
    {
        ++renders;
        PhotoDepthEditorViewModel::processImage();
    }
};

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        useManualScheduler();
        haptics = recordHaptics();
        service = std::make_shared<InstantDepth>();
    }
    void open(State state = State::loaded)
    {
        service->state = state;
        model = new CountingModel(service);
        if (model->autoFocusEffect)
            model->autoFocusEffect->setFaceFinder(
                [](const QImage&) -> Expected<std::vector<media::vision::NormalizedRect>, std::string> {
                    return std::vector<media::vision::NormalizedRect>{};
                });
        screen = std::make_unique<PhotoDepthEditorView>(PhotoDepthEditorView::SaveCallback{}, model);
        // The picture is (1000 − 220) × 600 = 780 × 600.
        screen->resize(1000, 600);
        screen->show();
        screen->refresh();
    }
    // A 400 × 200 photo (fitted into 780 × 390 at y 105) with a result.
    void givePhoto(bool withResult = true)
    {
        const gpu::PlatformImage photo(solid(400, 200, Qt::red));
        model->originalImage = photo;
        model->displayImage = photo;
        if (withResult) {
            const gpu::PlatformImage result(solid(400, 200, Qt::blue));
            model->processedImage = result;
            model->displayImage = result;
        }
        screen->refresh();
    }
    // Picks a photo file through the screen, as the picker does, and waits for its render.
    void pickFile(const QString& name)
    {
        const QString path = homeDir() + "/" + name;
        ASSERT_TRUE(solid(300, 200, Qt::green).save(path, "PNG"));
        const qint64 before = model->originalImage().bitmap().cacheKey();
        screen->setSelectedPhoto(path);
        ASSERT_TRUE(pumpUntil([&] {
            return !model->originalImage().isNull() && model->originalImage().bitmap().cacheKey() != before
                   && !model->isProcessing();
        }));
        pumpEvents();
        screen->refresh();
    }

    std::shared_ptr<RecordingHapticsSink> haptics;
    std::shared_ptr<InstantDepth> service;
    CountingModel* model = nullptr; // owned by the screen
    std::unique_ptr<PhotoDepthEditorView> screen;
};

} // namespace

TEST(DepthEditorLayout, FittedFrameAndFocusPoints)
{
    struct Case {
        QSizeF image, picture;
        QRectF frame;
    } cases[] = {
        {{400, 200}, {780, 600}, {0, 105, 780, 390}},   // wider than the picture: letterbox above and below
        {{200, 400}, {780, 600}, {240, 0, 300, 600}},   // taller: bands at the sides
        {{780, 600}, {390, 300}, {0, 0, 390, 300}},     // equal aspects fill
    };
    for (const Case& c : cases) {
        const QRectF frame = fittedImageFrame(c.image, c.picture);
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(setFocus(frame.topLeft(), frame), QPointF(0, 0));
        EXPECT_EQ(setFocus(frame.bottomRight(), frame), QPointF(1, 1));
        EXPECT_EQ(setFocus(frame.center(), frame), QPointF(0.5, 0.5));
        EXPECT_FALSE(setFocus(frame.topLeft() - QPointF(0.5, 0), frame));
        EXPECT_FALSE(setFocus(frame.bottomRight() + QPointF(0, 0.5), frame));
    }
    EXPECT_EQ(fittedImageFrame({0, 10}, {100, 100}), QRectF());
}

TEST(DepthEditorLayout, TapActionsAndPinchSteps)
{
    struct Case {
        ImageTapState state;
        ImageTapAction action;
    } cases[] = {
        {{2.0, false, true, true}, ImageTapAction::unzoomThenFocus},
        {{1.0, true, true, true}, ImageTapAction::leaveComparing},
        {{1.0, false, true, true}, ImageTapAction::focus},
        {{1.0, false, false, true}, ImageTapAction::focus},
        {{1.0, false, false, false}, ImageTapAction::none},
        {{1.0, true, false, true}, ImageTapAction::none}, // comparing a new photo without a result
    };
    for (const Case& c : cases)
        EXPECT_EQ(handleImageTap(c.state), c.action);
    struct Pinch {
        double scale, last, magnification, result;
    } pinches[] = {{1, 1, 0.5, 1}, {1, 1, 6, 5}, {2, 1, 1.5, 3}, {3, 1.5, 3, 5}, {4, 2, 1, 2}, {1, 1, 1.005, 1.005}};
    for (const Pinch& p : pinches)
        EXPECT_DOUBLE_EQ(pinchedScale(p.scale, p.last, p.magnification), p.result);
}

TEST(DepthEditorLayout, DialMappings)
{
    struct Case {
        int aperture;
        float radius;
        const char* shown;
    } apertures[] = {{0, 0.0f, "0.0"}, {50, 5.0f, "5.0"}, {100, 10.0f, "10.0"}, {7, 0.7f, "0.7"}};
    for (const auto& c : apertures) {
        EXPECT_FLOAT_EQ(DepthEditorDial::blurRadius(c.aperture), c.radius);
        EXPECT_EQ(DepthEditorDial::apertureText(c.aperture), c.shown);
    }
    struct Range {
        int range;
        float depthRange;
        const char* shown;
    } ranges[] = {{0, 1.0f, "0.0"}, {10, 0.75f, "5.0"}, {20, 0.5f, "10.0"}, {3, 0.925f, "1.5"}};
    for (const auto& c : ranges) {
        EXPECT_FLOAT_EQ(DepthEditorDial::depthRange(c.range), c.depthRange);
        EXPECT_EQ(DepthEditorDial::rangeText(c.range), c.shown);
    }
}

TEST_F(EditorScreen, LoadingCardUntilTheModelLoadsOrFails)
{
    open(State::loading);
    EXPECT_TRUE(screen->loadingCard()->isVisible());
    {
        // Black at 0.8 on a card with rounded corners of 20; the spinner turns 40 from its top.
        auto* overlay = qobject_cast<ProgressOverlay*>(screen->loadingCard());
        ASSERT_TRUE(overlay);
        const QRect frame = overlay->cardFrame().toAlignedRect();
        QImage card(frame.size(), QImage::Format_ARGB32);
        card.fill(Qt::transparent);
        overlay->render(&card, QPoint(), QRegion(frame), QWidget::DrawChildren);
        const int mid = card.width() / 2;
        EXPECT_NEAR(qAlpha(card.pixel(mid, 10)), 0.8 * 255, 2);
        EXPECT_EQ(qRed(card.pixel(mid, 10)), 0);
        EXPECT_EQ(qAlpha(card.pixel(1, 1)), 0) << "the rounded corner";
        int spinnerRows = 0; // rows with light pixels in the spinner's column band above the text
        for (int y = 0; y < 90; ++y)
            for (int x = mid - 16; x <= mid + 16; ++x)
                if (qRed(card.pixel(x, y)) > 60) {
                    ++spinnerRows;
                    break;
                }
        EXPECT_GT(spinnerRows, 20);
        for (int y : {30, 80})
            for (int x = mid - 16; x <= mid + 16; ++x)
                EXPECT_LE(qRed(card.pixel(x, y)), 60) << "outside the spinner's 40…70: row " << y;
    }
    EXPECT_FALSE(screen->sidePanel()->isVisible());
    EXPECT_FALSE(screen->pictureView()->isVisible());
    model->isModelLoaded = true;
    screen->refresh();
    EXPECT_FALSE(screen->loadingCard()->isVisible());
    EXPECT_TRUE(screen->sidePanel()->isVisible());
    EXPECT_TRUE(screen->chooseButton()->isVisible());
    EXPECT_FALSE(screen->compareButton()->isVisible());
    // A failed model leaves the card too: the editor runs on the stand-in depth map.
    screen.reset();
    open(State::loading);
    model->modelLoadFailed = true;
    screen->refresh();
    EXPECT_FALSE(screen->loadingCard()->isVisible());
    EXPECT_TRUE(screen->sidePanel()->isVisible());
}

// The screen as a person sees it in a landscape and a portrait window: the picture as wide as
// the window allows, the panel beside it or as a band under it with every control inside the
// window, the result painted in its frame, the controls answering clicks.
TEST_F(EditorScreen, InALandscapeAndAPortraitWindowThePictureAndEveryControlAreUsable)
{
    struct Case {
        QSize size;
        bool stacked;
        int pictureWidth;
    };
    for (const Case& c : {Case{{844, 390}, false, 604}, Case{{390, 844}, true, 390}}) {
        SCOPED_TRACE(c.size.width());
        open();
        ASSERT_TRUE(showWindow(screen.get(), c.size));
        givePhoto();
        pumpEvents();
        EXPECT_EQ(screen->isStacked(), c.stacked);
        PhotoDepthEditorSidePanel* panel = screen->sidePanel();
        const QRect window = screen->rect();
        const QRect panelFrame = panel->geometry();
        EXPECT_TRUE(window.contains(panelFrame));
        // The picture's column (the picture reaches 10 points past it on either side), clear of
        // the panel.
        const QRect picture = screen->pictureView()->geometry().adjusted(10, 0, -10, 0);
        EXPECT_EQ(picture.width(), c.pictureWidth);
        EXPECT_FALSE(picture.intersects(panelFrame));
        EXPECT_GE(picture.height(), 390);
        for (QWidget* control : std::initializer_list<QWidget*>{panel->apertureDial(), panel->rangeDial(), panel->darkBlurSwitch(),
                                                                panel->photoButton(), panel->resetButton(), panel->shareButton(),
                                                                panel->closeButton()}) {
            const QRect at(control->mapTo(screen.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(panelFrame.contains(at)) << control->metaObject()->className();
            EXPECT_GE(at.width(), 30) << control->metaObject()->className();
        }
        // The blue result painted in its frame, the picture across the window's width.
        const QRectF frame = screen->pictureFrame().translated(screen->pictureView()->pos());
        EXPECT_TRUE(QRectF(window).contains(frame.adjusted(10, 0, -10, 0)));
        const QImage shot = paintedWindow(screen.get());
        const QColor middle = shot.pixelColor(frame.center().toPoint());
        EXPECT_GT(middle.blue(), 200);
        EXPECT_LT(middle.red(), 40);
        // The switch clicked where it is painted.
        const bool dark = model->darkBlur();
        click(screen.get(), panel->darkBlurSwitch()->mapTo(screen.get(), panel->darkBlurSwitch()->rect().center()));
        EXPECT_NE(model->darkBlur(), dark);
        screen.reset();
    }
}

TEST_F(EditorScreen, PinchDoubleTapAndDrag)
{
    open();
    givePhoto();
    screen->pinchChanged(0.5);
    EXPECT_EQ(screen->scale(), 1.0);
    screen->pinchEnded();
    screen->pinchChanged(6);
    EXPECT_EQ(screen->scale(), 5.0);
    screen->pinchEnded();
    EXPECT_EQ(screen->lastScale(), 1.0);

    // A drag at 1× moves nothing and springs back.
    screen->doubleTap(); // 5 → 1
    EXPECT_EQ(screen->scale(), 1.0);
    screen->dragChanged({40, 10});
    EXPECT_EQ(screen->dragOffset(), QPointF());
    screen->dragEnded({40, 10});
    EXPECT_EQ(screen->dragOffset(), QPointF());
    // Zoomed: the offset is the running drag's translation, replaced by the next drag.
    screen->doubleTap();
    EXPECT_EQ(screen->scale(), 2.0);
    screen->dragChanged({30, -20});
    EXPECT_EQ(screen->dragOffset(), QPointF(30, -20));
    screen->dragEnded({30, -20});
    screen->dragChanged({5, 5});
    EXPECT_EQ(screen->dragOffset(), QPointF(5, 5));
    // Double tap while zoomed: back to 1 with the offset cleared.
    screen->pinchChanged(1.5);
    EXPECT_EQ(screen->scale(), 3.0);
    screen->pinchEnded();
    screen->doubleTap();
    EXPECT_EQ(screen->scale(), 1.0);
    EXPECT_EQ(screen->dragOffset(), QPointF());
    screen->finishAnimations();
    EXPECT_EQ(screen->drawnImageRect(), screen->pictureFrame());
}

TEST_F(EditorScreen, MouseGesturesOnThePicture)
{
    open();
    givePhoto();
    QWidget* picture = screen->pictureView();
    const QPoint centre = screen->pictureFrame().center().toPoint();
    // A double click zooms to 2×; the release of its second click taps nothing.
    QTest::mouseDClick(picture, Qt::LeftButton, {}, centre);
    EXPECT_EQ(screen->scale(), 2.0);
    // A zoomed drag of 10 points or more moves the picture.
    QTest::mousePress(picture, Qt::LeftButton, {}, centre);
    QTest::mouseMove(picture, centre + QPoint(6, 0));
    EXPECT_EQ(screen->dragOffset(), QPointF());
    QTest::mouseMove(picture, centre + QPoint(25, 5));
    EXPECT_EQ(screen->dragOffset(), QPointF(25, 5));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, centre + QPoint(25, 5));
    // Ctrl + wheel pinches: one notch back out is 1/1.1 of the scale.
    QWheelEvent wheel(QPointF(centre), picture->mapToGlobal(QPointF(centre)), {}, {0, -120}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picture, &wheel);
    EXPECT_NEAR(screen->scale(), 2.0 / 1.1, 1e-9);
    // A long press shows the original; its release taps nothing.
    screen->doubleTap();
    QTest::mousePress(picture, Qt::LeftButton, {}, centre);
    advance(0.49);
    EXPECT_FALSE(screen->showingOriginal());
    advance(0.01);
    EXPECT_TRUE(screen->showingOriginal());
    EXPECT_EQ(screen->compareButtonText(), "ORIGINAL");
    QTest::mouseRelease(picture, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(screen->showingOriginal());
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // A click returns to the result without focusing.
    QTest::mouseClick(picture, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(screen->showingOriginal());
    EXPECT_FALSE(model->currentFocusPoint);
    // The next click focuses there.
    QTest::mouseClick(picture, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(model->currentFocusPoint);
    EXPECT_NEAR(model->currentFocusPoint->x(), 0.5, 0.01);
}

TEST_F(EditorScreen, TapsFocusInsideTheFittedImageOnly)
{
    open();
    givePhoto();
    const QRectF frame = screen->pictureFrame();
    EXPECT_EQ(frame, QRectF(0, 105, 780, 390));
    const int renders = model->renders;
    // The letterbox band above the picture and a tap with no photo do nothing.
    screen->tap({300, 50});
    EXPECT_FALSE(model->currentFocusPoint);
    EXPECT_EQ(model->renders, renders);
    EXPECT_EQ(haptics->count(), 0);
    EXPECT_FALSE(screen->showFocusIndicator());

    screen->tap(frame.bottomRight());
    ASSERT_TRUE(model->currentFocusPoint);
    EXPECT_EQ(*model->currentFocusPoint, QPointF(1, 1));
    EXPECT_EQ(model->renders, renders + 1);
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    EXPECT_EQ(screen->focusPoint(), frame.bottomRight());
    EXPECT_TRUE(screen->showFocusIndicator());
    EXPECT_FALSE(screen->showTapHint());
    screen->tap(frame.topLeft());
    EXPECT_EQ(*model->currentFocusPoint, QPointF(0, 0));

    // Without a photo nothing happens.
    model->originalImage = gpu::PlatformImage();
    model->processedImage = gpu::PlatformImage();
    model->displayImage = gpu::PlatformImage();
    model->currentFocusPoint.reset();
    haptics->clear();
    screen->handleImageTap({100, 100}, QRectF(0, 0, 780, 600));
    EXPECT_FALSE(model->currentFocusPoint);
    EXPECT_EQ(haptics->count(), 0);
}

TEST_F(EditorScreen, ATapWhileZoomedUnzoomsThenFocuses)
{
    open();
    givePhoto();
    screen->doubleTap();
    screen->dragChanged({20, 20});
    const QRectF frame = screen->pictureFrame();
    screen->tap(frame.center());
    EXPECT_EQ(screen->scale(), 1.0);
    EXPECT_EQ(screen->dragOffset(), QPointF());
    EXPECT_FALSE(model->currentFocusPoint);
    advance(0.29);
    EXPECT_FALSE(model->currentFocusPoint);
    advance(0.01);
    ASSERT_TRUE(model->currentFocusPoint);
    EXPECT_EQ(*model->currentFocusPoint, QPointF(0.5, 0.5));
}

TEST_F(EditorScreen, FocusRingHidesOneAndAHalfSecondsAfterTheLastTap)
{
    open();
    givePhoto();
    const QRectF frame = screen->pictureFrame();
    screen->tap(frame.center());
    advance(1.0);
    screen->tap(frame.center() + QPointF(10, 0));
    advance(1.0);
    EXPECT_TRUE(screen->showFocusIndicator());
    advance(0.49);
    EXPECT_TRUE(screen->showFocusIndicator());
    advance(0.01);
    EXPECT_FALSE(screen->showFocusIndicator());
    EXPECT_TRUE(screen->focusPoint());
    screen->finishAnimations();
    EXPECT_EQ(screen->focusRingProgress(), 0.0);
}

TEST_F(EditorScreen, CompareButtonAndComparingANewPhoto)
{
    open();
    givePhoto(false);
    EXPECT_FALSE(screen->compareButton()->isVisible());
    screen->longPressEnded(); // no result: nothing
    EXPECT_FALSE(screen->showingOriginal());
    givePhoto(true);
    ASSERT_TRUE(screen->compareButton()->isVisible());
    EXPECT_EQ(screen->compareButtonText(), "EDITED");
    screen->compareButton()->click();
    EXPECT_TRUE(screen->showingOriginal());
    EXPECT_EQ(screen->shownImage().bitmap().pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // A new photo while comparing: no button and no focus until its result exists.
    const gpu::PlatformImage next(solid(300, 300, Qt::yellow));
    model->originalImage = next;
    model->displayImage = next;
    model->processedImage = gpu::PlatformImage();
    screen->refresh();
    EXPECT_FALSE(screen->compareButton()->isVisible());
    screen->tap(screen->pictureFrame().center());
    EXPECT_FALSE(model->currentFocusPoint);
    EXPECT_TRUE(screen->showingOriginal());
    model->processedImage = gpu::PlatformImage(solid(300, 300, Qt::black));
    screen->refresh();
    EXPECT_EQ(screen->compareButtonText(), "ORIGINAL");
    screen->tap(screen->pictureFrame().center());
    EXPECT_FALSE(screen->showingOriginal());
    EXPECT_FALSE(model->currentFocusPoint);
}

TEST_F(EditorScreen, TapHintGoesAfterThreeSecondsAndComesBackAfterAPick)
{
    open();
    pickFile("one.png");
    EXPECT_TRUE(screen->showTapHint());
    EXPECT_TRUE(screen->tapHintView()->isVisible());
    advance(2.9);
    EXPECT_TRUE(screen->showTapHint());
    advance(0.1);
    EXPECT_FALSE(screen->showTapHint());
    pumpEvents();
    screen->finishAnimations();
    screen->refresh();
    EXPECT_EQ(screen->tapHintOpacity(), 0.0);
    pickFile("two.png");
    EXPECT_TRUE(screen->showTapHint());
    EXPECT_TRUE(screen->tapHintView()->isVisible());
    // Busy: the hint is hidden and the badge shows.
    model->isProcessing = true;
    screen->refresh();
    EXPECT_FALSE(screen->tapHintView()->isVisible());
    EXPECT_TRUE(screen->busyBadge()->isVisible());
}

// The model's notice over the screen: "Notice", its message and OK; new words replace the card,
// the model taking it back removes it, and OK clicked through the window closes it and tells the
// model.
TEST_F(EditorScreen, AlertShowsTheModelsMessage)
{
    open();
    model->alertMessage = "Failed to process image.";
    model->showAlert = true;
    screen->refresh();
    QPointer<AlertOverlay> alert = screen->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Notice");
    EXPECT_EQ(alert->message(), "Failed to process image.");
    EXPECT_EQ(alert->geometry(), screen->rect()) << "it covers the screen";

    model->alertMessage = "DepthAnything model could not be loaded";
    screen->refresh();
    pumpEvents();
    EXPECT_FALSE(alert) << "the old words' card is gone";
    alert = screen->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "DepthAnything model could not be loaded");
    EXPECT_TRUE(model->showAlert());

    model->showAlert = false;
    screen->refresh();
    pumpEvents();
    EXPECT_FALSE(alert) << "taken back by the model";
    EXPECT_FALSE(screen->alert());

    model->showAlert = true;
    screen->refresh();
    alert = screen->alert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(showWindow(screen.get()));
    QAbstractButton* ok = alert->button("OK");
    ASSERT_TRUE(ok);
    click(screen.get(), ok->mapTo(screen.get(), ok->rect().center()));
    pumpEvents();
    EXPECT_FALSE(model->showAlert());
    EXPECT_FALSE(alert);
    EXPECT_FALSE(screen->alert());
}

// The model's notice is up when the person closes the main window: the notice is painted on the
// main window itself, leaves no modal window to hold back the window system's close, goes with
// the window, and the application's event loop ends as at any close.
TEST_F(EditorScreen, ClosingTheWindowWithTheNoticeUpEndsTheApplicationAndTheNotice)
{
    open();
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setRootScreen(new QWidget);
    PhotoDepthEditorView* presented = screen.release(); // the navigator owns it
    window->navigator().present(presented, "PhotoDepthEditorView");
    ASSERT_TRUE(showWindow(window.get(), QSize(1000, 600)));
    const QImage before = paintedWindow(window.get());

    model->alertMessage = describe(DepthAnythingError::modelNotLoaded);
    model->showAlert = true;
    presented->refresh();
    QPointer<AlertOverlay> alert = presented->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->window(), window.get());
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "a modal window keeps the window system's close away";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Painted on the main window: the dimmed screen and, in the middle, the dark card with the
    // notice's words in white.
    const QPoint middle = presented->mapTo(window.get(), presented->rect().center());
    const QRect card(middle - QPoint(100, 10), QSize(200, 20));
    const QImage shown = paintedWhen(window.get(), [&](const QImage& image) {
        return !image.isNull() && differingPixels(image, before, card, 16) > 100;
    });
    int bright = 0;
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.left(); x <= card.right(); ++x)
            bright += qGray(shown.pixel(x, y)) > 180;
    EXPECT_GT(bright, 20) << "the notice's words";
    EXPECT_NEAR(meanColor(shown, QRect(card.left(), card.bottom() + 40, 200, 4)).luma(), 0x2C, 12)
        << "the card's fill below the words";

    // The close comes once the event loop runs; the loop ends within a minute or says it did not.
    QTimer::singleShot(0, window.get(), [&window] { window->windowHandle()->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop did not end";
    guard.stop();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(!alert || !alert->isVisible()) << "the notice stays on the screen without its window";
}

TEST_F(EditorScreen, PanelDialsSetTheModelAndRenderOnce)
{
    open();
    PhotoDepthEditorSidePanel* panel = screen->sidePanel();
    struct Aperture {
        int position;
        float radius;
        const char* shown;
    };
    for (const Aperture& c : {Aperture{0, 0.0f, "0.0"}, Aperture{100, 10.0f, "10.0"}}) {
        model->blurRadiusInt = c.position;
        EXPECT_FLOAT_EQ(model->blurRadius(), c.radius);
        EXPECT_EQ(panel->apertureValueText(), c.shown);
    }
    struct Range {
        int position;
        float range;
        const char* shown;
    };
    for (const Range& c : {Range{0, 1.0f, "0.0"}, Range{20, 0.5f, "10.0"}, Range{10, 0.75f, "5.0"}}) {
        model->depthRangeInt = c.position;
        EXPECT_FLOAT_EQ(model->depthRange(), c.range);
        EXPECT_EQ(panel->rangeValueText(), c.shown);
    }
    EXPECT_EQ(panel->apertureDial()->updateMode(), DialSliderView::UpdateMode::onEnded);
    EXPECT_EQ(panel->apertureDial()->stepWidth(), 8);
    EXPECT_EQ(panel->apertureDial()->upperBound(), 100);
    EXPECT_EQ(panel->rangeDial()->stepWidth(), 10);
    EXPECT_EQ(panel->rangeDial()->upperBound(), 20);

    // A drag renders once, at release (to the left raises: 40 points are 5 steps).
    model->blurRadiusInt = 50;
    const int renders = model->renders;
    panel->apertureDial()->dragChanged(-16);
    panel->apertureDial()->dragChanged(-40);
    EXPECT_EQ(model->renders, renders);
    EXPECT_EQ(model->blurRadiusInt(), 50);
    panel->apertureDial()->dragEnded(-40);
    EXPECT_EQ(model->blurRadiusInt(), 55);
    EXPECT_FLOAT_EQ(model->blurRadius(), 5.5f);
    EXPECT_EQ(model->renders, renders + 1);

    // Reset moving a dial renders once more through the handler; the same value is no change.
    model->resetSettings();
    EXPECT_EQ(model->renders, renders + 2);
    model->resetSettings();
    EXPECT_EQ(model->renders, renders + 2);
}

TEST_F(EditorScreen, PanelSwitchAndButtons)
{
    open();
    PhotoDepthEditorSidePanel* panel = screen->sidePanel();
    // The dark-blur switch flips and renders even without a photo.
    const int renders = model->renders;
    panel->darkBlurSwitch()->click();
    EXPECT_FALSE(model->darkBlur());
    EXPECT_FALSE(panel->darkBlurSwitch()->isOn());
    panel->finishAnimations();
    EXPECT_EQ(panel->darkBlurSwitch()->knobOffset(), -10);
    EXPECT_EQ(model->renders, renders + 1);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);

    // Share is inert without a result.
    EXPECT_FALSE(panel->shareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->shareButton()->symbolOpacity(), 0.3);
    QTest::mouseClick(panel->shareButton(), Qt::LeftButton);
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 0);
    EXPECT_FALSE(model->showAlert());
    givePhoto();
    EXPECT_TRUE(panel->shareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->shareButton()->symbolOpacity(), 0.9);

    // The photo button opens the picker; a cancelled picker changes nothing.
    int pickers = 0;
    std::function<void(std::optional<QString>)> answer;
    screen->presentPicker = [&](QWidget*, std::function<void(std::optional<QString>)> chosen) {
        ++pickers;
        answer = chosen;
    };
    panel->photoButton()->click();
    EXPECT_EQ(pickers, 1);
    EXPECT_TRUE(screen->showingImagePicker());
    answer(std::nullopt);
    EXPECT_FALSE(screen->showingImagePicker());
    EXPECT_FALSE(screen->selectedPhoto());

    // The press style.
    QTest::mousePress(panel->resetButton(), Qt::LeftButton);
    panel->resetButton()->finishAnimations();
    EXPECT_EQ(panel->resetButton()->pressedProgress(), 1.0);
    QTest::mouseRelease(panel->resetButton(), Qt::LeftButton);
    panel->resetButton()->finishAnimations();
    EXPECT_EQ(panel->resetButton()->pressedProgress(), 0.0);
}

TEST_F(EditorScreen, PanelPressStyleAndLabelShades)
{
    // Released: nothing painted and no scaling; held: a faint white fill and the label shrunk to
    // 0.95 about the centre.
    struct Case {
        double pressed, scale;
        int fillAlpha;
    };
    for (const Case c : {Case{0, 1.0, 0}, Case{0.5, 0.975, 10}, Case{1, 0.95, 20}}) {
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SidebarControlStyle::apply(painter, QRectF(0, 0, 40, 20), c.pressed);
        EXPECT_NEAR(painter.transform().m11(), c.scale, 1e-9) << c.pressed;
        EXPECT_NEAR(painter.transform().m22(), c.scale, 1e-9) << c.pressed;
        EXPECT_EQ(painter.transform().map(QPointF(20, 10)), QPointF(20, 10)) << "about the centre";
        painter.end();
        EXPECT_NEAR(qAlpha(image.pixel(5, 5)), c.fillAlpha, 1) << c.pressed;
    }
    // Titles in white at 0.4, their values at 0.9.
    open();
    const auto labels = screen->sidePanel()->findChildren<QLabel*>();
    auto shade = [&](const QString& text) {
        for (const QLabel* l : labels)
            if (l->text() == text)
                return l->palette().color(QPalette::WindowText).alphaF();
        ADD_FAILURE() << "no label " << text.toStdString();
        return -1.0f;
    };
    EXPECT_NEAR(shade("APERTURE"), 0.4, 0.01);
    int values = 0;
    for (const QLabel* l : labels) {
        const QFont f = l->font();
        if ((f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF()) < 12)
            continue;
        ++values;
        EXPECT_NEAR(l->palette().color(QPalette::WindowText).alphaF(), 0.9, 0.01) << l->text().toStdString();
    }
    EXPECT_EQ(values, 2) << "the aperture's and the range's values";
}

TEST_F(EditorScreen, ClosePostsOnceBeforeTheScreenLeaves)
{
    open();
    QWidget host;
    host.resize(1000, 600);
    Navigator navigator(&host);
    Navigator::setMain(&navigator);
    struct Restore {
        ~Restore() { Navigator::setMain(nullptr); }
    } restore;
    std::vector<std::string> events;
    PhotoDepthEditorView* presented = screen.release(); // the navigator owns it
    auto closed = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear", [&](const Notification&) {
            events.push_back(navigator.isPresented(presented) ? "posted while shown" : "posted after");
        });
    auto navigatorPost = NotificationCenter::defaultCenter().addObserver(
        "PhotoDepthEditorView_DidDisappear", [&](const Notification&) { events.push_back("navigator"); });
    navigator.present(presented, "PhotoDepthEditorView");
    presented->sidePanel()->closeButton()->click();
    pumpUntil([&] { return !navigator.isPresented(presented); });
    runMainQueue();
    pumpEvents();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "posted while shown"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "posted after"), 0);
    EXPECT_EQ(events.front(), "posted while shown");
    EXPECT_FALSE(navigator.isPresented(presented));
}

TEST_F(EditorScreen, AnimationCurves)
{
    open();
    givePhoto();
    using Curve = AnimationCurve;
    const Curve zoom = Curve::spring(0.15, 0.85, 0.25), reset = Curve::spring(0.5, 1.0, 0);
    screen->pinchChanged(2);
    EXPECT_EQ(screen->lastAnimations().scale, zoom);
    screen->pinchEnded();
    screen->dragChanged({10, 10});
    EXPECT_EQ(screen->lastAnimations().offset, zoom);
    screen->dragEnded({10, 10});
    screen->doubleTap();
    EXPECT_EQ(screen->lastAnimations().scale, reset);
    EXPECT_EQ(screen->lastAnimations().offset, reset);
    screen->doubleTap();
    EXPECT_EQ(screen->lastAnimations().scale, reset);
    screen->dragChanged({20, 0});
    screen->doubleTap();
    screen->dragEnded({20, 0});
    EXPECT_EQ(screen->lastAnimations().offset, reset);

    // Focus: the ring eases in over 0.2 s and out over 0.3 s; the hint fades over 0.3 s.
    EXPECT_TRUE(screen->showTapHint());
    screen->tap(screen->pictureFrame().center());
    EXPECT_EQ(screen->lastAnimations().ring, Curve::easeOut(0.2));
    EXPECT_EQ(screen->lastAnimations().tapHint, Curve::easeOut(0.3));
    advance(1.5);
    EXPECT_EQ(screen->lastAnimations().ring, Curve::easeOut(0.3));
    // The hint's own timeout fades it over 0.5 s; its entrance blinks over 0.5 s legs.
    pickFile("curves.png");
    EXPECT_EQ(screen->lastAnimations().tapHint, Curve::easeInOut(0.5));
    advance(3.0);
    EXPECT_EQ(screen->lastAnimations().tapHint, Curve::easeOut(0.5));
    screen->toggleCompare();
    EXPECT_EQ(screen->lastAnimations().compare, Curve::easeInOut(0.2));
}

TEST_F(EditorScreen, FocusRingAndBusyBadgeArePainted)
{
    open();
    // A mid-grey result, so the white ring and the black badge both show.
    const gpu::PlatformImage grey(solid(390, 300, QColor(100, 100, 100))); // fills the 780 × 600 picture
    model->originalImage = grey;
    model->processedImage = grey;
    model->displayImage = grey;
    screen->refresh();
    const QPointF centre = screen->pictureFrame().center();
    screen->tap(centre);
    screen->finishAnimations();
    const QImage shot = screen->pictureView()->grab().toImage();
    auto level = [&](QPointF p) { return qRed(shot.pixel(p.toPoint())); };
    // The ring: 60 across, white at 0.8, 2 wide; the dot: 8 across, white at 0.3.
    EXPECT_NEAR(level(centre + QPointF(30, 0)), 100 + 0.8 * 155, 12);
    EXPECT_EQ(level(centre + QPointF(26, 0)), 100);
    EXPECT_EQ(level(centre + QPointF(34, 0)), 100);
    EXPECT_NEAR(level(centre), 100 + 0.3 * 155, 4);
    // The busy badge: a black circle at 0.7, 20 in from the top right corner of the picture.
    model->isProcessing = true;
    screen->refresh();
    const QImage withBadge = screen->grab().toImage();
    const QRect badge = screen->busyBadge()->geometry();
    EXPECT_EQ(badge.top(), 20);
    EXPECT_EQ(screen->pictureView()->geometry().right() - badge.right(), 20);
    EXPECT_NEAR(qRed(withBadge.pixel(badge.center() + QPoint(0, badge.height() / 2 - 3))), 0.3 * 100, 4);
}
