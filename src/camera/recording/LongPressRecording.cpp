#include "camera/recording/LongPressRecording.h"

#include "camera/ViewController.h"
#include "camera/layout/TextNotice.h"
#include "capture/VideoRecordingSave.h"
#include "capture/screens/VideoRecordUI.h"
#include "core/settings/CameraSettings.h"
#include "editor/video/VRX_Video.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/Permissions.h"
#include "ui/controls/ViewGestures.h"
#include "ui/theme/HexColor.h"
#include "ui/util/FrameFollower.h"
#include "ui/util/ViewAlpha.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <atomic>

namespace kiplo {

namespace {

constexpr const char* kFailureText = "Recording failed";

} // namespace

// ---- the thumbnail view

VideoThumbnailView::VideoThumbnailView(QWidget* parent) : gpu::ImageView(parent)
{
    setObjectName(QStringLiteral("saveVideoThum"));
    setContentMode(gpu::ContentMode::AspectFill);
    setCornerRadius(kCornerRadius);
    setBackgroundColor(Qt::transparent);
    setContext(Kiplo_GpuContextHelper::shared().context());
    resize(int(kSide), int(kSide));
}

void VideoThumbnailView::paintEvent(QPaintEvent* event)
{
    gpu::ImageView::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = kBorderWidth / 2;
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    p.setPen(QPen(colorHexValue("ffffff", kBorderAlpha), kBorderWidth));
    p.drawPath(border);
}

void VideoThumbnailView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void VideoThumbnailView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = std::exchange(pressed_, false) && rect().contains(event->position().toPoint());
    event->accept();
    if (tap)
        emit tapped();
}

// ---- the indicator as the recorder's delegate

// The recording indicator seen by the frame path (blink, stop) and by the recorder (writing
// started, finished, failed). A hold whose recording failed keeps the indicator hidden until
// the release.
class LongPressRecording::IndicatorLink : public RecordingIndicator, public VideoRecorderDelegate {
public:
    IndicatorLink(VideoRecordUI* view, OwnerGuard owner, LongPressRecording& recording)
        : view_(view), owner_(std::move(owner)), recording_(recording)
    {
    }

    // Frame queue and main queue.
    void blinkDot() override
    {
        if (!failedHold_)
            view_->blinkDot();
    }
    void stopTimer() override
    {
        failedHold_ = false;
        view_->stopTimer();
    }

    void recorderDidStartWriting() override { view_->fadeOut(); }
    void recorderDidFinishRecording(const RecordedMovie& movie) override
    {
        runOnMain(owner_, [this, movie] { recording_.finishVideoRecording(movie); });
    }
    void recorderDidFailRecording(const std::string&) override
    {
        runOnMain(owner_, [this] {
            // Hidden for the rest of the hold. A failure after the release (the indicator went
            // with it) leaves a new hold's indicator be.
            if (recording_.screen_.isShutterButtonLongPressed) {
                failedHold_ = true;
                view_->stopTimer();
            }
            recording_.showFailure();
        });
    }

private:
    VideoRecordUI* view_; // a child of the camera area: lives as long as the screen
    OwnerGuard owner_;
    LongPressRecording& recording_;
    std::atomic<bool> failedHold_{false};
};

// ---- the long press

LongPressRecording::LongPressRecording(ViewController& screen) : screen_(screen) {}

LongPressRecording::~LongPressRecording() = default;

void LongPressRecording::shutterLongPressWithGesture(GestureState state)
{
    switch (state) {
    case GestureState::ended:
    case GestureState::cancelled:
        release(/*now*/ false);
        return;
    case GestureState::began:
        if (!camera_settings::longPressVideo())
            return;
        screen_.isShutterButtonLongPressed = true;
        // Only a permission given before: it is never asked for here.
        if (Permissions::shared().status(PermissionKind::microphone) == PermissionStatus::authorized) {
            log("마이크 접근 허용됨");
        } else {
            log("마이크 접근 권한 상태를 확인할 수 없습니다.");
            screen_.isShutterButtonLongPressed = false;
        }
        return;
    default:
        return;
    }
}

void LongPressRecording::release(bool now)
{
    screen_.isShutterButtonLongPressed = false;
    const auto recorder = screen_.videoRecorder.get();
    if (!recorder)
        return;
    if (recorder->isRecording()) {
        if (const auto indicator = screen_.videoRecordView.get())
            indicator->stopTimer();
        if (now)
            recorder->endVideoRecord();
    }
    // The next buffer ends the recording; when none comes (the camera paused, the window hidden),
    // this does, also for a recording that was about to start.
    if (const auto video = std::dynamic_pointer_cast<VideoRecorder>(recorder))
        video->endVideoRecordAfterRelease(kReleaseGrace);
}

void LongPressRecording::endRunningRecording() { release(/*now*/ true); }

// ---- set-up

VideoRecorderHooks LongPressRecording::recorderHooks()
{
    ViewController& s = screen_;
    VideoRecorderHooks hooks;
    hooks.applyLiveLook = [&s](const gpu::Image& image) { return s.applyLiveLook(image); };
    hooks.showPreviewImage = [&s](const gpu::Image& image) { s.showPreviewImage(image); };
    hooks.transform = [&s] { return recordingTransform(s.cameraOrientation); };
    hooks.documents = recordingFolder;
    return hooks;
}

