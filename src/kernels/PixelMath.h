#pragma once
// Small per-pixel helpers of the kernel files.

#include <algorithm>
#include <cstdint>

namespace kiplo::kernels {

// Mixes the bits of a 32-bit integer (each input bit flips about half the output bits): the end of
// the kernels' hashes of places and times.
inline uint32_t mix32(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// Rec. 709 luma of straight RGB.
inline float luma(const float* p) { return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2]; }

// std::clamp(x, 0, 1) by value (NaN stays NaN): unlike the reference-returning std::clamp, loops
// using it vectorise.
inline float clamp01(float x)
{
    const float low = x < 0.0f ? 0.0f : x;
    return 1.0f < low ? 1.0f : low;
}

inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

} // namespace kiplo::kernels
