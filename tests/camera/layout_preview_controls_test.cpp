// What lies on and around the camera screen's preview, as a person uses it: the grid over the
// screen ratio, the film and ratio labels, the torch across camera changes, the flash, date and
// face-effect buttons, the film popup and the shutter's long press.
#include "camera/ViewController.h"

#include "camera/film/FilterViewController.h"
#include "camera/layout/GridView.h"
#include "camera/layout/PreviewControls.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "controls/RotatingCircleView.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/MenuButton.h"
#include "ui/controls/ViewGestures.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

UserDefaults& defaults() { return UserDefaults::standard(); }

// The screen shown with its camera running and its gestures installed (0.5 s after the layout).
class PreviewControlsTest : public CameraScreenTest {
protected:
    void start()
    {
        show();
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(screen().videoCamera && screen().parts().session.cameraDevice);
        ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    }
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    QPoint centreOf(QWidget* view) { return view->mapTo(&window(), view->rect().center()); }
    QRect inWindow(QWidget* view) { return QRect(view->mapTo(&window(), QPoint(0, 0)), view->size()); }
    // The preview as the window shows it.
    MeanColor previewColour(QRect part = {})
    {
        const QRect preview = inWindow(screen().filterView);
        return meanColor(paintedWindow(&window()), part.isNull() ? preview.adjusted(40, 40, -40, -40) : part);
    }
    std::string flashImage() { return screen().outlets().flashBtn->imageName().toStdString(); }
    // Logged lines that start with `prefix`.
    long linesStartingWith(const std::string& prefix)
    {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

// How far a colour is from grey.
double chroma(const MeanColor& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

} // namespace

TEST(PreviewLayoutNumbers, TheGridFitsTheRatioInThePreviewAndTheLabelsNameFilmAndRatio)
{
    struct Grid {
        int screenSize;
        QRectF frame;
    };
    const Grid grids[] = {{0, {0, 0, 480, 360}},  {1, {0, 45, 480, 270}}, {2, {60, 0, 360, 360}},
                          {3, {0, 20, 480, 320}}, {7, {0, 0, 480, 360}},  {-1, {0, 0, 480, 360}}};
    for (const Grid& g : grids)
        EXPECT_EQ(layout::gridFrame(g.screenSize, QSizeF(480, 360)), g.frame) << g.screenSize;
    // A tall preview: the width decides.
    EXPECT_EQ(layout::gridFrame(1, QSizeF(320, 480)), QRectF(0, 150, 320, 180));

    struct Label {
        const char* file;
        const char* shown;
    };
    const Label labels[] = {{"Nature.png", "Nature"}, {"FJ Provia 400.jpg", "FJ Provia 400"}, {".jpg", "jpg"},
                            {"...", ""},              {"", ""},                              {"a..b", "a"},
                            {"..KD.x", "KD"},         {"Ilford 100", "Ilford 100"}};
    for (const Label& l : labels)
        EXPECT_EQ(layout::filmLabelText(l.file), l.shown) << l.file;
    const std::pair<int, const char*> ratios[] = {{0, "4:3"}, {1, "16:9"}, {2, "1:1"}, {3, "3:2"}};
    for (const auto& [size, text] : ratios)
        EXPECT_EQ(layout::ratioLabelText(size), text);
}

TEST_F(PreviewControlsTest, TheStoredGridShowsThirdsOverTheFittedRatioAndAnythingButTrueHidesIt)
{
    defaults().set("key_screenSize", Value(1));
    defaults().set("key_gridLayout", Value(true));
    start();
    QWidget* wrapper = screen().outlets().gridViewWrapper;
    GridView* grid = screen().parts().previewControls.gridView;
    ASSERT_TRUE(grid);
    EXPECT_EQ(wrapper->geometry(), screen().filterView->geometry()) << "the wrapper lies on the preview";
    EXPECT_EQ(grid->parentWidget(), wrapper);
    const QSize preview = screen().filterView->size();
    EXPECT_EQ(grid->geometry(), layout::gridFrame(1, QSizeF(preview)).toAlignedRect());
    EXPECT_TRUE(wrapper->isVisible());
    EXPECT_EQ(alpha(wrapper), 1.0);

    // On a black preview the thirds of the 16:9 rectangle are what shows. The preview's last
    // frame may still be on its way when the camera stops: the test waits until the window
    // shows the preview black between the lines.
    screen().videoCamera->stop();
    const QRect g = inWindow(grid);
    const auto lines = GridView::gridLines(QSizeF(g.size()));
    const int lowerThird = g.top() + int(lines[3].y1());
    const int leftThird = g.left() + int(lines[0].x1());
    const QImage painted = paintedWhen(&window(), [&](const QImage& shot) {
        screen().filterView->setImage(gpu::Image()); // over any frame still on its way
        return meanColor(shot, QRect(g.left() + 10, lowerThird + 5, 100, 1)).luma() < 5;
    });
    ASSERT_LT(meanColor(painted, QRect(g.left() + 10, lowerThird + 5, 100, 1)).luma(), 5) << "the preview shows black";
    EXPECT_GT(meanColor(painted, QRect(g.left() + 10, lowerThird, 100, 1)).luma(), 60) << "the lower horizontal line";
    EXPECT_GT(meanColor(painted, QRect(leftThird, g.top() + 10, 1, 100)).luma(), 60) << "the left vertical line";
    EXPECT_LT(meanColor(painted, QRect(leftThird, g.top() - 20, 1, 15)).luma(), 5) << "nothing above the rectangle";

    // A later layout pass at the same size changes nothing; at a new size a new grid lies over
    // the ratio of the preview placed for it. Each update makes a new grid.
    screen().viewDidLayoutSubviews();
    EXPECT_EQ(screen().parts().previewControls.gridView, grid);
    window().resize(900, 420);
    waitForPaint();
    GridView* placed = screen().parts().previewControls.gridView;
    ASSERT_NE(placed, grid);
    EXPECT_EQ(wrapper->geometry(), screen().filterView->geometry());
    EXPECT_NE(screen().filterView->size(), preview);
    EXPECT_EQ(placed->geometry(), layout::gridFrame(1, QSizeF(screen().filterView->size())).toAlignedRect());
    struct Case {
        std::optional<Value> stored;
        bool shown;
    };
    const Case cases[] = {{Value(false), false}, {Value("yes"), false}, {Value(1), false}, {std::nullopt, false}, {Value(true), true}};
    for (const Case& c : cases) {
        defaults().set("key_gridLayout", c.stored);
        screen().parts().previewControls.updateGrid();
        EXPECT_NE(screen().parts().previewControls.gridView, nullptr);
        EXPECT_EQ(wrapper->findChildren<GridView*>().size(), 1u) << "the old grid goes";
        EXPECT_EQ(wrapper->isVisible(), c.shown);
        EXPECT_EQ(alpha(wrapper), c.shown ? 1.0 : 0.0);
    }
}

TEST_F(PreviewControlsTest, WithoutALiveScreenTheNewGridIsMadeButNotPlaced)
{
    ASSERT_EQ(ViewController::instance(), nullptr) << "not loaded";
    defaults().set("key_gridLayout", Value(true));
    screen().parts().previewControls.updateGrid();
    ASSERT_TRUE(screen().parts().previewControls.gridView);
    EXPECT_EQ(screen().parts().previewControls.gridView->parentWidget(), screen().outlets().gridViewWrapper);
    EXPECT_FALSE(screen().parts().previewControls.gridView->isVisibleTo(screen().outlets().gridViewWrapper));
    EXPECT_EQ(alpha(screen().outlets().gridViewWrapper), 1.0) << "nothing more happens";
}

TEST_F(PreviewControlsTest, AnUnknownRatioGridsTheWholePreviewUntilTheRefreshMakesItFourByThree)
{
    defaults().set("key_screenSize", Value(7));
    defaults().set("key_gridLayout", Value(true));
    FilterSettings::shared().setFilterName("FJ Provia 400.jpg");
    load();
    // The first layout's grid, before any refresh.
    EXPECT_EQ(screen().parts().previewControls.gridView->geometry(), QRect(QPoint(0, 0), screen().filterView->size()));
    screen().parts().previewControls.refreshScreenRatio();
    EXPECT_EQ(screen().parts().previewControls.screenSize, 0);
    EXPECT_EQ(screen().outlets().ratioLabel->text(), "4:3");
    EXPECT_EQ(screen().outlets().filmLabel->text(), "FJ Provia 400");
    // The focus strip shows for the back camera only.
    screen().parts().session.cameraPosition = 2;
    screen().parts().previewControls.refreshScreenRatio();
    EXPECT_EQ(alpha(screen().outlets().focusControlView), 0.0);
    screen().parts().session.cameraPosition = 1;
    screen().parts().previewControls.refreshScreenRatio();
    EXPECT_EQ(alpha(screen().outlets().focusControlView), 1.0);
    // Any writer's film reaches the live screen's label.
    FilterSettings::shared().setFilterName("...");
    EXPECT_EQ(screen().outlets().filmLabel->text(), "");
}

TEST_F(PreviewControlsTest, TheFlashButtonLightsTheBackCameraAndAnotherBackLensTurnsItOff)
{
    CameraEnv cameras("front,back,tele");
    start();
    const auto wide = screen().parts().session.cameraDevice;
    const double dark = previewColour().luma();
    click(&window(), centreOf(screen().outlets().flashBtn));
    EXPECT_EQ(screen().parts().previewControls.flashMode, 1);
    EXPECT_EQ(flashImage(), "rightBtn_on");
    EXPECT_EQ(wide->torchMode(), media::TorchMode::on);
    // The torch lights the near people most; the whole picture a little.
    EXPECT_TRUE(pumpUntil([&] { return previewColour().luma() > dark + 3; })) << "the torch lights the scene";
    const double lit = previewColour().luma();
    click(&window(), centreOf(screen().outlets().flashBtn));
    EXPECT_EQ(wide->torchMode(), media::TorchMode::off);
    EXPECT_TRUE(pumpUntil([&] { return previewColour().luma() < lit - 3; })) << "and stops lighting it";
    click(&window(), centreOf(screen().outlets().flashBtn));
    EXPECT_EQ(wide->torchMode(), media::TorchMode::on);

    // The front camera has no torch: the mode and the button stay as they were.
    screen().parts().previewControls.changeCameraDevice(media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                                     media::DevicePosition::front));
    EXPECT_EQ(screen().parts().previewControls.flashMode, 1);
    EXPECT_EQ(flashImage(), "rightBtn_on");

    // Another back lens through the lens picker: its torch off, the button and the mode too, so
    // the next tap turns it on again.
    setAlpha(screen().outlets().cameraSelectView, 1);
    click(&window(), centreOf(screen().outlets().cameraSelectViewController->btnBackTelephotoCamera));
    advance(0.5);
    const auto tele = screen().parts().session.cameraDevice;
    ASSERT_NE(tele, wide);
    EXPECT_EQ(tele->deviceType(), media::DeviceType::telephoto);
    EXPECT_EQ(tele->torchMode(), media::TorchMode::off);
    EXPECT_EQ(flashImage(), "rightBtn_off");
    EXPECT_EQ(screen().parts().previewControls.flashMode, 0);
    EXPECT_EQ(screen().parts().session.cameraPosition, 1);
    EXPECT_EQ(alpha(screen().outlets().focusControlView), 1.0);
    screen().parts().previewControls.touch_flash();
    EXPECT_EQ(tele->torchMode(), media::TorchMode::on);
    EXPECT_EQ(flashImage(), "rightBtn_on");
}

TEST_F(PreviewControlsTest, TheFlashWithoutACameraOrTorchOnlyLogsAndARefusedLockKeepsTheNewState)
{
    load();
    screen().parts().session.cameraDevice = nullptr;
    screen().parts().previewControls.touch_flash();
    EXPECT_EQ(count("No camera device available."), 1);
    const auto front = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                           media::DevicePosition::front);
    screen().parts().session.cameraDevice = front;
    screen().parts().previewControls.touch_flash();
    EXPECT_EQ(count("This device does not have a torch."), 1);
    EXPECT_EQ(screen().parts().previewControls.flashMode, 0);
    EXPECT_EQ(flashImage(), "rightBtn_off");

