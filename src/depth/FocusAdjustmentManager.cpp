/*
 * Turns a tap in view coordinates into a point on a photo scaled to fit, with the depth found
 * there. handleTap runs the chain: place the photo's rectangle in the view, drop taps in the bars
 * around it, normalise the rest, sample the depth and keep the result in lastFocusPoint. As the
 * point is normalised, the depth map may differ from the photo in pixel size. Nothing here locks
 * lastFocusPoint, so its users must not overlap across threads.
 */
#include "depth/FocusAdjustmentManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

// Left and top edges inside, right and bottom outside.
bool containsPoint(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

} // namespace

FocusAdjustmentManager::ImageFrame FocusAdjustmentManager::calculateImageFrame(QSizeF imageSize, QSizeF viewSize) const
{
    const double a = imageSize.width() / imageSize.height();
    const double vw = viewSize.width(), vh = viewSize.height();
    // A view narrower than the photo's shape is filled across and centred down, otherwise the
    // reverse. A 400×300 photo in a 200×200 view has a = 1.333 against 1, so its frame is 200×150
    // at y = 25.
    if (vw / vh < a)
        return {QRectF(0, (vh - vw / a) / 2, vw, vw / a), imageSize};
    return {QRectF((vw - a * vh) / 2, 0, a * vh, vh), imageSize};
}

std::optional<QPointF> FocusAdjustmentManager::normalizedPoint(QPointF p, const ImageFrame& f) const
{
    if (!containsPoint(f.frame, p))
        return std::nullopt;
    return QPointF((p.x() - f.frame.left()) / f.frame.width(), (p.y() - f.frame.top()) / f.frame.height());
}

float FocusAdjustmentManager::depthValue(QPointF n, const gpu::PlatformImage& depthImage) const
{
    const QImage& bitmap = depthImage.bitmap();
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return 0.5f;
    const int W = bitmap.width(), H = bitmap.height();
    // A coordinate of exactly 1.0, which samplePoints can produce, would index one past the end;
    // the clamp makes it the last row or column.
    const int row = std::clamp(int(H * n.y()), 0, H - 1);
    const int column = std::clamp(int(W * n.x()), 0, W - 1);
    const uchar* data = bitmap.constScanLine(row);
    if (!data)
        return 0.5f;
    return float(data[size_t(column) * size_t(bitmap.depth() / 8)]) / 255.0f;
}

std::optional<FocusAdjustmentManager::FocusPoint> FocusAdjustmentManager::handleTap(QPointF p, QSizeF viewSize,
                                                                                 const gpu::PlatformImage& image,
                                                                                 const gpu::PlatformImage& depthImage)
{
    const ImageFrame frame = calculateImageFrame(image.size(), viewSize);
    const auto n = normalizedPoint(p, frame);
    if (!n)
        return std::nullopt;
    // Reached only by taps on the photo; a miss returned earlier and left the previous focus point
    // in place.
    FocusPoint point{*n, depthValue(*n, depthImage), QDateTime::currentDateTime()};
    lastFocusPoint = point;
    return point;
}

std::string FocusAdjustmentManager::depthDescription(float v) const
{
    return v < 0.33f ? "Far" : v < 0.66f ? "Mid" : "Near";
}

std::string FocusAdjustmentManager::rangeDescription(float v) const
{
    return v < 0.33f ? "Thin" : v < 0.66f ? "Mid" : "Wide";
}

std::optional<QPointF> FocusAdjustmentManager::isPointInImage(QPointF p, QSizeF viewSize, QSizeF imageSize) const
{
    if (!containsPoint(calculateImageFrame(imageSize, viewSize).frame, p))
        return std::nullopt;
    return p;
}

std::vector<QPointF> FocusAdjustmentManager::samplePoints(QPointF c, double r, int count)
{
    std::vector<QPointF> points{c};
    for (int i = 0; i < count; ++i) {
        // With count 8 the step is π/4. Around (0.9, 0.5) with r = 0.2 the first point would be x
        // = 1.1 and is clamped to 1.0.
        const double angle = double(i) * 2.0 * std::numbers::pi / double(count);
        points.emplace_back(std::clamp(c.x() + std::cos(angle) * r, 0.0, 1.0),
                            std::clamp(c.y() + std::sin(angle) * r, 0.0, 1.0));
    }
    return points;
}

float FocusAdjustmentManager::averageDepth(QPointF center, double radius, const gpu::PlatformImage& depthImage) const
{
    const auto points = samplePoints(center, radius, 8);
    float sum = 0;
    // The qualified call bypasses virtual dispatch, so an override of depthValue does not change
    // this average.
    for (const QPointF& p : points)
        sum += FocusAdjustmentManager::depthValue(p, depthImage);
    return sum / float(points.size());
}

} // namespace kiplo
