/*
 * Shows the camera picture with a grid and a focus square, and turns taps and pinches into focus
 * and zoom. Video buffers enter through Frames, which makes an image, queues it to the main thread
 * for display and hands it to the recorder while a recording runs. Layout starts from the screen
 * window's size and safe area, and the grid is then fitted to the video inside the resulting
 * frame. A separate widget at the end hosts a PreviewMetalViewLUT and makes a render context of
 * its own.
 */
#include "camera/camcorder/CameraPreviewView.h"

#include "camera/camcorder/BufferManager.h"
#include "camera/camcorder/CamcorderGpuContext.h"
#include "camera/camcorder/GridOverlayView.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "camera/camcorder/UINotification.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureTypes.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "ui/controls/PinchTracker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace camcorder {

namespace {
constexpr const char* kInsetsProperty = "kiplo.safeAreaInsets";
constexpr double kCornerRadius = 12;
constexpr double kTapSlop = 10;       // points a press may move and still be a tap
} // namespace

QMarginsF safeAreaInsets(const QWidget* window)
{
    // No window, or a window without the property, gives zero margins.
    const QVariant v = window ? window->property(kInsetsProperty) : QVariant();
    return v.canConvert<QMarginsF>() ? v.value<QMarginsF>() : QMarginsF();
}

void setSafeAreaInsets(QWidget* window, const QMarginsF& insets)
{
    if (window)
        window->setProperty(kInsetsProperty, QVariant::fromValue(insets));
}

PreviewFrame previewFrame(QSizeF screen, std::optional<QMarginsF> insets, bool expanded)
{
    const double W = screen.width(), H = screen.height();
    // Full height at 9:16 and centred, so the sides can run off the screen: 390 x 844 gives a
    // width of 474.75 at x = -42.375.
    if (expanded)
        return {QRectF((W - H * 9 / 16) / 2, 0, H * 9 / 16, H), std::nullopt};
    const double top = (insets ? insets->top() : 0) + kTopBand;
    const double bottom = insets ? insets->bottom() : 0;
    const double available = H - top - (bottom + kControlsBand);
    // Both minimums pick the same limiting side, so the frame stays 9:16. With W = 390, an
    // available height of 640 gives 360 x 640 at x = 15, and 800 gives 390 x 693.3.
    const double width = std::min(available * 9 / 16, W);
    const double height = std::min(W * 16 / 9, available);
    return {QRectF((W - width) / 2, top, width, height), kCornerRadius};
}

std::optional<media::PointF> devicePoint(QPointF p, QSizeF size)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // The camera's axes lie a quarter turn from the portrait view: its x runs down the view and
    // its y from right to left. In 360 x 640 a tap at (90, 160) gives (0.25, 0.75). Points outside
    // are clamped to the edge.
    return media::PointF{unit(p.y() / size.height()), unit(1 - p.x() / size.width())};
}

} // namespace camcorder