    const auto back = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                          media::DevicePosition::back);
    screen().parts().session.cameraDevice = back;
    back->setConfigurationLockAvailable(false);
    screen().parts().previewControls.touch_flash();
    EXPECT_EQ(screen().parts().previewControls.flashMode, 1);
    EXPECT_EQ(flashImage(), "rightBtn_on");
    EXPECT_EQ(back->torchMode(), media::TorchMode::off);
    screen().parts().previewControls.touch_flash();
    EXPECT_EQ(screen().parts().previewControls.flashMode, 0);
    EXPECT_EQ(linesStartingWith("Error turning on torch: "), 1);
    EXPECT_EQ(linesStartingWith("Error turning off torch: "), 1);
    back->setConfigurationLockAvailable(true);
}

TEST_F(PreviewControlsTest, TheZoomDialComesBackToOneForANewCameraAndHidesWithoutOneOrInDepthMode)
{
    load();
    runMainQueue();
    finishStartupCameraWork();
    const auto device = screen().parts().session.cameraDevice;
    ASSERT_TRUE(device);
    device->lockForConfiguration();
    device->setVideoZoomFactor(2.0f);
    device->unlockForConfiguration();
    screen().parts().previewControls.configureZoomSlider();
    EXPECT_FLOAT_EQ(device->videoZoomFactor(), 1.0f);
    EXPECT_EQ(alpha(screen().outlets().zoomSlider), 1.0);
    // A refused lock: the line, and the dial still shown.
    device->lockForConfiguration();
    device->setVideoZoomFactor(2.0f);
    device->unlockForConfiguration();
    device->setConfigurationLockAvailable(false);
    screen().parts().previewControls.configureZoomSlider();
    EXPECT_EQ(linesStartingWith("Could not lock device for configuration: "), 1);
    EXPECT_FLOAT_EQ(device->videoZoomFactor(), 2.0f);
    EXPECT_EQ(alpha(screen().outlets().zoomSlider), 1.0);
    device->setConfigurationLockAvailable(true);
    screen().parts().session.enableDepthMap = true;
    screen().parts().previewControls.configureZoomSlider();
    EXPECT_EQ(alpha(screen().outlets().zoomSlider), 0.0);
    screen().parts().session.enableDepthMap = false;
    screen().parts().session.cameraDevice = nullptr;
    screen().parts().previewControls.configureZoomSlider();
    EXPECT_EQ(alpha(screen().outlets().zoomSlider), 0.0);
}

