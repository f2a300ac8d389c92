// Kernels of the clip looks (videotape, CRT, 16 mm, camcorder, long exposure, sparkle).
//
// "Kiplo_Shader_VhsLine" (1 input): videotape tracking.
//   timePointer (double)  seconds of tape; the pattern moves with it
//   A tracking band (8 % of the height) rolls down the frame once every 6 s: inside it rows
//   shift sideways by up to 1.2 % of the width and pick up white noise; every row jitters by
//   up to 0.15 % of the width; red is read 0.1 % of the width to the left (chroma bleed);
//   every other row is 4 % darker.
//
// "Kiplo_Shader_CRT_Sulvane" (1 input): CRT screen.
//   timePointer (int64), radius (float, strength), isPhoto (bool)
//   Barrel curvature k = 0.06 radius (outside the curved screen is black), scanlines of 3 rows
//   darkening by up to 0.3 radius, a vignette, and a flicker of ±3 % radius from the time
//   (none for photos).
//
// "VideoEditorShader_16mm" (1 input): 16 mm projection.
//   time (int64), radius (float), isPhoto (bool)
//   Gate weave: the frame is read shifted by up to 0.2 % radius of the width from the time;
//   flicker ±6 % radius; luma-weighted grain of amplitude 0.09 radius (pattern from the time);
//   a soft vignette 0.25 radius. Photos keep the grain and weave but no flicker.
//
// "VideoEditorShader_oldFilm" (1 input): old camcorder tape.
//   time (int64), radius (float), isPhoto (bool)
//   Chroma bleeds to the right over 1 + 5 radius pixels (per 1920), luma noise 0.07 radius,
//   a rolling bright noise line, flicker ±4 % radius (none for photos), faded blacks.
//
// "VideoEffectShader_Glitch" (1 input): RGB split. ratio (double or float): red is read ratio ×
//   width to the right, blue the same to the left; green stays. 0 copies the image.
//
// "ColorGlitch" (1 input): the classic image editor's RGB split, the same pass with ratio
//   (float or double) read the same way, streamed row by row.
//
// "LongExposure_Circle_Reverse" (2 inputs: current, previous): the current frame inside a
//   circle around (centerX, centerY) (fractions of the size, top-left origin), the trail outside:
//   with d = hypot(u − cx, (v − cy) aspectRatio) (aspectRatio = height / width, so the circle is
//   round) and R = 0.6 scale: keep = 1 − smoothstep(0.7 R, R, d);
//   out = mix(mix(current, previous, 0.85), current, keep). Feeding each output back as the next
//   previous frame lets moving light leave trails outside the circle.
//
// "VideoEditorShader_Sparkle" (1 input): twinkling stars on highlights. time (int64).
//   The frame is cut into cells of 24 pixels (per 1080 on the shorter side); each cell has one
//   candidate point; where the picture is bright there (luma > 0.7), a four-pointed star of arm
//   length 1.5 cells twinkles with a phase of its own and the time.
//
// Created only: "Kiplo_VHS_80s", "VideoEditorShader_videoScratch" (pass-through).

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace kiplo::kernels {

using namespace gpu;

namespace {

// A value in [0, 1) for the pair (a, b).
inline float noise01(uint32_t a, uint32_t b) { return float(mix32(a * 0x9e3779b9u ^ mix32(b + 0x632be5abu)) >> 8) / 16777216.0f; }

inline uint32_t seedOf(int64_t t) { return mix32(uint32_t(t) ^ mix32(uint32_t(uint64_t(t) >> 32) + 17u)); }

inline void copyRows(const FloatImage& src, const FloatImageOut& out, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        std::memcpy(out.row(y), src.row(y), sizeof(float) * 4 * size_t(out.width));
}

void vhsLineRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const double t = p.float64("timePointer");
    const float w = float(out.width), h = float(out.height);
    const double cycle = t / 6.0 - std::floor(t / 6.0);
    const float bandCentre = float(cycle * 1.2 - 0.1) * h, bandHalf = 0.04f * h;
    const uint32_t frame = seedOf(int64_t(std::floor(t * 60.0)));
    for (int y = y0; y < y1; ++y) {
        const float dBand = std::fabs(float(y) + 0.5f - bandCentre) / std::max(1.0f, bandHalf);
        const float band = dBand < 1 ? (1 - dBand) * (1 - dBand) : 0.0f;
        const float jitter = (noise01(frame, uint32_t(y)) - 0.5f) * 0.003f * w;
        const float shift = jitter + band * 0.012f * w * std::sin(float(y) * 0.37f + float(t) * 11.0f);
        const float dark = (y & 1) ? 0.96f : 1.0f;
        float* o = out.row(y);
        for (int x = 0; x < out.width; ++x, o += 4) {
            float px[4], red[4];
            src.sample(float(x) + 0.5f - shift, float(y) + 0.5f, px);
            src.sample(float(x) + 0.5f - shift - 0.001f * w, float(y) + 0.5f, red);
            const float n = band * 0.5f * (noise01(frame ^ uint32_t(y) * 7919u, uint32_t(x)) - 0.3f);
            o[0] = (red[0] + n) * dark;
            o[1] = (px[1] + n) * dark;
            o[2] = (px[2] + n) * dark;
            o[3] = px[3];
        }
    }
}

void crtRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const float r = p.float32("radius");
    const bool photo = p.boolean("isPhoto");
    const float k = 0.06f * r;
    const float flicker = photo ? 1.0f : 1.0f + 0.06f * r * (noise01(seedOf(p.int64("timePointer")), 3u) - 0.5f);
    const float w = float(out.width), h = float(out.height);
    const float rowPitch = std::max(3.0f, h / 360.0f);
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float v = (float(y) + 0.5f) / h * 2 - 1;
        const float phase = std::fmod(float(y), rowPitch) / rowPitch;
        const float scan = 1.0f - std::clamp(0.3f * r, 0.0f, 0.9f) * (0.5f - 0.5f * std::cos(phase * 2 * std::numbers::pi_v<float>));
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float u = (float(x) + 0.5f) / w * 2 - 1;
            const float d2 = u * u + v * v;
            const float cu = u * (1 + k * d2), cv = v * (1 + k * d2);
            if (std::fabs(cu) > 1 || std::fabs(cv) > 1) {
                o[0] = o[1] = o[2] = 0;
                o[3] = 1;
                continue;
            }
            float px[4];
            src.sample((cu + 1) * 0.5f * w, (cv + 1) * 0.5f * h, px);
            const float vignette = 1.0f - std::clamp(0.25f * r, 0.0f, 0.8f) * smoothstep(0.4f, 1.4f, d2);
            const float g = scan * vignette * flicker;
            o[0] = px[0] * g;
            o[1] = px[1] * g;
            o[2] = px[2] * g;
            o[3] = px[3];
        }
    }
}

