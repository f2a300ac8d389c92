// Rounded corners of a framed photo.
//
// "FrameMaker_Shader_RoundCorner" (1 input, output RGBA32F)
//   cornerRadius (float, pixels): the radius of a rounded rectangle spanning the whole picture;
//                 outside it pixels become fully transparent, with a one-pixel smooth edge
//                 (coverage = radius − distance from the corner's centre + 0.5, clamped).
//                 The radius is held to half the shorter side; 0 or less leaves the picture
//                 as it is.
// "Metal_Antialiasing" (1 input): made by the frame maker and never run; passes its input on.

#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>

namespace kiplo::kernels {

using namespace gpu;

KIPLO_REGISTER_KERNELS(FrameCorners)
{
    KernelInfo info;
    info.name = "FrameMaker_Shader_RoundCorner";
    info.inputCount = 1;
    info.params = {{"cornerRadius", ParamType::Float, ParamValue(0.0f), {ParamType::Double, ParamType::Int64}}};
    info.defaultFormat = PixelFormat::RGBA32F;
    KernelRegistry::addPixelKernel(info, [](const KernelParams& p, int width, int height) -> PixelRowFn {
        const float requested = p.float32("cornerRadius");
        if (!std::isfinite(requested))
            return {};
        const float r = std::min(requested, 0.5f * float(std::min(width, height)));
        const float w = float(width), h = float(height);
        return [r, w, h](int y, int x0, int count, float* rgba) {
            if (r <= 0.0f)
                return;
            const float py = float(y) + 0.5f;
            const float cy = std::clamp(py, r, h - r);
            const float dy = py - cy;
            for (int i = 0; i < count; ++i, rgba += 4) {
                const float px = float(x0 + i) + 0.5f;
                const float dx = px - std::clamp(px, r, w - r);
                if (dx == 0.0f && dy == 0.0f)
                    continue; // inside the straight parts
                const float d = std::sqrt(dx * dx + dy * dy);
                rgba[3] *= std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            }
        };
    });
    KernelRegistry::addPassThrough("Metal_Antialiasing");
}

} // namespace kiplo::kernels