namespace camcorder {

namespace {
// Halfway through, easeOut has reached 0.75 and easeIn 0.25.
double easeOut(double x) { return 1 - (1 - x) * (1 - x); }
double easeIn(double x) { return x * x; }
} // namespace

// The animation runs on timestamps: each repaint works out opacity and scale from the time passed,
// so a late tick does not stretch it.
FocusSquare::FocusSquare(QWidget* parent, QPointF center) : QWidget(parent), shownAt_(MainQueue::now())
{
    setObjectName(CameraPreviewView::kFocusSquareName);
    // Lets a press through to the preview, so a new tap works while a square is showing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Room for the square at its largest scale and its stroke.
    const double side = CameraPreviewView::kFocusSquareSize * kHideScale + 4;
    setGeometry(QRectF(center.x() - side / 2, center.y() - side / 2, side, side).toAlignedRect());
    // toAlignedRect rounds outward to whole pixels; taking the centre relative to the rounded
    // corner keeps the square on the exact point.
    center_ = center - QPointF(geometry().topLeft());
    // The guard is tested before `update`, so a tick that finds the widget gone stops the timer
    // instead of touching it.
    repaint_ = Timer::scheduled(1.0 / 60, true, [owner = OwnerGuard(this), this](Timer& timer) {
        if (owner.alive())
            update();
        else
            timer.invalidate();
    });
    show();
}

FocusSquare::~FocusSquare() { repaint_->invalidate(); }

// Switches to the hide curves, which start at full opacity and scale 1. Call it once the show time
// has passed, or the square jumps to that state.
void FocusSquare::beginHide() { hideAt_ = MainQueue::now(); }

double FocusSquare::showProgress() const
{
    return std::clamp((MainQueue::now() - shownAt_) / CameraPreviewView::kFocusShow, 0.0, 1.0);
}

double FocusSquare::hideProgress() const
{
    return hideAt_ ? std::clamp((MainQueue::now() - *hideAt_) / CameraPreviewView::kFocusHide, 0.0, 1.0) : 0.0;
}

double FocusSquare::opacity() const
{
    return hideAt_ ? 1 - easeIn(hideProgress()) : easeOut(showProgress());
}

// Runs from kShowScale to 1 while appearing and from 1 to kHideScale while hiding, so the two
// phases meet at 1.
double FocusSquare::scale() const
{
    if (hideAt_)
        return 1 + (kHideScale - 1) * easeIn(hideProgress());
    return kShowScale + (1 - kShowScale) * easeOut(showProgress());
}

void FocusSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    const double side = CameraPreviewView::kFocusSquareSize * scale();
    p.drawRect(QRectF(center_.x() - side / 2, center_.y() - side / 2, side, side));
}

} // namespace camcorder

// What the frame queue needs of the view, kept apart from the widget so that a frame in flight
// never reaches a view being destroyed.
struct CameraPreviewView::Frames {
    std::shared_ptr<VideoRecordHelper> helper;
    QPointer<gpu::ImageView> view; // read on the main thread only

    // Runs on the caller's thread. `self` is passed in so that the queued display work can refer
    // to this state weakly.
    void process(const std::shared_ptr<Frames>& self, const media::SampleBuffer& buffer)
    {
        if (buffer.mediaType() != media::MediaType::video || !buffer.hasImage()) {
            log("비디오 버퍼 이외 스킵");
            return;
        }
        const auto texture = BufferManager::shared().makeTexture(buffer.imageBuffer());
        if (!texture)
            return;
        const gpu::Image image = gpu::Image::fromBuffer(texture->buffer(), /*opaque*/ true);
        // `view` is read inside the queued call, because the widget lives and dies on the main
        // thread. The weak pointer lets a pending image be dropped once the state is gone.
        MainQueue::async([weak = std::weak_ptr(self), image] {
            if (const auto frames = weak.lock(); frames && frames->view)
                frames->view->setImage(image);
        });
        // Called directly rather than through the main queue, so a busy main thread does not hold
        // up the recording. Preview and recorder use the same image.
        if (helper->isRecording())
            helper->recordFrame(image, buffer);
    }
};

CameraPreviewView::CameraPreviewView(QWidget* parent)
    : QWidget(parent), videoRecordHelper(std::make_shared<VideoRecordHelper>()), gridOverlayView(new GridOverlayView()),
      frames_(std::make_shared<Frames>())
{
    // The audio callback below uses the same helper, so both kinds of buffer follow one recording
    // state.
    frames_->helper = videoRecordHelper;
    // Replaces the audio callback of the shared manager. The helper is held weakly, so buffers
    // that come after it is gone are ignored.
    CameraManager::shared().setAudioDataHandler(
        [weak = std::weak_ptr(videoRecordHelper)](const media::SampleBuffer& buffer) {
            if (const auto helper = weak.lock(); helper && helper->isRecording())
                VideoRecordManager::shared().appendAudio(buffer);
        });
    setupView();
}

CameraPreviewView::~CameraPreviewView() = default;

