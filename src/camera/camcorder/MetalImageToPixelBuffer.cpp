/*
 * Turns a GPU image into a pixel buffer: render checks the image's size, has preparePool match the
 * pool to it, takes a buffer and lets the caller's context draw into it. The pool and its size
 * carry over between calls and are not locked, so calls on one instance must not overlap.
 */
#include "camera/camcorder/MetalImageToPixelBuffer.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"

namespace kiplo {

MetalImageToPixelBuffer& MetalImageToPixelBuffer::shared()
{
    static SharedInstance<MetalImageToPixelBuffer> instance;
    return instance.get();
}

MetalImageToPixelBuffer::MetalImageToPixelBuffer(camcorder::PoolFactory factory) : factory_(std::move(factory))
{
    if (!factory_)
        factory_ = [](int width, int height) {
            return camcorder::makeBgraPool(width, height, kMinimumBufferCount, kAllocationThreshold);
        };
}

void MetalImageToPixelBuffer::preparePool(int width, int height)
{
    const gpu::Size size{double(width), double(height)};
    if (currentSize == size && pixelBufferPool)
        return;
    // Set before the pool is made, so it stays even when that fails; the pool check above then
    // lets the next call of the same size try again.
    currentSize = size;
    // Buffers of another size must not reach images of this one.
    pixelBufferPool.reset();
    pixelBufferPool = camcorder::makePoolOrLog(factory_, width, height);
}

gpu::PixelBuffer MetalImageToPixelBuffer::render(const gpu::Image& image, const std::shared_ptr<gpu::Context>& context)
{
    const int width = image.pixelWidth(), height = image.pixelHeight();
    // Checked before preparePool, so an empty image leaves the current pool and size untouched.
    if (width == 0 || height == 0) {
        log("Invalid image dimensions");
        return {};
    }
    preparePool(width, height);
    if (!pixelBufferPool)
        return {};
    gpu::PixelBuffer buffer = pixelBufferPool->acquire();
    if (buffer.isNull()) {
        log("Pool에서 CVPixelBuffer를 가져오지 못했습니다.");
        return {};
    }
    log(">>> " + describe(image));
    // Filled in beforehand because a null context short-circuits the condition below, and
    // renderInto never gets to write a reason.
    std::string error = context ? std::string() : "no render context";
    if (!context || !context->renderInto(image, buffer, gpu::AlphaType::Premultiplied, &error)) {
        log("Failed to render image into the pixel buffer: " + error);
        return {};
    }
    return buffer;
}

std::string describe(const gpu::Image& image)
{
    const char* alpha = image.alphaType() == gpu::AlphaType::Premultiplied     ? "premultiplied"
                        : image.alphaType() == gpu::AlphaType::Unpremultiplied ? "unpremultiplied"
                                                                               : "alphaIsOne";
    return "Image(size: " + toText(image.width()) + " x " + toText(image.height()) + ", alpha: " + alpha
           + ", bitmap: " + toText(image.isBitmap()) + ")";
}

} // namespace kiplo
