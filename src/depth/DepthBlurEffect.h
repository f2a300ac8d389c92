#pragma once
// DepthBlurEffect: the depth-of-field renderer. From a photo bitmap and a depth bitmap it blurs
// the photo and mixes sharp and blurred pixels by depth around a focus depth ("depthBlurKernel"
// after a Gaussian blur), optionally darkening the blurred layer; the mask-smoothing render first
// blurs the depth bitmap itself.
//
// Renders are asynchronous: they record the work into a command buffer, commit it and return.
// Failures found before committing complete at once on the calling thread; otherwise the
// completion runs on the command queue's thread. A render holds the renderer weakly: released
// before the work finishes, the completion gets nothing.
//
// Bitmaps are QImages (any format; textures are BGRA8 premultiplied); "none" is a null QImage.

#include "depth/MetalDeviceManager.h"
#include "gpu/PlatformImage.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

namespace gpu {
class Context;
}

class DepthBlurEffect;

// Whatever owns the renderer that draws after the depth is smoothed (the face-focused effect).
class DepthBlurOwner {
public:
    virtual ~DepthBlurOwner() = default;
    virtual std::shared_ptr<DepthBlurEffect> depthBlurEffect() const = 0;
};

class DepthBlurEffect : public std::enable_shared_from_this<DepthBlurEffect> {
public:
    enum class BlurMethod { customGaussian = 0, mpsGaussian = 1 };
    static std::string logName(BlurMethod method);

    // (result, blurred photo); both null on failure.
    using PairCompletion = std::function<void(QImage result, QImage blurred)>;
    // The result as a platform image (scale 1, up); null on failure.
    using ImageCompletion = std::function<void(gpu::PlatformImage result)>;

    // A renderer, or null when the device manager or either kernel is missing.
    static std::shared_ptr<DepthBlurEffect> create() { return createAs<DepthBlurEffect>(); }
    // The same for a subclass T with a constructor taking Parts.
    template <class T>
    static std::shared_ptr<T> createAs()
    {
        auto parts = makeParts();
        if (!parts)
            return nullptr;
        return std::shared_ptr<T>(new T(std::move(*parts)));
    }
    virtual ~DepthBlurEffect();

    BlurMethod blurMethod() const { return blurMethod_.load(); }
    void setBlurMethod(BlurMethod method) { blurMethod_.store(method); }
    const std::shared_ptr<MetalDeviceManager>& deviceManager() const { return deviceManager_; }

    // The blur radius for a photo: ceil(sqrt(min(W, H) / 1500) × base), in floats.
    static float adaptiveRadius(int width, int height, float baseRadius);
    // The depth map's smoothing sigma: max(W, H) / 1000 × smoothness, in floats.
    static float smoothingSigma(int width, int height, float smoothness);

    void renderDepthBlur(const QImage& photo, const QImage& depth, bool darkBlur, float blurRadius,
                         float focusDepth, float depthRange, PairCompletion completion);
    void renderDepthBlurImage(const QImage& photo, const QImage& depth, bool darkBlur, float blurRadius,
                              float focusDepth, float depthRange, ImageCompletion completion);
    void renderWithMaskSmoothing(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner, bool darkBlur,
                                 const QImage& photo, float maskSmoothness, float blurRadius, float depthRange,
                                 float focusDepth, PairCompletion completion);
    void renderWithMaskSmoothingImage(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner,
                                      bool darkBlur, const QImage& photo, float maskSmoothness, float blurRadius,
                                      float depthRange, float focusDepth, ImageCompletion completion);

    // The blurred layer with "CIColorControls" brightness added; null on failure.
    virtual QImage darkenImage(const QImage& bitmap, float brightness);
    // Records a Gaussian blur of sigma r from source to destination (a copy for r = 0); false
    // when the textures do not suit it.
    virtual bool applyMPSGaussianBlur(const gpu::Texture& source, gpu::Texture& destination, CommandBuffer& buffer,
                                      float radius);
    // A BGRA8 premultiplied texture of the bitmap; null for an empty bitmap.
    virtual gpu::Texture makeTexture(const QImage& bitmap);
    // The texture's pixels as a bitmap (ARGB32 premultiplied, sharing the texture's memory).
    static QImage makeCGImage(const gpu::Texture& texture);

    struct Parts {
        std::shared_ptr<MetalDeviceManager> deviceManager;
        std::shared_ptr<const gpu::ComputePipeline> depthBlurPipeline;
        std::shared_ptr<const gpu::ComputePipeline> gaussianBlurPipeline;
    };

protected:
    explicit DepthBlurEffect(Parts parts);

private:
    static std::optional<Parts> makeParts();
    struct Frame;
    void finishRender(const std::shared_ptr<Frame>& frame, const PairCompletion& completion);
    void finishDarkenedRender(const std::shared_ptr<Frame>& frame, const PairCompletion& completion);
    void encodeMix(ComputeCommandEncoder& encoder, const Frame& frame, const gpu::Texture& blurred) const;
    void commitThen(CommandBuffer& buffer, std::shared_ptr<Frame> frame, PairCompletion completion,
                    void (DepthBlurEffect::*step)(const std::shared_ptr<Frame>&, const PairCompletion&));
    void smoothThenRender(const QImage& depth, std::weak_ptr<const DepthBlurOwner> owner, bool darkBlur,
                          const QImage& photo, float maskSmoothness, float blurRadius, float depthRange,
                          float focusDepth, PairCompletion completion);

    std::shared_ptr<MetalDeviceManager> deviceManager_;
    std::shared_ptr<const gpu::ComputePipeline> depthBlurPipeline_;
    std::shared_ptr<const gpu::ComputePipeline> gaussianBlurPipeline_;
    std::shared_ptr<gpu::Context> ciContext_;
    std::atomic<BlurMethod> blurMethod_{BlurMethod::mpsGaussian};
};

} // namespace kiplo
