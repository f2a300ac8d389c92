#pragma once
// The camcorder's portrait preview: a GPU image view showing each camera frame in a 9:16 box
// under the top safe area ("isExpand" false) or, expanded, at the full screen height; the dashed
// grid over the video; tap to focus with a focus square; pinch to zoom; and, while its
// VideoRecordHelper's switch is on, every frame and sound buffer handed to the recorder.
//
// The screen is the application's main window, or without one the window the view is shown in:
// its size and safe-area insets (camcorder::setSafeAreaInsets). Frames come on
// the camera manager's video queue (videoDataHandler()), sound on its audio queue; only the image
// assignment hops to the main thread.

#include "camera/camcorder/CameraManager.h"
#include "gpu/Context.h"
#include "platform/Cancellable.h"
#include "platform/MainQueue.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <any>
#include <memory>
#include <optional>

namespace kiplo {

namespace gpu {
class ImageView;
}
class GridOverlayView;
class PinchTracker;
class VideoRecordHelper;

namespace camcorder {

// The safe-area insets of a window (status bar and home indicator); none unless set.
QMarginsF safeAreaInsets(const QWidget* window);
void setSafeAreaInsets(QWidget* window, const QMarginsF& insets);

// The bands the boxed preview leaves free: above it, below the top inset (the close button), and
// below it, above the bottom inset (the record, expand and grid buttons).
inline constexpr double kTopBand = 34;
inline constexpr double kControlsBand = 95;

// Where the image view goes on a screen of `screen` size with the window's top and bottom
// insets (none when there is no window): boxed, 9:16 under the top inset + kTopBand and above
// the bottom inset + kControlsBand, with a corner radius of 12; expanded, 9:16 at the full
// height, centred (wider than a phone's screen), its corner radius left as it is.
struct PreviewFrame {
    QRectF frame;
    std::optional<double> cornerRadius;
};
PreviewFrame previewFrame(QSizeF screen, std::optional<QMarginsF> insets, bool expanded);

// The device point of a tap at `p` on an image view of `size`: (y / height, 1 − x / width), each
// clamped to 0…1 (the preview is portrait, the sensor landscape); none for an empty view.
std::optional<media::PointF> devicePoint(QPointF p, QSizeF size);

// The square shown where the user tapped, `kFocusSquareSize` wide: it fades in growing from half
// its size (ease out), stays, then fades out growing to 1.2 times (ease in) once beginHide() is
// called. It follows the main queue's clock, so it runs on a test's clock too.
class FocusSquare : public QWidget {
public:
    static constexpr double kShowScale = 0.5;
    static constexpr double kHideScale = 1.2;

    FocusSquare(QWidget* parent, QPointF center);
    ~FocusSquare() override;
    void beginHide();
    double opacity() const;
    double scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double showProgress() const;
    double hideProgress() const;

    double shownAt_;
    std::optional<double> hideAt_;
    QPointF center_;
    std::shared_ptr<Timer> repaint_;
};

} // namespace camcorder

class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExpandKey = "isExpand";
    static constexpr const char* kFocusSquareName = "FocusSquare";
    static constexpr double kFocusSquareSize = 100;
    // The focus square fades in, stays and fades out.
    static constexpr double kFocusShow = 0.25;
    static constexpr double kFocusHold = 1.0;
    static constexpr double kFocusHide = 0.25;

    explicit CameraPreviewView(QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    const std::shared_ptr<VideoRecordHelper> videoRecordHelper;
    gpu::ImageView* metalView = nullptr;
    GridOverlayView* const gridOverlayView;

    // Black; the image view on the camcorder's render context with the grid above it (hidden at
    // first); the notifications observed; the stored layout applied; the gestures.
    virtual void setupView();
    // Stores the choice under "isExpand" and lays out the image view and the grid.
    virtual void applyExpandLayout(bool expanded);
    // One buffer of the camera manager (any thread): shown, and recorded while the switch is on.
    // A buffer that is not a video frame is skipped ("비디오 버퍼 이외 스킵").
    void processVideoFrame(const media::SampleBuffer& buffer);
    // processVideoFrame while the view lives, for CameraManager::setVideoDataHandler.
    CameraManager::SampleHandler videoDataHandler() const;

    // The gesture actions: a tap at `p` in the view's coordinates; a pinch step with the
    // recogniser's scale (began sets it to the last pinch scale).
    void handleTap(QPointF p);
    enum class PinchState { began, changed, ended, other };
    void handlePinch(PinchState state, double& scale);
    // "Notifica_ExpandView": a Bool object applies that layout, anything else is ignored.
    void handleExpandView(const std::any& object);

    // The exact frames (widget geometry is rounded to whole points).
    QRectF metalViewFrame() const { return metalFrame_; }
    QRectF gridFrame() const { return gridFrame_; }
    bool isExpanded() const { return expanded_; }
    // The pinch scale stored last (1 until one is).
    double lastPinchScale() const { return lastPinchScale_.value_or(1.0); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Frames;
    // The image view and grid placed for the stored choice on the current screen.
    void layoutPreview();
    const QWidget* screenWindow() const;
    void setGridFrame(const QRectF& frame);
    void showFocusSquare(QPointF p);

    std::shared_ptr<Frames> frames_;
    bool expanded_ = false;
    QRectF metalFrame_, gridFrame_;
    std::optional<double> lastPinchScale_;
    std::optional<double> pinchBase_;
    PinchTracker* pinch_ = nullptr;
    std::optional<QPointF> pressedAt_;
    Cancellable expandObservation_, resolutionObservation_;
};

// The second, simpler host: the LUT preview view full-size inside it, and a render context of
// its own.
class PreviewMetalViewLUT;
class CameraPreviewView_Metal : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView_Metal(QWidget* parent = nullptr);

    PreviewMetalViewLUT* previewView = nullptr;
    std::shared_ptr<gpu::Context> context;

    // A render context on the compute device (a failure is logged and leaves it empty).
    virtual void setupContext();
    // The LUT preview over the whole view, black, fitted.
    virtual void setupPreviewView();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kiplo
