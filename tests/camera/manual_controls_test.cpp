// The camera screen's manual controls on the synthetic camera: the exposure slider halves a
// positive bias, the pickers steer bias and zoom inside the camera's ranges, the ISO and shutter
// dials act only in the manual modes and never in the background, the focus slider locks the
// lens; the observed camera fills the automatic panel's readouts (on the main thread) and keeps
// the white-balance panel in step only while the camera balances itself. What the preview shows
// follows ISO, shutter and bias. The manual controls alone, given fakes of the session and the
// camera modes, do what the screen's do.
#include "camera/ViewController.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/manual/ManualControls.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "controls/BiasSliderView.h"
#include "controls/PickerDials.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/MainQueue.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

// The screen loaded, its camera reset by the normal flow, the device observers in place.
class ManualControlsTest : public CameraScreenTest {
protected:
    void SetUp() override
    {
        load();
        runMainQueue();
        advance(0.5);
        finishStartupCameraWork();
        ASSERT_TRUE(screen().parts().session.cameraDevice && screen().parts().cameraModes.menualCamera.session);
        device = screen().parts().session.cameraDevice;
    }
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    std::shared_ptr<media::CaptureDevice> device;
};

// The session as the manual controls see it: a camera, and the background flag.
struct FakeSession final : CameraAccess {
    std::shared_ptr<media::CaptureDevice> camera_;
    bool background = false;
    std::shared_ptr<media::CaptureDevice> device() const override { return camera_; }
    std::shared_ptr<MidasCamera> camera() const override { return nullptr; }
    int position() const override { return 1; }
    int orientation() const override { return 1; }
    int videoOrientation() const override { return 3; }
    bool depthModeOn() const override { return false; }
    bool inBackground() const override { return background; }
    void adoptDevice(const std::shared_ptr<media::CaptureDevice>&) override {}
    void pauseCamera() override {}
    void trackDeviceOrientation() override {}
    void setVolumeShutterBlock(bool) override {}
    void setVolumeTouchEnable(bool) override {}
};

// The manual-exposure camera, recording what it is told instead of telling a camera.
struct RecordingManualCamera final : MenualCamera {
    std::vector<std::string> told;
    void setISO(int iso) override { told.push_back("ISO " + std::to_string(iso)); }
    void changeExposerDuration(double x) override { told.push_back("1/" + std::to_string(std::lround(x))); }
    std::string isoText() const override { return "ISO 321"; }
    std::string exposureDurationText() const override { return "1/123s"; }
};

// The camera modes as the manual controls see them: the mode and the manual camera.
struct FakeModes final : ModeSteps {
    int cameraMode = 0;
    RecordingManualCamera manual;
    int mode() const override { return cameraMode; }
    void restoreCameraMode(int) override {}
    void touch_cameraMode() override {}
    MenualCamera& manualCamera() override { return manual; }
    double longExposureSeconds() const override { return 1; }
    bool longExposureRunning() const override { return false; }
    void setLongExposureRunning(bool) override {}
    void installShakeDetectionView() override {}
    void removeShakeDetectionView() override {}
};

} // namespace

