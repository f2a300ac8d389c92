// Shadow and highlight adjustment against the local mean.
//
// "shadowhighlight::shadowHighlightAdjust" (2 inputs: the image, a blurred copy of it)
//   shadow    (float)  > 0 lifts dark regions, < 0 deepens them; 0 leaves them
//   highlight (float)  > 0 brightens bright regions, < 0 tones them down; 0 leaves them
// With m the luma of the blurred copy (the local mean) and l the pixel's luma:
//   ws = 1 − smoothstep(0, 0.7, m)              how much the pixel lies in a dark region
//   wh = smoothstep(0.3, 1, m)                  … and in a bright one
//   d(a, w) = 0.5 a w (a > 0 ? 1 − l : l)       move towards white or towards black
//   l' = clamp(l + d(shadow, ws) + d(highlight, wh), 0, max(1, l))
// and the colour is scaled by l' / l (shifted by l' − l where l is about 0), so hue and
// saturation stay. Both amounts 0 copy the image exactly. Alpha is the image's.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

// The per-pixel arithmetic, written once for single values (float) and for four at a time
// (v4, GCC vectors); the same operations in the same order, so both give the same results.
typedef float v4 __attribute__((vector_size(16)));

template <class T> inline T splat(float v) { return T{} + v; }
template <class T> inline T clampOf(T v, float lo, float hi)
{
    // std::clamp's result (NaN stays NaN).
    v = v < lo ? splat<T>(lo) : v;
    return hi < v ? splat<T>(hi) : v;
}
template <class T> inline T smoothstepOf(float e0, float e1, T x)
{
    const T t = clampOf<T>((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How much a pixel over a local mean m lies in a dark and in a bright region, times the amounts.
template <class T> inline void regionWeights(T mean, float shadow, float highlight, T& sw, T& hw)
{
    const T m = clampOf<T>(mean, 0.0f, 1.0f);
    sw = 0.5f * shadow * (1.0f - smoothstepOf<T>(0.0f, 0.7f, m));
    hw = 0.5f * highlight * smoothstepOf<T>(0.3f, 1.0f, m);
}

// The new luma as a scale of the colour, or a shift where the luma l is about 0.
template <class T> inline void toneOf(T l, T sw, T hw, bool liftShadow, bool liftHighlight, T& scale, T& shift)
{
    const T lc = clampOf<T>(l, 0.0f, 1.0f);
    const T upper = l < 1.0f ? splat<T>(1.0f) : l;
    T nl = l + sw * (liftShadow ? 1.0f - lc : lc) + hw * (liftHighlight ? 1.0f - lc : lc);
    nl = nl < 0.0f ? splat<T>(0.0f) : nl;
    nl = upper < nl ? upper : nl;
    const auto scaled = l > 1e-4f;
    scale = scaled ? nl / (scaled ? l : splat<T>(1.0f)) : splat<T>(1.0f);
    shift = scaled ? splat<T>(0.0f) : nl - l;
}

inline v4 load(const float* p)
{
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

} // namespace

KIPLO_REGISTER_KERNELS(ShadowHighlight)
{
    KernelInfo info;
    info.name = "shadowhighlight::shadowHighlightAdjust";
    info.inputCount = 2;
    info.params = {
        {"shadow", ParamType::Float, ParamValue(0.0f), {ParamType::Double}},
        {"highlight", ParamType::Float, ParamValue(0.0f), {ParamType::Double}},
    };
    ImageKernelFn fn;
    fn.rows = [](const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1) {
        const float shadow = p.float32("shadow"), highlight = p.float32("highlight");
        const FloatImage& img = in[0];
        const FloatImage& mean = in[1];
        // The local mean's luma along the output row: the mean may be smaller than the image
        // (a reduced blur) and is then read bilinearly, edges clamped. From it, how much each
        // pixel lies in a dark and in a bright region.
        const size_t w = size_t(out.width);
        std::vector<float> shadowWeight(w), highlightWeight(w), between(size_t(mean.width)), meanRow(w), lumaRow(w),
            scale(w), shift(w);
        const float sx = float(mean.width) / float(out.width), sy = float(mean.height) / float(out.height);
        for (int y = y0; y < y1; ++y) {
            float* o = out.row(y);
            if (shadow == 0.0f && highlight == 0.0f) {
                std::memcpy(o, img.row(y), sizeof(float) * 4 * size_t(out.width));
                continue;
            }
            const float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(mean.height - 1));
            const int iy = int(fy), iy1 = std::min(iy + 1, mean.height - 1);
            const float ty = fy - float(iy);
            for (int x = 0; x < mean.width; ++x) {
                const float a = luma(mean.row(iy) + size_t(x) * 4), b = luma(mean.row(iy1) + size_t(x) * 4);
                between[size_t(x)] = a + (b - a) * ty;
            }
            for (size_t x = 0; x < w; ++x) {
                const float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(mean.width - 1));
                const int ix = int(fx), ix1 = std::min(ix + 1, mean.width - 1);
                meanRow[x] = between[size_t(ix)] + (between[size_t(ix1)] - between[size_t(ix)]) * (fx - float(ix));
            }
            // The rest over one value per pixel, four at a time.
            const size_t w4 = w / 4 * 4;
            for (size_t x = 0; x < w4; x += 4) {
                v4 sw, hw;
                regionWeights<v4>(load(&meanRow[x]), shadow, highlight, sw, hw);
                store(&shadowWeight[x], sw);
                store(&highlightWeight[x], hw);
            }
            for (size_t x = w4; x < w; ++x)
                regionWeights<float>(meanRow[x], shadow, highlight, shadowWeight[x], highlightWeight[x]);
            const float* p0 = img.row(y);
            for (size_t x = 0; x < w; ++x)
                lumaRow[x] = luma(p0 + x * 4);
            const bool liftShadow = shadow > 0, liftHighlight = highlight > 0;
            for (size_t x = 0; x < w4; x += 4) {
                v4 k, s;
                toneOf<v4>(load(&lumaRow[x]), load(&shadowWeight[x]), load(&highlightWeight[x]), liftShadow,
                           liftHighlight, k, s);
                store(&scale[x], k);
                store(&shift[x], s);
            }
            for (size_t x = w4; x < w; ++x)
                toneOf<float>(lumaRow[x], shadowWeight[x], highlightWeight[x], liftShadow, liftHighlight, scale[x],
                              shift[x]);
            for (size_t x = 0; x < w; ++x) {
                const float* p = p0 + x * 4;
                float* q = o + x * 4;
                q[0] = p[0] * scale[x] + shift[x];
                q[1] = p[1] * scale[x] + shift[x];
                q[2] = p[2] * scale[x] + shift[x];
                q[3] = p[3];
            }
        }
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
