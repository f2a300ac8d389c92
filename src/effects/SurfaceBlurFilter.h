#pragma once
// Two single-input filters: an edge-preserving surface blur (skin smoothing) and a shadow /
// highlight adjustment against a Gaussian-blurred copy. Set the input and the settings, read
// outputImage(). A filter object is used by one caller at a time.

#include "effects/FilterObjects.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"

#include <cstdint>
#include <optional>

namespace kiplo {

class SurfaceBlurFilter {
public:
    // The filter for spatial radius `radius` (at least 1; the spatial weights are a Gaussian
    // with sigma = radius). The radius is fixed for the filter's life.
    explicit SurfaceBlurFilter(int32_t radius);
    static SurfaceBlurFilter initWithRadius(int32_t radius) { return SurfaceBlurFilter(radius); }

    gpu::Image inputImage;
    // Output format; none = the kernel's default (32-bit float RGBA).
    std::optional<gpu::PixelFormat> outputPixelFormat;
    // Colour tolerance: a higher threshold smooths across stronger edges.
    float threshold = 10.0f;

    const gpu::Kernel& kernel() const { return kernel_; }
    const gpu::FloatVector& weights() const { return weights_; }
    int32_t radius() const { return radius_; }
    // The kernel's specialisation constant ("surfaceblur::surfaceBlurKernelRadius").
    gpu::Params kernelConstants() const;
    // threshold / 255 × 2.
    float bsigma() const;

    // Empty without an input. A filter made with a radius below 1 has no weights and passes
    // its input on unchanged, and so does a threshold of 0 or below.
    gpu::Image outputImage() const;

    // 2r − 1 weights w(|k|) = exp(−k² / (2r²)) / √(2π r²), symmetric around the middle; not
    // rescaled to sum 1. Empty for r < 1.
    static gpu::FloatVector gaussianWeights(int32_t radius);

private:
    int32_t radius_ = 0;
    gpu::FloatVector weights_;
    gpu::Kernel kernel_;
};

class HighlightShadowFilter {
public:
    HighlightShadowFilter();

    gpu::Image inputImage;
    std::optional<gpu::PixelFormat> outputPixelFormat;
    // Radius of the blurred copy that gives the local mean; read at every output.
    float radius = 30.0f;
    // > 0 lifts shadows / brightens highlights, < 0 deepens them; 0 leaves them.
    float shadow = 0.0f;
    float highlight = 0.0f;
    GaussianBlurFilter blurFilter;

    // A new kernel "shadowhighlight::shadowHighlightAdjust".
    static gpu::Kernel kernel();

    // Empty without an input. Both amounts 0 give the input itself (the adjustment would be
    // the identity), unless an output format is asked for.
    gpu::Image outputImage();
};

} // namespace kiplo
