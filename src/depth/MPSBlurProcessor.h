#pragma once
// MPSBlurProcessor: blurs a platform image on the compute device with one of four blurs
// (Gaussian, box, tent, median), keeping one kernel per distinct setting. Blocking: run it off
// the interface thread. One processor serves one thread at a time.

#include "depth/MetalDeviceManager.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <map>
#include <memory>
#include <string>

namespace kiplo {

struct BlurType {
    enum class Kind { gaussian, box, tent, median };
    Kind kind = Kind::gaussian;
    float sigma = 0;  // gaussian
    int width = 0;    // box, tent
    int height = 0;   // box, tent
    int diameter = 0; // median

    static BlurType gaussian(float sigma) { return {Kind::gaussian, sigma, 0, 0, 0}; }
    static BlurType box(int width, int height) { return {Kind::box, 0, width, height, 0}; }
    static BlurType tent(int width, int height) { return {Kind::tent, 0, width, height, 0}; }
    static BlurType median(int diameter) { return {Kind::median, 0, 0, 0, diameter}; }

    // The case and its values ("gaussian(sigma: 2.0)"): equal settings, equal texts.
    std::string text() const;
};

enum class BlurProcessorError {
    deviceNotAvailable,
    textureCreationFailed,
    imageProcessingFailed,
    unsupportedImageFormat,
    invalidParameters,
};

class MPSBlurProcessor {
public:
    MPSBlurProcessor();
    virtual ~MPSBlurProcessor();

    // The blurred picture at the bitmap's pixel size (stored orientation), scale 1, up.
    virtual Expected<gpu::PlatformImage, BlurProcessorError> applyBlur(const gpu::PlatformImage& image,
                                                                       const BlurType& type);
    // An RGBA8 texture of the image's bitmap as stored.
    virtual Expected<gpu::Texture, BlurProcessorError> createTexture(const gpu::PlatformImage& image);
    // The kernel of a setting, made once and cached; invalidParameters for sizes that do not fit.
    virtual Expected<std::shared_ptr<const gpu::TextureBlur>, BlurProcessorError> blurKernel(const BlurType& type);
    static Expected<gpu::PlatformImage, BlurProcessorError> makeImage(const gpu::Texture& texture);

    const std::map<std::string, std::shared_ptr<const gpu::TextureBlur>>& cachedKernels() const { return cachedKernels_; }

private:
    std::shared_ptr<MetalDeviceManager> manager_;
    std::map<std::string, std::shared_ptr<const gpu::TextureBlur>> cachedKernels_;
};

} // namespace kiplo
