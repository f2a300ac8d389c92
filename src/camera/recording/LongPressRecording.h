#pragma once
// The camera screen's side of the long-press video: the shutter's long press (its recogniser on
// the shutter button) and the microphone check, the recorder's set-up with its indicator, the end of a recording (library save, the
// thumbnail, the toast when anything failed) and the thumbnail that opens the video editor.
//
// A hold records only with "key_longPressVideo" on and the microphone already authorised (it is
// never asked for here). A release ends the recording with the next camera buffer, or 0.3 s later
// when none comes; a pause of the camera or the application going to the background ends a
// running recording at once. Main thread.

#include "camera/Guarded.h"
#include "camera/PartInterfaces.h"
#include "camera/recording/VideoRecorder.h"
#include "capture/VideoRecordingSave.h"
#include "capture/screens/VideoRecordUI.h"
#include "gpu/ImageView.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Signal.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

enum class GestureState;
class FrameFollower;
struct CameraOutlets;

// The small thumbnail of the last saved video: aspect fill, corners of 2, a one-point white
// border at half alpha; a tap runs `tapped`.
class VideoThumbnailView : public gpu::ImageView {
    Q_OBJECT
public:
    static constexpr double kSide = 50;
    static constexpr double kCornerRadius = 2;
    static constexpr double kBorderWidth = 1;
    static constexpr double kBorderAlpha = 0.5;

    explicit VideoThumbnailView(QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

class LongPressRecording final : public RecordingTap {
public:
    // How long the thumbnail stays, and how long a release waits for a buffer to end the
    // recording.
    static constexpr double kThumbnailSeconds = 3.0;
    static constexpr double kReleaseGrace = 0.3;
    // A press on the shutter held this long is a long press, never also a tap.
    static constexpr double kShutterLongPress = 0.2;
    // The shutter's long press ends as a drag beyond this many points (the press's slack).
    static constexpr double kShutterSlack = 10;

    // `cameraPauses`: told at each pause of the camera, which ends a running recording.
    LongPressRecording(const CameraOutlets& outlets, CameraAccess& session, Signal<>& cameraPauses, ScreenResume& resume,
                       OwnerGuard owner);
    ~LongPressRecording();
    LongPressRecording(const LongPressRecording&) = delete;
    LongPressRecording& operator=(const LongPressRecording&) = delete;

    // The shutter held for 0.2 s (began), moved while held, and let go (ended).
    std::atomic<bool> isShutterButtonLongPressed{false};
    // The recorder and its indicator (the frame queue reads these).
    Guarded<std::shared_ptr<LiveRecorder>> videoRecorder;
    Guarded<std::shared_ptr<RecordingIndicator>> videoRecordView;
    // The last saved recording.
    std::optional<QString> videoOutputURL;
    // The thumbnail of the last saved video (made by its first showing).
    gpu::ImageView* saveVideoThum = nullptr;

    // The shutter's long-press recogniser: a press held 0.2 s reports began, then ended (or
    // cancelled) where it lifts, and its release taps nothing; a shorter press taps the button.
    void installShutterLongPress() override;
    void shutterLongPressWithGesture(GestureState state);

    // ---- RecordingTap
    bool shutterHeld() const override { return isShutterButtonLongPressed; }
    std::shared_ptr<LiveRecorder> recorder() const override { return videoRecorder.get(); }
    std::shared_ptr<RecordingIndicator> indicator() const override { return videoRecordView.get(); }
    // Makes the indicator on first use and a new recorder (scheduled by the frame path).
    void setUpVideoRecorder(PreviewDisplay& display) override;
    // Any thread; shown on the main queue.
    void presentSavedVideoThumbnail(const gpu::Image& image);
    void handleSaveVideoThumTap();
    // A finished recording (main thread): saved to the library, its thumbnail shown.
    void finishVideoRecording(const RecordedMovie& movie);
    // Ends a running recording at once (the camera pauses, the application goes to the
    // background).
    void endRunningRecording();

    // The image orientation (EXIF) the thumbnail gets for a device orientation: 1 -> 6, 2 -> 8,
    // 3 -> 3, 4 -> 1; none for any other.
    static std::optional<int> thumbnailOrientation(int deviceOrientation);

    VideoRecordUI* indicatorView() const { return indicatorView_; }
    // The folder of "recordedTemp.mov"; empty: the documents folder.
    std::string recordingFolder;
    // Told on the main thread once the library has answered for a finished recording.
    Signal<capture::RecordingSaveReport> recordingSaved;

private:
    class IndicatorLink;

    void release(bool now);
    void showFailure();
    void placeThumbnail();
    VideoRecorderHooks recorderHooks(PreviewDisplay& display);

    const CameraOutlets& outlets_;
    CameraAccess& session_;
    ScreenResume& resume_;
    OwnerGuard owner_;
    Cancellable pauses_;
    bool shutterLongPressInstalled_ = false;
    QPointer<VideoRecordUI> indicatorView_;
    std::shared_ptr<IndicatorLink> link_;
    std::unique_ptr<FrameFollower> layoutFollower_;
};

} // namespace kiplo
