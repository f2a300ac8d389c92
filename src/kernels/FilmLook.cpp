// Kernels shared by the film looks.
//
// "Kiplo_ColorGrain": coloured grain, an independent zero-mean noise per channel.
//   time (int64)    the pattern: equal times give equal grain
//   radius (float)  strength scaled by the frame: the callers pass s × (longer side / 1920), so
//                   the grain looks alike at every size; amplitude 0.06 s (s capped at 4)
//   width, height (uint64)  the frame size the radius was scaled for (0 = the image's own)
//   Grain cells are one pixel up to 1920 pixels on the longer side and grow with the frame
//   beyond that; the noise shows most in the mid-tones (× (0.35 + 2.6 l (1 − l)), l = luma).
//
// "VideoEditorShader_Cinema": cinematic vignette and grade.
//   radius (float)  > 0 darkens the edges and tints shadows teal and highlights warm; < 0 lifts
//                   the edges and turns the grade around; 0 is the identity.
//   v = smoothstep(0.3, 1.1, d) with d the distance from the centre over half the diagonal;
//   rgb += r (0.05 (1 − l)² (−0.6, 0.1, 0.5) + 0.05 l² (0.5, 0.1, −0.5)); rgb ×= max(0, 1 − 0.55 r v).
//
// "Kiplo_Shader_Filmic": filmic S-curve per channel, rgb' = t + radius (smoothstep(t) − t) with
//   t the channel clamped to 0..1 (values above 1 keep their excess); radius 0 is the identity.
//
// "Kiplo_Shader_DetectBright": keeps bright pixels, black elsewhere. ratio (double) sets the
//   threshold T = 1 − 2.5 ratio (0.75 for 0.1); a pixel is kept by smoothstep(T − 0.05, T + 0.05,
//   luma). Alpha is kept.
//
// "VideoEditorShader_StarGlow": a four-pointed star of light from every pixel: along the
//   horizontal, the vertical and both diagonals the neighbours within L pixels add their light
//   with weight 0.9^(k × 32 / L) × 0.6 / 8, L = (6 + 20 radius) × max(1, longer side / 600)
//   (sampled in at most 48 steps per ray). radius ≤ 0 copies the image.
//
// "Kiplo_Shader_BlendArea" (2 inputs: sharp, blurred): sharp inside an ellipse around
//   (centerX, centerY) (fractions of the size), blurred outside, soft edge. With
//   d = hypot((u − cx) aspectRatio, v − cy) / scale: out = mix(blurred, sharp, 1 − smoothstep(0.6,
//   1, d)). scale ≤ 0 gives the blurred image.
//
// Created only (never run by their owners): "VideoEditorShader_CinemaHalation",
// "VideoEditorShader_Bloom", "KS_DrawBrightGlitter", "KS_Dica_Glitter_test": pass-through.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

