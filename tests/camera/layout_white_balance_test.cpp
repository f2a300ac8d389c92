// The white-balance panel on the camera screen's synthetic camera: nothing reaches the camera
// before the panel is opened; the dials and presets lock clamped gains and name the temperature;
// the automatic button hands the white balance back and quiets the dials; the labels' languages.
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"

#include "camera/ViewController.h"
#include "camera/layout/TintSlider.h"
#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/WhiteBalance.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraSessionTest;

namespace {

// Takes the panel's place as the tint dial's delegate and keeps each reported value in order, so
// an empty vector means the dial stayed silent.
struct TintRecorder : TintSliderDelegate {
    std::vector<float> values;
    void tintSliderChanged(float value) override { values.push_back(value); }
};

// Each test starts with the screen's own panel loaded but not opened, the reset's automatic
// balance answered and both dials at rest. Tests call togglePanel() themselves when they need the
// panel to act on the camera.
class WhiteBalancePanel : public CameraSessionTest {
protected:
    void SetUp() override
    {
        CameraSessionTest::SetUp();
        screen().parts().cameraReset.resetCamera();
        ASSERT_TRUE(screen().parts().session.cameraDevice);
        // Read after the reset, because a reset can give the session another device. A failed
        // ASSERT here or below ends SetUp, and gtest then skips the test body, so no test runs
        // with a null device or panel.
        device = screen().parts().session.cameraDevice;
        panel = WhiteBalanceController::instance();
        ASSERT_TRUE(panel);
        // The reset's automatic white balance has answered: its camera work is done and its
        // answer shown, so it cannot land in the middle of a test.
        finishStartupCameraWork();
        // The suffix tells the answer from the text the panel loads with: a fresh panel reads
        // "5200", an answered one ends in " K".
        settle([&] { return temperatureLabel().endsWith(" K"); });
        // The dials' first turn to their starting rows is over: a dial whose reporting a test
        // switches on reports no row it passes on the way.
        panel->wbSlider->finishAnimations();
        panel->tintSlider->finishAnimations();
    }
    void TearDown() override
    {
        // Both overrides are set through static functions and would outlive the fixture. They are
        // cleared here so that a test that chose "ko-KR" or "US" does not change the label names
        // in the next one.
        Locale::setPreferredLanguagesForTesting({});
        Locale::setRegionCodeForTesting({});
        CameraSessionTest::TearDown();
    }
    // Lets the automatic white balance's camera work (on a global queue) come back to the main
    // thread until `done`.
    void settle(const std::function<bool()>& done)
    {
        // The main queue runs before each check, since the answer is delivered there and `done`
        // could otherwise never become true. Running out of tries is recorded as a failure, and
        // the test then goes on.
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] {
            kiplo::testing::runMainQueue();
            return done();
        }));
    }
    // Locks the camera's white balance at `kelvin` as a person would with the dial.
    void lockAt(float kelvin)
    {
        // Goes straight to the device and past the panel, so the panel's temp, tint and labels
        // keep what they had. The tint is 0, and the mode changes only between the lock and the
        // unlock.
        device->lockForConfiguration();
        device->setWhiteBalanceModeLocked(device->deviceWhiteBalanceGains(media::TemperatureAndTint{kelvin, 0}));
        device->unlockForConfiguration();
    }
    QString temperatureLabel() const { return panel->wbLabel->text(); }
    QString presetLabel() const { return panel->wbPresetLabel->text(); }

    // A shared hold on the device seen in SetUp. It does not follow the session: after another
    // reset it must be read again, as the reset test does on each pass.
    std::shared_ptr<media::CaptureDevice> device;
    // Not owned. It stays on the screen's own panel even when another panel loads later and
    // becomes instance().
    WhiteBalanceController* panel = nullptr;
};

} // namespace

// Uses no fixture, because it checks the state before any panel has loaded. Construction alone
// leaves instance() null; viewDidLoad() is what registers the panel. The first check therefore
// needs a process in which no earlier panel is still registered.
TEST(WhiteBalanceLoad, ThePanelLoadsWithDaylightAndAutoAndBecomesTheInstance)
{
    WhiteBalanceController loaded;
    EXPECT_EQ(WhiteBalanceController::instance(), nullptr);
    loaded.viewDidLoad();
    EXPECT_EQ(WhiteBalanceController::instance(), &loaded);
    EXPECT_EQ(loaded.wbLabel->text(), "5200");
    EXPECT_EQ(loaded.wbPresetLabel->text(), "AUTO");
    // The starting temperature and the starting label are independent: temp is 2400 while the
    // label reads "5200". Neither may be derived from the other before the first answer or choice.
    EXPECT_EQ(loaded.temp, 2400);
    EXPECT_EQ(loaded.wbSlider->frame(), QRect(40, 85, 160, 25));
    EXPECT_EQ(loaded.tintSlider->frame(), QRect(40, 150, 160, 25));
    EXPECT_EQ(loaded.panelBg->findChildren<QWidget*>().size(), 1) << "the dark blur";
}

