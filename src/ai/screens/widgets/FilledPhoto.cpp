/*
 * Scales and crops a photo to fill a frame and keeps the last result for repaints. filledPhoto()
 * turns the photo upright, cuts out the centred part with the frame's proportions, scales that
 * part alone and then masks the corners. FilledPhotoCache::get() calls it again when an argument
 * differs from the last call.
 */
#include "ai/screens/widgets/FilledPhoto.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kiplo::ai {

QImage filledPhoto(const gpu::PlatformImage& image, QSize pixels, double cornerRadius)
{
    if (image.isNull() || pixels.isEmpty())
        return {};
    QImage upright = image.orientation() == gpu::ImageOrientation::up ? image.bitmap() : image.uprightBitmap();
    // The larger ratio makes both sides cover the frame: 4000 × 3000 into 300 × 300 gives
    // max(0.075, 0.1) = 0.1, so the crop is 3000 × 3000 starting at x = 500.
    const double scale = std::max(double(pixels.width()) / upright.width(), double(pixels.height()) / upright.height());
    const int cropWidth = std::clamp(int(std::lround(pixels.width() / scale)), 1, upright.width());
    const int cropHeight = std::clamp(int(std::lround(pixels.height() / scale)), 1, upright.height());
    const QRect crop((upright.width() - cropWidth) / 2, (upright.height() - cropHeight) / 2, cropWidth, cropHeight);
    // The cut-out read in place where the pixels allow (no copy of a 12-megapixel photo).
    QImage region;
    // The pointer offset below counts four bytes a pixel, so other depths take the copy.
    if (upright.depth() == 32) {
        region = QImage(upright.constScanLine(crop.top()) + qsizetype(crop.left()) * 4, crop.width(), crop.height(),
                        upright.bytesPerLine(), upright.format());
    } else {
        region = upright.copy(crop);
    }
    QImage filled = region.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (cornerRadius > 0) {
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), cornerRadius, cornerRadius);
            p.fillPath(shape, Qt::black);
        }
        QPainter p(&filled);
        // DestinationIn multiplies the photo by the mask's alpha, which clears the corners and
        // keeps their edges smooth.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return filled;
}

const QImage& FilledPhotoCache::get(const gpu::PlatformImage& image, QSize pixels, double cornerRadius)
{
    const qint64 key = image.bitmap().cacheKey();
    // Orientation is compared on its own because the bitmap's key does not cover it.
    if (picture_.isNull() || key != key_ || image.orientation() != orientation_ || pixels != pixels_
        || cornerRadius != radius_) {
        picture_ = filledPhoto(image, pixels, cornerRadius);
        key_ = key;
        orientation_ = image.orientation();
        pixels_ = pixels;
        radius_ = cornerRadius;
    }
    return picture_;
}

} // namespace kiplo::ai