void CameraPreviewView::setupView()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    // Has to exist before applyExpandLayout below, which places it without a null check.
    metalView = new gpu::ImageView(this);
    metalView->setContext(CamcorderGpuContext::shared().context);
    metalView->setBackgroundColor(Qt::black);
    metalView->setContentMode(gpu::ContentMode::AspectFit);
    // Presses on the picture go to this view, which handles the taps.
    metalView->setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_->view = metalView;
    gridOverlayView->setParent(this);
    gridOverlayView->setAlpha(0);
    gridOverlayView->raise();

    auto& center = NotificationCenter::defaultCenter();
    expandObservation_ = center.addObserver(UINotification::expandView, [owner = OwnerGuard(this), this](const Notification& n) {
        // Delivered on the poster's thread; the layout is the main thread's.
        if (MainQueue::isMainThread()) {
            if (owner.alive())
                handleExpandView(n.object);
            return;
        }
        runOnMain(owner, [this, object = n.object] { handleExpandView(object); });
    });
    // A new format can change the video's shape while the preview frame stays the same, so the
    // grid alone is fitted again.
    resolutionObservation_ = UINotification::observe(
        UINotification::resolutionChanged, OwnerGuard(this).guard([this](const Notification&) { setGridFrame(metalFrame_); }));

    // Restores the stored state, or the collapsed one when nothing is stored.
    applyExpandLayout(UserDefaults::standard().optionalBool(kExpandKey).value_or(false));

    pinch_ = GestureWatcher::of(this).trackPinches({}, {[this](double magnification) {
                                             // The first change plays the began step to fetch the
                                             // scale left by the last pinch. Later changes
                                             // multiply that fixed base: a base of 2 and a
                                             // magnification of 1.5 give 3, where the next pinch
                                             // starts if this one ends there.
                                             if (!pinchBase_) {
                                                 double scale = 1;
                                                 handlePinch(PinchState::began, scale);
                                                 pinchBase_ = scale;
                                             }
                                             double scale = *pinchBase_ * magnification;
                                             handlePinch(PinchState::changed, scale);
                                         },
                                         [this](double magnification) {
                                             // A pinch that ends without a change has no base yet,
                                             // so the last scale stands in.
                                             double scale = pinchBase_.value_or(lastPinchScale()) * magnification;
                                             pinchBase_.reset();
                                             handlePinch(PinchState::ended, scale);
                                         }});
}

void CameraPreviewView::applyExpandLayout(bool expanded)
{
    UserDefaults::standard().set(kExpandKey, Value(expanded));
    log("isExpand: " + toText(expanded));
    expanded_ = expanded;
    if (!expanded)
        log("safeAreaInsets.bottom: " + toText(camcorder::safeAreaInsets(screenWindow()).bottom()));
    layoutPreview();
    if (GridOverlayView::gridType() != 0) {
        gridOverlayView->setAlpha(1);
        gridOverlayView->updateGrid();
    } else {
        gridOverlayView->setAlpha(0);
    }
}

const QWidget* CameraPreviewView::screenWindow() const
{
    // The application's first window (the phone's screen); a view shown on its own is its own.
    if (const QWidget* main = MainWindow::instance())
        return main;
    return window();
}

void CameraPreviewView::layoutPreview()
{
    const QWidget* screen = screenWindow();
    const auto placed = camcorder::previewFrame(screen->size(), camcorder::safeAreaInsets(screen), expanded_);
    metalFrame_ = placed.frame;
    // The widget gets whole pixels, while metalFrame_ keeps its fractions for the tap conversion
    // and the grid.
    metalView->setGeometry(metalFrame_.toRect());
    if (placed.cornerRadius)
        metalView->setCornerRadius(*placed.cornerRadius);
    // The grid follows the video also while it is hidden, so it shows in place when it returns.
    setGridFrame(metalFrame_);
}

void CameraPreviewView::setGridFrame(const QRectF& videoFrame)
{
    // videoRect finds the picture within the preview and leaves out the bars. A 640 x 480 format
    // in a 360 x 640 frame gives 360 x 480, 80 further down.
    const media::RectF r =
        CameraManager::shared().videoRect({videoFrame.x(), videoFrame.y(), videoFrame.width(), videoFrame.height()});
    gridFrame_ = QRectF(r.x, r.y, r.width, r.height);
    gridOverlayView->setGeometry(gridFrame_.toRect());
}

