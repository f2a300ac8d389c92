/*
 * Blurs a picture through the compute device and hands back a new picture. applyBlur drives the
 * whole path: createTexture copies the bitmap into a source texture, blurKernel turns the setting
 * into a checked kernel, one step on a command buffer blurs source into destination, and makeImage
 * copies the destination out. A failure at any stage returns its error at once, so no later stage
 * sees a null texture or kernel. The kernel map is the state that calls share, and it has no lock.
 */
#include "depth/MPSBlurProcessor.h"

#include "platform/Log.h"

#include <cstring>

namespace kiplo {

// The text doubles as the cache key in blurKernel, so each case must print every value its kernel
// depends on. A box of 3 by 5 and a tent of 3 by 5 differ by the leading word.
std::string BlurType::text() const
{
    switch (kind) {
    case Kind::gaussian: return "gaussian(sigma: " + toText(sigma) + ")";
    case Kind::box: return "box(width: " + toText(width) + ", height: " + toText(height) + ")";
    case Kind::tent: return "tent(width: " + toText(width) + ", height: " + toText(height) + ")";
    case Kind::median: return "median(diameter: " + toText(diameter) + ")";
    }
    // Reached only for a kind outside the enum.
    return {};
}

MPSBlurProcessor::MPSBlurProcessor() : manager_(MetalDeviceManager::shared()) {}
MPSBlurProcessor::~MPSBlurProcessor() = default;

Expected<gpu::Texture, BlurProcessorError> MPSBlurProcessor::createTexture(const gpu::PlatformImage& image)
{
    if (image.isNull())
        return unexpected(BlurProcessorError::unsupportedImageFormat);
    // The stored values as they are (no colour conversion), premultiplied so that blurs do not
    // bleed the colour of clear pixels.
    const QImage rgba = image.bitmap().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull())
        return unexpected(BlurProcessorError::textureCreationFailed);
    gpu::Texture texture = manager_->device().makeTexture(rgba.width(), rgba.height(), gpu::PixelFormat::RGBA8);
    if (texture.isNull())
        return unexpected(BlurProcessorError::textureCreationFailed);
    // Copied row by row, so the two buffers may have different strides; 4 is the bytes of one RGBA
    // pixel.
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(texture.buffer().row(y), rgba.constScanLine(y), size_t(rgba.width()) * 4);
    return texture;
}

Expected<std::shared_ptr<const gpu::TextureBlur>, BlurProcessorError> MPSBlurProcessor::blurKernel(const BlurType& type)
{
    const std::string key = type.text();
    if (auto it = cachedKernels_.find(key); it != cachedKernels_.end())
        return it->second;
    gpu::TextureBlur blur;
    switch (type.kind) {
    case BlurType::Kind::gaussian: blur = {gpu::TextureBlurKind::Gaussian, type.sigma}; break;
    case BlurType::Kind::box: blur = {gpu::TextureBlurKind::Box, 0, type.width, type.height}; break;
    case BlurType::Kind::tent: blur = {gpu::TextureBlurKind::Tent, 0, type.width, type.height}; break;
    case BlurType::Kind::median: blur = {gpu::TextureBlurKind::Median, 0, 0, 0, type.diameter}; break;
    }
    // Checked before the insert, so the cache holds only valid kernels and a bad setting is
    // rejected afresh on each call.
    if (!blur.isValid())
        return unexpected(BlurProcessorError::invalidParameters);
    auto kernel = std::make_shared<const gpu::TextureBlur>(blur);
    cachedKernels_.emplace(key, kernel);
    return kernel;
}

Expected<gpu::PlatformImage, BlurProcessorError> MPSBlurProcessor::makeImage(const gpu::Texture& texture)
{
    // The copy below moves 4 bytes per pixel, which fits RGBA8 only.
    if (texture.isNull() || texture.format() != gpu::PixelFormat::RGBA8)
        return unexpected(BlurProcessorError::imageProcessingFailed);
    QImage bitmap(texture.width(), texture.height(), QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return unexpected(BlurProcessorError::imageProcessingFailed);
    for (int y = 0; y < texture.height(); ++y)
        std::memcpy(bitmap.scanLine(y), texture.buffer().row(y), size_t(texture.width()) * 4);
    return gpu::PlatformImage(std::move(bitmap), 1.0, gpu::ImageOrientation::up);
}

Expected<gpu::PlatformImage, BlurProcessorError> MPSBlurProcessor::applyBlur(const gpu::PlatformImage& image,
                                                                            const BlurType& type)
{
    auto source = createTexture(image);
    if (!source)
        return unexpected(source.error());
    gpu::Texture destination = manager_->device().makeTexture(source->width(), source->height(), source->format());
    if (destination.isNull())
        return unexpected(BlurProcessorError::textureCreationFailed);
    auto kernel = blurKernel(type);
    if (!kernel)
        return unexpected(kernel.error());
    auto buffer = manager_->makeCommandBuffer();
    if (!buffer)
        return unexpected(BlurProcessorError::imageProcessingFailed);
    // The step captures texture handles that share their pixels with the ones here, so what it
    // writes to its destination is what makeImage reads below. Its kernel pointer keeps the kernel
    // alive until the step has run.
    buffer->encode([src = *source, destination, blur = *kernel]() mutable {
        return gpu::blurTexture(src, destination, *blur);
    });
    buffer->commit();
    // The destination may be read only after this wait. On the command queue's own thread it would
    // never return, as that serial queue could not reach the buffer.
    buffer->waitUntilCompleted();
    if (buffer->status() != CommandBuffer::Status::completed)
        return unexpected(BlurProcessorError::imageProcessingFailed);
    return makeImage(destination);
}

} // namespace kiplo