TEST_F(WhiteBalancePanel, BeforeItOpensTheDialsAndPresetsLeaveTheCameraAndLabelsAlone)
{
    // The reset's answer has already written both labels, so their texts are recorded here instead
    // of being compared with fixed ones.
    const QString shownTemperature = temperatureLabel(), shownPreset = presetLabel();
    EXPECT_EQ(panel->wbSlider->frame(), QRect(40, 85, 160, 25));
    EXPECT_EQ(panel->tintSlider->frame(), QRect(40, 150, 160, 25));
    EXPECT_EQ(panel->wbSlider->delegate, panel);
    EXPECT_EQ(panel->tintSlider->delegate, panel);
    const auto mode = device->whiteBalanceMode();
    const auto gains = device->deviceWhiteBalanceGains();
    // The handlers are called directly, as the dials would call their delegate, so the dials' own
    // reporting switch plays no part. Whatever holds these calls back has to be in the panel.
    panel->wbSliderChanged(3000);
    panel->tintSliderChanged(40);
    panel->shadeButton->click();
    EXPECT_EQ(device->whiteBalanceMode(), mode);
    EXPECT_EQ(device->deviceWhiteBalanceGains(), gains);
    EXPECT_EQ(temperatureLabel(), shownTemperature);
    EXPECT_EQ(presetLabel(), shownPreset);
    EXPECT_FALSE(panel->isOpened);
    // A temperature that is no preset logs this line once the panel is open. Its absence after
    // 3000 shows that the handler stopped before naming the value.
    EXPECT_EQ(count("custom"), 0);
}

TEST_F(WhiteBalancePanel, ADialTemperatureLocksItsGainsAndNamesTheValueNotTheWay)
{
    // Opening is what ties the panel to the camera: maximumValue becomes 4 here, the same upper
    // limit to which clampGains() cuts a gain of 5.2.
    panel->togglePanel();
    EXPECT_TRUE(panel->isOpened);
    EXPECT_EQ(panel->maximumValue, 4);
    EXPECT_EQ(count("self.maximumValue : 4.0"), 1);
    panel->wbSliderChanged(5300);
    EXPECT_EQ(count("WbSliderSlideChanged : 5300.0"), 1);
    EXPECT_EQ(temperatureLabel(), "5300 K");
    EXPECT_EQ(presetLabel(), "CUSTOM");
    EXPECT_EQ(count("custom"), 1);
    EXPECT_EQ(device->whiteBalanceMode(), media::WhiteBalanceMode::locked);
    // The device holds gains and not a temperature, so 5300 K is converted to gains and back. The
    // comparison allows 30 K for that round trip.
    EXPECT_NEAR(device->temperatureAndTintValues(device->deviceWhiteBalanceGains()).temperature, 5300, 30);
    // The dial on 5200 is "DAYLIGHT", a tint keeps the temperature.
    panel->wbSliderChanged(5200);
    EXPECT_EQ(presetLabel(), "DAYLIGHT");
    // The preset name depends on the temperature alone, so a tint of -30 at 5200 K leaves
    // "DAYLIGHT" in place and does not turn it into "CUSTOM".
    panel->tintSliderChanged(-30);
    EXPECT_EQ(panel->temp, 5200);
    EXPECT_EQ(panel->tint, -30);
    EXPECT_EQ(presetLabel(), "DAYLIGHT");
    EXPECT_EQ(count("tintSliderSlideChanged : -30.0"), 1);
}

