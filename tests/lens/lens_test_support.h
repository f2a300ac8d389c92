#pragma once
// Helpers of the lens tests: kernel-call records and small pictures with highlights.

#include "../effects/effects_test_support.h"

#include "gpu/Kernel.h"

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace kiplo::testing {

inline float floatParam(const KernelCallRecord& call, const std::string& name)
{
    const auto& v = call.params.at(name);
    if (auto f = std::get_if<float>(&v))
        return *f;
    return NAN;
}

// A dim picture with small bright discs (radius `r` pixels) at the given pixel centres.
inline gpu::Image pictureWithLights(int w, int h, const std::vector<std::pair<float, float>>& lights, float r = 2.5f,
                                    float background = 0.2f)
{
    return makeImage(
        w, h,
        [=](int x, int y) {
            float v = background;
            for (const auto& [lx, ly] : lights) {
                const float d = std::hypot(float(x) + 0.5f - lx, float(y) + 0.5f - ly);
                v = std::max(v, std::clamp(1.0f - d / r, 0.0f, 1.0f));
            }
            return Rgba4{v, v, v, 1};
        },
        true);
}

} // namespace kiplo::testing
