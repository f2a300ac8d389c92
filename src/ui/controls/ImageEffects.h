#pragma once
// Pixel effects the controls draw with: hue rotation with brightness, and a Gaussian blur.

#include <QSizeF>

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QPointF;

namespace kiplo {

// Turns the hue by `degrees` (the standard luminance-preserving hue matrix: greys stay grey)
// and adds `brightness` to red, green and blue. Works on premultiplied ARGB32 in place.
void rotateHueAndBrighten(QImage& image, double degrees, double brightness);
// A Gaussian blur with standard deviation `radius` pixels, edges treated as transparent.
// Radii under 0.1 return the image unchanged; from 2 on it is worked on a reduced copy.
QImage gaussianBlurred(const QImage& image, double radius);
// A clear picture of `size` points at `devicePixelRatio` (premultiplied ARGB32) to paint into.
QImage transparentLayer(const QSizeF& size, double devicePixelRatio);
// A soft shadow of `shape` on `painter`: the shape filled with `colour`, moved by `offset`,
// blurred by `radius` points, over a canvas of `canvas` points.
void drawDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                    const QPointF& offset, const QSizeF& canvas, double devicePixelRatio);

} // namespace kiplo