TEST_F(WhiteBalancePanel, EachPresetButtonSetsItsTemperatureWithoutTintAndTurnsTheDial)
{
    panel->togglePanel();
    struct Case {
        QAbstractButton* button;
        float kelvin;
        const char* english;
        const char* korean;
    };
    // The names are compared letter for letter with what the panel writes, so a changed label text
    // has to be changed here as well.
    const Case cases[] = {{panel->tungstenButton, 2700, "TUNGSTEN", "백열등"},
                          {panel->fluorescentButton, 4200, "FLUORESENT", "형광등"},
                          {panel->dayLightButton, 5200, "DAYLIGHT", "맑은날"},
                          {panel->cloudyButton, 6000, "CLOUDY", "흐린날"},
                          {panel->shadeButton, 8000, "SHADER", "그늘"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // Set away from 0 before each click, so that the 0 checked below can only come from the
        // button.
        panel->tint = 50;
        // The language is set before the click because the name is chosen while the click is
        // handled. The second click keeps the same temperature and shows that the name is worked
        // out again and not kept from the first.
        Locale::setPreferredLanguagesForTesting({"en-US"});
        c.button->click();
        panel->wbSlider->finishAnimations();
        EXPECT_EQ(panel->temp, c.kelvin);
        EXPECT_EQ(panel->tint, 0);
        EXPECT_EQ(temperatureLabel(), QString::number(int(c.kelvin)) + " K");
        EXPECT_EQ(presetLabel(), QString::fromUtf8(c.english));
        // The selected row indexes the dial's data and must give exactly the preset's temperature,
        // so each of the five presets has to be a row of the dial.
        EXPECT_EQ(panel->wbSlider->data()[std::size_t(panel->wbSlider->selectedRow())], c.kelvin);
        Locale::setPreferredLanguagesForTesting({"ko-KR"});
        c.button->click();
        EXPECT_EQ(presetLabel(), QString::fromUtf8(c.korean));
    }
    EXPECT_EQ(count("custom"), 0);
    // Presets match exactly: 8000 is one, while 8000.5 already counts as custom. The second
    // argument asks for the Korean name.
    EXPECT_EQ(WhiteBalanceController::presetName(8000.5f, true), QString::fromUtf8("커스텀"));
}

TEST_F(WhiteBalancePanel, GainsOutsideTheCamerasRangeNeverReachIt)
{
    // Before the panel is opened there are no limits to apply, so the gains come back unchanged.
    EXPECT_EQ(panel->clampGains({0.8f, 2.0f, 5.2f}), (media::WhiteBalanceGains{0.8f, 2.0f, 5.2f})) << "no camera taken yet";
    panel->togglePanel();
    // Each channel is clamped by itself to 1.0 to 4.0: 0.8 rises to 1.0, 2.0 stays and 5.2 drops
    // to 4.0. The channels are not scaled together, so their ratios can change.
    EXPECT_EQ(panel->clampGains({0.8f, 2.0f, 5.2f}), (media::WhiteBalanceGains{1.0f, 2.0f, 4.0f}));
    // The setter clamps before it hands the gains over: 0.5, 1.5 and 9.0 arrive at the device as
    // 1.0, 1.5 and 4.0.
    panel->setWhiteBalanceGains({0.5f, 1.5f, 9.0f});
    EXPECT_EQ(device->deviceWhiteBalanceGains(), (media::WhiteBalanceGains{1.0f, 1.5f, 4.0f}));
    EXPECT_EQ(count("setWhiteBalanceGains"), 1);

    // A refused lock: a line, the camera as it was.
    device->setConfigurationLockAvailable(false);
    // After a refused lock the label and the camera disagree: the label reads 3000 K while the
    // device keeps the gains from the call above.
    panel->wbSliderChanged(3000);
    EXPECT_TRUE(log.contains("Could not lock device for configuration: "));
    EXPECT_EQ(device->deviceWhiteBalanceGains(), (media::WhiteBalanceGains{1.0f, 1.5f, 4.0f}));
    EXPECT_EQ(temperatureLabel(), "3000 K") << "the labels still follow";
    device->setConfigurationLockAvailable(true);
}

// Cameras with automatic controls only (set before the fixture's camera reset).
class WhiteBalanceWithoutManualControls : public WhiteBalancePanel {
    // As a member it is built with the fixture, before gtest calls SetUp, and it lasts until after
    // TearDown. Setting it inside a test body would come too late for the reset in SetUp.
    CameraEnv automaticOnly_{"front,back,nomanual"};
};

TEST_F(WhiteBalanceWithoutManualControls, ACameraThatCannotLockGainsOnlyChangesTheLabels)
{
    ASSERT_FALSE(device->isLockingWhiteBalanceWithCustomDeviceGainsSupported());
    // Taken before the panel opens, so the comparison at the end covers togglePanel() as well as
    // the dial's change.
    const auto mode = device->whiteBalanceMode();
    const auto gains = device->deviceWhiteBalanceGains();
    panel->togglePanel();
    panel->wbSliderChanged(3100);
    EXPECT_EQ(temperatureLabel(), "3100 K");
    EXPECT_EQ(presetLabel(), "CUSTOM");
    EXPECT_EQ(device->whiteBalanceMode(), mode);
    EXPECT_EQ(device->deviceWhiteBalanceGains(), gains);
}

TEST_F(WhiteBalancePanel, TheAutomaticButtonHandsBackAndQuietsTheDialsForAMoment)
{
    // Language and region disagree on purpose, so each label shows which of them chose it: "커스텀"
    // follows the language, "AUTO" after the button follows the region.
    Locale::setPreferredLanguagesForTesting({"ko-KR"});
    Locale::setRegionCodeForTesting("US");
    // Without frames the camera keeps the gains it is handed back with: its automatic balance
    // would change them at its next frame.
    screen().videoCamera->captureSession->stopRunning();
    panel->togglePanel();
    panel->wbSliderChanged(3000);
    // Both dials are switched to reporting first; otherwise the checks that the button switches
    // them off would pass without it doing anything.
    panel->tintSlider->delegateEnable = true;
    panel->tintSlider->selectValue(60);
    panel->wbSlider->delegateEnable = true;
    panel->autoButton->click();
    EXPECT_EQ(presetLabel(), QString::fromUtf8("커스텀")) << "the camera work runs on a global queue";
    settle([&] { return presetLabel() == "AUTO"; });
    EXPECT_EQ(device->whiteBalanceMode(), media::WhiteBalanceMode::continuousAutoWhiteBalance);
    EXPECT_EQ(presetLabel(), "AUTO") << "the region, not the language, after the automatic button";
    EXPECT_EQ(temperatureLabel(), WhiteBalanceController::temperatureText(
                                      device->temperatureAndTintValues(device->deviceWhiteBalanceGains()).temperature))
        << "the gains as the camera still holds them";
    // Converting through gains can land a few kelvin to either side, so 2994 K and 3006 K would
    // both pass.
    EXPECT_TRUE(temperatureLabel().startsWith("299") || temperatureLabel().startsWith("300")) << "near the manual 3000 K";
    EXPECT_EQ(panel->temp, 3000) << "the last manual value stays";
    EXPECT_EQ(panel->tint, 0);
    EXPECT_EQ(panel->tintSlider->value(), 0);
    EXPECT_FALSE(panel->wbSlider->delegateEnable);
    EXPECT_FALSE(panel->tintSlider->delegateEnable);
    TintRecorder recorder;
    panel->tintSlider->delegate = &recorder;
    panel->tintSlider->handleDoubleTap();
    // Moves the dial off 0, so the second double tap really changes the value from 30 to 0. The
    // first tap found it on 0 already, and a dial might stay silent for that reason alone.
    panel->tintSlider->selectValue(30);
    panel->tintSlider->handleDoubleTap();
    EXPECT_TRUE(recorder.values.empty()) << "silent";
    // The two advances bracket the quiet time: at 0.29 s the tint dial is still off, at 0.31 s it
    // reports again.
    kiplo::testing::advance(0.29);
    EXPECT_FALSE(panel->tintSlider->delegateEnable);
    kiplo::testing::advance(0.02);
    EXPECT_TRUE(panel->tintSlider->delegateEnable);
    EXPECT_FALSE(panel->wbSlider->delegateEnable) << "until the user drags it again";
    // The recorder is a local variable and the dial holds only a pointer to it, so the panel is
    // put back before the recorder goes out of scope.
    panel->tintSlider->delegate = panel;

    // The next change of the camera's own gains is named in the preferred language.
    setAlpha(screen().outlets().WBPanel, 1);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    EXPECT_EQ(presetLabel(), QString::fromUtf8("자동 화이트밸런스"));
    // The Korean region names the automatic button's answer in Korean.
    Locale::setRegionCodeForTesting("KR");
    // A second panel on the same session, not part of the screen. Its viewDidLoad() makes it the
    // instance, so from here the fixture's `panel` and instance() differ.
    auto korean = std::make_unique<WhiteBalanceController>(nullptr, QSize(240, 358), &screen().parts().session);
    korean->viewDidLoad();
    korean->togglePanel();
    korean->applyWhiteBalance();
    settle([&] { return korean->wbPresetLabel->text() == QString::fromUtf8("자동 화이트밸런스"); });
    EXPECT_EQ(korean->wbPresetLabel->text(), QString::fromUtf8("자동 화이트밸런스"));
}

// Following needs three things at once: the panel opened, its view visible and the camera
// balancing by itself. The test takes away one at a time and checks that the label stays as it
// was.
TEST_F(WhiteBalancePanel, TheCamerasOwnTemperatureIsFollowedOnlyWhileThePanelShowsAndTheCameraBalances)
{
    panel->wbLabel->setText("shown");
    setAlpha(screen().outlets().WBPanel, 1);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    EXPECT_EQ(temperatureLabel(), "shown") << "not opened";
    panel->togglePanel();
    // Locking at 4000 K first gives the device known gains; the switch to automatic then leaves
    // the hidden view as the reason for the label to stay.
    lockAt(4000);
    device->lockForConfiguration();
    device->setWhiteBalanceMode(media::WhiteBalanceMode::continuousAutoWhiteBalance);
    device->unlockForConfiguration();
    setAlpha(screen().outlets().WBPanel, 0);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    EXPECT_EQ(temperatureLabel(), "shown") << "the panel is closed";

    setAlpha(screen().outlets().WBPanel, 1);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    // Read from the device instead of written as a number, because the automatic balance may have
    // moved the gains since the lock at 4000 K.
    const float kelvin = device->temperatureAndTintValues(device->deviceWhiteBalanceGains()).temperature;
    EXPECT_EQ(temperatureLabel(), WhiteBalanceController::temperatureText(kelvin));
    EXPECT_EQ(presetLabel(), "AUTO");
    // Following writes the camera's value into temp, unlike the automatic button's answer, which
    // leaves the last manual value there.
    EXPECT_EQ(panel->temp, kelvin);
    panel->wbSlider->finishAnimations();
    // The dial has fixed rows and turns to one near the camera's value, so up to 50 K of
    // difference is allowed.
    EXPECT_NEAR(panel->wbSlider->data()[std::size_t(panel->wbSlider->selectedRow())], kelvin, 50);

    // The user's own setting stands while the camera is locked.
    panel->wbSliderChanged(7000);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    EXPECT_EQ(temperatureLabel(), "7000 K");
    // A refused lock: its line, the labels kept.
    device->lockForConfiguration();
    // Automatic mode is restored so that the refused lock is the only thing left to hold the label
    // at 7000 K. This must come before the refusal is switched on, since the change needs the lock
    // itself.
    device->setWhiteBalanceMode(media::WhiteBalanceMode::continuousAutoWhiteBalance);
    device->unlockForConfiguration();
    device->setConfigurationLockAvailable(false);
    panel->setCurrentTemp();
    kiplo::testing::runMainQueue();
    EXPECT_TRUE(log.contains("Failed to lock device for white balance configuration: "));
    EXPECT_EQ(temperatureLabel(), "7000 K");
    device->setConfigurationLockAvailable(true);
}

// The reset reaches the screen's own panel (its outlet), also when another panel loaded later.
TEST_F(WhiteBalancePanel, TheCameraResetHandsANewCameraBackToAutomaticWhiteBalance)
{
    for (const bool anotherPanel : {false, true}) {
        SCOPED_TRACE(anotherPanel ? "another panel loaded later" : "the screen's panel alone");
        std::unique_ptr<WhiteBalanceController> later;
        if (anotherPanel) {
            later = std::make_unique<WhiteBalanceController>();
            later->viewDidLoad();
            ASSERT_EQ(WhiteBalanceController::instance(), later.get());
        }
        // Read on each pass, since the reset of the pass before may have given the session another
        // device.
        device = screen().parts().session.cameraDevice;
        lockAt(3000);
        // A marker text, so that "AUTO" can only have been written by this reset and is not left
        // over from SetUp or the first pass.
        panel->wbPresetLabel->setText("locked");
        screen().parts().cameraReset.resetCamera();
        // presetLabel() reads the screen's own panel. In the second pass, a reset that went
        // through instance() would answer on `later`, and this wait would fail.
        settle([&] { return presetLabel() == "AUTO"; });
        EXPECT_EQ(screen().parts().session.cameraDevice->whiteBalanceMode(), media::WhiteBalanceMode::continuousAutoWhiteBalance);
        EXPECT_EQ(presetLabel(), "AUTO");
        // Camera work is finished before the pass ends, because `later` is destroyed there and the
        // next pass begins with another lock.
        finishStartupCameraWork();
        kiplo::testing::runMainQueue();
    }
}
