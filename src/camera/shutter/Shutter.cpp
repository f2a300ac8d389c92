/*
 * Carries a shutter press through the self-timer to the still-capture controller and lets that
 * controller act back on the camera screen. pressShutter closes `shutterEnable`, waits out
 * `timerTime` and calls takePicture; the controller then reads facts and changes the interface
 * through StillScreen, which works directly on the shutter's fields and peers. The shutter stays
 * closed until setShutterEnable, resetAfterSave or endProcessing opens it again. Camera frames
 * take a separate way in, through addLongExposureFrame and takeFrame.
 */
#include "camera/shutter/Shutter.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/menu/ScreenPresenters.h"
#include "camera/preview/LiveLook.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PhotoSaving.h"
#include "camera/shutter/ReviewPrompt.h"
#include "capture/PortraitCapture.h"
#include "capture/StillCaptureController.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>

#include <algorithm>

namespace kiplo {

namespace {

// Depth mode as the lens picker has it; no picker, no depth mode.
bool lensPickerInDepthMode(const CameraOutlets& outlets)
{
    const CameraSelectViewController* picker = outlets.cameraSelectViewController;
    return picker && picker->enableDepthMap();
}

} // namespace

// The camera screen as the still-capture controller sees it: the press's facts and the
// interface steps of a capture, over the shutter's fields and the parts it was given.
class Shutter::StillScreen final : public capture::StillCaptureScreen {
public:
    explicit StillScreen(Shutter& shutter) : shutter_(shutter) {}

