#pragma once
// One still picture full screen on black. A drag moves it and a pinch (the touchpad's, or Ctrl +
// wheel) scales it; let go, each springs back on its own over 0.3 s. A picture taller than wide
// is shown turned a quarter counter-clockwise, so it fills the landscape screen. The close
// button, vertically centred at the right edge, dismisses the screen.

#include "gpu/PlatformImage.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

namespace kiplo {

class ClockValue;
class PaintedButton;

// `image` turned by `radians` (clockwise on screen) about its centre, on a transparent canvas of
// the turned picture's bounding box, at the image's scale. Empty for an empty image.
gpu::PlatformImage rotatedImage(const gpu::PlatformImage& image, double radians);

class Kiplo_ImagePreviewController : public QWidget {
    Q_OBJECT
public:
    explicit Kiplo_ImagePreviewController(QWidget* parent = nullptr);
    ~Kiplo_ImagePreviewController() override;

    // The picture to show; set by the presenter before the screen is shown.
    gpu::PlatformImage image;

    // Made when the screen is first shown (null before).
    QWidget* imageView() const { return imageView_; }
    // What the image view shows: `image`, or `image` turned when it is taller than wide.
    const gpu::PlatformImage& shownImage() const { return shown_; }
    PaintedButton* closeButton() const { return closeButton_; }

    // The image view's offset from the screen's centre and its scale, as drawn now.
    QPointF imageOffset() const;
    double imageScale() const;

    void closeButtonTapped();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void setupImageView();
    void setupCloseButton();
    void setupGestures();
    void placeImageView();

    bool loaded_ = false;
    gpu::PlatformImage shown_;
    QWidget* imageView_ = nullptr;
    PaintedButton* closeButton_ = nullptr;
    std::unique_ptr<ClockValue> offsetX_;
    std::unique_ptr<ClockValue> offsetY_;
    std::unique_ptr<ClockValue> scale_;
    QPointF offsetAtPress_;
    double scaleAtPinch_ = 1;
    bool pinching_ = false;
};

} // namespace kiplo
