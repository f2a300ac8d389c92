#include "ai/clients/ImageResizer.h"

#include "platform/Log.h"

#include <opencv2/imgproc.hpp>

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
    QImage source = image.uprightBitmap();
    // Four bytes a pixel, premultiplied where there is alpha; the order of the channels does not
    // matter to the averaging.
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied: break;
    default:
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32);
    }
    const QImage::Format format = source.format();
    QImage out(target, format);
    if (out.isNull())
        return {};
    const cv::Mat in(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                     std::size_t(source.bytesPerLine()));
    cv::Mat dst(out.height(), out.width(), CV_8UC4, out.bits(), std::size_t(out.bytesPerLine()));
    cv::resize(in, dst, dst.size(), 0, 0, cv::INTER_AREA);
    return gpu::PlatformImage(std::move(out), 1.0);
}

} // namespace

QSizeF shrunkSize(QSize size, double limit)
{
    if (within(size, limit) || size.isEmpty())
        return QSizeF(size);
    const double w = size.width(), h = size.height();
    const double a = w / h;
    return h >= w ? QSizeF(a * limit, limit) : QSizeF(limit, limit / a);
}

gpu::PlatformImage shrinkToLimit(const gpu::PlatformImage& image, double limit)
{
    const QSize size = image.pixelSize();
    if (image.isNull() || !usableLimit(limit) || within(size, limit))
        return image;
    const QSizeF target = shrunkSize(size, limit);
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
