#pragma once
// A small capture screen on the default camera of the media layer (the synthetic one under
// KIPLO_CAMERA=synthetic): the live picture, a shutter and Cancel. No screen of the application
// shows it. A photo is handed to `onImageCaptured` upright, then the screen dismisses itself;
// Cancel, no camera, or a capture that brings no image only dismiss it, with one log line. The
// session starts and stops off the interface thread. Main thread.

#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kiplo::media {
class CaptureSession;
class PhotoOutput;
class VideoDataOutput;
} // namespace kiplo::media

namespace kiplo {

class PaintedButton;
class StyledButton;

class SystemCameraView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 96, kShutterSize = 66;

    explicit SystemCameraView(std::function<void(const gpu::PlatformImage&)> onImageCaptured, QWidget* parent = nullptr);
    ~SystemCameraView() override;

    std::function<void(const gpu::PlatformImage&)> onImageCaptured;
    // Closes the screen: by default the navigator's dismissal when it presented it, else the
    // screen closes and goes. Called once.
    std::function<void()> dismiss;

    // The shutter: one photo of the camera as it is now.
    void takePicture();
    void cancel();
    bool hasCamera() const { return static_cast<bool>(session_); }
    // Frames shown so far.
    int previewFrames() const { return frames_; }
    bool isDismissed() const { return dismissed_; }
    PaintedButton* shutterButton() const { return shutter_; }
    StyledButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startCamera();
    void captured(std::optional<gpu::PlatformImage> photo);
    void finish();

    std::shared_ptr<media::CaptureSession> session_;
    std::shared_ptr<media::VideoDataOutput> video_;
    std::shared_ptr<media::PhotoOutput> photo_;
    std::optional<gpu::PlatformImage> preview_;
    PaintedButton* shutter_ = nullptr;
    StyledButton* cancel_ = nullptr;
    int frames_ = 0;
    bool capturing_ = false;
    bool dismissed_ = false;
    Lifetime lifetime_;
};

} // namespace kiplo