TEST_F(PreviewControlsTest, TheDateAndFaceButtonsToggleTheirPictures)
{
    start();
    click(&window(), centreOf(screen().outlets().dateBtn));
    EXPECT_TRUE(screen().parts().previewControls.dateEnable);
    EXPECT_EQ(screen().outlets().dateBtn->imageName(), "dateBtn_on");
    click(&window(), centreOf(screen().outlets().dateBtn));
    EXPECT_EQ(screen().outlets().dateBtn->imageName(), "dateBtn_off");
    // The face button refreshes the labels of the screen ratio each time.
    screen().outlets().ratioLabel->clear();
    click(&window(), centreOf(screen().outlets().faceEffectBtn));
    EXPECT_FALSE(screen().parts().previewControls.faceEffectEnable) << "on at start";
    EXPECT_EQ(screen().outlets().faceEffectBtn->imageName(), "faceBtn_off");
    EXPECT_EQ(screen().outlets().ratioLabel->text(), "4:3");
    screen().outlets().ratioLabel->clear();
    click(&window(), centreOf(screen().outlets().faceEffectBtn));
    EXPECT_EQ(screen().outlets().faceEffectBtn->imageName(), "faceBtn_on");
    EXPECT_EQ(screen().outlets().ratioLabel->text(), "4:3");
}

