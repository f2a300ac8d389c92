#pragma once
// What the filter files of the image layer share: the luma weights, the blend formulas and the
// per-pixel composite, the mask read, and the runs in which the 8-bit paths fall back to floats.

#include "gpu/Filters.h"

#include <algorithm>
#include <cmath>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kiplo::gpu::detail {

constexpr float kLr = 0.2125f, kLg = 0.7154f, kLb = 0.0721f;

inline float luma(const float* p) { return kLr * p[0] + kLg * p[1] + kLb * p[2]; }

// The blend formulas, inlined where the mode is known at compile time.
[[gnu::always_inline]] inline float blendChannelInline(BlendMode mode, float cb, float cs)
{
    auto screen = [](float b, float s) { return b + s - b * s; };
    auto hardLight = [&](float b, float s) { return s <= 0.5f ? 2.0f * b * s : screen(b, 2.0f * s - 1.0f); };
    switch (mode) {
    case BlendMode::Normal: return cs;
    case BlendMode::Multiply: return cb * cs;
    case BlendMode::Screen: return screen(cb, cs);
    case BlendMode::Overlay: return hardLight(cs, cb);
    case BlendMode::HardLight: return hardLight(cb, cs);
    case BlendMode::SoftLight: {
        if (cs <= 0.5f)
            return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
        const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(std::max(cb, 0.0f));
        return cb + (2.0f * cs - 1.0f) * (d - cb);
    }
    case BlendMode::Darken: return std::min(cb, cs);
    case BlendMode::Lighten: return std::max(cb, cs);
    case BlendMode::ColorDodge:
        if (cb <= 0.0f)
            return 0.0f;
        return cs >= 1.0f ? 1.0f : std::min(1.0f, cb / (1.0f - cs));
    case BlendMode::ColorBurn:
        if (cb >= 1.0f)
            return 1.0f;
        return cs <= 0.0f ? 0.0f : 1.0f - std::min(1.0f, (1.0f - cb) / cs);
    case BlendMode::Difference: return std::abs(cb - cs);
    case BlendMode::Exclusion: return cb + cs - 2.0f * cb * cs;
    case BlendMode::Add: return cb + cs;
    case BlendMode::Subtract: return cb - cs;
    }
    return cs;
}

// Composites straight foreground colour cs with coverage `as` over straight background pixel b.
[[gnu::always_inline]] inline void compositePixel(BlendMode mode, float* b, const float* cs, float as)
{
    const float ab = b[3];
    const float ao = as + ab * (1.0f - as);
    if (ao <= 0.0f) {
        b[0] = b[1] = b[2] = b[3] = 0.0f;
        return;
    }
    const float inv = 1.0f / ao;
    for (int k = 0; k < 3; ++k) {
        const float B = blendChannelInline(mode, b[k], cs[k]);
        b[k] = (as * (1.0f - ab) * cs[k] + as * ab * B + (1.0f - as) * ab * b[k]) * inv;
    }
    b[3] = ao;
}

inline float maskValue(const float* p, MaskChannel c, bool inverted)
{
    float v = 0;
    switch (c) {
    case MaskChannel::Red: v = p[0]; break;
    case MaskChannel::Green: v = p[1]; break;
    case MaskChannel::Blue: v = p[2]; break;
    case MaskChannel::Alpha: v = p[3]; break;
    case MaskChannel::Luma: v = luma(p); break;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    return inverted ? 1.0f - v : v;
}

// The vector width of the colour lookup of 8-bit pixels: 16 (AVX-512), 8 (AVX2 with FMA) or 4
// (any x86-64), the widest the processor runs unless `narrowTo` (4, 8 or 16) first limits it
// (tests run every path); 0 lifts the limit; a negative value only asks.
int colorLookupLanes(int narrowTo = -1);

// The most pixels the byte paths hand to their float path at once.
constexpr int kMixedRun = 256;

// Runs of pixels that a byte path works in floats: handed to `mixed` (start, count) when a run
// ends or reaches kMixedRun.
class MixedRuns {
public:
    explicit MixedRuns(const std::function<void(int, int)>& mixed) : mixed_(mixed) {}
    void add(int i, int count)
    {
        if (run_ + count > kMixedRun)
            flush();
        if (run_ == 0)
            start_ = i;
        run_ += count;
    }
    void flush()
    {
        if (run_ > 0)
            mixed_(start_, run_);
        run_ = 0;
    }

private:
    const std::function<void(int, int)>& mixed_;
    int start_ = 0, run_ = 0;
};

#if defined(__SSE2__)
// Four pixels with red and blue swapped.
inline __m128i swapRedBlue(__m128i v)
{
    const __m128i keep = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
    return _mm_or_si128(_mm_and_si128(v, keep),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
}
#endif

} // namespace kiplo::gpu::detail