TEST(ManualControlsAlone, TheDialsActOnlyInTheManualModesAndOutOfTheBackgroundAndTheReadoutsComeFromTheManualCamera)
{
    kiplo::camera::testing::CameraEnv cameras("back");
    FakeSession session;
    session.camera_ = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                          media::DevicePosition::back);
    ASSERT_TRUE(session.camera_);
    FakeModes modes;
    QLabel iso, speed;
    CameraOutlets outlets;
    outlets.autoCameraInfoLabel = &iso;
    outlets.autoCameraSpeedInfoLabel = &speed;
    ManualControls controls(outlets, session, modes);

    struct Case {
        int mode;
        bool background;
        bool taken;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, false, true}, Case{1, true, false}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.background ? " in the background" : ""));
        modes.cameraMode = c.mode;
        session.background = c.background;
        modes.manual.told.clear();
        controls.currentIso = 100;
        controls.setISO(400);
        controls.setShutterSpeed(0, 250);
        controls.setShutterSpeed(1, 60); // only the shutter dial's key
        controls.setShutterSpeed(0, NAN);
        EXPECT_EQ(modes.manual.told, c.taken ? (std::vector<std::string>{"ISO 400", "1/250"}) : std::vector<std::string>{});
        EXPECT_EQ(controls.currentIso, c.taken ? 400 : 100);
    }

    // The observed camera's exposure fills the readouts from the manual camera.
    controls.observeValue(DeviceChange{media::DeviceKey::exposureTargetOffset, std::nullopt});
    EXPECT_EQ(iso.text(), "ISO 321");
    EXPECT_EQ(speed.text(), "1/123s");

    // The pickers steer the session's camera inside its ranges; no camera, nothing.
    session.background = false;
    controls.pickerValueChanged("bias", -100);
    EXPECT_EQ(session.camera_->exposureTargetBias(), session.camera_->minExposureTargetBias());
    controls.handle_expose(2);
    EXPECT_EQ(session.camera_->exposureTargetBias(), 1);
    session.background = true;
    controls.pickerValueChanged("zoom", 2);
    EXPECT_EQ(session.camera_->videoZoomFactor(), 1) << "not in the background";
    session.background = false;
    controls.pickerValueChanged("zoom", 2);
    EXPECT_EQ(session.camera_->videoZoomFactor(), 2);
    const auto camera = session.camera_;
    session.camera_ = nullptr;
    controls.handle_expose(-1);
    EXPECT_EQ(camera->exposureTargetBias(), 1);
}

TEST_F(ManualControlsTest, TheExposureSliderHalvesAPositiveBiasAndThePickersStayInsideTheCamerasRanges)
{
    ViewController& s = screen();
    struct Case {
        float slider;
        float bias;
    };
    for (const Case& c : {Case{2, 1}, Case{-2, -2}, Case{0.5f, 0.25f}, Case{-20, -8}, Case{40, 8}}) {
        s.parts().manualControls.handle_expose(c.slider);
        EXPECT_EQ(device->exposureTargetBias(), c.bias) << c.slider;
    }
    s.parts().manualControls.handle_expose(NAN);
    EXPECT_EQ(device->exposureTargetBias(), 8) << "not a number: ignored";

    // The pickers report through the screen.
    s.Kiplo_VPickerView_Delegate_Changed("bias", 1.5f);
    EXPECT_EQ(device->exposureTargetBias(), 1.5f);
    s.Kiplo_VPickerView_Delegate_Changed("bias", -100);
    EXPECT_EQ(device->exposureTargetBias(), device->minExposureTargetBias());
    s.Kiplo_VPickerView_Delegate_Changed("zoom", 2);
    EXPECT_EQ(device->videoZoomFactor(), 2);
    s.Kiplo_VPickerView_Delegate_Changed("zoom", 1000);
    EXPECT_EQ(device->videoZoomFactor(), device->maxAvailableVideoZoomFactor());
    s.Kiplo_VPickerView_Delegate_Changed("zoom", 0);
    EXPECT_EQ(device->videoZoomFactor(), device->minAvailableVideoZoomFactor());
    s.Kiplo_VPickerView_Delegate_Changed("Zoom", 3);
    s.Kiplo_VPickerView_Delegate_Changed("iso", 3);
    s.Kiplo_VPickerView_Delegate_Changed("zoom", INFINITY);
    EXPECT_EQ(device->videoZoomFactor(), device->minAvailableVideoZoomFactor()) << "other keys, no number";
    EXPECT_EQ(device->exposureTargetBias(), device->minExposureTargetBias());

    // The focus slider (its report when the finger lifts) locks the lens.
    emit s.outlets().focusControl->valueChanged(0.3f);
    EXPECT_EQ(device->focusMode(), media::FocusMode::locked);
    EXPECT_FLOAT_EQ(device->lensPosition(), 0.3f);
    s.parts().manualControls.handle_focus(-3);
    EXPECT_EQ(device->lensPosition(), 0.0f);
    s.parts().manualControls.handle_focus(7);
    EXPECT_EQ(device->lensPosition(), 1.0f);

    // A refused lock: its line, nothing changed.
    device->setConfigurationLockAvailable(false);
    s.parts().manualControls.handle_expose(-1);
    s.Kiplo_VPickerView_Delegate_Changed("zoom", 3);
    s.parts().manualControls.handle_focus(0.5f);
    device->setConfigurationLockAvailable(true);
    EXPECT_EQ(device->exposureTargetBias(), device->minExposureTargetBias());
    EXPECT_EQ(device->videoZoomFactor(), device->minAvailableVideoZoomFactor());
    EXPECT_EQ(device->lensPosition(), 1.0f);
    int refused = 0;
    for (const std::string& line : log.lines())
        refused += line.rfind("Could not lock device for configuration: ", 0) == 0;
    EXPECT_EQ(refused, 3);
}

