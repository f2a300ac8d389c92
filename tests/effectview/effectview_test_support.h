#pragma once
// Helpers of the editor-look tests.

#include "../effects/effects_test_support.h"

#include "gpu/Image.h"

#include <gtest/gtest.h>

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

} // namespace kiplo::testing
