/*
 * Scales a bitmap down by area averaging until neither side passes a limit, and hands back the
 * same image when it already fits or the limit is unusable. resize() tests those cases itself so
 * that it can log the one that applies, then leaves the work to web::shrinkToLimit, which tests
 * them again for callers that come to it directly. shrunkSize works out the target in fractions,
 * and it becomes whole pixels just before the scaling.
 */
#include "ai/clients/ImageResizer.h"

#include "gpu/AreaScaler.h"
#include "platform/Log.h"


#include <cmath>

namespace kiplo {

namespace web {

namespace {

bool usableLimit(double limit) { return std::isfinite(limit) && limit > 0; }

bool within(QSize size, double limit) { return size.width() <= limit && size.height() <= limit; }

// Half up, at least one pixel.
int pixels(double v) { return std::max(1, int(std::floor(v + 0.5))); }

gpu::PlatformImage areaAveraged(const gpu::PlatformImage& image, QSize target)
{
    const QImage upright = image.uprightBitmap();
    QImage out = gpu::scaledByArea(upright, upright.rect(), target);
    // A null bitmap from the scaler becomes a null image, which shrinkToLimit reads as "keep the
    // original".
    return out.isNull() ? gpu::PlatformImage() : gpu::PlatformImage(std::move(out), 1.0);
}

} // namespace

QSizeF shrunkSize(QSize size, double limit)
{
    // The empty test also keeps a zero height out of the division below.
    if (within(size, limit) || size.isEmpty())
        return QSizeF(size);
    const double w = size.width(), h = size.height();
    const double a = w / h;
    // 4000x3000 with a limit of 1024 has a = 1.333 and gives 1024x768.
    return h >= w ? QSizeF(a * limit, limit) : QSizeF(limit, limit / a);
}

gpu::PlatformImage shrinkToLimit(const gpu::PlatformImage& image, double limit)
{
    const QSize size = image.pixelSize();
    if (image.isNull() || !usableLimit(limit) || within(size, limit))
        return image;
    const QSizeF target = shrunkSize(size, limit);
    // A 5000x2 strip at limit 1024 comes to a height of 0.41, which pixels() raises to 1.
    gpu::PlatformImage out = areaAveraged(image, QSize(pixels(target.width()), pixels(target.height())));
    return out.isNull() ? image : out;
}

} // namespace web

gpu::PlatformImage ImageResizer::resize(const gpu::PlatformImage& image, double limit)
{
    const QSize size = image.pixelSize();
    if (image.isNull()) {
        log("⚠️ [ImageResizer] No image to resize");
        return image;
    }
    if (!std::isfinite(limit) || limit <= 0) {
        log("⚠️ [ImageResizer] Limit " + toText(limit) + " is not a size; image kept at " +
            std::to_string(size.width()) + "x" + std::to_string(size.height()));
        return image;
    }
    if (size.width() <= limit && size.height() <= limit) {
        log("✅ [ImageResizer] Image already within limits: " + std::to_string(size.width()) + "x" +
            std::to_string(size.height()));
        return image;
    }
    const QSizeF target = web::shrunkSize(size, limit);
    log("📐 [ImageResizer] Resized " + std::to_string(size.width()) + "x" + std::to_string(size.height()) + " to " +
        std::to_string(int(target.width())) + "x" + std::to_string(int(target.height())));
    return web::shrinkToLimit(image, limit);
}

} // namespace kiplo
