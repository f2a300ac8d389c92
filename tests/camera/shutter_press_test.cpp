// The shutter and self-timer buttons as a person uses them: the timer button cycles its times
// and pictures, a press while the shutter is closed only taps, and with the self-timer on the
// countdown runs over the camera area before the one picture.
#include "camera/ViewController.h"

#include "camera/layout/TextNotice.h"

#include "camera/session/CameraSelectViewController.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "platform/Bundle.h"
#include "platform/Haptics.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ReadOnlyFolder.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

class ShutterTest : public CameraScreenTest {
protected:
    void SetUp() override
    {
        show();
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
        haptics = recordHaptics();
    }
    void TearDown() override
    {
        // Every photo finishes before the screen goes.
        EXPECT_TRUE(photosFinished());
        if (screen().videoCamera)
            screen().videoCamera->stop();
        Haptics::setSink(nullptr);
    }
    // Near-white pixels the window shows in `area`.
    int whitePixels(QRect area)
    {
        waitForPaint();
        const QImage painted = paintedWindow(&window());
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                white += qGray(painted.pixel(x, y)) > 240;
        return white;
    }
    QPoint centreOf(QWidget* view) { return view->mapTo(&window(), view->rect().center()); }
    void clickShutter() { click(&window(), centreOf(screen().outlets().shutterButton)); }
    // The still capture's first step asks for a location: one line per picture.
    int pictures() const { return count("📍 [requestSingleLocationUpdate] Requesting location update"); }

    std::shared_ptr<RecordingHapticsSink> haptics;
};

} // namespace

TEST_F(ShutterTest, TheTimerButtonCyclesOffThreeFiveTenAndAnyOtherTimeStays)
{
    BundleImageButton* button = screen().outlets().timerButton;
    EXPECT_EQ(screen().parts().shutter.timerTime, 0);
    const std::pair<double, const char*> cycle[] = {{3, "timer_3"}, {5, "timer_5"}, {10, "timer_10"}, {0, "timer"}};
    for (const auto& [seconds, picture] : cycle) {
        click(&window(), centreOf(button));
        EXPECT_EQ(screen().parts().shutter.timerTime, seconds);
        EXPECT_EQ(button->picture(), BundlePicture::image(QString::fromLatin1(picture))) << picture;
    }
    // A time the button does not offer stays, and so does its picture.
    screen().parts().shutter.timerTime = 7;
    click(&window(), centreOf(button));
    EXPECT_EQ(screen().parts().shutter.timerTime, 7);
    EXPECT_EQ(button->picture(), BundlePicture::image(QStringLiteral("timer")));
    screen().parts().shutter.timerTime = 0;
}

TEST_F(ShutterTest, APressWhileTheShutterIsClosedOnlyTaps)
{
    const int before = pictures();
    screen().parts().shutter.shutterEnable = false;
    clickShutter();
    EXPECT_EQ(haptics->impacts(ImpactStyle::heavy), 1);
    EXPECT_EQ(count("shutterEnable == false"), 1);
    advance(1);
    EXPECT_EQ(pictures(), before);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 0);
    EXPECT_EQ(screen().parts().shutter.countDown, nullptr);
    screen().parts().shutter.shutterEnable = true;
}

TEST_F(ShutterTest, WithoutTheSelfTimerThePictureFollowsOnTheNextTurnWithTheSavingNoticeShown)
{
    const int before = pictures();
    clickShutter();
    EXPECT_EQ(haptics->impacts(ImpactStyle::heavy), 1);
    EXPECT_FALSE(screen().parts().shutter.shutterEnable);
    EXPECT_EQ(alpha(screen().outlets().mode_image), 0.0) << "automatic saving is on by default";
    EXPECT_EQ(alpha(screen().outlets().saveNotiBtn), 1.0);
    EXPECT_EQ(screen().parts().shutter.countDown, nullptr);
    EXPECT_EQ(pictures(), before);
    runMainQueue();
    EXPECT_EQ(pictures(), before + 1);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
}

TEST_F(ShutterTest, WithAutomaticSavingOffTheModeBadgeStays)
{
    camera_settings::autoSaveSetting().set(false);
    clickShutter();
    EXPECT_EQ(alpha(screen().outlets().mode_image), 1.0);
    EXPECT_EQ(alpha(screen().outlets().saveNotiBtn), 0.0);
    runMainQueue();
    camera_settings::autoSaveSetting().set(true);
}

