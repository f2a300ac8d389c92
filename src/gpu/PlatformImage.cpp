/*
 * Keeps a picture as stored pixels plus an orientation and a scale, and moves pixels only when
 * upright ones are asked for. Changing the orientation or scale therefore just relabels a shared
 * bitmap, and sizes are worked out from the labels. Drawing, PNG and pixel buffer output go
 * through the upright bitmap, while JPEG first tries to encode the stored pixels with their
 * orientation. The scale stays above zero in every image, so sizes can divide by it.
 */
#include "gpu/PlatformImage.h"

#include "gpu/AreaScaler.h"
#include "gpu/JpegWriter.h"
#include "gpu/PhotoReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace kiplo::gpu {

namespace {

// EXIF value of each raw orientation (index = raw value).
constexpr std::array<int, 8> kExifOfRaw = {1, 3, 8, 6, 2, 4, 5, 7};

// Positive degrees turn clockwise. Quarter turns map pixels one to one, so the fast mode loses
// nothing and avoids smoothing.
QImage rotated(const QImage& image, int degrees)
{
    return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
}

} // namespace

int rawValue(ImageOrientation o) { return int(o); }

std::optional<ImageOrientation> orientationFromRaw(int raw)
{
    if (raw < 0 || raw > 7)
        return std::nullopt;
    return ImageOrientation(raw);
}

int exifValue(ImageOrientation o) { return kExifOfRaw[size_t(o)]; }

// Searches the table backwards: 6 is found at index 3, which is right. Values such as 0 or 9 match
// no entry and give nullopt.
std::optional<ImageOrientation> orientationFromExif(int exif)
{
    for (size_t raw = 0; raw < kExifOfRaw.size(); ++raw)
        if (kExifOfRaw[raw] == exif)
            return ImageOrientation(raw);
    return std::nullopt;
}

bool swapsAxes(ImageOrientation o)
{
    switch (o) {
    case ImageOrientation::left:
    case ImageOrientation::right:
    case ImageOrientation::leftMirrored:
    case ImageOrientation::rightMirrored: return true;
    default: return false;
    }
}

// Relies on the enum order: the four mirrored orientations are the raw values 4 to 7.
bool isMirrored(ImageOrientation o) { return int(o) >= 4; }

QImage orientedUpright(const QImage& bitmap, ImageOrientation o)
{
    if (bitmap.isNull())
        return bitmap;
    switch (o) {
    case ImageOrientation::up: return bitmap;
    case ImageOrientation::down: return bitmap.mirrored(true, true);
    case ImageOrientation::left: return rotated(bitmap, 270);
    case ImageOrientation::right: return rotated(bitmap, 90);
    case ImageOrientation::upMirrored: return bitmap.mirrored(true, false);
    case ImageOrientation::downMirrored: return bitmap.mirrored(false, true);
    // In a bitmap h pixels high, the flip takes (x, y) to (x, h-1-y) and the clockwise turn takes
    // that to (y, x). The order matters: turning first and then flipping top to bottom would give
    // the transverse instead.
    case ImageOrientation::leftMirrored: return rotated(bitmap.mirrored(false, true), 90);  // transpose
    case ImageOrientation::rightMirrored: return rotated(bitmap.mirrored(true, false), 90); // transverse
    }
    return bitmap;
}

PlatformImage::PlatformImage(QImage bitmap, double scale, ImageOrientation orientation)
{
    // Written as a negation so that a NaN scale is refused too; scale <= 0 would let it through.
    if (bitmap.isNull() || !(scale > 0))
        return;
    bitmap_ = std::move(bitmap);
    scale_ = scale;
    orientation_ = orientation;
}

PlatformImage PlatformImage::decode(const QByteArray& data, double scale)
{
    return decodePhoto(data, scale).value_or(PlatformImage());
}

PlatformImage PlatformImage::fromFile(const QString& path, double scale)
{
    return readPhoto(path, scale).value_or(PlatformImage());
}

PlatformImage PlatformImage::fromPixelBuffer(const PixelBuffer& buffer, double scale, ImageOrientation orientation,
                                             bool premultiplied)
{
    if (buffer.isNull() || buffer.width() <= 0 || buffer.height() <= 0)
        return {};
    QImage::Format format;
    switch (buffer.format()) {
    case PixelFormat::BGRA8:
        format = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
        // ARGB32 is a 32-bit word with alpha in the top byte, so its bytes lie as B G R A only on
        // a little-endian machine. The RGBA8888 formats are defined by byte order and need no such
        // test.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            return {};
        break;
    case PixelFormat::RGBA8:
        format = premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
        break;
    case PixelFormat::Gray8: format = QImage::Format_Grayscale8; break;
    default: return {};
    }
    // This QImage only borrows the buffer's memory. The deep copy below gives the result its own
    // pixels, so the buffer may be changed or released afterwards.
    const QImage view(buffer.data(), buffer.width(), buffer.height(), qsizetype(buffer.stride()), format);
    return PlatformImage(view.copy(), scale, orientation);
}

QSizeF PlatformImage::size() const
{
    const QSize px = pixelSize();
    // The empty image keeps the default scale of 1, so this gives 0 × 0 rather than dividing by
    // zero.
    return {px.width() / scale_, px.height() / scale_};
}

