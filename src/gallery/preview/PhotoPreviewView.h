#pragma once
// The zoomable full-size picture of one stored photo: the processed image or the unprocessed
// original, as the shared PhotoPreviewState says. Pinch (trackpad zoom, Ctrl+wheel) zooms
// between 1× and 5×, a drag pans a zoomed picture, a double click toggles 2.5×; photos with an
// original carry a badge naming which image is on screen.
//
// Full-size images are decoded off the interface thread; the widget paints a copy scaled for the
// screen and keeps the full image for zooming in.

#include "gallery/store/Photo.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"
#include "ui/controls/Animation.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace kiplo {

// The compare state and the image on screen, shared by the detail screen and its preview.
class PhotoPreviewState {
public:
    Published<bool> showingOriginal{false};
    // The image on screen; the empty image when none.
    Published<gpu::PlatformImage> loadedImage;

    // Loads of `loadedImage` may overlap (the preview's own and the detail screen's): the one
    // scheduled last wins. scheduleLoad() starts one; completeLoad() stores its result only when
    // no load was scheduled after it, and says whether it did.
    // `transition` is the cross-fade from the picture on screen to the new one (by default the
    // preview's own 0.2 s fade when a picture appears, and none when one replaces another).
    std::uint64_t scheduleLoad() { return ++latestLoad_; }
    bool completeLoad(std::uint64_t load, gpu::PlatformImage image,
                      std::optional<AnimationCurve> transition = std::nullopt);
    // The transition of the image being assigned (read by the preview while it is told).
    const std::optional<AnimationCurve>& transition() const { return transition_; }

private:
    std::atomic<std::uint64_t> latestLoad_{0};
    std::optional<AnimationCurve> transition_;
};

class PhotoPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumScale = 1.0;
    static constexpr double kMaximumScale = 5.0;
    static constexpr double kDoubleTapScale = 2.5;
    static constexpr double kDragThreshold = 10;     // points
    static constexpr double kPinchThreshold = 0.01;  // smallest change of scale

    PhotoPreviewView(std::shared_ptr<Photo> photo, std::shared_ptr<PhotoPreviewState> previewState,
                     QWidget* parent = nullptr);
    ~PhotoPreviewView() override;

    double currentScale() const { return currentScale_; }
    double finalScale() const { return finalScale_; }
    bool isZoomed() const { return finalScale_ > kMinimumScale; }
    // The part of the last ended pan that the picture's edge held back (zero while it was inside
    // the bound, and for a drag on an unzoomed picture).
    QPointF lastPanOverflow() const { return lastPanOverflow_; }
    QPointF currentOffset() const { return currentOffset_; }
    QPointF finalOffset() const { return finalOffset_; }
    // "ORIGIN" or "KIPLO" for a photo with an original; empty without one.
    QString badgeText() const;
    // The badge's capsule (empty without a badge).
    QRectF badgeRect() const;
    // Where the picture is drawn now (empty without an image), animations included.
    QRectF pictureRect() const;

    // Reads the image for the current compare state off the interface thread and puts it into
    // the shared state (run each time the view comes on screen).
    void loadPreviewImage();
    // Back to 1× and the centre, with the spring.
    void resetZoom();

    // The gestures, as the input events drive them (tests call them too). Magnification is
    // relative to the pinch's start; translation is in points since the drag's start.
    void pinchChanged(double magnification);
    void pinchEnded(double magnification);
    void dragChanged(QPointF translation);
    void dragEnded(QPointF translation);
    void doubleTap();

    // Plays running animations to their end.
    void finishAnimations();
    // The curves of the latest zoom-and-pan animation and the latest cross-fade (none before).
    std::optional<AnimationCurve> lastMotionCurve() const;
    std::optional<AnimationCurve> lastFadeCurve() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        double scale = 1;
        QPointF offset;
    };
    Placement target() const { return {finalScale_ * currentScale_, finalOffset_ + currentOffset_}; }
    Placement shown() const;
    // Moves to the current target: animated with the spring, or at once.
    void settle(bool animated);
    void imageChanged(const gpu::PlatformImage& image);
    void prepareScreenCopy();
    QRectF fittedRect() const;
    void drawPicture(QPainter& painter, const QImage& full, const QImage& screen, const QRectF& rect, double opacity) const;
    void drawBadge(QPainter& painter) const;

    std::shared_ptr<Photo> photo_;
    std::shared_ptr<PhotoPreviewState> state_;

    double currentScale_ = 1.0;
    double finalScale_ = 1.0;
    QPointF currentOffset_;
    QPointF finalOffset_;
    QPointF lastPanOverflow_;

    // The animation from `from_` to the target.
    AnimatedValue* motion_ = nullptr;
    Placement from_;
    // The cross-fade between pictures of different identity (photo, compare state).
    AnimatedValue* fade_ = nullptr;
    QImage previousFull_, previousScreen_;

    QImage full_;            // the loaded image, upright
    QImage screen_;          // `full_` scaled for the screen (null until ready)
    std::uint64_t screenJob_ = 0;

    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
