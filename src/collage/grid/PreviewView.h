#pragma once
// The export preview: the finished collage on black, fitted in the window, zoomed and panned
// (PreviewZoom's reducer, fed by the touchpad's pinch or Ctrl + wheel, a drag past 10 points and
// a double click; its spring changes glide on the main-queue clock), its size in pixels under
// "EXPORT PREVIEW", a close button and SHARE. SHARE has the image written by the presenter's
// saver off the interface thread (the button waits meanwhile): no file logs "❌ Failed to save
// image to file" and the preview stays; a file goes to onShareImage once, then the preview
// closes; either way one medium haptic comes last. Close writes false to isPresented.

#include "collage/grid/PreviewZoom.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Binding.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kiplo {

class ClockValue;
class PaintedButton;
class RoundSymbolButton;

class PreviewView : public QWidget {
    Q_OBJECT
public:
    using Saver = std::function<std::optional<QString>(const gpu::PlatformImage& image)>;

    static constexpr double kBarTop = 50, kSideMargin = 20, kTitleSpacing = 4;
    static constexpr double kTitleSize = 11, kTitleTracking = 1, kPixelSize = 9;
    static constexpr int kCloseSize = 36;
    static constexpr double kCloseFillOpacity = 0.1, kCloseSymbolSize = 14, kCloseSymbolOpacity = 0.8;
    static constexpr double kShareBottom = 40, kShareSymbolSize = 14, kShareSpacing = 8, kShareTextSize = 10;
    static constexpr double kShareTracking = 0.5, kSharePaddingX = 24, kSharePaddingY = 12, kShareCorner = 8;
    static constexpr double kShareFillOpacity = 0.12, kShareStrokeOpacity = 0.25, kShareStrokeWidth = 0.5;
    static constexpr double kContentOpacity = 0.9;
    static constexpr double kDragThreshold = 10, kPinchThreshold = 0.01;
    static constexpr double kSpringResponse = 0.5, kSpringDamping = 1.0;

    PreviewView(gpu::PlatformImage image, Binding<bool> isPresented, std::function<void(const QString& path)> onShareImage,
                Saver saveImageToFile, QWidget* parent = nullptr);
    ~PreviewView() override;

    // The pixel size: points × the image's scale, truncated, "W×H px".
    static QString pixelSizeText(const gpu::PlatformImage& image);
    QString pixelSizeText() const { return pixelSizeText(image_); }

    const PreviewZoomState& zoom() const { return zoom_; }
    // The scale and offset drawn now (gliding after a spring change).
    double shownScale() const;
    QPointF shownOffset() const;
    // The image fitted in the view, before the zoom; and as drawn now.
    QRectF fittedFrame() const;
    QRectF imageFrame() const;
    QRectF titleFrame() const;
    RoundSymbolButton* closeButton() const { return close_; }
    PaintedButton* shareButton() const { return share_; }
    bool isSaving() const { return saving_; }

    // A gesture, as the trackers report it.
    void apply(const PreviewZoomEvent& event);
    // The SHARE button's action.
    void share();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();
    void paintShare(QPainter& painter, const QRectF& frame) const;
    QSizeF shareSize() const;

    gpu::PlatformImage image_;
    QImage upright_;
    Binding<bool> isPresented_;
    std::function<void(const QString&)> onShareImage_;
    Saver saveImageToFile_;
    PreviewZoomState zoom_;
    std::unique_ptr<ClockValue> scale_, offsetX_, offsetY_;
    RoundSymbolButton* close_ = nullptr;
    PaintedButton* share_ = nullptr;
    bool saving_ = false;
    Lifetime lifetime_;
};

} // namespace kiplo
