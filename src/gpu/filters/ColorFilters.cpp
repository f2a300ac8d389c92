/*
 * Colour adjustments that each add one per-pixel step to an image. An empty input gives an empty
 * image, and a parameter that changes nothing gives the input back; otherwise the parameters are
 * captured by value in a lambda that goes to appendPixelOp. Steps on red, green and blue go
 * through colourStep, which derives an interleaved and a planar form from one lambda. colorMatrix
 * also mixes alpha, so it goes through pixelStep and has the interleaved form only. Results are
 * not clamped, so values can leave 0..1.
 */
#include "gpu/Filters.h"

#include "gpu/Kernel.h"
#include "gpu/VectorTarget.h"
#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <algorithm>
#include <cmath>

namespace kiplo::gpu {

using namespace detail;

namespace {

Image pixelStep(const Image& image, const char* name, std::function<void(int, int, int, float*)> fn)
{
    PixelOp op{std::move(fn), name};
    op.anywhere = true;
    return appendPixelOp(image, std::move(op));
}

// The loop of a colour step over a planar piece, vectorised across pixels, once per vector width
// (this file is built without fused multiply-adds, so every width computes the same values).
template <class F>
[[gnu::always_inline]] inline void colourLoop(const F& f, int n, float* __restrict r, float* __restrict g,
                                              float* __restrict b)
{
    // The __restrict pointers promise that the three planes do not overlap; overlapping planes
    // would make the vectorised loop undefined.
    for (int i = 0; i < n; ++i)
        f(r[i], g[i], b[i]);
}

#if defined(__x86_64__)
template <class F>
__attribute__((target(KIPLO_VECTOR_TARGET_16))) void colourLoop16(const F& f, int n, float* r, float* g, float* b)
{
    // The shared loop is force-inlined here, so it is compiled for this function's vector target.
    colourLoop(f, n, r, g, b);
}

template <class F>
__attribute__((target(KIPLO_VECTOR_TARGET_8))) void colourLoop8(const F& f, int n, float* r, float* g, float* b)
{
    colourLoop(f, n, r, g, b);
}
#endif

template <class F>
void colourLoop4(const F& f, int n, float* r, float* g, float* b)
{
    colourLoop(f, n, r, g, b);
}

// A step on red, green and blue alone, written once as f(r, g, b) on references: run on
// interleaved pixels and on planar pieces.
template <class F>
Image colourStep(const Image& image, const char* name, F f)
{
    PixelOp op{[f](int, int, int n, float* p) {
                   for (int i = 0; i < n; ++i, p += 4)
                       f(p[0], p[1], p[2]);
               },
               name};
    op.planar = [f](int, int, int n, const PlanarPixels& px) {
#if defined(__x86_64__)
        // The widest loop is tested first, since 16 lanes would also pass the test for 8.
        const int lanes = planarLanes();
        if (lanes >= 16)
            return colourLoop16(f, n, px.c[0], px.c[1], px.c[2]);
        if (lanes >= 8)
            return colourLoop8(f, n, px.c[0], px.c[1], px.c[2]);
#endif
        colourLoop4(f, n, px.c[0], px.c[1], px.c[2]);
    };
    op.anywhere = true;
    return appendPixelOp(image, std::move(op));
}

} // namespace

Image saturation(const Image& image, float s)
{
    if (image.isEmpty())
        return {};
    if (s == 1.0f)
        return image;
    return colourStep(image, "saturation", [s](float& r, float& g, float& b) {
        // The grey level must be taken before r, g and b are overwritten through their references.
        // With l = 0.4 and s = 1.5, a red of 0.6 becomes 0.7; s = 0 gives plain grey.
        const float l = kLr * r + kLg * g + kLb * b;
        r = l + s * (r - l);
        g = l + s * (g - l);
        b = l + s * (b - l);
    });
}

Image brightness(const Image& image, float v)
{
    if (image.isEmpty())
        return {};
    if (v == 0.0f)
        return image;
    return colourStep(image, "brightness", [v](float& r, float& g, float& b) {
        r += v;
        g += v;
        b += v;
    });
}

Image exposure(const Image& image, float ev)
{
    if (image.isEmpty())
        return {};
    if (ev == 0.0f)
        return image;
    const float k = std::exp2(ev);
    return colourStep(image, "exposure", [k](float& r, float& g, float& b) {
        r *= k;
        g *= k;
        b *= k;
    });
}

Image contrast(const Image& image, float c)
{
    if (image.isEmpty())
        return {};
    if (c == 1.0f)
        return image;
    return colourStep(image, "contrast", [c](float& r, float& g, float& b) {
        // Mid-grey 0.5 stays fixed: with c = 2, 0.75 becomes 1.0 and 0.25 becomes 0.
        r = (r - 0.5f) * c + 0.5f;
        g = (g - 0.5f) * c + 0.5f;
        b = (b - 0.5f) * c + 0.5f;
    });
}

Image vibrance(const Image& image, float v)
{
    if (image.isEmpty())
        return {};
    if (v == 0.0f)
        return image;
    return colourStep(image, "vibrance", [v](float& r, float& g, float& b) {
        const float mx = std::max({r, g, b});
        const float mn = std::min({r, g, b});
        // The threshold avoids dividing by zero on black, and the clamp covers a negative smallest
        // channel.
        const float sat = mx > 1e-6f ? std::clamp((mx - mn) / mx, 0.0f, 1.0f) : 0.0f;
        // Dull colours change most: with v = 0.5, (0.8, 0.4, 0.4) has sat 0.5 and k 1.25, while
        // sat 1 leaves k at 1. The floor at 0 stops at grey instead of inverting hues when v is
        // below -1.
        const float k = std::max(0.0f, 1.0f + v * (1.0f - sat));
        const float l = kLr * r + kLg * g + kLb * b;
        r = l + k * (r - l);
        g = l + k * (g - l);
        b = l + k * (b - l);
    });
}

bool ColorMatrix::isIdentity() const
{
    return *this == ColorMatrix{};
}

ColorMatrix ColorMatrix::diagonal(float r, float g, float b, float a)
{
    ColorMatrix m;
    m.columns = {{{r, 0, 0, 0}, {0, g, 0, 0}, {0, 0, b, 0}, {0, 0, 0, a}}};
    return m;
}

Image colorMatrix(const Image& image, const ColorMatrix& m)
{
    if (image.isEmpty())
        return {};
    if (m.isIdentity())
        return image;
    return pixelStep(image, "colorMatrix", [m](int, int, int n, float* p) {
        const auto& c = m.columns;
        for (int i = 0; i < n; ++i, p += 4) {
            // Every output channel needs all four original inputs, so they are copied before p is
            // overwritten.
            const float in[4] = {p[0], p[1], p[2], p[3]};
            for (int k = 0; k < 4; ++k)
                p[k] = c[0][k] * in[0] + c[1][k] * in[1] + c[2][k] * in[2] + c[3][k] * in[3] + m.bias[k];
        }
    });
}

} // namespace kiplo::gpu