void film16Rows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const float r = p.float32("radius");
    const bool photo = p.boolean("isPhoto");
    const uint32_t seed = seedOf(p.int64("time"));
    const float w = float(out.width), h = float(out.height);
    const float dx = (noise01(seed, 1u) - 0.5f) * 0.004f * r * w, dy = (noise01(seed, 2u) - 0.5f) * 0.004f * r * w;
    const float flicker = photo ? 1.0f : 1.0f + 0.12f * r * (noise01(seed, 4u) - 0.5f);
    const float amp = 0.09f * r;
    const float cell = std::max(1.0f, std::max(w, h) / 1920.0f);
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float v = (float(y) + 0.5f) / h - 0.5f;
        for (int x = 0; x < out.width; ++x, o += 4) {
            float px[4];
            src.sample(float(x) + 0.5f + dx, float(y) + 0.5f + dy, px);
            const float u = (float(x) + 0.5f) / w - 0.5f;
            const float vig = 1.0f - std::clamp(0.25f * r, 0.0f, 0.8f) * smoothstep(0.15f, 0.5f, u * u + v * v);
            const float l = std::clamp(luma(px), 0.0f, 1.0f);
            const float n = (noise01(seed ^ uint32_t(float(y) / cell) * 0x85ebca6bu, uint32_t(float(x) / cell)) - 0.5f) * 2 *
                            amp * (0.4f + 2.4f * l * (1 - l));
            for (int c = 0; c < 3; ++c)
                o[c] = (px[c] + n) * flicker * vig;
            o[3] = px[3];
        }
    }
}

void oldFilmRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const float r = p.float32("radius");
    const bool photo = p.boolean("isPhoto");
    const uint32_t seed = seedOf(p.int64("time"));
    const float w = float(out.width), h = float(out.height);
    const float m = std::max(w, h) / 1920.0f;
    const int bleed = std::max(1, int(std::lround((1.0f + 5.0f * r) * std::max(m, 0.25f))));
    const float flicker = photo ? 1.0f : 1.0f + 0.08f * r * (noise01(seed, 9u) - 0.5f);
    const float lineY = noise01(seed, 5u) * h, lineHalf = std::max(1.0f, 0.004f * h);
    const float amp = 0.07f * r;
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float dl = std::fabs(float(y) - lineY) / lineHalf;
        const float line = dl < 1 ? 0.25f * r * (1 - dl) : 0.0f;
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float* c = src.at(x, y);
            // Chroma averaged over the pixels to the left: colour trails to the right.
            float cb = 0, cr = 0;
            for (int i = 0; i < bleed; ++i) {
                const float* q = src.at(x - i, y);
                const float l = luma(q);
                cb += q[2] - l;
                cr += q[0] - l;
            }
            cb /= float(bleed);
            cr /= float(bleed);
            const float l = luma(c);
            const float n = (noise01(seed ^ uint32_t(y) * 0x27d4eb2fu, uint32_t(x)) - 0.5f) * 2 * amp + line *
                            noise01(seed + uint32_t(y), uint32_t(x));
            float rgb[3];
            rgb[2] = l + cb;
            rgb[0] = l + cr;
            rgb[1] = (l - 0.2125f * rgb[0] - 0.0721f * rgb[2]) / 0.7154f;
            for (int k = 0; k < 3; ++k)
                o[k] = (0.04f * r + rgb[k] * (1 - 0.04f * r) + n) * flicker;
            o[3] = c[3];
        }
    }
}

void glitchRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const float shift = float(p.float64("ratio")) * float(out.width);
    if (shift == 0.0f) {
        copyRows(src, out, y0, y1);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float sy = float(y) + 0.5f;
        for (int x = 0; x < out.width; ++x, o += 4) {
            float a[4], b[4];
            const float* g = src.row(y) + size_t(x) * 4;
            src.sample(float(x) + 0.5f + shift, sy, a);
            src.sample(float(x) + 0.5f - shift, sy, b);
            o[0] = a[0];
            o[1] = g[1];
            o[2] = b[2];
            o[3] = g[3];
        }
    }
}

// The same split streamed: each piece of a row reads the span of its source row it needs once
// (the piece widened by the shift on both sides), so the steps before it run inside the row pass.
OutputRowsFn colorGlitchStream(const KernelParams& p, const std::vector<RowSource>& in, int width, int)
{
    const RowSource src = in[0];
    const float shift = float(p.float64("ratio")) * float(width);
    const int reach = int(std::ceil(std::fabs(shift))) + 2;
    return [src, shift, reach, width](int y, int x0, int n, float* out) {
        const int lo = std::max(0, x0 - reach);
        const int hi = std::min(width, x0 + n + reach);
        thread_local std::vector<float> span;
        span.resize(size_t(hi - lo) * 4);
        src.read(y, lo, hi - lo, span.data());
        // Bilinear along the row, edges clamped, as the sampling of the other glitch.
        const auto channel = [&](float u, int c) {
            const float fu = std::floor(u);
            const float f = u - fu;
            const int i0 = std::clamp(int(fu), 0, width - 1);
            const int i1 = std::clamp(int(fu) + 1, 0, width - 1);
            const float a = span[size_t(std::clamp(i0, lo, hi - 1) - lo) * 4 + size_t(c)];
            const float b = span[size_t(std::clamp(i1, lo, hi - 1) - lo) * 4 + size_t(c)];
            return a + (b - a) * f;
        };
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const float* g = span.data() + size_t(x - lo) * 4;
            float* o = out + size_t(i) * 4;
            o[0] = channel(float(x) + shift, 0);
            o[1] = g[1];
            o[2] = channel(float(x) - shift, 2);
            o[3] = g[3];
        }
    };
}

void longExposureRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& cur = in[0];
    const FloatImage& prev = in[1];
    const float cx = float(p.float64("centerX")), cy = float(p.float64("centerY"));
    const float aspect = float(p.float64("aspectRatio"));
    const float radius = 0.6f * float(p.float64("scale"));
    const float sx = float(prev.width) / float(out.width), sy = float(prev.height) / float(out.height);
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const float v = (float(y) + 0.5f) / float(out.height);
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float u = (float(x) + 0.5f) / float(out.width);
            const float d = std::hypot(u - cx, (v - cy) * aspect);
            const float keep = radius > 0 ? 1.0f - smoothstep(0.7f * radius, radius, d) : 0.0f;
            const float* c = cur.row(y) + size_t(x) * 4;
            float q[4];
            prev.sample((float(x) + 0.5f) * sx, (float(y) + 0.5f) * sy, q);
            for (int k = 0; k < 4; ++k) {
                const float trail = c[k] + (q[k] - c[k]) * 0.85f;
                o[k] = trail + (c[k] - trail) * keep;
            }
        }
    }
}