TEST_F(ShutterTest, TheSelfTimerCountsDownOverTheCameraAreaAndASecondPressIsDropped)
{
    const int before = pictures();
    click(&window(), centreOf(screen().outlets().timerButton));
    ASSERT_EQ(screen().parts().shutter.timerTime, 3);
    // A camera area of 600 × 400 beside the shutter column.
    screen().outlets().mainView->setGeometry(0, 0, 600, 400);
    const QRect area(screen().outlets().mainView->mapTo(&window(), QPoint(225, 125)), QSize(150, 150));
    const int whiteBefore = whitePixels(area);
    clickShutter();

    QPointer<CountdownTimerView> countdown = screen().parts().shutter.countDown;
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->parentWidget(), screen().outlets().mainView);
    EXPECT_EQ(countdown->geometry(), QRect(225, 125, 150, 150));
    EXPECT_EQ(countdown->font(), Bundle::font(QStringLiteral("DINAlternate-Bold"), 80));
    EXPECT_EQ(countdown->color(), QColor(Qt::white));
    EXPECT_EQ(countdown->startedFrom(), 3);

    // The digits are painted white over the preview.
    advance(1.0);
    EXPECT_EQ(countdown->remaining(), 2);
    EXPECT_GT(whitePixels(area), whiteBefore + 100) << "the number and its ring";

    // A second press while counting: a heavy tap and the line, nothing more.
    clickShutter();
    EXPECT_EQ(haptics->impacts(ImpactStyle::heavy), 2);
    EXPECT_EQ(count("shutterEnable == false"), 1);
    EXPECT_EQ(screen().parts().shutter.countDown, countdown.data()) << "the countdown runs on";

    advance(1.98);
    EXPECT_EQ(pictures(), before);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 0);
    advance(0.03);
    EXPECT_EQ(pictures(), before + 1) << "the picture at 3 s";
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    ASSERT_TRUE(countdown);
    EXPECT_FALSE(countdown->isVisible()) << "the countdown leaves the camera area at its end";

    // The next self-timer replaces it.
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return screen().parts().shutter.shutterEnable;
    }));
    clickShutter();
    pumpEvents();
    EXPECT_FALSE(countdown);
    ASSERT_TRUE(screen().parts().shutter.countDown);
    EXPECT_TRUE(screen().parts().shutter.countDown->isVisible());
    advance(3.01);
    EXPECT_EQ(pictures(), before + 2);
    screen().parts().shutter.timerTime = 0;
}

// A press on a home the disk no longer lets Kiplo write: the photo is kept nowhere (it waits in
// memory), and the person sees "Save failed" over the camera, painted on the window.
TEST_F(ShutterTest, APressOnAReadOnlyHomeShowsThatThePhotoWasNotSaved)
{
    const ReadOnlyFolder readOnly(homeDir());
    if (!readOnly.active())
        GTEST_SKIP() << readOnly.problem();
    clickShutter();
    TextNotice* notice = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            runMainQueue();
            for (TextNotice* shown : window().findChildren<TextNotice*>())
                if (shown->text() == "Save failed")
                    notice = shown;
            return notice != nullptr;
        },
        kWorkWait));
    EXPECT_TRUE(log.contains("Nothing on disk holds a pressed photo; the screen is told"));
    // The card over the camera area: dark at its ends, white letters in its middle.
    const QRect card(notice->mapTo(&window(), QPoint(0, 0)), notice->size());
    const QRect end(card.left() + 4, card.top() + 10, 20, card.height() - 20);
    const QRect middle(card.center().x() - 60, card.top() + 10, 120, card.height() - 20);
    const auto isWhite = [](QRgb pixel) { return qGray(pixel) > 200; };
    const auto whiteIn = [&](const QImage& painted, const QRect& area) {
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                white += isWhite(painted.pixel(x, y));
        return white;
    };
    const QImage painted = paintedWhen(&window(), [&](const QImage& image) {
        return meanColor(image, end).luma() < 70 && whiteIn(image, middle) > 40;
    });
    EXPECT_LT(meanColor(painted, end).luma(), 70) << "the dark card";
    EXPECT_GT(whiteIn(painted, middle), 40) << "its white text";
    EXPECT_EQ(whiteIn(painted, end), 0);
}

TEST_F(CameraScreenTest, InTheLensPickersDepthModeThePressKeepsTheModeBadge)
{
    kiplo::camera::testing::CameraEnv cameras("front,back,depth");
    UserDefaults::standard().set("lastSelectedCameraButton", Value("frontCamera"));
    UserDefaults::standard().set("key_depthDataEnable", Value(true));
    show();
    runMainQueue();
    ASSERT_TRUE(CameraSelectViewController::instance());
    ASSERT_TRUE(CameraSelectViewController::instance()->enableDepthMap());
    // A long self-timer: the press is seen, the picture never taken here.
    screen().parts().shutter.timerTime = 10;
    click(&window(), screen().outlets().shutterButton->mapTo(&window(), screen().outlets().shutterButton->rect().center()));
    EXPECT_FALSE(screen().parts().shutter.shutterEnable);
    EXPECT_EQ(alpha(screen().outlets().mode_image), 1.0);
    EXPECT_EQ(alpha(screen().outlets().saveNotiBtn), 0.0);
    if (screen().videoCamera)
        screen().videoCamera->stop();
}
