/*
 * Lets the still-capture controller work on a ViewController by turning each of its questions and
 * steps into reads, writes or calls on `screen_`. Facts are read at the moment of the call, and
 * results land in the screen's own fields, such as `shutterEnable`, `isPreviewEffectPaused` and
 * `processingMotionView`. A capture's interface is brought back either step by step, through the
 * single setters and hideProcessingOverlay, or in one go by resetAfterSave.
 */
#include "camera/shutter/StillCaptureScreenAdapter.h"

#include "camera/ViewController.h"
#include "camera/session/MidasCamera.h"
#include "capture/PortraitCapture.h"
#include "gpu/ImageView.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>

namespace kiplo {

capture::PressFacts StillCaptureScreenAdapter::pressFacts() const
{
    const ViewController& s = screen_;
    // Filled by position, so the order has to match the fields of PressFacts.
    return {s.deviceOrientation, s.cameraPosition, s.cameraMode, s.liveCaptuerTime, s.isDepthModeOn()};
}

std::shared_ptr<media::PhotoOutput> StillCaptureScreenAdapter::photoOutput() const
{
    return screen_.videoCamera ? screen_.videoCamera->photoOutput : nullptr;
}

capture::PortraitCaptureClass* StillCaptureScreenAdapter::portraitCapture() const { return screen_.portraitCapture.get(); }

void StillCaptureScreenAdapter::notePress(int takenOrientation, bool isRowMode)
{
    screen_.takenOrientation = takenOrientation;
    screen_.isRowMode = isRowMode;
}

void StillCaptureScreenAdapter::setShutterEnable(bool enabled) { screen_.shutterEnable = enabled; }

void StillCaptureScreenAdapter::setLiveCaptureStart(bool running) { screen_.liveCaptureStart = running; }

void StillCaptureScreenAdapter::installShakeDetectionView() { screen_.installShakeDetectionView(); }

void StillCaptureScreenAdapter::removeShakeDetectionView() { screen_.removeShakeDetectionView(); }

void StillCaptureScreenAdapter::requestReviewIfNeeded() { screen_.requestReviewIfNeeded(); }

void StillCaptureScreenAdapter::resumePreview() { setAlpha(screen_.filterView, 1); }

void StillCaptureScreenAdapter::restoreModeIndicator()
{
    if (screen_.mode_image)
        setAlpha(screen_.mode_image, 1);
    if (screen_.saveNotiBtn)
        setAlpha(screen_.saveNotiBtn, 0);
}

void StillCaptureScreenAdapter::hideProcessingOverlay(std::function<void()> afterFade)
{
    // A copy of the shared pointer, so the overlay survives hide() even if the field is cleared
    // meanwhile. With no overlay `afterFade` is not called.
    const auto overlay = screen_.processingMotionView;
    if (!overlay)
        return;
    ViewController& s = screen_;
    overlay->hide(s.owner().guard([&s, afterFade = std::move(afterFade)] {
        // Cleared first, so an overlay set by `afterFade` stays.
        s.processingMotionView.reset();
        if (afterFade)
            afterFade();
    }));
}

void StillCaptureScreenAdapter::resetAfterSave()
{
    // No fade here: the overlay goes at once and the shutter opens before the call returns.
    screen_.processingMotionView.reset();
    screen_.isPreviewEffectPaused = false;
    setAlpha(screen_.filterView, 1);
    screen_.shutterEnable = true;
}

void StillCaptureScreenAdapter::savePhotoToAlbum(QByteArray data, std::optional<Location> location,
                                                 std::function<void(bool)> done)
{
    // `done` is handed on with the data; this layer does not call it itself.
    screen_.savePhotoToAlbum(std::move(data), std::move(location), std::move(done));
}

capture::StillCaptureScreen::SessionState StillCaptureScreenAdapter::sessionState() const
{
    // Tells a screen without a camera apart from one whose camera has stopped.
    if (!screen_.videoCamera)
        return SessionState::none;
    return screen_.videoCamera->isRunning() ? SessionState::running : SessionState::stopped;
}

void StillCaptureScreenAdapter::pauseCamera() { screen_.pauseCamera(); }
void StillCaptureScreenAdapter::needCameraReset() { screen_.needCameraReset(); }
void StillCaptureScreenAdapter::resetCameraWhenStopped() { screen_.resetCameraWhenStopped(); }
void StillCaptureScreenAdapter::setVolumeShutterBlock(bool blocked) { screen_.volumeShutterBlock = blocked; }

} // namespace kiplo