void sparkleRows(const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0, int y1)
{
    const FloatImage& src = in[0];
    const int64_t time = p.int64("time");
    const float cell = std::max(6.0f, 24.0f * float(std::min(out.width, out.height)) / 1080.0f);
    const float arm = 1.5f * cell;
    const int reach = int(std::ceil(arm / cell)) + 1;
    for (int y = y0; y < y1; ++y) {
        float* o = out.row(y);
        const int cyCell = int(float(y) / cell);
        for (int x = 0; x < out.width; ++x, o += 4) {
            const float* c = src.row(y) + size_t(x) * 4;
            float light = 0;
            const int cxCell = int(float(x) / cell);
            for (int j = cyCell - reach; j <= cyCell + reach; ++j)
                for (int i = cxCell - reach; i <= cxCell + reach; ++i) {
                    const uint32_t h = mix32(uint32_t(i) * 0x8da6b343u ^ uint32_t(j) * 0xd8163841u);
                    const float px = (float(i) + float(h & 0xffu) / 256.0f) * cell;
                    const float py = (float(j) + float((h >> 8) & 0xffu) / 256.0f) * cell;
                    const float ax = std::fabs(float(x) + 0.5f - px), ay = std::fabs(float(y) + 0.5f - py);
                    if ((ax > 1.5f && ay > 1.5f) || ax > arm || ay > arm)
                        continue;
                    const int ix = int(px), iy = int(py);
                    if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height)
                        continue;
                    const float l = luma(src.row(iy) + size_t(ix) * 4);
                    if (l <= 0.7f)
                        continue;
                    const float phase = float(h >> 16) / 65536.0f * 2 * std::numbers::pi_v<float>;
                    const float twinkle = std::max(0.0f, std::sin(phase + float(time) * 0.35f));
                    const float along = ax > 1.5f ? ax : ay, across = ax > 1.5f ? ay : ax;
                    light += smoothstep(0.7f, 1.0f, l) * twinkle * (1 - along / arm) * (1 - across / 1.5f);
                }
            const float a = std::min(light, 1.5f);
            o[0] = c[0] + a * (1 - std::min(c[0], 1.0f));
            o[1] = c[1] + a * (1 - std::min(c[1], 1.0f));
            o[2] = c[2] + a * (1 - std::min(c[2], 1.0f));
            o[3] = c[3];
        }
    }
}

} // namespace

KIPLO_REGISTER_KERNELS(ClipLooks)
{
    const ParamSpec time{"time", ParamType::Int64, ParamValue(int64_t(0)), {}};
    const ParamSpec radius{"radius", ParamType::Float, ParamValue(0.5f), {}};
    const ParamSpec isPhoto{"isPhoto", ParamType::Bool, ParamValue(false), {}};
    KernelRegistry::addImageKernel(
        {"Kiplo_Shader_VhsLine", 1, {{"timePointer", ParamType::Double, ParamValue(0.0), {ParamType::Float}}}},
        ImageKernelFn{{}, vhsLineRows, {}});
    KernelRegistry::addImageKernel(
        {"Kiplo_Shader_CRT_Sulvane", 1, {{"timePointer", ParamType::Int64, ParamValue(int64_t(0)), {}}, radius, isPhoto}},
        ImageKernelFn{{}, crtRows, {}});
    KernelRegistry::addImageKernel({"VideoEditorShader_16mm", 1, {time, radius, isPhoto}}, ImageKernelFn{{}, film16Rows, {}});
    KernelRegistry::addImageKernel({"VideoEditorShader_oldFilm", 1, {time, radius, isPhoto}},
                                   ImageKernelFn{{}, oldFilmRows, {}});
    KernelRegistry::addImageKernel(
        {"VideoEffectShader_Glitch", 1, {{"ratio", ParamType::Double, ParamValue(0.0), {ParamType::Float}}}},
        ImageKernelFn{{}, glitchRows, {}});
    ImageKernelFn colorGlitch;
    colorGlitch.stream = colorGlitchStream;
    KernelRegistry::addImageKernel(
        {"ColorGlitch", 1, {{"ratio", ParamType::Double, ParamValue(0.0), {ParamType::Float}}}}, colorGlitch);
    KernelRegistry::addImageKernel({"LongExposure_Circle_Reverse", 2,
                                    {{"centerX", ParamType::Double, ParamValue(0.5), {ParamType::Float}},
                                     {"centerY", ParamType::Double, ParamValue(0.5), {ParamType::Float}},
                                     {"scale", ParamType::Double, ParamValue(0.5), {ParamType::Float}},
                                     {"aspectRatio", ParamType::Double, ParamValue(1.0), {ParamType::Float}}}},
                                   ImageKernelFn{{}, longExposureRows, {}});
    KernelRegistry::addImageKernel({"VideoEditorShader_Sparkle", 1, {time}}, ImageKernelFn{{}, sparkleRows, {}});
    KernelRegistry::addPassThrough("Kiplo_VHS_80s");
    KernelRegistry::addPassThrough("VideoEditorShader_videoScratch");
}

} // namespace kiplo::kernels
