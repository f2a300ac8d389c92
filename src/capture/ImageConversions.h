#pragma once
// Conversions between platform images, pixel buffers and raw bytes, of the kind a model's input
// and output need, and the delivered photo's pixels as a platform image without a copy.
//
// The 32-bit buffers are the layer's BGRA8 bytes, i.e. 32-bit 0xffRRGGBB words: RGB with the
// alpha byte skipped (always 255). Every buffer and byte array is read top row first.
// Each conversion gives none, with a line, for sizes of zero or less, a byte array shorter than
// its rows, or rows whose length overflows.

#include "gpu/PixelBuffer.h"
#include "gpu/PlatformImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kiplo::gpu {
class Context;
}

namespace kiplo::capture {

// The image drawn into a new width × height buffer, scaled to fill it: 32-bit RGB, alpha skipped.
std::optional<gpu::PixelBuffer> pixelBufferRGB(const gpu::PlatformImage& image, int width, int height);
// The same with one 8-bit grey component.
std::optional<gpu::PixelBuffer> pixelBufferGray(const gpu::PlatformImage& image, int width, int height);

// A copy of a BGRA8, RGBA8 or Gray8 buffer as an image (scale 1, up).
std::optional<gpu::PlatformImage> imageFromPixelBuffer(const gpu::PixelBuffer& buffer);
// The buffer rendered over its full extent by `context`.
std::optional<gpu::PlatformImage> imageFromPixelBuffer(const gpu::PixelBuffer& buffer, const gpu::Context& context);

// width × height pixels of 4 bytes (RGBA, alpha premultiplied and last), rows of width × 4 bytes.
std::optional<gpu::PlatformImage> imageFromRGBABytes(std::span<const std::uint8_t> bytes, int width, int height,
                                                     double scale, gpu::ImageOrientation orientation);
// width × height grey bytes, rows of width bytes, no alpha.
std::optional<gpu::PlatformImage> imageFromGrayBytes(std::span<const std::uint8_t> bytes, int width, int height,
                                                     double scale, gpu::ImageOrientation orientation);

// The BGRA8 pixels of a delivered photo as an opaque image tagged `orientation`, sharing the
// buffer's memory (held while the image lives). Empty for a buffer of another format.
gpu::PlatformImage wrapPixelBuffer(const gpu::PixelBuffer& bgra, gpu::ImageOrientation orientation);
// The RGBA8 pixels of a render with opaque alpha as an upright opaque image, sharing the buffer's
// memory likewise. Empty for a buffer of another format.
gpu::PlatformImage wrapRenderedPixels(const gpu::PixelBuffer& rgba);

} // namespace kiplo::capture
