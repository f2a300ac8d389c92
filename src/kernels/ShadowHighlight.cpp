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
        std::vector<float> shadowWeight(size_t(out.width)), highlightWeight(size_t(out.width)),
            between(size_t(mean.width));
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
            for (int x = 0; x < out.width; ++x) {
                const float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(mean.width - 1));
                const int ix = int(fx), ix1 = std::min(ix + 1, mean.width - 1);
                const float m = std::clamp(
                    between[size_t(ix)] + (between[size_t(ix1)] - between[size_t(ix)]) * (fx - float(ix)), 0.0f, 1.0f);
                shadowWeight[size_t(x)] = 0.5f * shadow * (1.0f - smoothstep(0.0f, 0.7f, m));
                highlightWeight[size_t(x)] = 0.5f * highlight * smoothstep(0.3f, 1.0f, m);
            }
            // Branch-free, so that the compiler vectorises it.
            const float* p0 = img.row(y);
            const bool liftShadow = shadow > 0, liftHighlight = highlight > 0;
            const float* sw = shadowWeight.data();
            const float* hw = highlightWeight.data();
            for (int x = 0; x < out.width; ++x) {
                const float* p = p0 + size_t(x) * 4;
                float* q = o + size_t(x) * 4;
                const float l = luma(p);
                const float lc = std::clamp(l, 0.0f, 1.0f);
                const float nl = std::clamp(l + sw[x] * (liftShadow ? 1.0f - lc : lc) +
                                                hw[x] * (liftHighlight ? 1.0f - lc : lc),
                                            0.0f, std::max(1.0f, l));
                // The colour scaled by nl / l, or shifted by nl − l where l is about 0.
                const bool scaled = l > 1e-4f;
                const float k = scaled ? nl / (scaled ? l : 1.0f) : 1.0f;
                const float shift = scaled ? 0.0f : nl - l;
                q[0] = p[0] * k + shift;
                q[1] = p[1] * k + shift;
                q[2] = p[2] * k + shift;
                q[3] = p[3];
            }
        }
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
