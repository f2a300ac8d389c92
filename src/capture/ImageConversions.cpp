/*
 * Moves pictures between platform images, pixel buffers and raw bytes along three paths. drawInto
 * paints an image, scaled, into a new buffer; fromBytes checks a byte array's length and copies it
 * into an image; wrapOpaque makes an image that shares a buffer's memory and keeps that buffer
 * alive. The public functions mostly choose the pixel format and the name used in log lines. The
 * buffer's format and the QImage format passed along with it must describe the same byte layout,
 * since QImage only interprets the bytes it is given.
 */
#include "capture/ImageConversions.h"

#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Log.h"

#include <QImage>
#include <QPainter>

#include <limits>
#include <utility>

namespace kiplo::capture {

namespace {

// `what` is the public function's name, so the log line tells which conversion was refused.
bool positive(int width, int height, const char* what)
{
    if (width > 0 && height > 0)
        return true;
    log(std::string("⚠️ [ImageConversions] ") + what + ": the size " + std::to_string(width) + " x "
        + std::to_string(height) + " holds no pixels");
    return false;
}

// The bytes of `rows` rows of `rowBytes`; none when the count overflows.
std::optional<std::size_t> totalBytes(int rowBytes, int rows)
{
    // A negative int would turn into a huge size_t here, so fromBytes runs positive() first. For
    // 4000 x 3000 RGBA pixels, rows of 16000 bytes give 48000000.
    std::size_t total = 0;
    if (__builtin_mul_overflow(std::size_t(rowBytes), std::size_t(rows), &total))
        return std::nullopt;
    return total;
}

// Row length of `width` pixels of `bytesPerPixel`; none when it overflows the integer range.
std::optional<int> rowLength(int width, int bytesPerPixel)
{
    // With 4 bytes a pixel, a width of 536870911 gives 2147483644 and fits; 536870912 gives
    // 2147483648, one past the int range, and returns none.
    int out = 0;
    if (__builtin_mul_overflow(width, bytesPerPixel, &out))
        return std::nullopt;
    return out;
}

std::optional<gpu::PixelBuffer> drawInto(const gpu::PlatformImage& image, int width, int height,
                                         gpu::PixelFormat format, QImage::Format qtFormat, const char* what)
{
    if (!positive(width, height, what))
        return std::nullopt;
    if (image.isNull()) {
        log(std::string("⚠️ [ImageConversions] ") + what + ": no image to draw");
        return std::nullopt;
    }
    // Only the overflow matters here, and it is tested before the buffer is made; the row length
    // used for drawing is the buffer's own stride.
    if (!rowLength(width, int(gpu::bytesPerPixel(format)))) {
        log(std::string("⚠️ [ImageConversions] ") + what + ": rows of " + std::to_string(width) + " pixels overflow");
        return std::nullopt;
    }
    gpu::PixelBuffer buffer(width, height, format);
    if (buffer.isNull())
        return std::nullopt;
    // The QImage wraps the buffer's memory, so the painter writes straight into the result. The
    // stride is passed because rows may be longer than their pixels.
    QImage target(buffer.data(), width, height, qsizetype(buffer.stride()), qtFormat);
    // Black also becomes the background wherever the drawn image is transparent.
    if (qtFormat == QImage::Format_RGB32)
        target.fill(Qt::black); // the skipped byte reads 255
    QPainter painter(&target);
    if (!painter.isActive())
        return std::nullopt;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle is filled without keeping proportions: a 4000 x 3000 picture drawn into
    // 256 x 256 is squeezed sideways.
    painter.drawImage(QRect(0, 0, width, height), image.uprightBitmap());
    // Ends the drawing before the buffer is handed back; the painter's destructor would run only
    // after the return value is made.
    painter.end();
    return buffer;
}

std::optional<gpu::PlatformImage> fromBytes(std::span<const std::uint8_t> bytes, int width, int height, double scale,
                                            gpu::ImageOrientation orientation, int bytesPerPixel, QImage::Format format,
                                            const char* what)
{
    if (!positive(width, height, what))
        return std::nullopt;
    // Rows are taken as tightly packed, and their length goes to QImage explicitly, since it would
    // otherwise assume rows aligned to 4 bytes: a grey image 5 pixels wide has rows of 5 bytes,
    // not 8.
    const auto row = rowLength(width, bytesPerPixel);
    const auto total = row ? totalBytes(*row, height) : std::nullopt;
    if (!total) {
        log(std::string("⚠️ [ImageConversions] ") + what + ": rows of " + std::to_string(width) + " pixels overflow");
        return std::nullopt;
    }
    // A longer array is accepted and its tail ignored. For 100 x 50 RGBA pixels, 20000 bytes are
    // needed and 19999 are refused.
    if (bytes.size() < *total) {
        log(std::string("⚠️ [ImageConversions] ") + what + ": " + std::to_string(bytes.size()) + " bytes for "
            + std::to_string(*total));
        return std::nullopt;
    }
    // The caller's bytes are read once, into the image's own copy.
    const QImage view(bytes.data(), width, height, qsizetype(*row), format);
    const gpu::PlatformImage image(view.copy(), scale, orientation);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Lives on the heap as the cleanup argument of the QImage made in wrapOpaque; deleting it lets go
// of the buffer.
struct HeldBuffer {
    gpu::PixelBuffer buffer;
};

} // namespace

// BGRA8 bytes and Format_RGB32 agree on little-endian machines, where the word 0xffRRGGBB lies in
// memory as blue, green, red, 255.
std::optional<gpu::PixelBuffer> pixelBufferRGB(const gpu::PlatformImage& image, int width, int height)
{
    return drawInto(image, width, height, gpu::PixelFormat::BGRA8, QImage::Format_RGB32, "pixelBufferRGB");
}

std::optional<gpu::PixelBuffer> pixelBufferGray(const gpu::PlatformImage& image, int width, int height)
{
    return drawInto(image, width, height, gpu::PixelFormat::Gray8, QImage::Format_Grayscale8, "pixelBufferGray");
}

std::optional<gpu::PlatformImage> imageFromPixelBuffer(const gpu::PixelBuffer& buffer)
{
    if (!positive(buffer.width(), buffer.height(), "imageFromPixelBuffer"))
        return std::nullopt;
    gpu::PlatformImage image = gpu::PlatformImage::fromPixelBuffer(buffer);
    if (image.isNull()) {
        log(std::string("⚠️ [ImageConversions] imageFromPixelBuffer: ") + gpu::pixelFormatName(buffer.format())
            + " buffers are not bitmaps");
        return std::nullopt;
    }
    return image;
}

std::optional<gpu::PlatformImage> imageFromPixelBuffer(const gpu::PixelBuffer& buffer, const gpu::Context& context)
{
    if (!positive(buffer.width(), buffer.height(), "imageFromPixelBuffer"))
        return std::nullopt;
    // The crop to the buffer's own rectangle fixes the extent to render, so at scale 1.0 the
    // result has one pixel for each of the buffer's.
    const gpu::Image image =
        gpu::Image::fromBuffer(buffer).cropped({0, 0, double(buffer.width()), double(buffer.height())});
    std::string error;
    gpu::PlatformImage out = gpu::renderPlatformImage(context, image, 1.0, &error);
    if (out.isNull()) {
        log("⚠️ [ImageConversions] imageFromPixelBuffer: the render failed: " + error);
        return std::nullopt;
    }
    return out;
}

// The format only labels the bytes: colours must already be multiplied by their alpha, as nothing
// is converted here.
std::optional<gpu::PlatformImage> imageFromRGBABytes(std::span<const std::uint8_t> bytes, int width, int height,
                                                     double scale, gpu::ImageOrientation orientation)
{
    return fromBytes(bytes, width, height, scale, orientation, 4, QImage::Format_RGBA8888_Premultiplied,
                     "imageFromRGBABytes");
}

std::optional<gpu::PlatformImage> imageFromGrayBytes(std::span<const std::uint8_t> bytes, int width, int height,
                                                     double scale, gpu::ImageOrientation orientation)
{
    return fromBytes(bytes, width, height, scale, orientation, 1, QImage::Format_Grayscale8, "imageFromGrayBytes");
}

namespace {

// The image holds its own reference to the buffer until the last copy of it goes.
gpu::PlatformImage wrapOpaque(const gpu::PixelBuffer& buffer, QImage::Format format, gpu::ImageOrientation orientation)
{
    // Ownership passes to the QImage below, whose cleanup function deletes the holder once the
    // last image sharing these pixels is gone.
    auto* held = new HeldBuffer{buffer};
    // Read-only: a write to the image detaches it from the buffer's pixels.
    const uchar* pixels = std::as_const(held->buffer).data();
    QImage view(pixels, buffer.width(), buffer.height(), qsizetype(buffer.stride()), format,
                [](void* info) { delete static_cast<HeldBuffer*>(info); }, held);
    return gpu::PlatformImage(std::move(view), 1.0, orientation);
}

} // namespace

// The format test matters because the bytes are not converted: RGBA8 pixels read as Format_RGB32
// would show red and blue swapped.
gpu::PlatformImage wrapPixelBuffer(const gpu::PixelBuffer& bgra, gpu::ImageOrientation orientation)
{
    if (bgra.isNull() || bgra.format() != gpu::PixelFormat::BGRA8 || bgra.width() <= 0 || bgra.height() <= 0)
        return {};
    return wrapOpaque(bgra, QImage::Format_RGB32, orientation);
}

// Format_RGBX8888 expects the fourth byte to be 255. Unlike drawInto, nothing fills it here, so
// the render must already be opaque.
gpu::PlatformImage wrapRenderedPixels(const gpu::PixelBuffer& rgba)
{
    if (rgba.isNull() || rgba.format() != gpu::PixelFormat::RGBA8 || rgba.width() <= 0 || rgba.height() <= 0)
        return {};
    return wrapOpaque(rgba, QImage::Format_RGBX8888, gpu::ImageOrientation::up);
}

} // namespace kiplo::capture