TEST_F(ManualControlsTest, TheDialsActOnlyInTheManualModesAndNotInTheBackgroundWhereBiasAndFocusStillDo)
{
    ViewController& s = screen();
    const float isoBefore = device->ISO();
    s.parts().cameraModes.cameraMode = 0;
    s.outlets().iso_slider->delegate->setISO(800);
    s.outlets().shutter_slider->delegate->setShutterSpeed(0, 250);
    EXPECT_EQ(device->exposureMode(), media::ExposureMode::continuousAutoExposure) << "automatic: nothing";
    EXPECT_EQ(s.parts().manualControls.currentIso, 100);
    EXPECT_EQ(s.parts().manualControls.currentShutterSpeed, 0.4);

    for (int mode : {1, 2}) {
        s.parts().cameraModes.cameraMode = mode;
        const int iso = 400 * mode;
        s.parts().manualControls.setISO(iso);
        EXPECT_EQ(device->exposureMode(), media::ExposureMode::custom) << mode;
        EXPECT_EQ(device->ISO(), float(iso)) << mode;
        EXPECT_EQ(s.parts().manualControls.currentIso, iso);
        s.parts().manualControls.setShutterSpeed(0, 125.0 * mode);
        EXPECT_EQ(device->exposureDuration(), media::MediaTime(1, 125 * mode)) << mode;
        EXPECT_EQ(device->ISO(), float(iso)) << "the ISO kept";
        EXPECT_EQ(s.parts().manualControls.currentShutterSpeed, 125.0 * mode);
    }
    s.parts().manualControls.setShutterSpeed(1, 30);
    s.parts().manualControls.setShutterSpeed(0, NAN);
    EXPECT_EQ(device->exposureDuration(), media::MediaTime(1, 250)) << "another key, no number: nothing";
    EXPECT_EQ(s.parts().manualControls.currentShutterSpeed, 250);
    s.parts().manualControls.setISO(100000);
    EXPECT_EQ(device->ISO(), device->activeFormat().maxISO) << "clamped by the manual camera";
    EXPECT_NE(isoBefore, device->ISO());

    // In the background: zoom, ISO and shutter wait; bias and focus do not.
    s.isBackground = true;
    s.parts().manualControls.setISO(200);
    s.parts().manualControls.setShutterSpeed(0, 60);
    s.Kiplo_VPickerView_Delegate_Changed("zoom", 2);
    s.Kiplo_VPickerView_Delegate_Changed("bias", -1);
    s.parts().manualControls.handle_focus(0.2f);
    EXPECT_EQ(device->ISO(), device->activeFormat().maxISO);
    EXPECT_EQ(device->exposureDuration(), media::MediaTime(1, 250));
    EXPECT_EQ(device->videoZoomFactor(), 1);
    EXPECT_EQ(s.parts().manualControls.currentIso, 100000);
    EXPECT_EQ(device->exposureTargetBias(), -1);
    EXPECT_FLOAT_EQ(device->lensPosition(), 0.2f);
    s.isBackground = false;
}

