#pragma once
// Drawing into a new canvas: the stand-in for the platform's image renderer. The drawing
// callback gets a painter whose units are points (origin top left); the canvas holds
// ceil(size × scale) pixels and the result carries the scale.

#include "gpu/PlatformImage.h"

#include <QSizeF>

#include <functional>

class QPainter;

namespace kiplo::gpu {

class ImageRenderer {
public:
    // Largest canvas side in pixels; larger canvases are refused.
    static constexpr int kMaxSide = 16384;

    // `opaque` canvases start black and have no alpha; others start fully transparent.
    explicit ImageRenderer(QSizeF size, double scale = 1.0, bool opaque = false);

    // The canvas size in pixels; empty when the size or scale is not drawable.
    QSize pixelSize() const { return pixels_; }

    // Runs `draw` on a fresh canvas and returns it (orientation up). Empty image when the
    // canvas cannot be made.
    PlatformImage image(const std::function<void(QPainter&)>& draw) const;

private:
    QSize pixels_;
    double scale_;
    bool opaque_;
};

} // namespace kiplo::gpu
