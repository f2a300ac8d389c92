#pragma once
// FocusAdjustmentManager: a tap on a view showing a photo scaled to fit becomes a focus point on
// the photo (normalised, top-left origin) with the depth map's value there; depth values get
// short labels. The face-focused effect holds one.

#include "gpu/PlatformImage.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class FocusAdjustmentManager {
public:
    struct FocusPoint {
        QPointF normalizedLocation;
        float depthValue = 0.5f;
        QDateTime timestamp;
    };
    struct ImageFrame {
        QRectF frame;
        QSizeF imageSize;
    };

    virtual ~FocusAdjustmentManager() = default;

    virtual ImageFrame calculateImageFrame(QSizeF imageSize, QSizeF viewSize) const;
    virtual std::optional<QPointF> normalizedPoint(QPointF point, const ImageFrame& frame) const;
    // One pixel of the depth map's first channel at a normalised point, 0…1; 0.5 without pixels.
    virtual float depthValue(QPointF normalized, const gpu::PlatformImage& depthImage) const;
    virtual std::optional<FocusPoint> handleTap(QPointF point, QSizeF viewSize, const gpu::PlatformImage& image,
                                                const gpu::PlatformImage& depthImage);
    virtual const std::optional<FocusPoint>& getLastFocusPoint() const { return lastFocusPoint; }
    virtual void resetFocus() { lastFocusPoint.reset(); }
    virtual std::string depthDescription(float value) const;
    virtual std::string rangeDescription(float value) const;

    std::optional<QPointF> isPointInImage(QPointF point, QSizeF viewSize, QSizeF imageSize) const;
    float averageDepth(QPointF center, double radius, const gpu::PlatformImage& depthImage) const;
    static std::vector<QPointF> samplePoints(QPointF center, double radius, int count);

    std::optional<FocusPoint> lastFocusPoint;
};

} // namespace kiplo