    capture::PressFacts pressFacts() const override
    {
        const CameraAccess& session = shutter_.peers_.session;
        const ModeSteps& modes = shutter_.peers_.modes;
        // Filled by position, so the order here has to follow the fields of PressFacts:
        // orientation, position, mode, exposure seconds, depth mode.
        return {session.orientation(), session.position(), modes.mode(), modes.longExposureSeconds(), session.depthModeOn()};
    }
    std::optional<capture::CameraScreenState> cameraScreenState() const override
    {
        const CameraAccess& session = shutter_.peers_.session;
        return capture::CameraScreenState{session.position(), shutter_.peers_.preview.ratio(), session.device()};
    }
    std::shared_ptr<media::PhotoOutput> photoOutput() const override
    {
        const auto camera = shutter_.peers_.session.camera();
        return camera ? camera->photoOutput : nullptr;
    }
    capture::PortraitCaptureClass* portraitCapture() const override { return shutter_.portraitCapture.get(); }
    void notePress(int takenOrientation, bool isRowMode) override
    {
        shutter_.takenOrientation = takenOrientation;
        shutter_.isRowMode = isRowMode;
    }
    void setShutterEnable(bool enabled) override { shutter_.shutterEnable = enabled; }
    void setLiveCaptureStart(bool running) override { shutter_.peers_.modes.setLongExposureRunning(running); }
    void installShakeDetectionView() override { shutter_.peers_.modes.installShakeDetectionView(); }
    void removeShakeDetectionView() override { shutter_.peers_.modes.removeShakeDetectionView(); }
    void requestReviewIfNeeded() override { shutter_.requestReviewIfNeeded(); }
    void resumePreview() override { setAlpha(shutter_.outlets_.filterView, 1); }
    void restoreModeIndicator() override
    {
        const CameraOutlets& o = shutter_.outlets_;
        if (o.mode_image)
            setAlpha(o.mode_image, 1);
        if (o.saveNotiBtn)
            setAlpha(o.saveNotiBtn, 0);
    }
    void hideProcessingOverlay(std::function<void()> afterFade) override
    {
        // The local copy keeps the overlay alive through hide() even if the field is cleared
        // meanwhile. Without an overlay `afterFade` is dropped uncalled, so it can only hold work
        // that belongs to the fade.
        const auto overlay = shutter_.processingMotionView;
        if (!overlay)
            return;
        Shutter& s = shutter_;
        overlay->hide(s.owner_.guard([&s, afterFade = std::move(afterFade)] {
            // The field is cleared before `afterFade` runs, so an overlay that `afterFade` puts up
            // is not wiped out again.
            s.processingMotionView.reset();
            if (afterFade)
                afterFade();
        }));
    }
    void resetAfterSave() override
    {
        // Drops the overlay at once, without the fade that hideProcessingOverlay and endProcessing
        // use, so the shutter can open in the same call.
        shutter_.processingMotionView.reset();
        shutter_.isPreviewEffectPaused = false;
        setAlpha(shutter_.outlets_.filterView, 1);
        shutter_.shutterEnable = true;
    }
    void photoSaved(bool saved) override
    {
        // The host and the outlets are plain references into the screen, so the message is shown
        // only while the owner is alive.
        if (!saved && shutter_.owner_.alive())
            showSaveFailed(shutter_.host_, shutter_.outlets_.mainView);
    }
    void photoNotKept() override
    {
        if (shutter_.owner_.alive())
            showSaveFailed(shutter_.host_, shutter_.outlets_.mainView);
    }
    SessionState sessionState() const override
    {
        const auto camera = shutter_.peers_.session.camera();
        // No camera and a camera that is not running are different answers: none against stopped.
        if (!camera)
            return SessionState::none;
        return camera->isRunning() ? SessionState::running : SessionState::stopped;
    }
    void pauseCamera() override { shutter_.peers_.session.pauseCamera(); }
    void needCameraReset() override { shutter_.peers_.reset.needCameraReset(); }
    void resetCameraWhenStopped() override { shutter_.peers_.reset.resetWhenStopped(); }
    void setVolumeShutterBlock(bool blocked) override { shutter_.peers_.session.setVolumeShutterBlock(blocked); }

private:
    // A plain reference, while the controller is shared and can outlive the shutter.
    // Shutter::detach() therefore has to come before the shutter goes.
    Shutter& shutter_;
};

// `still_` is the last member declared, so the outlets, peers, host and owner are already set when
// StillScreen receives *this. StillScreen's constructor only stores the reference.
Shutter::Shutter(const CameraOutlets& outlets, Peers peers, QWidget& host, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), host_(host), owner_(std::move(owner)),
      still_(std::make_shared<capture::StillCaptureController>(std::make_shared<StillScreen>(*this)))
{
}

Shutter::~Shutter() = default;

void Shutter::detach() { still_->detach(); }

// ---- the press

void Shutter::pressShutter()
{
    const CameraOutlets& o = outlets_;
    Kiplo_HapticManager::shared().heavyImpactGenerator.impactOccurred();
    if (!shutterEnable) {
        log("shutterEnable == false");
        return;
    }
    // Closed before the wait, not at the shot, so a second press during the countdown is dropped
    // and cannot start another one.
    shutterEnable = false;
    // restoreModeIndicator undoes this swap of badge and notice.
    if (camera_settings::autoSave() && !lensPickerInDepthMode(o)) {
        setAlpha(o.mode_image, 0);
        setAlpha(o.saveNotiBtn, 1);
    }
    const double seconds = std::max(0.0, timerTime);
    if (timerTime != 0) {
        QWidget* area = o.mainView ? o.mainView : &host_;
        // Half the side is taken off the centre to get the top left corner: in an area of 400 by
        // 600 the frame starts at 200 - 75 = 125 and 300 - 75 = 225.
        const QRectF frame(area->width() * 0.5 - kCountdownSide / 2, area->height() * 0.5 - kCountdownSide / 2,
                           kCountdownSide, kCountdownSide);
        CountdownTimerView* shown = startCountdown(area, frame, QStringLiteral("DINAlternate-Bold"), kCountdownFontSize);
        // The callback is tied to the view it belongs to, and the comparison ignores a countdown
        // that a newer one has since replaced in `countDown`.
        shown->timerDidEnd = OwnerGuard(shown).guard([this, shown] {
            if (countDown == shown)
                timerDidEnd();
        });
    }
    // This delay, not the countdown view, triggers the picture. Hiding or dropping the view does
    // not cancel the shot.
    runOnMainAfter(owner_, seconds, [this] {
        Kiplo_HapticManager::shared().lightImpactGenerator.impactOccurred();
        takePicture();
    });
}

void Shutter::takePicture() { still_->takePicture(); }

CountdownTimerView* Shutter::startCountdown(QWidget* parent, QRectF frame, const QString& font, double pointSize)
{
    // deleteLater leaves the old view alive until control returns to the event loop, so replacing
    // it from within one of its own callbacks does not destroy it under the running code.
    if (countDown)
        countDown->deleteLater();
    auto* countdown = new CountdownTimerView(parent);
    countdown->setGeometry(frame.toRect());
    countdown->setFont(Bundle::font(font, pointSize));
    countdown->setColor(Qt::white);
    countDown = countdown;
    countdown->show();
    countdown->raise();
    // Counts from the current `timerTime`, not from an argument, so another caller's countdown
    // also runs for the self-timer's setting. The cast cuts fractions; 3, 5 and 10 pass unchanged.
    countdown->start(int(timerTime));
    return countdown;
}

// `countdown` must not be null. The field is cleared only if it still points to this view, so
// dropping an old countdown leaves a newer one in place.
void Shutter::dropCountdown(CountdownTimerView* countdown)
{
    if (countDown == countdown)
        countDown = nullptr;
    countdown->deleteLater();
}

QString Shutter::timerImageName(double seconds)
{
    if (seconds == 0)
        return QStringLiteral("timer");
    // Comparing doubles exactly works because touch_timer stores small whole numbers: 3.0 gives
    // "timer_3", while 7 falls through to the empty name.
    if (seconds == 3 || seconds == 5 || seconds == 10)
        return QStringLiteral("timer_%1").arg(int(seconds));
    return {};
}

void Shutter::touch_timer()
{
    double next;
    if (timerTime == 0)
        next = 3;
    else if (timerTime == 3)
        next = 5;
    else if (timerTime == 5)
        next = 10;
    else if (timerTime == 10)
        next = 0;
    else
        return;
    // A press already waiting has read its delay and started its countdown, so the new value
    // counts from the next press on.
    timerTime = next;
    if (outlets_.timerButton)
        outlets_.timerButton->setImage(timerImageName(next));
}

void Shutter::timerDidEnd()
{
    // The field keeps the view until the next self-timer replaces it.
    if (countDown)
        countDown->hide();
}

void Shutter::requestReviewIfNeeded() { ReviewPrompt::requestReviewIfNeeded(&host_, peers_.presenters.storeReview); }

// ---- the capture's ends

void Shutter::endProcessing()
{
    // With an overlay the shutter opens only after the fade; without one this method leaves
    // `shutterEnable` as it is.
    if (const auto overlay = processingMotionView) {
        overlay->hide(owner_.guard([this] {
            processingMotionView.reset();
            shutterEnable = true;
        }));
    }
    // Cleared without waiting for the fade, so live frames can already return beneath the fading
    // overlay.
    isPreviewEffectPaused = false;
}

void Shutter::preparePortraitCapture()
{
    // Made on the first call and kept, so repeated calls do not replace an object a capture may be
    // using.
    if (!portraitCapture)
        portraitCapture = still_->makePortraitCapture();
}

// ---- the frame path's frames

bool Shutter::collectingLongExposure() const { return peers_.modes.mode() == 2 && peers_.modes.longExposureRunning(); }

void Shutter::addLongExposureFrame(const gpu::PixelBuffer& frame) { still_->longExposure().add(frame); }

void Shutter::takeFrame(const CapturedFrame& captured)
{
    // Turned upright by the frame's table, then the capture's frame road with the shot's pose.
    const auto orientation = preview::captureOrientation(captured.deviceOrientation);
    // When the table has no entry for the orientation the frame goes on unturned. `original` is
    // passed on as it came in either case, next to the orientation.
    const gpu::Image upright = orientation ? captured.frame.oriented(*orientation) : captured.frame;
    still_->takeFrame(upright, captured.original, captured.deviceOrientation, captured.cameraPosition);
}

} // namespace kiplo
