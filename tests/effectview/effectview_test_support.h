#pragma once
// Helpers of the editor-look tests.

#include "../effects/effects_test_support.h"

#include "gpu/CIFilter.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kiplo::testing {

// The largest difference between two rendered images (infinite when either is empty or the
// sizes differ).
inline float difference(const gpu::Image& a, const gpu::Image& b)
{
    const Pixels pa = render(a), pb = render(b);
    if (pa.empty() || pb.empty())
        return INFINITY;
    return pa.maxDifference(pb);
}

// A mid-grey opaque picture.
inline gpu::Image midGrey(int w = 8, int h = 8)
{
    return flatImage(w, h, {0.5f, 0.5f, 0.5f, 1});
}

// A picture with texture, a bright and a dark side and a half-transparent corner (straight).
inline gpu::Image texturedPhoto()
{
    return makeImage(40, 30, [](int x, int y) {
        const float u = float(x) / 40, v = float(y) / 30;
        const float ripple = float((x / 3 + y / 3) % 2) * 0.08f;
        return Rgba4{0.1f + 0.8f * u + ripple, 0.2f + 0.5f * v, 0.9f - 0.7f * u * v + ripple, (x < 4 && y < 4) ? 0.5f : 1.0f};
    });
}

// A named Core Image filter with keyed values, as a step over an image.
using ImageStep = std::function<gpu::Image(const gpu::Image&)>;
inline ImageStep ciStep(const char* filter, std::initializer_list<std::pair<const char*, ci::Value>> values)
{
    std::vector<std::pair<const char*, ci::Value>> kept(values);
    return [filter, kept](const gpu::Image& in) {
        ci::Filter f = ci::Filter::named(filter);
        f.setValue("inputImage", in);
        for (const auto& [key, value] : kept)
            f.setValue(key, value);
        return f.outputImage();
    };
}

// `step` run on the image rendered through the shared context, un-premultiplied after.
inline gpu::Image viaCoreImage(const gpu::Image& image, const ImageStep& step)
{
    const auto rendered = Kiplo_GpuContextHelper::shared().ciImage(image);
    return rendered ? step(*rendered).unpremultiplied() : gpu::Image();
}

} // namespace kiplo::testing