inline uint32_t pcg(uint32_t v)
{
    const uint32_t state = v * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// Triangular noise in [-1, 1], mean 0, for lattice point (x, y) of channel c.
inline float grainAt(int32_t x, int32_t y, uint32_t seed)
{
    const uint32_t h = pcg(uint32_t(x) ^ pcg(uint32_t(y) ^ seed));
    return float(h & 0xffffu) * (1.0f / 65535.0f) + float(h >> 16) * (1.0f / 65535.0f) - 1.0f;
}

PixelRowFn colorGrain(const KernelParams& p, int width, int height)
{
    const int64_t time = p.int64("time");
    const double w = p.uint64("width") ? double(p.uint64("width")) : double(width);
    const double h = p.uint64("height") ? double(p.uint64("height")) : double(height);
    const double m = std::max(w, h) / 1920.0;
    const float s = m > 0 ? float(std::clamp(double(p.float32("radius")) / m, 0.0, 4.0)) : 0.0f;
    const float amplitude = 0.06f * s;
    if (amplitude == 0.0f)
        return [](int, int, int, float*) {};
    uint32_t seeds[3];
    for (uint32_t c = 0; c < 3; ++c)
        seeds[c] = pcg(uint32_t(time) * 3u + c + 0x9e3779b9u * uint32_t(uint64_t(time) >> 32));
    const float cell = float(std::max(1.0, m));
    if (cell <= 1.0f) {
        return [=](int y, int x0, int n, float* px) {
            for (int i = 0; i < n; ++i, px += 4) {
                const float l = std::clamp(luma(px), 0.0f, 1.0f);
                const float a = amplitude * (0.35f + 2.6f * l * (1.0f - l));
                for (int c = 0; c < 3; ++c)
                    px[c] += a * grainAt(x0 + i, y, seeds[c]);
            }
        };
    }
    const float inv = 1.0f / cell;
    return [=](int y, int x0, int n, float* px) {
        const float fy = (float(y) + 0.5f) * inv;
        const int32_t iy = int32_t(std::floor(fy));
        const float ty = fy - float(iy);
        for (int i = 0; i < n; ++i, px += 4) {
            const float fx = (float(x0 + i) + 0.5f) * inv;
            const int32_t ix = int32_t(std::floor(fx));
            const float tx = fx - float(ix);
            const float l = std::clamp(luma(px), 0.0f, 1.0f);
            const float a = amplitude * (0.35f + 2.6f * l * (1.0f - l));
            for (int c = 0; c < 3; ++c) {
                const float top = grainAt(ix, iy, seeds[c]) + (grainAt(ix + 1, iy, seeds[c]) - grainAt(ix, iy, seeds[c])) * tx;
                const float bottom = grainAt(ix, iy + 1, seeds[c]) +
                                     (grainAt(ix + 1, iy + 1, seeds[c]) - grainAt(ix, iy + 1, seeds[c])) * tx;
                px[c] += a * (top + (bottom - top) * ty);
            }
        }
    };
}

PixelRowFn cinema(const KernelParams& p, int width, int height)
{
    const float r = p.float32("radius");
    if (r == 0.0f)
        return [](int, int, int, float*) {};
    const float cx = float(width) / 2, cy = float(height) / 2;
    const float invHalfDiag = 1.0f / std::max(1e-3f, std::hypot(cx, cy));
    return [=](int y, int x0, int n, float* px) {
        const float dy = (float(y) + 0.5f - cy) * invHalfDiag;
        for (int i = 0; i < n; ++i, px += 4) {
            const float dx = (float(x0 + i) + 0.5f - cx) * invHalfDiag;
            const float v = smoothstep(0.3f, 1.1f, std::sqrt(dx * dx + dy * dy));
            const float l = std::clamp(luma(px), 0.0f, 1.0f);
            const float sh = 0.05f * r * (1.0f - l) * (1.0f - l), hi = 0.05f * r * l * l;
            const float k = std::max(0.0f, 1.0f - 0.55f * r * v);
            px[0] = (px[0] - 0.6f * sh + 0.5f * hi) * k;
            px[1] = (px[1] + 0.1f * sh + 0.1f * hi) * k;
            px[2] = (px[2] + 0.5f * sh - 0.5f * hi) * k;
        }
    };
}

PixelRowFn filmic(const KernelParams& p, int, int)
{
    const float r = p.float32("radius");
    return [r](int, int, int n, float* px) {
        if (r == 0.0f)
            return;
        for (int i = 0; i < n; ++i, px += 4)
            for (int c = 0; c < 3; ++c) {
                const float t = std::clamp(px[c], 0.0f, 1.0f);
                px[c] += r * (t * t * (3.0f - 2.0f * t) - t);
            }
    };
}

PixelRowFn detectBright(const KernelParams& p, int, int)
{
    const float threshold = float(1.0 - 2.5 * p.float64("ratio"));
    return [threshold](int, int, int n, float* px) {
        for (int i = 0; i < n; ++i, px += 4) {
            const float keep = smoothstep(threshold - 0.05f, threshold + 0.05f, luma(px));
            px[0] *= keep;
            px[1] *= keep;
            px[2] *= keep;
        }
    };
}

// The rays of the star glow when they step one whole pixel at a time (reach L at most 48): the
// weights along a ray are geometric, w_k = a q^k for k = 1 … L, so the light F(t) a ray gathers
// from t follows from the next pixel's, F(t) = q (F(t + 1) + a s(t + 1)) − a q^(L+1) s(t + L + 1),
// and each of the eight rays costs a few operations a pixel instead of L taps. Each ray also
// counts, channel by channel, the pixels in its reach that are not 0: with none, its light there
// is exactly 0, as the taps give.
struct GeometricRay {
    int length = 0;
    float a = 0, q = 0, tail = 0;
    float w[48] = {}; // w_k at index k − 1, for the rays summed directly
};

// The state of one ray: its light and the pixels in its reach that are not 0, by channel.
struct RayLight {
    float c[3];
    int lit[3];
};

inline const float* pixelOrNull(const FloatImage& s, int x, int y)
{
    return x < 0 || y < 0 || x >= s.width || y >= s.height ? nullptr : s.row(y) + size_t(x) * 4;
}

// The ray from (x, y) towards (dx, dy), summed tap by tap.
RayLight rayDirect(const FloatImage& s, const GeometricRay& r, int x, int y, int dx, int dy)
{
    RayLight light{{0, 0, 0}, {0, 0, 0}};
    for (int k = 1; k <= r.length; ++k) {
        const float* p = pixelOrNull(s, x + k * dx, y + k * dy);
        if (!p)
            break;
        for (int c = 0; c < 3; ++c) {
            light.lit[c] += p[c] != 0.0f;
            light.c[c] += p[c] * r.w[k - 1];
        }
    }
    return light;
}

// The ray from t given the ray from t + 1 (`next`, none past the edge), the pixel t + 1 (`first`)
// and the pixel t + L + 1 (`leaving`, none past the edge).
inline RayLight rayStep(const GeometricRay& r, const RayLight* next, const float* first, const float* leaving)
{
    if (!next || !first)
        return {{0, 0, 0}, {0, 0, 0}};
    RayLight light;
    for (int c = 0; c < 3; ++c) {
        const float out = leaving ? leaving[c] : 0.0f;
        light.lit[c] = next->lit[c] + (first[c] != 0.0f) - (out != 0.0f);
        light.c[c] = light.lit[c] == 0 ? 0.0f : r.q * (next->c[c] + r.a * first[c]) - r.tail * out;
    }
    return light;
}

void starGlowGeometric(const FloatImage& src, const GeometricRay& r, const FloatImageOut& out, int y0, int y1)
{
    const int width = out.width, length = r.length;
    // The pixel itself, and the two rays along its row.
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float* row = src.row(y);
        for (int x = 0; x < width; ++x) {
            const float* c = row + size_t(x) * 4;
            std::memcpy(o + size_t(x) * 4, c, sizeof(float) * 4);
        }
        for (const int dx : {1, -1}) {
            RayLight light{{0, 0, 0}, {0, 0, 0}};
            const int from = dx > 0 ? width - 1 : 0;
            for (int x = from; x >= 0 && x < width; x -= dx) {
                if (x != from)
                    light = rayStep(r, &light, row + size_t(x + dx) * 4, pixelOrNull(src, x + (length + 1) * dx, y));
                float* o4 = o + size_t(x) * 4;
                for (int c = 0; c < 3; ++c)
                    o4[c] += light.c[c];
            }
        }
    }
    // The three rays leaving each pixel downwards (dy 1), then upwards (dy −1): the band's row
    // farthest along them summed directly, each row before it from the row after.
    std::vector<RayLight> previous(size_t(3 * width)), current(size_t(3 * width));
    for (const int dy : {1, -1}) {
        const int first = dy > 0 ? y1 - 1 : y0, last = dy > 0 ? y0 : y1 - 1;
        for (int y = first;; y -= dy) {
            float* o = out.row(y);
            for (int d = 0; d < 3; ++d) {
                const int dx = d - 1;
                for (int x = 0; x < width; ++x) {
                    RayLight& light = current[size_t(d * width + x)];
                    if (y == first) {
                        light = rayDirect(src, r, x, y, dx, dy);
                    } else {
                        const int nx = x + dx;
                        const bool inside = nx >= 0 && nx < width;
                        light = rayStep(r, inside ? &previous[size_t(d * width + nx)] : nullptr,
                                        inside ? src.row(y + dy) + size_t(nx) * 4 : nullptr,
                                        pixelOrNull(src, x + (length + 1) * dx, y + (length + 1) * dy));
                    }
                    float* o4 = o + size_t(x) * 4;
                    for (int c = 0; c < 3; ++c)
                        o4[c] += light.c[c];
                }
            }
            std::swap(previous, current);
            if (y == last)
                break;
        }
    }
}

void starGlowRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const float radius = p.float32("radius");
    if (!(radius > 0.0f)) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(out.row(y), src.row(y), sizeof(float) * 4 * size_t(out.width));
        return;
    }
    const float scale = std::max(1.0f, float(std::max(src.width, src.height)) / 600.0f);
    const int length = std::max(1, int(std::lround((6.0f + 20.0f * std::min(radius, 4.0f)) * scale)));
    const int steps = std::min(length, 48);
    const float stride = float(length) / float(steps);
    if (steps == length) {
        GeometricRay ray;
        ray.length = length;
        ray.a = 0.6f / 8.0f;
        ray.q = std::pow(0.9f, 32.0f / float(length));
        ray.tail = ray.a * std::pow(0.9f, float(length + 1) * 32.0f / float(length));
        for (int k = 0; k < length; ++k)
            ray.w[k] = std::pow(0.9f, float(k + 1) * 32.0f / float(length)) * ray.a;
        starGlowGeometric(src, ray, out, y0, y1);
        return;
    }
    static constexpr int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    float weights[48];
    int reach[48]; // whole pixels from the centre at each step (rounding is symmetric in sign)
    for (int k = 0; k < steps; ++k) {
        weights[k] = std::pow(0.9f, float(k + 1) * 32.0f / float(steps)) * 0.6f / 8.0f * stride;
        reach[k] = int(std::lround(float(k + 1) * stride));
    }
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float* c = src.at(x, y);
            float acc[3] = {c[0], c[1], c[2]};
            for (const auto& d : dirs)
                for (int k = 0; k < steps; ++k) {
                    const int sx = x + reach[k] * d[0], sy = y + reach[k] * d[1];
                    if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height)
                        break;
                    const float* q = src.row(sy) + size_t(sx) * 4;
                    acc[0] += q[0] * weights[k];
                    acc[1] += q[1] * weights[k];
                    acc[2] += q[2] * weights[k];
                }
            o[0] = acc[0];
            o[1] = acc[1];
            o[2] = acc[2];
            o[3] = c[3];
        }
    }
}

void blendAreaRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& sharp = in[0];
    const FloatImage& blurred = in[1];
    const float cx = float(p.float64("centerX")), cy = float(p.float64("centerY"));
    const float scale = p.float32("scale");
    const float aspect = float(p.float64("aspectRatio"));
    const float bx = float(blurred.width) / float(out.width), by = float(blurred.height) / float(out.height);
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float v = (float(y) + 0.5f) / float(out.height);
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float u = (float(x) + 0.5f) / float(out.width);
            const float keep =
                scale > 0 ? 1.0f - smoothstep(0.6f, 1.0f, std::hypot((u - cx) * aspect, v - cy) / scale) : 0.0f;
            const float* s = sharp.row(y) + size_t(x) * 4;
            float b[4];
            if (bx == 1.0f && by == 1.0f)
                std::memcpy(b, blurred.row(y) + size_t(x) * 4, sizeof b);
            else
                blurred.sample((float(x) + 0.5f) * bx, (float(y) + 0.5f) * by, b);
            for (int c = 0; c < 4; ++c)
                o[c] = b[c] + (s[c] - b[c]) * keep;
        }
    }
}

} // namespace

KIPLO_REGISTER_KERNELS(FilmLook)
{
    const std::vector<ParamSpec> grainParams = {
        {"time", ParamType::Int64, ParamValue(int64_t(1)), {}},
        {"radius", ParamType::Float, ParamValue(0.5f), {}},
        {"width", ParamType::UInt64, ParamValue(uint64_t(0)), {}},
        {"height", ParamType::UInt64, ParamValue(uint64_t(0)), {}},
    };
    KernelRegistry::addPixelKernel({"Kiplo_ColorGrain", 1, grainParams, PixelFormat::RGBA32F}, colorGrain);
    KernelRegistry::addPixelKernel({"Dica_ColorGrain", 1, grainParams, PixelFormat::BGRA8}, colorGrain);
    KernelRegistry::addPixelKernel(
        {"VideoEditorShader_Cinema", 1, {{"radius", ParamType::Float, ParamValue(0.0f), {}}}, PixelFormat::RGBA32F},
        cinema);
    KernelRegistry::addPixelKernel(
        {"Kiplo_Shader_Filmic", 1, {{"radius", ParamType::Float, ParamValue(0.0f), {}}}, PixelFormat::RGBA32F},
        filmic);
    KernelRegistry::addPixelKernel({"Kiplo_Shader_DetectBright", 1,
                                    {{"ratio", ParamType::Double, ParamValue(0.1), {ParamType::Float}}},
                                    PixelFormat::RGBA32F},
                                   detectBright);
    KernelRegistry::addImageKernel(
        {"VideoEditorShader_StarGlow", 1, {{"radius", ParamType::Float, ParamValue(0.0f), {}}}, PixelFormat::RGBA32F},
        ImageKernelFn{{}, starGlowRows});
    KernelRegistry::addImageKernel({"Kiplo_Shader_BlendArea", 2,
                                    {{"centerX", ParamType::Double, ParamValue(0.5), {ParamType::Float}},
                                     {"centerY", ParamType::Double, ParamValue(0.5), {ParamType::Float}},
                                     {"scale", ParamType::Float, ParamValue(1.0f), {ParamType::Double}},
                                     {"aspectRatio", ParamType::Double, ParamValue(16.0 / 9.0), {ParamType::Float}}},
                                    PixelFormat::RGBA32F},
                                   ImageKernelFn{{}, blendAreaRows});
    for (const char* name :
         {"VideoEditorShader_CinemaHalation", "VideoEditorShader_Bloom", "KS_DrawBrightGlitter", "KS_Dica_Glitter_test"})
        KernelRegistry::addPassThrough(name);
}

} // namespace kiplo::kernels