TEST_F(PreviewControlsTest, TheFilmButtonShowsOnePopupOverTheLeftAndTheFilmChosenThereTurnsThePreview)
{
    FilterSettings::shared().setFilterOpacity(1.0);
    start();
    click(&window(), centreOf(screen().outlets().filterBtn));
    click(&window(), centreOf(screen().outlets().filterBtn));
    FilterSheetPresenter* presenter = screen().parts().previewControls.filterSelectPresenter();
    ASSERT_TRUE(presenter);
    presenter->finishAnimations();
    const auto tagged = screen().findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(tagged.begin(), tagged.end(), [](QWidget* w) { return viewTag(w) == FilterSheetPresenter::kContainerTag; }), 1)
        << "one popup";
    QWidget* container = viewWithTag(&screen(), FilterSheetPresenter::kContainerTag);
    ASSERT_EQ(container, presenter->container());
    EXPECT_EQ(container->geometry(), screen().rect());
    FilterSelectView_Enhanced* sheet = presenter->sheet();
    EXPECT_EQ(inWindow(sheet), QRect(0, 0, int(0.45 * window().width()), window().height()));

    // A film chosen in the popup: the label follows, and the preview beside the popup turns grey.
    const QRect beside(int(0.45 * window().width()) + 20, 60, 150, 250);
    EXPECT_GT(chroma(previewColour(beside)), 8) << "the colour scene";
    FilmRowButton* row = sheet->rowNamed("KD TMax 100.jpg");
    ASSERT_TRUE(row);
    sheet->filmList()->ensureWidgetVisible(row);
    waitForPaint();
    click(&window(), centreOf(row));
    EXPECT_EQ(FilterSettings::shared().filterName(), "KD TMax 100.jpg");
    runMainQueue();
    EXPECT_EQ(screen().outlets().filmLabel->text(), "KD TMax 100");
    EXPECT_TRUE(pumpUntil([&] { return chroma(previewColour(beside)) < 3; })) << "black and white at opacity 1";

    // A tap beside the popup closes it; the film button brings back the same sheet.
    click(&window(), QPoint(window().width() - 60, window().height() / 2));
    presenter->finishAnimations();
    EXPECT_EQ(viewWithTag(&screen(), FilterSheetPresenter::kContainerTag), nullptr);
    click(&window(), centreOf(screen().outlets().filterBtn));
    EXPECT_EQ(presenter->sheet(), sheet);
    EXPECT_EQ(viewWithTag(&screen(), FilterSheetPresenter::kContainerTag), container);
    screen().parts().previewControls.dismissFilterSelectPopup();
    presenter->finishAnimations();
    EXPECT_EQ(viewWithTag(&screen(), FilterSheetPresenter::kContainerTag), nullptr);
}

