// The 8 mm grade and the red halation of the simulated camera.
//
// "VRX_8mm" (1 input, no parameters, output BGRA8)
//   Home-movie 8 mm stock: colours pulled a little towards grey, shifted warm (red up, blue
//   down), blacks lifted and whites lowered (faded, soft contrast), and a vignette shaped like the
//   rounded film gate that darkens the corners by about 40 %. Alpha is kept.
//
// "Common_Halation_RED" (1 input, output BGRA8)
//   radius (float)  strength and spread; its callers send 0.5…0.7
//   Light bleeding back from the film base: the bright part of the picture (luma above ~0.6) is
//   blurred with sigma = 0.03 × radius × the longer side and screened back in red-orange
//   (1, 0.3, 0.12) with gain 1.2 × radius, so highlights get a red fringe and dark areas far
//   from them stay as they were. Radius 0 or below leaves the picture unchanged; a non-finite
//   radius fails the run. Alpha is kept.
//
// "VideoEditorShader_Halation" (1 input, output RGBA32F)
//   radius (float)  strength (the video editor's bloom, 0…1)
//   A warm glow around highlights: the bright part (luma above ~0.55) is blurred with sigma =
//   0.025 × the longer side and screened back in amber (1, 0.6, 0.28) with gain 1.5 × radius.
//   Radius 0 or below leaves the picture unchanged; a non-finite radius fails the run.
//
// Created only (never run by their owners): "VideoEditorShader_Halation_RED",
// "VideoEditorShader_Blur": pass-through.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

void register8mm()
{
    KernelInfo info;
    info.name = "VRX_8mm";
    info.inputCount = 1;
    info.defaultFormat = PixelFormat::BGRA8;
    KernelRegistry::addPixelKernel(info, [](const KernelParams&, int width, int height) -> PixelRowFn {
        const int columns = std::max(1, width);
        const float w = float(columns), h = float(std::max(1, height));
        // u⁴ of every column, made once per run.
        auto u4 = std::make_shared<std::vector<float>>(size_t(columns));
        for (int x = 0; x < columns; ++x) {
            const float u = std::abs((float(x) + 0.5f) / w * 2.0f - 1.0f);
            (*u4)[size_t(x)] = u * u * u * u;
        }
        return [u4, columns, w, h](int y, int x0, int count, float* rgba) {
            const float v = std::abs((float(y) + 0.5f) / h * 2.0f - 1.0f);
            const float v4 = v * v * v * v;
            constexpr int block = 256;
            float gate[block];
            for (int done = 0; done < count; done += block) {
                const int n = std::min(block, count - done);
                const int first = x0 + done;
                // The gate's rounded-rectangle outline (a superellipse): its vignette.
                if (first >= 0 && first + n <= columns) {
                    const float* u = u4->data() + first;
                    for (int i = 0; i < n; ++i)
                        gate[i] = 1.0f - 0.4f * smoothstep(0.55f, 1.12f, std::sqrt(std::sqrt(u[i] + v4)));
                } else {
                    for (int i = 0; i < n; ++i) {
                        const float u = std::abs((float(first + i) + 0.5f) / w * 2.0f - 1.0f);
                        gate[i] = 1.0f - 0.4f * smoothstep(0.55f, 1.12f, std::sqrt(std::sqrt(u * u * u * u + v4)));
                    }
                }
                float* p = rgba + size_t(done) * 4;
                for (int i = 0; i < n; ++i, p += 4) {
                    const float l = luma(p);
                    // A little less colour, a warm cast, faded blacks and soft whites, soft contrast.
                    float r = (l + (p[0] - l) * 0.82f) * 1.07f;
                    float g = (l + (p[1] - l) * 0.82f) * 1.0f;
                    float b = (l + (p[2] - l) * 0.82f) * 0.84f;
                    r = 0.07f + 0.84f * clamp01(r);
                    g = 0.07f + 0.84f * clamp01(g);
                    b = 0.07f + 0.84f * clamp01(b);
                    p[0] = (0.5f + (r - 0.5f) * 0.95f) * gate[i];
                    p[1] = (0.5f + (g - 0.5f) * 0.95f) * gate[i];
                    p[2] = (0.5f + (b - 0.5f) * 0.95f) * gate[i];
                }
            }
        };
    });
}

struct Halo {
    cv::Mat small; // CV_32FC1, the blurred bright part at 1/factor size
    int factor = 1;
    float gain = 0;
};

// The glow of one halation: which part counts as bright (luma knee), how far it spreads
// (sigma as a fraction of the longer side), how strongly and in which colour it comes back.
struct HaloShape {
    float knee0, knee1;
    double spread;
    float gain;
    std::array<float, 3> tint;
};

