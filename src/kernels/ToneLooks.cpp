// Kernels of the tone looks.
//
// "VideoEffectShader_mini" (1 input): miniature (tilt-shift).
//   radius (float)  blur of the top and bottom: sigma = 2 radius pixels per 1080 of the shorter
//                   side (the callers send 1 + 1.2 x)
//   limit (float)   saturation gain of the whole frame (the callers send 1 + 0.4 x; 1 keeps it)
//   A horizontal band around the middle (|v − 0.5| < 0.12) stays sharp and blends into the
//   blurred picture by |v − 0.5| = 0.32.
//
// "VideoEditorShader_BW" (1 input): grainy monochrome with flicker.
//   time (int64)     grain pattern and flicker; equal times give equal frames
//   radius (double)  grain amplitude 0.12 radius (luma-weighted), flicker ±4 % radius
//   Output is grey (R = G = B) from the Rec. 709 luma; alpha is kept.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace kiplo::kernels {

using namespace gpu;

namespace {

inline uint32_t hash32(uint32_t v)
{
    v = (v ^ 61u) ^ (v >> 16);
    v *= 9u;
    v ^= v >> 4;
    v *= 0x27d4eb2du;
    v ^= v >> 15;
    return v;
}

ImageRowsFn miniSetup(const KernelParams& p, const std::vector<FloatImage>& in, int width, int height)
{
    const FloatImage& src = in[0];
    const float sigma = 2.0f * std::max(0.0f, p.float32("radius")) * float(std::min(width, height)) / 1080.0f;
    const float gain = p.float32("limit");
    auto blurred = std::make_shared<cv::Mat>(height, width, CV_32FC4);
    for (int y = 0; y < height; ++y)
        std::copy_n(src.row(y), size_t(width) * 4, blurred->ptr<float>(y));
    if (sigma > 0.3f)
        cv::GaussianBlur(*blurred, *blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return [src, blurred, gain, height](const FloatImageOut& out, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float v = std::fabs((float(y) + 0.5f) / float(height) - 0.5f);
            const float t = smoothstep(0.12f, 0.32f, v);
            const float* s = src.row(y);
            const float* b = blurred->ptr<float>(y);
            float* o = out.row(y);
            for (int x = 0; x < out.width; ++x, s += 4, b += 4, o += 4) {
                float px[4];
                for (int c = 0; c < 4; ++c)
                    px[c] = s[c] + (b[c] - s[c]) * t;
                const float l = luma(px);
                for (int c = 0; c < 3; ++c)
                    o[c] = l + gain * (px[c] - l);
                o[3] = px[3];
            }
        }
    };
}

PixelRowFn bw(const KernelParams& p, int, int)
{
    const int64_t time = p.int64("time");
    const float r = float(p.float64("radius"));
    const uint32_t seed = hash32(uint32_t(time) ^ hash32(uint32_t(uint64_t(time) >> 32) + 0x51ed27u));
    const float flicker = 1.0f + 0.08f * r * (float(hash32(seed) & 0xffffu) / 65535.0f - 0.5f);
    const float amp = 0.12f * r;
    return [=](int y, int x0, int n, float* px) {
        const uint32_t rowSeed = hash32(seed ^ uint32_t(y) * 0x9e3779b9u);
        for (int i = 0; i < n; ++i, px += 4) {
            const float l = luma(px);
            const float lc = std::clamp(l, 0.0f, 1.0f);
            const float noise = float(hash32(rowSeed ^ uint32_t(x0 + i)) & 0xffffu) / 65535.0f - 0.5f;
            const float g = (l + 2 * amp * noise * (0.3f + 2.8f * lc * (1 - lc))) * flicker;
            px[0] = px[1] = px[2] = g;
        }
    };
}

} // namespace

KIPLO_REGISTER_KERNELS(ToneLooks)
{
    ImageKernelFn mini;
    mini.setup = miniSetup;
    KernelRegistry::addImageKernel({"VideoEffectShader_mini", 1,
                                    {{"radius", ParamType::Float, ParamValue(1.0f), {ParamType::Double}},
                                     {"limit", ParamType::Float, ParamValue(1.0f), {ParamType::Double}}}},
                                   mini);
    KernelRegistry::addPixelKernel({"VideoEditorShader_BW", 1,
                                    {{"time", ParamType::Int64, ParamValue(int64_t(0)), {}},
                                     {"radius", ParamType::Double, ParamValue(0.5), {ParamType::Float}}}},
                                   bw);
}

} // namespace kiplo::kernels