void CameraPreviewView::handleExpandView(const std::any& object)
{
    // The pointer form of any_cast gives null for another type, so such a notification is ignored
    // instead of throwing.
    if (const bool* expanded = std::any_cast<bool>(&object))
        applyExpandLayout(*expanded);
}

void CameraPreviewView::processVideoFrame(const media::SampleBuffer& buffer)
{
    frames_->process(frames_, buffer);
}

CameraManager::SampleHandler CameraPreviewView::videoDataHandler() const
{
    // Holds the state weakly, so a handler still installed after the view is gone does nothing.
    // The lock keeps the state alive for the whole call.
    return [weak = std::weak_ptr(frames_)](const media::SampleBuffer& buffer) {
        if (const auto frames = weak.lock())
            frames->process(frames, buffer);
    };
}

void CameraPreviewView::handleTap(QPointF p)
{
    // Moves the tap into the preview's coordinates, which both the conversion and the square
    // expect.
    const QPointF inView = p - metalFrame_.topLeft();
    const auto point = camcorder::devicePoint(inView, metalFrame_.size());
    if (!point)
        return; // an image view without a size has no point to focus
    showFocusSquare(inView);
    log("정규화된 탭 포인트: (" + toText(point->x) + ", " + toText(point->y) + ")");
    CameraManager::shared().focus(*point);
    NotificationCenter::defaultCenter().post(UINotification::tapVideoView);
}

void CameraPreviewView::showFocusSquare(QPointF p)
{
    // Deleted at once, so a quick second tap leaves a single square.
    for (QWidget* old : metalView->findChildren<QWidget*>(kFocusSquareName, Qt::FindDirectChildrenOnly))
        delete old;
    auto* square = new camcorder::FocusSquare(metalView, p);
    // The square is named as the owner of both delayed calls, since a new tap can delete it before
    // they are due. Undisturbed, it lives for the show, hold and hide times together.
    runOnMainAfter(square, kFocusShow + kFocusHold, [square] {
        square->beginHide();
        runOnMainAfter(square, kFocusHide, [square] { delete square; });
    });
}

// `scale` works both ways: began writes the last scale into it, while changed and ended read it.
// Zoom is set in changed; ended just remembers the value.
void CameraPreviewView::handlePinch(PinchState state, double& scale)
{
    switch (state) {
    case PinchState::began: scale = lastPinchScale(); break;
    case PinchState::changed:
        log("줌 스케일: " + toText(scale));
        lastPinchScale_ = scale;
        CameraManager::shared().setZoom(scale);
        break;
    case PinchState::ended: lastPinchScale_ = scale; break;
    case PinchState::other: break;
    }
}

void CameraPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPreview();
}

void CameraPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutPreview(); // the window (the screen) is known now
}

void CameraPreviewView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position();
}

void CameraPreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on the release of whichever button, so one press yields at most one tap.
    const auto pressed = std::exchange(pressedAt_, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    // Measured as a straight line: a move of (6, 8) is 10 and still a tap, while (8, 8) is about
    // 11.3 and is not.
    if (QLineF(*pressed, event->position()).length() <= camcorder::kTapSlop)
        handleTap(event->position());
}

// The Metal host ----------------------------------------------------------------------------------

CameraPreviewView_Metal::CameraPreviewView_Metal(QWidget* parent) : QWidget(parent)
{
    setupPreviewView();
    setupContext();
}

void CameraPreviewView_Metal::setupPreviewView()
{
    previewView = new PreviewMetalViewLUT(this);
    previewView->setGeometry(rect());
    previewView->setAutoFillBackground(true);
    QPalette palette = previewView->palette();
    palette.setColor(QPalette::Window, Qt::black);
    previewView->setPalette(palette);
}

void CameraPreviewView_Metal::setupContext()
{
    // Separate from the context in CamcorderGpuContext. A failure is logged and the widget is
    // still built, with `context` empty.
    context = gpu::Context::create();
    if (!context)
        log("Failed to create the render context");
}

void CameraPreviewView_Metal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (previewView)
        previewView->setGeometry(rect()); // flexible width and height
}

} // namespace kiplo
