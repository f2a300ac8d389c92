#pragma once
// The camera modes: 0 automatic (the readouts and the exposure-bias wheel), 1 manual (the ISO
// and shutter dials), 2 long exposure (the shutter dial and the exposure-time strip above the
// preview). The mode button goes between automatic and manual (long exposure comes back only
// from the stored "cameraModeKey"); every change is stored first and applied once the manual
// camera has a session. Also the level guide each long exposure lays over the preview, and the
// manual-exposure camera the reset hands each new camera. Main thread.

#include "camera/PartInterfaces.h"
#include "camera/manual/MenualCamera.h"
#include "controls/LiveTimeControlView.h"
#include "platform/MainThreadHop.h"

#include <atomic>

class QWidget;

namespace kiplo {

class ShakeDetectionView;
struct CameraOutlets;

class CameraModes final : public ModeSteps, public Delegate_LiveTimeControlView {
public:
    static constexpr const char* cameraModeKey = "cameraModeKey";
    // The mode button's two light impacts lie this far apart.
    static constexpr double kImpactGap = 0.3;
    // The exposure-time strip: its top this far below the preview's (the window has no room above
    // the preview for its bookmarks), this far inside each side (clear of the shutter dial on the
    // left), this high; its range.
    static constexpr double kStripDrop = 4, kStripInset = 80, kStripHeight = 110;
    static constexpr float kStripMinimum = 0.2f, kStripMaximum = 1.0f, kStripStep = 0.2f;
    // A long exposure collects frames for this many times the picked duration.
    static constexpr double kCaptureFactor = 4;
    // The panels fade over this long.
    static constexpr double kPanelFade = 0.3;
    // In depth mode the manual mode waits this long for the portrait effect to go.
    static constexpr double kPortraitOffDelay = 0.5;
    // The mode badge: automatic, then manual.
    static constexpr double kAutoBadgeWidth = 35, kBadgeHeight = 18, kManualBadgeWidth = 18;

    // `host`: the screen the exposure-time strip lies on.
    CameraModes(const CameraOutlets& outlets, const CameraAccess& session, QWidget& host, OwnerGuard owner);
    ~CameraModes() override;

    // 0 automatic, 1 manual, 2 long exposure. Read by the frame queue.
    std::atomic<int> cameraMode{0};
    // A long exposure is collecting frames. Read by the frame queue.
    std::atomic<bool> liveCaptureStart{false};
    double liveCaptuerTime = 1.0;
    double lognExposureTime = 0.5;
    // The long exposure's time strip (mode 2 only) and the level guide while a long exposure
    // runs; owned by the widget tree.
    LiveTimeControlView* liveTimeControlView = nullptr;
    ShakeDetectionView* shakeView = nullptr;
    // The manual-exposure camera, handed the camera and session at every reset.
    MenualCamera menualCamera;

    // ---- ModeSteps
    int mode() const override { return cameraMode; }
    void restoreCameraMode(int mode) override;
    void touch_cameraMode() override;
    MenualCamera& manualCamera() override { return menualCamera; }
    double longExposureSeconds() const override { return liveCaptuerTime; }
    bool longExposureRunning() const override { return liveCaptureStart; }
    void setLongExposureRunning(bool running) override { liveCaptureStart = running; }

    void changeCameraMode(int mode);
    // The automatic panel: continuous automatic exposure, the readouts and the bias wheel (on 0).
    void showAutoPanel();
    // The manual panel: the ISO and shutter dials on the camera's present exposure. In depth
    // mode the portrait effect goes first (a notice), and the mode is switched again once it has.
    void showCustomPanel();
    // Adds the exposure-time strip (once).
    void installLiveTimeControlView();
    void setExposureTime(double duration) override;
    // A new level guide over the preview in place of the last; the guide taken away.
    void installShakeDetectionView() override;
    void removeShakeDetectionView() override;

private:
    // Keeps the strip on the preview's frame as the screen lays out.
    void placeStrip();
    // The badge (keeping its origin) and the mode button of a panel, then the fade to it.
    void switchPanels(bool manual);

    const CameraOutlets& outlets_;
    const CameraAccess& session_;
    QWidget& host_;
    OwnerGuard owner_;
};

} // namespace kiplo