TEST_F(ManualControlsTest, TheReadoutsFollowTheCamerasMeteringOnTheMainThread)
{
    ViewController& s = screen();
    // The running camera meters: the automatic panel reads it out.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return !s.outlets().autoCameraInfoLabel->text().isEmpty();
    }));
    EXPECT_EQ(s.outlets().autoCameraInfoLabel->text().toStdString(), s.parts().cameraModes.menualCamera.isoText());
    EXPECT_EQ(s.outlets().autoCameraSpeedInfoLabel->text().toStdString(), s.parts().cameraModes.menualCamera.exposureDurationText());
    EXPECT_TRUE(s.outlets().autoCameraSpeedInfoLabel->text().startsWith("1/"));
    s.outlets().autoCameraInfoLabel->setText({});
    s.outlets().autoCameraSpeedInfoLabel->setText({});
    // The camera changes from another thread: the readouts wait for the main thread.
    std::thread([&] {
        device->lockForConfiguration();
        device->setExposureModeCustom(media::MediaTime(1, 500), 640);
        device->unlockForConfiguration();
    }).join();
    EXPECT_TRUE(s.outlets().autoCameraInfoLabel->text().isEmpty()) << "not from the camera's thread";
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return !s.outlets().autoCameraInfoLabel->text().isEmpty();
    }));
    EXPECT_EQ(s.outlets().autoCameraInfoLabel->text(), "ISO 640");
    EXPECT_EQ(s.outlets().autoCameraSpeedInfoLabel->text(), "1/500s");

    // The audio session's volume is only heard.
    ManualControls& controls = s.parts().manualControls;
    controls.observeValue(std::string_view("outputVolume"));
    controls.observeValue(std::string_view("somethingElse"));
    EXPECT_EQ(count("+++ observeValue outputVolume"), 1);
}

TEST_F(ManualControlsTest, TheReadoutsShowTheCamerasExposureOnceItIsObservedThoughItsMeteringNeverChanges)
{
    ViewController& s = screen();
    // A camera that meters no more: stopped, as the window test leaves it (a computer's camera
    // never reports its metering at all).
    s.videoCamera->stop();
    ASSERT_TRUE(pumpUntil([&] { return !s.videoCamera->isRunning(); }));
    runMainQueue();
    s.outlets().autoCameraInfoLabel->setText({});
    s.outlets().autoCameraSpeedInfoLabel->setText({});
    s.parts().cameraReset.addDeviceObservers(device);
    runMainQueue();
    EXPECT_EQ(s.outlets().autoCameraInfoLabel->text().toStdString(), s.parts().cameraModes.menualCamera.isoText());
    EXPECT_EQ(s.outlets().autoCameraSpeedInfoLabel->text().toStdString(), s.parts().cameraModes.menualCamera.exposureDurationText());
    EXPECT_TRUE(s.outlets().autoCameraInfoLabel->text().startsWith("ISO "));
}

TEST_F(ManualControlsTest, TheWhiteBalancePanelFollowsTheCameraOnlyWhileItBalancesItselfAndOnlyForANewValue)
{
    ViewController& s = screen();
    WhiteBalanceController* panel = s.whiteBalanceController();
    ASSERT_TRUE(panel);
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    runMainQueue();
    panel->togglePanel();
    setAlpha(s.outlets().WBPanel, 1);
    auto heard = [&](std::optional<media::WhiteBalanceGains> gains) {
        panel->wbLabel->setText("shown");
        s.parts().manualControls.observeValue(DeviceChange{media::DeviceKey::deviceWhiteBalanceGains, gains});
        runMainQueue();
        return panel->wbLabel->text() != "shown";
    };
    const media::WhiteBalanceGains gains = device->deviceWhiteBalanceGains();
    device->lockForConfiguration();
    device->setWhiteBalanceModeLocked(device->deviceWhiteBalanceGains(media::TemperatureAndTint{3000, 0}));
    device->unlockForConfiguration();
    EXPECT_FALSE(heard(gains)) << "the user's locked balance stands";
    device->lockForConfiguration();
    device->setWhiteBalanceMode(media::WhiteBalanceMode::continuousAutoWhiteBalance);
    device->unlockForConfiguration();
    EXPECT_FALSE(heard(std::nullopt)) << "a record without its new value";
    EXPECT_TRUE(heard(gains));
    EXPECT_TRUE(panel->wbLabel->text().endsWith(" K"));
}