void LongPressRecording::setUpVideoRecorder()
{
    ViewController& s = screen_;
    if (!s.videoRecordView.get() && s.mainView) {
        auto* view = new VideoRecordUI(s.mainView);
        view->setObjectName(QStringLiteral("videoRecordView"));
        // Pinned to the camera area's edges.
        view->setGeometry(s.mainView->rect());
        view->show();
        indicatorView_ = view;
        link_ = std::make_shared<IndicatorLink>(view, s.owner(), *this);
        s.videoRecordView.set(link_);
        placeThumbnail();
    }
    auto recorder = std::make_shared<VideoRecorder>(recorderHooks());
    if (link_)
        recorder->setDelegate(link_);
    s.videoRecorder.set(recorder);
}

// ---- the end of a recording

void LongPressRecording::finishVideoRecording(const RecordedMovie& movie)
{
    ViewController& s = screen_;
    const OwnerGuard owner = s.owner();
    capture::FinishedRecordingHooks hooks;
    hooks.presentSavedVideoThumbnail = [&s](const gpu::Image& thumbnail) { s.presentSavedVideoThumbnail(thumbnail); };
    hooks.recordingFinished = [&s](const QString& url) {
        // The recorder goes, unless the next hold already records on it.
        if (const auto recorder = s.videoRecorder.get(); recorder && !recorder->isRecording())
            s.videoRecorder.set(nullptr);
        s.videoOutputURL = url;
    };
    // The file stays in place until the library has its copy.
    hooks.saved = [owner, this, hold = movie.hold](const capture::RecordingSaveReport& report) {
        if (!owner.alive())
            return;
        if (!report.saved)
            showFailure();
        recordingSaved.fire(report);
    };
    capture::finishVideoRecording(QString::fromStdString(movie.url), movie.lastImage, std::move(hooks));
}

void LongPressRecording::showFailure()
{
    if (screen_.mainView)
        (new TextNotice(QString::fromLatin1(kFailureText)))->setParent(screen_.mainView);
}

// ---- the thumbnail

std::optional<int> LongPressRecording::thumbnailOrientation(int deviceOrientation)
{
    switch (deviceOrientation) {
    case 1: return 6;
    case 2: return 8;
    case 3: return 3;
    case 4: return 1;
    default: return std::nullopt;
    }
}

void LongPressRecording::placeThumbnail()
{
    ViewController& s = screen_;
    // The indicator over the whole camera area, the thumbnail in the bottom bar's corner.
    if (!layoutFollower_ && s.mainView) {
        layoutFollower_ = std::make_unique<FrameFollower>(nullptr, [this] { placeThumbnail(); });
        layoutFollower_->watch(s.mainView);
        layoutFollower_->watch(s.bottomView);
    }
    if (indicatorView_ && s.mainView)
        indicatorView_->setGeometry(s.mainView->rect());
    if (s.saveVideoThum && s.bottomView) {
        // Bottom and trailing edges on the bottom bar's.
        const QRect bar = s.bottomView->geometry();
        const int side = int(VideoThumbnailView::kSide);
        s.saveVideoThum->setGeometry(bar.x() + bar.width() - side, bar.y() + bar.height() - side, side, side);
    }
}

void LongPressRecording::presentSavedVideoThumbnail(const gpu::Image& image)
{
    runOnMain(screen_.owner(), [this, image] {
        ViewController& s = screen_;
        if (!s.mainView)
            return;
        if (!s.saveVideoThum) {
            auto* view = new VideoThumbnailView(s.mainView);
            QObject::connect(view, &VideoThumbnailView::tapped, view, [this] { handleSaveVideoThumTap(); });
            s.saveVideoThum = view;
            placeThumbnail();
            view->show();
        }
        // The photo thumbnail makes way.
        if (s.savedThumImageView && alpha(s.savedThumImageView) != 0)
            setAlpha(s.savedThumImageView, 0);
        s.saveVideoThum->raise();
        setAlpha(s.saveVideoThum, 1);
        gpu::Image shown = image;
        if (const auto orientation = thumbnailOrientation(s.deviceOrientation)) {
            log("self.deviceOrientation!! " + std::to_string(s.deviceOrientation.load()));
            shown = image.oriented(*orientation);
        }
        s.saveVideoThum->setImage(shown);
        // Each showing hides it 3 s later, whatever came in between.
        runOnMainAfter(s.owner(), kThumbnailSeconds, [&s] { setAlpha(s.saveVideoThum, 0); });
    });
}

void LongPressRecording::handleSaveVideoThumTap()
{
    ViewController& s = screen_;
    if (!s.videoOutputURL) {
        log("handleSaveVideoThumTap: no recorded video");
        return;
    }
    s.pauseCamera();
    s.volumeShutterBlock = true;
    if (!VRX_Video::presentEditor(*s.videoOutputURL)) {
        // No closing notification will come for a screen never shown: the camera goes on.
        log("⚠️ [ViewController] handleSaveVideoThumTap: the screen could not be opened; the camera resumes");
        s.resumeAfterScreenClosed();
    }
}

} // namespace kiplo
