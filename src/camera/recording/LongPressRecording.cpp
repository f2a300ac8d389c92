#include "camera/recording/LongPressRecording.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/TextNotice.h"
#include "capture/VideoRecordingSave.h"
#include "capture/screens/VideoRecordUI.h"
#include "core/settings/CameraSettings.h"
#include "editor/video/VRX_Video.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/Permissions.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/ViewGestures.h"
#include "ui/theme/HexColor.h"
#include "ui/util/FrameFollower.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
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
        runOnMainHoldingEnd(owner_, [this, movie] { recording_.finishVideoRecording(movie); },
                            VideoRecorder::kOnItsWay);
    }
    void recorderDidFailRecording(const std::string&) override
    {
        runOnMain(owner_, [this] {
            // Hidden for the rest of the hold. A failure after the release (the indicator went
            // with it) leaves a new hold's indicator be.
            if (recording_.isShutterButtonLongPressed) {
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

LongPressRecording::LongPressRecording(const CameraOutlets& outlets, CameraAccess& session, Signal<>& cameraPauses,
                                       ScreenResume& resume, OwnerGuard owner)
    : outlets_(outlets), session_(session), resume_(resume), owner_(std::move(owner)),
      pauses_(cameraPauses.connect([this] { endRunningRecording(); }))
{
}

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
        isShutterButtonLongPressed = true;
        // Only a permission given before: it is never asked for here.
        if (Permissions::shared().status(PermissionKind::microphone) == PermissionStatus::authorized) {
            log("마이크 접근 허용됨");
        } else {
            log("마이크 접근 권한 상태를 확인할 수 없습니다.");
            isShutterButtonLongPressed = false;
        }
        return;
    default:
        return;
    }
}

void LongPressRecording::release(bool now)
{
    isShutterButtonLongPressed = false;
    const auto recorder = videoRecorder.get();
    if (!recorder)
        return;
    if (recorder->isRecording()) {
        if (const auto indicator = videoRecordView.get())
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

// ---- the shutter's long press

void LongPressRecording::installShutterLongPress()
{
    QAbstractButton* shutter = outlets_.shutterButton;
    if (!shutter || shutterLongPressInstalled_)
        return;
    shutterLongPressInstalled_ = true;
    DragTrackerOptions options;
    options.axis = DragAxis::free;
    options.threshold = kShutterSlack;
    options.longPressDuration = kShutterLongPress;
    auto held = std::make_shared<bool>(false);
    DragHandlers handlers;
    handlers.pressed = [shutter, held](QPointF) {
        *held = false;
        shutter->setDown(true);
    };
    handlers.longPressed = [this, held](QPointF) {
        *held = true;
        shutterLongPressWithGesture(GestureState::began);
    };
    handlers.translated = [this, held](QPointF) {
        if (*held)
            shutterLongPressWithGesture(GestureState::changed);
    };
    handlers.released = [this, shutter, held](QPointF at) {
        shutter->setDown(false);
        if (std::exchange(*held, false)) {
            shutterLongPressWithGesture(GestureState::ended);
            return;
        }
        // A press that never became a long one is the button's tap where it lifts inside.
        if (shutter->rect().contains(at.toPoint()))
            shutter->click();
    };
    GestureWatcher::of(shutter).trackDrags(options, handlers);
}

VideoRecorderHooks LongPressRecording::recorderHooks(PreviewDisplay& display)
{
    VideoRecorderHooks hooks;
    hooks.applyLiveLook = [&display](const gpu::Image& image) { return display.applyLiveLook(image); };
    hooks.showPreviewImage = [&display](const gpu::Image& image) { display.showPreviewImage(image); };
    hooks.transform = [this] { return recordingTransform(session_.videoOrientation()); };
    hooks.documents = recordingFolder;
    return hooks;
}

void LongPressRecording::setUpVideoRecorder(PreviewDisplay& display)
{
    QWidget* area = outlets_.mainView;
    if (!videoRecordView.get() && area) {
        auto* view = new VideoRecordUI(area);
        view->setObjectName(QStringLiteral("videoRecordView"));
        // Pinned to the camera area's edges.
        view->setGeometry(area->rect());
        view->show();
        indicatorView_ = view;
        link_ = std::make_shared<IndicatorLink>(view, owner_, *this);
        videoRecordView.set(link_);
        placeThumbnail();
    }
    auto recorder = std::make_shared<VideoRecorder>(recorderHooks(display));
    if (link_)
        recorder->setDelegate(link_);
    videoRecorder.set(recorder);
}

// ---- the end of a recording

void LongPressRecording::finishVideoRecording(const RecordedMovie& movie)
{
    const OwnerGuard owner = owner_;
    capture::FinishedRecordingHooks hooks;
    hooks.presentSavedVideoThumbnail = [this](const gpu::Image& thumbnail) { presentSavedVideoThumbnail(thumbnail); };
    hooks.recordingFinished = [this](const QString& url) {
        // The recorder goes, unless the next hold already records on it.
        if (const auto recorder = videoRecorder.get(); recorder && !recorder->isRecording())
            videoRecorder.set(nullptr);
        videoOutputURL = url;
    };
    // The file stays in place until the library has its copy.
    hooks.saved = [owner, this, hold = movie.hold](const capture::RecordingSaveReport& report) {
        if (!owner.alive())
            return;
        if (!report.saved)
            showFailure();
        recordingSaved.fire(report);
    };
    capture::finishVideoRecording(QString::fromStdString(movie.url), movie.lastImage, std::move(hooks), movie.started);
}

void LongPressRecording::showFailure()
{
    if (outlets_.mainView)
        (new TextNotice(QString::fromLatin1(kFailureText)))->setParent(outlets_.mainView);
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
    const CameraOutlets& o = outlets_;
    // The indicator over the whole camera area, the thumbnail in the bottom bar's corner.
    if (!layoutFollower_ && o.mainView) {
        layoutFollower_ = std::make_unique<FrameFollower>(nullptr, [this] { placeThumbnail(); });
        layoutFollower_->watch(o.mainView);
        layoutFollower_->watch(o.bottomView);
    }
    if (indicatorView_ && o.mainView)
        indicatorView_->setGeometry(o.mainView->rect());
    if (saveVideoThum && o.bottomView) {
        // Bottom and trailing edges on the bottom bar's.
        const QRect bar = o.bottomView->geometry();
        const int side = int(VideoThumbnailView::kSide);
        saveVideoThum->setGeometry(bar.x() + bar.width() - side, bar.y() + bar.height() - side, side, side);
    }
}

void LongPressRecording::presentSavedVideoThumbnail(const gpu::Image& image)
{
    runOnMain(owner_, [this, image] {
        const CameraOutlets& o = outlets_;
        if (!o.mainView)
            return;
        if (!saveVideoThum) {
            auto* view = new VideoThumbnailView(o.mainView);
            QObject::connect(view, &VideoThumbnailView::tapped, view, [this] { handleSaveVideoThumTap(); });
            saveVideoThum = view;
            placeThumbnail();
            view->show();
        }
        // The photo thumbnail makes way.
        if (o.savedThumImageView && alpha(o.savedThumImageView) != 0)
            setAlpha(o.savedThumImageView, 0);
        saveVideoThum->raise();
        setAlpha(saveVideoThum, 1);
        gpu::Image shown = image;
        const int orientation = session_.orientation();
        if (const auto turn = thumbnailOrientation(orientation)) {
            log("self.deviceOrientation!! " + std::to_string(orientation));
            shown = image.oriented(*turn);
        }
        saveVideoThum->setImage(shown);
        // Each showing hides it 3 s later, whatever came in between.
        runOnMainAfter(owner_, kThumbnailSeconds, [this] { setAlpha(saveVideoThum, 0); });
    });
}

void LongPressRecording::handleSaveVideoThumTap()
{
    if (!videoOutputURL) {
        log("handleSaveVideoThumTap: no recorded video");
        return;
    }
    session_.pauseCamera();
    session_.setVolumeShutterBlock(true);
    if (!VRX_Video::presentEditor(*videoOutputURL)) {
        // No closing will come for a screen never shown: the camera goes on.
        log("⚠️ [ViewController] handleSaveVideoThumTap: the screen could not be opened; the camera resumes");
        resume_.resumeAfterScreenClosed();
    }
}

} // namespace kiplo