TEST_F(ManualControlsTest, InTheShownScreenISOAndShutterAndBiasChangeWhatThePreviewShows)
{
    show();
    runMainQueue();
    ViewController& s = screen();
    ASSERT_TRUE(s.videoCamera->isRunning() || pumpUntil([&] { return s.videoCamera->isRunning(); }));
    // The preview's mean brightness once frames made after `change` are shown.
    auto brightness = [&] {
        const QImage shot = s.filterView->displayedImage();
        return shot.isNull() ? -1.0 : meanColor(shot, shot.rect()).luma();
    };
    auto settleAt = [&](auto&& condition) {
        return pumpUntil([&] {
            runMainQueue();
            return condition(brightness());
        });
    };
    // The brightness once three readings a tenth of a second apart agree.
    auto steadyBrightness = [&] {
        std::vector<double> readings;
        EXPECT_TRUE(pumpUntil([&] {
            runMainQueue();
            QTest::qWait(100);
            readings.push_back(brightness());
            const std::size_t n = readings.size();
            return n >= 3 && readings[n - 1] > 0 && std::abs(readings[n - 1] - readings[n - 2]) < 1
                   && std::abs(readings[n - 2] - readings[n - 3]) < 1;
        }));
        return readings.empty() ? 0.0 : readings.back();
    };
    // Manual mode from the mode button.
    click(&window(), s.outlets().modeBtn->mapTo(&window(), s.outlets().modeBtn->rect().center()));
    ASSERT_EQ(s.parts().cameraModes.cameraMode, 1);
    // The dials turn to the camera's exposure (reporting as they turn), then the user's values.
    advance(0.5);
    s.outlets().shutter_slider->finishAnimations();
    s.outlets().iso_slider->finishAnimations();
    runMainQueue();
    s.parts().manualControls.setShutterSpeed(0, 60);
    s.parts().manualControls.setISO(100);
    ASSERT_TRUE(settleAt([](double l) { return l >= 0; }));
    // Let the frames of ISO 100 arrive.
    const double base = steadyBrightness();
    s.parts().manualControls.setISO(1600);
    EXPECT_TRUE(settleAt([&](double l) { return l > base + 40; })) << "ISO 1600 brightens it: " << brightness() << " vs " << base;
    const double bright = brightness();
    s.parts().manualControls.setShutterSpeed(0, 1000);
    EXPECT_TRUE(settleAt([&](double l) { return l < bright - 40; })) << "1/1000 s darkens it";

    // Back to automatic: the bias wheel at +2 brightens it.
    click(&window(), s.outlets().modeBtn->mapTo(&window(), s.outlets().modeBtn->rect().center()));
    ASSERT_EQ(s.parts().cameraModes.cameraMode, 0);
    s.Kiplo_VPickerView_Delegate_Changed("bias", 0);
    const double automatic = steadyBrightness();
    s.Kiplo_VPickerView_Delegate_Changed("bias", 2);
    EXPECT_TRUE(settleAt([&](double l) { return l > automatic + 25; })) << brightness() << " vs " << automatic;
    // The automatic panel reads the camera out.
    EXPECT_TRUE(s.outlets().autoCameraInfoLabel->text().startsWith("ISO "));
    EXPECT_TRUE(s.outlets().autoCameraSpeedInfoLabel->text().startsWith("1/"));
}
