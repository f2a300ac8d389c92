/*
 * Turns a size in points into a checked pixel size once, then makes a fresh canvas of that size
 * for each drawing call. An undrawable size leaves the pixel size empty, which later yields the
 * empty image.
 */
#include "gpu/PlatformImageRenderer.h"

#include <QPainter>

#include <cmath>

namespace kiplo::gpu {

namespace {

int canvasSide(double points, double scale)
{
    const double px = points * scale;
    if (!std::isfinite(px) || px <= 0)
        return 0;
    // Tolerates float noise such as 100.0000001 points drawing 100 pixels.
    const double side = std::ceil(px - 1e-6);
    // Compared while still a double, as a huge value would not fit an int. 33.4 points at scale 3
    // are 100.2 pixels and give 101.
    return side > ImageRenderer::kMaxSide ? 0 : int(side);
}

} // namespace

ImageRenderer::ImageRenderer(QSizeF size, double scale, bool opaque)
    : scale_(scale)
    , opaque_(opaque)
{
    if (scale > 0 && std::isfinite(scale)) {
        const int w = canvasSide(size.width(), scale), h = canvasSide(size.height(), scale);
        if (w > 0 && h > 0)
            pixels_ = QSize(w, h);
    }
}

PlatformImage ImageRenderer::image(const std::function<void(QPainter&)>& draw) const
{
    if (pixels_.isEmpty())
        return {};
    QImage canvas(pixels_, opaque_ ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(opaque_ ? Qt::black : Qt::transparent);
    {
        // The painter must end before the canvas is moved out, hence the inner block.
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(scale_, scale_);
        if (draw)
            draw(painter);
    }
    return PlatformImage(std::move(canvas), scale_);
}

} // namespace kiplo::gpu
