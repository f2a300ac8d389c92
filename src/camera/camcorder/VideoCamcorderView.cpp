/*
 * Builds the camcorder screen and ties its buttons, the shared camera and the recording together.
 * When the screen appears, a frame handler is installed on the shared CameraManager and the camera
 * is set up; when it disappears or is destroyed, a running take is finished, the handlers are
 * removed and the session is stopped on a background queue. The record button's colour follows the
 * recording notification and not the click, so it also changes when a take ends by itself. The
 * host at the end passes screen events and its own size to the view it holds.
 */
#include "camera/camcorder/VideoCamcorderView.h"

#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/CameraPreviewView.h"
#include "camera/camcorder/GridOverlayView.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "camera/camcorder/UINotification.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "media/capture/CaptureSession.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"

#include <QGuiApplication>
#include <QPainter>

namespace kiplo {

namespace {

constexpr double kSideButtonOffset = 110; // centre of the expand and grid buttons from the middle
constexpr int kCloseSize = 30;

RoundSymbolButton* overlayButton(const QString& symbol, int side, double symbolSize, QWidget* parent)
{
    auto* button = new RoundSymbolButton(RoundSymbolButtonStyle::overlay(symbol, symbolSize, QSize(side, side)), parent);
    // This is a local copy, so the circle takes effect only once the style is set back.
    auto style = button->style();
    style.circle = true;
    button->setStyle(style);
    return button;
}

} // namespace

// The LUT preview the frames go to, while the screen lives.
struct VideoCamcorderView::MetalFrames {
    std::mutex mutex; // held only to hand a frame over
    // Set to null under the mutex when the screen is destroyed; frames that come later are
    // dropped.
    PreviewMetalViewLUT* view = nullptr;
};

VideoCamcorderView::VideoCamcorderView(Preview preview, QWidget* parent) : QWidget(parent)
{
    setObjectName("VideoCamcorderView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    // The metal branch leaves preview_, record_, expand_ and grid_ null, the other one
    // metalPreview_ and metalFrames_. The methods below test these pointers instead of a stored
    // mode.
    if (preview == Preview::metal) {
        metalPreview_ = new CameraPreviewView_Metal(this);
        metalFrames_ = std::make_shared<MetalFrames>();
        metalFrames_->view = metalPreview_->previewView;
    } else {
        preview_ = new CameraPreviewView(this);
        auto* record = new PaintedButton(QSize(int(kRecordButtonSize), int(kRecordButtonSize)), {}, this);
        record->setPainter([this](QPainter& p, const QRectF& frame) {
            // A white ring around a disc: white while idle, red while a take runs.
            const QRectF ring = frame.adjusted(2.5, 2.5, -2.5, -2.5);
            // The pen straddles its path: 4 wide on an inset of 2.5, it covers 0.5 to 4.5 from the
            // edge. The disc, inset by 9, therefore leaves a gap of 4.5 inside the ring.
            p.setPen(QPen(Qt::white, 4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
            p.setPen(Qt::NoPen);
            p.setBrush(recordingShown_ ? KiploTheme::red() : QColor(255, 255, 255, 230));
            p.drawEllipse(frame.adjusted(9, 9, -9, -9));
        });
        record_ = record;
        record_->setObjectName("recordButton");
        connect(record_, &QAbstractButton::clicked, this, &VideoCamcorderView::toggleRecording);
        expand_ = overlayButton("arrow.up.left.and.arrow.down.right", int(kSmallButtonSize), 18, this);
        expand_->setObjectName("expandButton");
        connect(expand_, &QAbstractButton::clicked, this, &VideoCamcorderView::toggleExpand);
        grid_ = overlayButton("grid", int(kSmallButtonSize), 18, this);
        grid_->setObjectName("gridButton");
        connect(grid_, &QAbstractButton::clicked, this, &VideoCamcorderView::nextGridType);
    }
    close_ = overlayButton("xmark", kCloseSize, 13, this);
    close_->setObjectName("closeButton");
    connect(close_, &QAbstractButton::clicked, this, &VideoCamcorderView::closeRequested);

    recordingState_ = NotificationCenter::defaultCenter().addObserverOnMain(
        VideoRecordManager::kRecordingStateChanged, OwnerGuard(this).guard([this](const Notification& n) {
            // The pointer form of any_cast gives null for anything but a bool, and the button then
            // keeps its look.
            const bool* recording = std::any_cast<bool>(&n.object);
            if (!recording)
                return;
            recordingShown_ = *recording;
            if (record_)
                record_->update();
        }));
    // The background (the application hidden, the main window minimised) ends a take.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The inactive state is left out on purpose of the test: merely losing the focus keeps a
        // take running.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            finishTake();
    });
    if (MainWindow* window = MainWindow::instance())
        connect(window, &MainWindow::minimizedChanged, this, [this](bool minimized) {
            if (minimized)
                finishTake();
        });
}

VideoCamcorderView::~VideoCamcorderView()
{
    // Does nothing when screenWillDisappear() has already stopped the camera.
    stopCamera();
    if (metalFrames_) {
        std::lock_guard lock(metalFrames_->mutex);
        // Cleared before QWidget's destructor deletes the child preview. The lock lets a frame
        // being handed over finish with a live view, and the next one finds null.
        metalFrames_->view = nullptr;
    }
}

// Goes by the helper's switch and not by recordingShown_, which changes only when the notification
// arrives. start() merely turns that switch on; the recorder itself is started by a later
// recordFrame().
void VideoCamcorderView::toggleRecording()
{
    if (!preview_)
        return;
    if (preview_->videoRecordHelper->isRecording())
        finishTake();
    else
        preview_->videoRecordHelper->start();
}

// Several triggers can ask for the same take to end. stop() turns the helper's switch off at once,
// so a second call returns here.
void VideoCamcorderView::finishTake()
{
    if (!preview_ || !preview_->videoRecordHelper->isRecording())
        return;
    preview_->videoRecordHelper->stop(OwnerGuard(this).guard([this](std::optional<std::string> path) {
        // Runs later on the main queue, after the writer has finished or failed; finishTake() has
        // long returned by then.
        emit recordingFinished(path ? QString::fromStdString(*path) : QString());
    }));
}

// A missing setting counts as not expanded, so the first press posts true. The new value is not
// stored here; it travels only in the notification.
void VideoCamcorderView::toggleExpand()
{
    const bool expanded = UserDefaults::standard().optionalBool(CameraPreviewView::kExpandKey).value_or(false);
    NotificationCenter::defaultCenter().post(UINotification::expandView, std::any(!expanded));
}

void VideoCamcorderView::nextGridType()
{
    // Steps 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. The type is stored before the post because
    // the notification carries no value, so an observer has to read the setting.
    const int next = (GridOverlayView::gridType() + 1) % 3;
    UserDefaults::standard().set(GridOverlayView::kGridTypeKey, Value(std::int64_t(next)));
    NotificationCenter::defaultCenter().post(UINotification::needGridUpdate);
}

void VideoCamcorderView::screenDidAppear() { startCamera(); }

void VideoCamcorderView::screenWillDisappear() { stopCamera(); }

void VideoCamcorderView::startCamera()
{
    if (cameraStarted_)
        return;
    cameraStarted_ = true;
    auto& manager = CameraManager::shared();
    if (preview_) {
        // Installed before setupCamera(), so that the first frames already have somewhere to go.
        manager.setVideoDataHandler(preview_->videoDataHandler());
    } else {
        // The handler shares ownership of the frames block and does not capture the widget, so it
        // can outlast the screen.
        manager.setVideoDataHandler([frames = metalFrames_](const media::SampleBuffer& buffer) {
            std::lock_guard lock(frames->mutex);
            if (frames->view && buffer.hasImage())
                frames->view->setPixelBuffer(buffer.imageBuffer());
        });
    }
    manager.setupCamera(nullptr);
    // Setup may leave no session, and then there are no runtime errors to listen for.
    if (manager.session)
        runtimeErrors_ = manager.session->onRuntimeError([owner = OwnerGuard(this), this](const media::CaptureError&) {
            runOnMain(owner, [this] { finishTake(); }); // the capture stopped under the take
        });
}

void VideoCamcorderView::stopCamera()
{
    // Reads and clears the flag in one step, so the stop runs once for each start even when both
    // the disappearance and the destructor ask for it.
    if (!std::exchange(cameraStarted_, false))
        return;
    // Comes first, so that the take is closed while the camera still delivers to it.
    finishTake();
    runtimeErrors_.cancel();
    auto& manager = CameraManager::shared();
    manager.setVideoDataHandler(nullptr);
    // Cleared as well, although startCamera() sets no audio handler: the manager is shared and
    // would keep one beyond this screen.
    manager.setAudioDataHandler(nullptr);
    // Stopping blocks until the camera has stopped: not on the interface thread.
    DispatchQueue::global(QoS::userInitiated).async([session = std::weak_ptr(manager.session)] {
        if (const auto running = session.lock())
            running->stopRunning();
    });
}

void VideoCamcorderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void VideoCamcorderView::layoutControls()
{
    if (preview_)
        preview_->setGeometry(rect());
    if (metalPreview_)
        metalPreview_->setGeometry(rect());
    const QMarginsF insets = camcorder::safeAreaInsets(window());
    const double W = width(), H = height();
    const double bandCentre = H - insets.bottom() - camcorder::kControlsBand / 2;
    const auto place = [](QWidget* w, double cx, double cy) {
        // Turns a centre into a top left corner. In a view 390 wide the expand button's centre is
        // 195 - 110 = 85, and at 44 wide its left edge lands on 63. Buttons the metal preview
        // lacks are null and skipped.
        if (w)
            w->move(int(std::lround(cx - w->width() / 2.0)), int(std::lround(cy - w->height() / 2.0)));
    };
    place(record_, W / 2, bandCentre);
    place(expand_, W / 2 - kSideButtonOffset, bandCentre);
    place(grid_, W / 2 + kSideButtonOffset, bandCentre);
    // Half the button's size is added to the margin, which puts its left edge at 12.
    place(close_, 12 + kCloseSize / 2.0, insets.top() + camcorder::kTopBand / 2);
    // The preview covers the whole widget, so the controls are raised to stay visible and
    // clickable.
    for (QWidget* w : {static_cast<QWidget*>(record_), static_cast<QWidget*>(expand_), static_cast<QWidget*>(grid_),
                       static_cast<QWidget*>(close_)})
        if (w)
            w->raise();
}

// The host ----------------------------------------------------------------------------------------

DismissVideoCamcorderHostingController::DismissVideoCamcorderHostingController(QWidget* rootView, QWidget* parent)
    : QWidget(parent), root_(rootView)
{
    setObjectName(kScreenName);
    // Reparenting gives the host ownership: Qt deletes the root together with it.
    if (root_)
        root_->setParent(this);
}

DismissVideoCamcorderHostingController* DismissVideoCamcorderHostingController::present(Navigator& navigator,
                                                                                       VideoCamcorderView::Preview preview)
{
    auto* view = new VideoCamcorderView(preview);
    auto* host = new DismissVideoCamcorderHostingController(view);
    // The navigator is captured by reference and must outlive the host. With the host as context,
    // the connection ends when the host is destroyed.
    QObject::connect(view, &VideoCamcorderView::closeRequested, host, [&navigator, host] { navigator.dismiss(host); });
    navigator.present(host, kScreenName);
    return host;
}

// A cross-cast from the widget to its second base; null when there is no root or it takes no
// screen events, which each forwarder below tests.
ScreenEvents* DismissVideoCamcorderHostingController::rootEvents() const { return dynamic_cast<ScreenEvents*>(root_); }

void DismissVideoCamcorderHostingController::screenWillAppear()
{
    if (auto* events = rootEvents())
        events->screenWillAppear();
}

// With a VideoCamcorderView as root, this is the call that starts the camera;
// screenWillDisappear() stops it.
void DismissVideoCamcorderHostingController::screenDidAppear()
{
    if (auto* events = rootEvents())
        events->screenDidAppear();
}

void DismissVideoCamcorderHostingController::screenWillDisappear()
{
    if (auto* events = rootEvents())
        events->screenWillDisappear();
}

void DismissVideoCamcorderHostingController::screenDidDisappear()
{
    // The navigator then posts "VideoCamcorderView_DidDisappear".
    if (auto* events = rootEvents())
        events->screenDidDisappear();
}

void DismissVideoCamcorderHostingController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (root_)
        root_->setGeometry(rect());
}

} // namespace kiplo
