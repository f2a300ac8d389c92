#pragma once
// The camera screen as the still-capture controller of the capture pipeline sees it: the state a
// press reads and the interface steps of a capture, over the screen's own fields. Main thread.

#include "capture/StillCaptureScreen.h"

namespace kiplo {

class ViewController;

class StillCaptureScreenAdapter final : public capture::StillCaptureScreen {
public:
    explicit StillCaptureScreenAdapter(ViewController& screen) : screen_(screen) {}

    capture::PressFacts pressFacts() const override;
    std::shared_ptr<media::PhotoOutput> photoOutput() const override;
    capture::PortraitCaptureClass* portraitCapture() const override;
    void notePress(int takenOrientation, bool isRowMode) override;
    void setShutterEnable(bool enabled) override;
    void setLiveCaptureStart(bool running) override;
    void installShakeDetectionView() override;
    void removeShakeDetectionView() override;
    void requestReviewIfNeeded() override;
    void resumePreview() override;
    void restoreModeIndicator() override;
    void hideProcessingOverlay(std::function<void()> afterFade) override;
    void resetAfterSave() override;
    void savePhotoToAlbum(QByteArray data, std::optional<Location> location, std::function<void(bool)> done) override;
    SessionState sessionState() const override;
    void pauseCamera() override;
    void needCameraReset() override;
    void resetCameraWhenStopped() override;
    void setVolumeShutterBlock(bool blocked) override;

private:
    ViewController& screen_;
};

} // namespace kiplo
