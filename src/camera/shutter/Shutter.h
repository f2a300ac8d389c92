#pragma once
// The shutter and the self-timer, and the still capture behind them. A press gives a heavy tap
// and is dropped while the shutter is closed; otherwise it closes the shutter, swaps the mode
// badge for the saving notice (automatic saving on, no portrait mode), counts the self-timer
// down over the camera area and then, with a light tap, takes the picture. This is the only place
// the self-timer is waited for.
//
// The shutter owns the capture pipeline's still-capture controller (capture/
// StillCaptureController.h) and is the camera screen as that controller sees it: the press's
// facts, the shutter opening again, the long exposure's start and end, the processing overlay,
// the review prompt, the camera paused and reset around the save preview. It hands the frame
// path's frames (long exposure, photos from a frame) to the controller. Main thread, except
// the frame path's calls.

#include "camera/PartInterfaces.h"
#include "capture/ProcessingOverlay.h"
#include "platform/MainThreadHop.h"

#include <QString>

#include <atomic>
#include <memory>

class QWidget;

namespace kiplo::capture {
class PortraitCaptureClass;
class StillCaptureController;
} // namespace kiplo::capture

namespace kiplo {

struct CameraOutlets;
namespace menu {
struct ScreenPresenters;
}

// The portrait (depth) capture object the shutter keeps for depth captures (capture/PortraitCapture.h).
using PortraitCaptureObject = capture::PortraitCaptureClass;

class Shutter final : public ShutterControl, public StillFrames {
public:
    // The countdown: 150 × 150 centred on the camera area.
    static constexpr double kCountdownSide = 150;
    static constexpr double kCountdownFontSize = 80;

    struct Peers {
        CameraAccess& session;
        ModeSteps& modes;
        ResetSteps& reset;
        // The screen's ratio, which a capture freezes.
        const ScreenSteps& preview;
        // The store's review page, which the review prompt opens.
        const menu::ScreenPresenters& presenters;
    };

    // `host`: the screen the review prompt and the countdown cover.
    Shutter(const CameraOutlets& outlets, Peers peers, QWidget& host, OwnerGuard owner);
    ~Shutter() override;
    Shutter(const Shutter&) = delete;
    Shutter& operator=(const Shutter&) = delete;

    bool shutterEnable = true;
    double timerTime = 0;
    // The countdown shown while the self-timer runs.
    CountdownTimerView* countDown = nullptr;
    // The device orientation and the RAW flag of the last press.
    int takenOrientation = 1;
    bool isRowMode = false;
    // While set, live frames are not shown. Read by the frame queue.
    std::atomic<bool> isPreviewEffectPaused{false};
    // The processing overlay while one is shown (capture/ProcessingOverlay.h).
    std::shared_ptr<ProcessingOverlay> processingMotionView;
    // The portrait capture object, made once the camera may be used.
    std::shared_ptr<PortraitCaptureObject> portraitCapture;

    // The still capture behind the shutter. Made with the shutter and never replaced: the frame
    // queue reaches its long exposure.
    capture::StillCaptureController& stillCapture() { return *still_; }
    // The same, for work that may outlive the screen (a photo already taken is still kept).
    const std::shared_ptr<capture::StillCaptureController>& sharedStillCapture() const { return still_; }
    // The screen is going: no photo still on its way reaches it from now on.
    void detach();

    void pressShutter();
    // Off, 3, 5, 10 s and off again, with the button's picture; any other value stays.
    void touch_timer();
    // The countdown has run out: it leaves the camera area.
    void timerDidEnd();
    // The self-timer's picture for `seconds` (empty for a value the button does not offer).
    static QString timerImageName(double seconds);
    // The review prompt over the screen (after a press).
    void requestReviewIfNeeded();

    // ---- ShutterControl
    void takePicture() override;
    CountdownTimerView* startCountdown(QWidget* parent, QRectF frame, const QString& font, double pointSize) override;
    void dropCountdown(CountdownTimerView* countdown) override;
    double timerSeconds() const override { return timerTime; }
    void endProcessing() override;
    void preparePortraitCapture() override;

    // ---- StillFrames (frame queue)
    bool previewPaused() const override { return isPreviewEffectPaused; }
    bool collectingLongExposure() const override;
    void addLongExposureFrame(const gpu::PixelBuffer& frame) override;
    void takeFrame(const CapturedFrame& captured) override;

private:
    class StillScreen;

    const CameraOutlets& outlets_;
    Peers peers_;
    QWidget& host_;
    OwnerGuard owner_;
    std::shared_ptr<capture::StillCaptureController> still_;
};

} // namespace kiplo
