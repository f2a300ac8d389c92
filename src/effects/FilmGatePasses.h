#pragma once
// Kernel passes of the film gate that the camera simulation, the lens effects and the engine's
// 8 mm print share.

#include "gpu/Image.h"

#include <optional>

namespace kiplo {

// Red halation: the compute kernel "Common_Halation_RED" with "radius", 8-bit BGRA output.
// Nothing when the kernel is missing or yields no image.
std::optional<gpu::Image> applyHalationRed(const gpu::Image& image, float radius);

// The 8 mm grade: the compute kernel "VRX_8mm" (made on each call) with no parameters, 8-bit
// BGRA output of the input's size.
gpu::Image apply8mmKernel(const gpu::Image& image);

} // namespace kiplo