QSize PlatformImage::pixelSize() const
{
    if (isNull())
        return {0, 0};
    return swapsAxes(orientation_) ? QSize(bitmap_.height(), bitmap_.width()) : bitmap_.size();
}

QImage PlatformImage::uprightBitmap() const { return orientedUpright(bitmap_, orientation_); }

PlatformImage PlatformImage::upright() const
{
    if (isNull() || orientation_ == ImageOrientation::up)
        return *this;
    return PlatformImage(uprightBitmap(), scale_, ImageOrientation::up);
}

PlatformImage PlatformImage::withOrientation(ImageOrientation orientation) const
{
    // Only the label changes and the pixels stay shared. The new orientation replaces the old one
    // and is not combined with it.
    PlatformImage copy = *this;
    if (!isNull())
        copy.orientation_ = orientation;
    return copy;
}

PlatformImage PlatformImage::withScale(double scale) const
{
    PlatformImage copy = *this;
    if (!isNull() && scale > 0)
        copy.scale_ = scale;
    return copy;
}

namespace {

// The same pixels as a picture without alpha, over the same memory: the JPEG writer reads only
// the colour bytes, which for premultiplied (or opaque) pixels are already the colour over black.
QImage opaqueView(const QImage& image, QImage::Format format)
{
    // constBits avoids the deep copy that bits could trigger on a shared image. The view owns no
    // pixels, so `image` must outlive it.
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), format);
}

// `image` as the JPEG writer should read it: the colour over black, without alpha. Premultiplied
// and opaque pictures are shown as they are; only translucent straight alpha is converted, into
// `converted`, which must outlive the result.
QImage colourOverBlack(const QImage& image, QImage& converted)
{
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied: return opaqueView(image, QImage::Format_RGB32);
    case QImage::Format_RGBA8888_Premultiplied: return opaqueView(image, QImage::Format_RGBX8888);
    case QImage::Format_ARGB32:
        if (hasOnlyOpaquePixels(image))
            return opaqueView(image, QImage::Format_RGB32);
        break;
    case QImage::Format_RGBA8888:
        if (hasOnlyOpaquePixels(image))
            return opaqueView(image, QImage::Format_RGBX8888);
        break;
    default:
        if (!image.hasAlphaChannel())
            return image;
        break;
    }
    // Premultiplying gives the colour over black: a straight red of 200 at alpha 128 becomes about
    // 100. Dropping alpha without this would store the full 200.
    converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return opaqueView(converted, QImage::Format_RGB32);
}

} // namespace

QByteArray PlatformImage::jpegData(double quality) const
{
    if (isNull())
        return {};
    // clamp passes NaN through, and lround of NaN has no defined result, so a quality that is not
    // finite becomes 1. A quality of 0.85 is written as 85.
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    {
        // The stored pixels as they lie, turned upright strip by strip while they are encoded.
        QImage converted;
        const QImage image = colourOverBlack(bitmap_, converted);
        if (QByteArray jpeg = writeJpeg(image, orientation_, int(std::lround(q * 100))); !jpeg.isEmpty())
            return jpeg;
    }
    // Other layouts (grey, indexed…) through Qt's writer.
    const QImage upright = uprightBitmap();
    // Declared before `image`, which may point into its pixels, so that it is destroyed after it.
    QImage converted;
    const QImage image = colourOverBlack(upright, converted);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(q * 100)));
    if (!writer.write(image))
        return {};
    return out;
}

QByteArray PlatformImage::pngData() const
{
    if (isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(uprightBitmap()))
        return {};
    return out;
}

PixelBuffer PlatformImage::toPixelBuffer(PixelFormat format) const
{
    if (isNull())
        return {};
    QImage::Format qt;
    switch (format) {
    case PixelFormat::BGRA8:
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            return {};
        qt = QImage::Format_ARGB32_Premultiplied;
        break;
    case PixelFormat::RGBA8: qt = QImage::Format_RGBA8888_Premultiplied; break;
    case PixelFormat::Gray8: qt = QImage::Format_Grayscale8; break;
    default: return {};
    }
    const QImage image = uprightBitmap().convertToFormat(qt);
    PixelBuffer out(image.width(), image.height(), format);
    // Only the pixels of a row are copied, since the strides differ: a Gray8 row of 5 pixels takes
    // 8 bytes in a QImage and 64 in the buffer.
    const size_t rowBytes = size_t(image.width()) * bytesPerPixel(format);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.row(y), image.constScanLine(y), rowBytes);
    return out;
}

void PlatformImage::draw(QPainter& painter, const QRectF& rect, double opacity) const
{
    if (isNull() || rect.isEmpty())
        return;
    painter.save();
    // Multiplies with the opacity already set on the painter, so 0.5 inside 0.5 draws at 0.25. The
    // save and restore around it keep this and the render hint from leaking to the caller.
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, uprightBitmap());
    painter.restore();
}

void PlatformImage::draw(QPainter& painter, const QPointF& topLeft, double opacity) const
{
    draw(painter, QRectF(topLeft, size()), opacity);
}

} // namespace kiplo::gpu