TEST_F(PreviewControlsTest, AHeldShutterIsALongPressAndNotAlsoATap)
{
    // The long press's states reach the long-press recording: a hold (with the setting on and the
    // microphone allowed) is held until it lifts.
    camera_settings::longPressVideoSetting() = 1;
    const auto held = [&] { return screen().parts().longPressRecording.isShutterButtonLongPressed.load(); };
    const auto began = [&] { return count("마이크 접근 허용됨"); };
    int taps = 0;
    show();
    runMainQueue();
    QObject::connect(screen().outlets().shutterButton, &QAbstractButton::clicked, [&] { ++taps; });
    const QPoint shutter = centreOf(screen().outlets().shutterButton);

    // Before the recogniser is installed a held press is a plain tap.
    press(&window(), shutter);
    advance(0.3);
    release(&window(), shutter);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(began(), 0);
    advance(0.5);

    // Held 0.2 s: the long press begins, and its release ends it without a tap.
    press(&window(), shutter);
    EXPECT_TRUE(screen().outlets().shutterButton->isDown());
    advance(0.19);
    EXPECT_FALSE(held());
    advance(0.02);
    EXPECT_TRUE(held());
    EXPECT_EQ(began(), 1);
    moveTo(&window(), shutter + QPoint(3, 0));
    EXPECT_TRUE(held()) << "a move while held changes nothing";
    release(&window(), shutter + QPoint(3, 0));
    EXPECT_FALSE(held());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(screen().outlets().shutterButton->isDown());

    // A shorter press is the tap, once; a press dragged off the button taps nothing.
    press(&window(), shutter);
    advance(0.1);
    release(&window(), shutter);
    advance(0.3);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(began(), 1);
    drag(&window(), shutter, shutter + QPoint(0, 120));
    advance(0.3);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(began(), 1);
}
