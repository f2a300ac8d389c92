#pragma once
// The adjustment steps the engine's processors and the photo edit view model share: the four
// GPU adjustments, Core Image filters chained on the adjusted image rendered once, and the grain
// and vignette kernels.

#include "gpu/CIFilter.h"
#include "gpu/Image.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace kiplo {

class Kiplo_GpuContextHelper;

namespace engine {

// Brightness × 0.2, contrast × 0.5 + 1, saturation + 1, exposure × 0.5 on the straight image,
// each only when its value is not 0.
gpu::Image gpuAdjustments(const gpu::Image& straight, double brightness, double contrast, double saturation,
                          double exposure);

// "VideoEditFilmGrain" at `radius`, time = the current milliseconds mod 100, to RGBA float; the
// input when the kernel is missing or yields nothing.
gpu::Image filmGrain(const gpu::Image& image, float radius);
// "VideoEditorShader_Cinema" (the vignette) at `radius`, to RGBA float; the input likewise.
gpu::Image cinemaVignette(const gpu::Image& image, float radius);

// Core Image steps sharing one chain: each step takes the chain so far or, while there is
// none, the source rendered through the helper. A step whose filter yields nothing leaves the
// chain empty, so the next one starts again from the source.
class CoreImageChain {
public:
    CoreImageChain(gpu::Image source, Kiplo_GpuContextHelper& helper);

    using Step = std::function<gpu::Image(const gpu::Image&)>;
    // False (nothing run) when there is no base: the source could not be rendered.
    bool run(const Step& step);
    // A named filter with keyed values.
    bool run(const char* filter, std::initializer_list<std::pair<const char*, ci::Value>> values);
    // The chain un-premultiplied, or the source when the chain is empty.
    gpu::Image result() const;

private:
    gpu::Image source_;
    Kiplo_GpuContextHelper& helper_;
    gpu::Image chain_;
};

} // namespace engine
} // namespace kiplo