std::shared_ptr<const Halo> makeHalo(const HaloShape& shape, const FloatImage& src)
{
    auto halo = std::make_shared<Halo>();
    halo->gain = shape.gain;
    const double sigma = shape.spread * double(std::max(src.width, src.height));
    halo->factor = std::clamp(int(sigma / 4.0), 1, 32);
    const int f = halo->factor;
    const int sw = (src.width + f - 1) / f, sh = (src.height + f - 1) / f;
    halo->small.create(sh, sw, CV_32FC1);
    parallelRows(sh, [&](int r0, int r1) {
        for (int sy = r0; sy < r1; ++sy) {
            float* o = halo->small.ptr<float>(sy);
            for (int sx = 0; sx < sw; ++sx) {
                float acc = 0;
                int n = 0;
                for (int y = sy * f; y < std::min(src.height, sy * f + f); ++y)
                    for (int x = sx * f; x < std::min(src.width, sx * f + f); ++x, ++n)
                        acc += smoothstep(shape.knee0, shape.knee1, luma(src.row(y) + size_t(x) * 4));
                o[sx] = acc / float(std::max(1, n));
            }
        }
    });
    const double s = sigma / f;
    if (s > 0.3)
        cv::GaussianBlur(halo->small, halo->small, cv::Size(0, 0), s, s, cv::BORDER_REPLICATE);
    return halo;
}

// Registers a halation kernel with one float "radius"; `shapeOf` gives the glow for a positive
// radius.
void registerHalation(const std::string& name, PixelFormat format, float defaultRadius,
                      std::function<HaloShape(float radius)> shapeOf)
{
    KernelInfo info;
    info.name = name;
    info.inputCount = 1;
    info.params = {{"radius", ParamType::Float, ParamValue(defaultRadius), {}}};
    info.defaultFormat = format;
    ImageKernelFn fn;
    fn.setup = [shapeOf](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
        const float radius = p.float32("radius");
        if (!std::isfinite(radius))
            return {};
        const FloatImage src = in[0];
        const HaloShape shape = shapeOf(std::max(radius, 0.0f));
        std::shared_ptr<const Halo> halo = radius > 0 ? makeHalo(shape, src) : nullptr;
        return [halo, src, tint = shape.tint](const FloatImageOut& out, int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const float* s = src.row(y);
                float* o = out.row(y);
                if (!halo) {
                    std::copy(s, s + size_t(out.width) * 4, o);
                    continue;
                }
                const cv::Mat& g = halo->small;
                const float inv = 1.0f / float(halo->factor);
                const float gy = std::clamp((float(y) + 0.5f) * inv - 0.5f, 0.0f, float(g.rows - 1));
                const int iy = int(gy), iy1 = std::min(iy + 1, g.rows - 1);
                const float ty = gy - float(iy);
                const float* top = g.ptr<float>(iy);
                const float* bottom = g.ptr<float>(iy1);
                for (int x = 0; x < out.width; ++x, s += 4, o += 4) {
                    const float gx = std::clamp((float(x) + 0.5f) * inv - 0.5f, 0.0f, float(g.cols - 1));
                    const int ix = int(gx), ix1 = std::min(ix + 1, g.cols - 1);
                    const float tx = gx - float(ix);
                    const float a = top[ix] + (top[ix1] - top[ix]) * tx;
                    const float b = bottom[ix] + (bottom[ix1] - bottom[ix]) * tx;
                    const float k = std::min(1.0f, halo->gain * (a + (b - a) * ty));
                    for (int c = 0; c < 3; ++c) {
                        const float v = std::clamp(s[c], 0.0f, 1.0f);
                        o[c] = 1.0f - (1.0f - v) * (1.0f - k * tint[size_t(c)]);
                    }
                    o[3] = s[3];
                }
            }
        };
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace

KIPLO_REGISTER_KERNELS(FilmGate)
{
    register8mm();
    registerHalation("Common_Halation_RED", PixelFormat::BGRA8, 0.5f, [](float radius) {
        return HaloShape{0.6f, 0.95f, 0.03 * double(radius), 1.2f * radius, {1.0f, 0.3f, 0.12f}};
    });
    registerHalation("VideoEditorShader_Halation", PixelFormat::RGBA32F, 0.5f, [](float radius) {
        return HaloShape{0.55f, 0.9f, 0.025, 1.5f * radius, {1.0f, 0.6f, 0.28f}};
    });
    KernelRegistry::addPassThrough("VideoEditorShader_Halation_RED");
    KernelRegistry::addPassThrough("VideoEditorShader_Blur");
}

} // namespace kiplo::kernels
