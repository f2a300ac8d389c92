// Bloom composite.
//
// "bloomeffect_composite" (1 input)
//   uniforms (bytes, 16 = four floats): threshold t, intensity i, spread w, strength s
//     (the callers send 0.9 − 0.1 s, 2 s, 1.0, s)
// The bright part of the picture, c × smoothstep(t − 0.3, t, luma), is blurred with
// sigma = 0.02 w × (longer side) pixels and laid over the picture like a screen:
//   rgb' = max(0, rgb + 0.5 i × glow × max(0, 1 − rgb))
// so highlights spread a soft glow into their surroundings and white stays white; a negative
// intensity darkens around the highlights instead. Alpha is kept. A uniform block shorter than
// 16 bytes fails the run.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"
#include "kernels/RunScratch.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

struct Uniforms {
    float threshold = 0, intensity = 0, spread = 0, strength = 0;
};

bool uniformsOf(const KernelParams& p, Uniforms& u)
{
    const Bytes& b = p.bytes("uniforms");
    const auto t = b.floatAt(0), i = b.floatAt(4), w = b.floatAt(8), s = b.floatAt(12);
    if (!t || !i || !w || !s)
        return false;
    u = {*t, *i, *w, *s};
    return std::isfinite(u.threshold) && std::isfinite(u.intensity) && std::isfinite(u.spread);
}

// The blurred bright part, reduced by `factor`.
struct Glow {
    Uniforms uniforms;
    cv::Mat small; // CV_32FC3
    int factor = 1;
};

std::shared_ptr<Glow> makeGlow(const Uniforms& u, const FloatImage& src)
{
    const double sigma = std::max(0.0, 0.02 * double(u.spread) * double(std::max(src.width, src.height)));
    auto glow = std::make_shared<Glow>();
    glow->uniforms = u;
    glow->factor = std::clamp(int(sigma / 4.0), 1, 32);
    const int f = glow->factor;
    const int sw = (src.width + f - 1) / f, sh = (src.height + f - 1) / f;
    glow->small.create(sh, sw, CV_32FC3);
    const float knee0 = u.threshold - 0.3f, knee1 = u.threshold;
    parallelRows(sh, [&](int r0, int r1) {
        for (int sy = r0; sy < r1; ++sy) {
            float* o = glow->small.ptr<float>(sy);
            for (int sx = 0; sx < sw; ++sx) {
                float acc[3] = {0, 0, 0};
                int count = 0;
                for (int y = sy * f; y < std::min(src.height, sy * f + f); ++y)
                    for (int x = sx * f; x < std::min(src.width, sx * f + f); ++x) {
                        const float* p = src.row(y) + size_t(x) * 4;
                        const float l = luma(p);
                        const float keep = smoothstep(knee0, knee1, l) * std::clamp(p[3], 0.0f, 1.0f);
                        acc[0] += std::max(0.0f, p[0]) * keep;
                        acc[1] += std::max(0.0f, p[1]) * keep;
                        acc[2] += std::max(0.0f, p[2]) * keep;
                        ++count;
                    }
                for (int c = 0; c < 3; ++c)
                    o[sx * 3 + c] = acc[c] / float(std::max(1, count));
            }
        }
    });
    const double s = sigma / f;
    if (s > 0.3)
        cv::GaussianBlur(glow->small, glow->small, cv::Size(0, 0), s, s, cv::BORDER_REPLICATE);
    return glow;
}

} // namespace

KIPLO_REGISTER_KERNELS(Bloom)
{
    KernelInfo info;
    info.name = "bloomeffect_composite";
    info.inputCount = 1;
    info.params = {{"uniforms", ParamType::Bytes, ParamValue(Bytes{}), {}}};
    info.defaultFormat = PixelFormat::RGBA16F;
    auto build = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> std::shared_ptr<const Glow> {
        Uniforms u;
        return uniformsOf(p, u) ? makeGlow(u, in[0]) : nullptr;
    };
    auto rows = [](const Glow& glow, const KernelParams&, const std::vector<FloatImage>& in, const FloatImageOut& out,
                   int y0, int y1) {
        const float gain = 0.5f * glow.uniforms.intensity;
        const float inv = 1.0f / float(glow.factor);
        const cv::Mat& g = glow.small;
        // Where each output column reads the reduced glow (bilinear, edges clamped).
        std::vector<int> column(size_t(out.width));
        std::vector<float> weight(size_t(out.width));
        for (int x = 0; x < out.width; ++x) {
            const float gx = std::clamp((float(x) + 0.5f) * inv - 0.5f, 0.0f, float(g.cols - 1));
            column[size_t(x)] = std::min(int(gx), g.cols - 2 < 0 ? 0 : g.cols - 2);
            weight[size_t(x)] = g.cols > 1 ? gx - float(column[size_t(x)]) : 0.0f;
        }
        const int last = std::max(0, g.cols - 1);
        std::vector<float> between(size_t(g.cols) * 3), glowRow(size_t(out.width) * 4);
        for (int y = y0; y < y1; ++y) {
            const float gy = std::clamp((float(y) + 0.5f) * inv - 0.5f, 0.0f, float(g.rows - 1));
            const int iy = std::min(int(gy), g.rows - 1), iy1 = std::min(iy + 1, g.rows - 1);
            const float ty = gy - float(iy);
            const float* top = g.ptr<float>(iy);
            const float* bottom = g.ptr<float>(iy1);
            for (size_t i = 0; i < between.size(); ++i)
                between[i] = top[i] + (bottom[i] - top[i]) * ty;
            // The glow along the row first (a pixel's RGB and 0), then the composite, a pixel per vector.
            float* gr = glowRow.data();
            for (int x = 0; x < out.width; ++x) {
                const float* a = between.data() + size_t(column[size_t(x)]) * 3;
                const float* b = between.data() + size_t(std::min(column[size_t(x)] + 1, last)) * 3;
                const float t = weight[size_t(x)];
                for (int c = 0; c < 3; ++c)
                    gr[size_t(x) * 4 + size_t(c)] = a[c] + (b[c] - a[c]) * t;
                gr[size_t(x) * 4 + 3] = 0.0f;
            }
            typedef float v4 __attribute__((vector_size(16)));
            const float* src = in[0].row(y);
            float* o = out.row(y);
            const v4 zero{}, one = zero + 1.0f;
            for (int x = 0; x < out.width; ++x) {
                v4 s, gl;
                std::memcpy(&s, src + size_t(x) * 4, sizeof s);
                std::memcpy(&gl, gr + size_t(x) * 4, sizeof gl);
                // max(0, v) as std::max(0, v): NaN becomes 0.
                const v4 room = one - s;
                const v4 lit = s + gain * gl * (zero < room ? room : zero);
                v4 q = zero < lit ? lit : zero;
                q[3] = s[3];
                std::memcpy(o + size_t(x) * 4, &q, sizeof q);
            }
        }
    };
    const ImageKernelFn fn = scratchKernel<Glow>(build, rows);
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
