// Lens accessories and lens defects.
//
// "Lens_Glow" (1 input, output RGBA32F)
//   radius (float)  strength of a soft glow around the highlights: the bright part of the
//   picture, c × smoothstep(0.45, 0.9, luma), blurred with sigma = (0.012 + 0.02 radius) × the
//   longer side, is laid over the picture as rgb' = rgb + 1.5 radius × glow × max(0, 1 − rgb).
//   radius ≤ 0 copies the picture.
//
// "Lens_Bloom" (1 input, output BGRA8)
//   threshold, intensity, blurSize (floats)  the part brighter than the threshold,
//   c × smoothstep(t, t + 0.15, luma), blurred with sigma = 0.5 blurSize × longer side / 1080 and
//   added: rgb' = rgb + intensity × bloom. intensity ≤ 0 or blurSize ≤ 0 copies the picture.
//
// "Lens_Screw" (1 input, output RGBA32F)
//   radius, blurAmount (floats)  a swirl blur around the centre: with d the distance from the
//   centre over half the diagonal and w = smoothstep(radius, radius + 0.35, d), a pixel is the
//   mean along an arc around the centre spanning 0.025 blurAmount w radians, turned by
//   0.012 blurAmount w (the screw), mixed with the sharp pixel by w. The swirl is worked out on a
//   copy reduced to about 600 pixels on the longer side. blurAmount ≤ 0 copies the picture.
//
// "Lens_Barrel" (1 input, output BGRA8)
//   radius (float)  barrel distortion with prism fringes: with q the offset from the centre over
//   half the diagonal, channel c reads q (1 − k_c (1 − |q|²)), k = 0.3 radius × (1.1, 1, 0.9) for
//   red, green, blue: the middle bulges, the corners stay, colours part towards the edges.
//
// "Lens_Fisheye" (1 input, output BGRA8)
//   radius (float)  a fisheye projection of field angle φ = 1.25 radius: the pixel at |q| = d
//   reads q tan(d φ) / (d tan φ); the rim darkens by up to 30 % (× 1 − 0.3 radius
//   smoothstep(0.75, 1, d)).
//
// "Lens_Reverse" (1 input, output BGRA8)
//   radius (float)  pincushion distortion, k = 0.35 radius: the pixel reads
//   q (1 + k (1 − |q|²)) z, z chosen so that no pixel reads outside the picture.
//
//   The three distortions keep the centre pixel; radius ≤ 0 copies the picture.
//
// "Lens_TiltShift" (2 inputs: sharp, blurred; output BGRA8)
//   radius (float)  the sharp band across the middle narrows as the radius grows: half its
//   height is 0.04 + 0.2 (1 − radius) of the picture's height, and over the next 0.22 the
//   picture turns into the blurred input (smoothstep).
//
// "ndfilter_enhanced" (1 input, output RGBA16F)
//   uniforms (bytes, 8 = two floats: strength s, stops n)  neutral density: rgb' = 2^(−n s) ×
//   (l + (1 + 0.15 s)(rgb − l)) with l the luma: darker by n stops at full strength, colours a
//   little deeper. A block shorter than 8 bytes or a value that is not finite fails the run.
//
// Every kernel keeps alpha; a parameter that is not finite fails the run.

#include "kernels/PixelMath.h"
#include "kernels/ReducedCopy.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

void copyRows(const FloatImage& src, const FloatImageOut& out, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        std::memcpy(out.row(y), src.row(y), size_t(out.width) * 4 * sizeof(float));
}

ImageRowsFn copyOf(const FloatImage& src)
{
    return [src](const FloatImageOut& out, int y0, int y1) { copyRows(src, out, y0, y1); };
}

int longSide(const FloatImage& src) { return std::max(src.width, src.height); }

// --- glow and bloom ---------------------------------------------------------------------------

// rgb' = rgb + gain × glow × room(rgb), room = max(0, 1 − rgb) (screen) or 1 (add).
ImageRowsFn addGlow(const FloatImage& src, std::shared_ptr<const ReducedCopy> glow, float gain, bool screen)
{
    return [src, glow, gain, screen](const FloatImageOut& out, int y0, int y1) {
        ReducedCopy::RowReader reader(*glow, out.width);
        for (int y = y0; y < y1; ++y) {
            const float* g = reader.row(y);
            const float* s = src.row(y);
            float* o = out.row(y);
            for (int x = 0; x < out.width; ++x, s += 4, o += 4, g += 4) {
                for (int c = 0; c < 3; ++c) {
                    const float room = screen ? std::max(0.0f, 1.0f - s[c]) : 1.0f;
                    o[c] = s[c] + gain * g[c] * room;
                }
                o[3] = s[3];
            }
        }
    };
}

void registerGlow()
{
    KernelInfo info{"Lens_Glow", 1, {{"radius", ParamType::Float, ParamValue(0.0f), {}}}, PixelFormat::RGBA32F};
    ImageKernelFn fn;
    fn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
        const float radius = p.float32("radius");
        if (!std::isfinite(radius))
            return {};
        const FloatImage src = in[0];
        if (radius <= 0)
            return copyOf(src);
        const double sigma = (0.012 + 0.02 * double(radius)) * longSide(src);
        auto glow = std::make_shared<const ReducedCopy>(
            reduceAndBlur(src, ReducedCopy::factorForSigma(sigma), sigma, [](const float* c, float* v) {
                const float keep = smoothstep(0.45f, 0.9f, luma(c));
                for (int k = 0; k < 3; ++k)
                    v[k] = std::max(0.0f, c[k]) * keep;
                v[3] = 0;
            }));
        return addGlow(src, std::move(glow), 1.5f * radius, true);
    };
    KernelRegistry::addImageKernel(info, fn);
}

void registerBloom()
{
    KernelInfo info{"Lens_Bloom",
                    1,
                    {{"threshold", ParamType::Float, ParamValue(0.8f), {}},
                     {"intensity", ParamType::Float, ParamValue(0.0f), {}},
                     {"blurSize", ParamType::Float, ParamValue(0.0f), {}}},
                    PixelFormat::BGRA8};
    ImageKernelFn fn;
    fn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
        const float threshold = p.float32("threshold"), intensity = p.float32("intensity"),
                    blurSize = p.float32("blurSize");
        if (!std::isfinite(threshold) || !std::isfinite(intensity) || !std::isfinite(blurSize))
            return {};
        const FloatImage src = in[0];
        if (intensity <= 0 || blurSize <= 0)
            return copyOf(src);
        const double sigma = 0.5 * double(blurSize) * longSide(src) / 1080.0;
        auto bloom = std::make_shared<const ReducedCopy>(
            reduceAndBlur(src, ReducedCopy::factorForSigma(sigma), sigma, [threshold](const float* c, float* v) {
                const float keep = smoothstep(threshold, threshold + 0.15f, luma(c));
                for (int k = 0; k < 3; ++k)
                    v[k] = std::max(0.0f, c[k]) * keep;
                v[3] = 0;
            }));
        return addGlow(src, std::move(bloom), intensity, false);
    };
    KernelRegistry::addImageKernel(info, fn);
}

// --- screw ------------------------------------------------------------------------------------

struct Swirl {
    float cx = 0, cy = 0, halfDiagonal = 1;
    float radius = 0, amount = 0;
    // Mix weight of the swirl at distance r (pixels) from the centre.
    float weight(float r) const { return smoothstep(radius, radius + 0.35f, r / halfDiagonal); }
};

// The swirl blur computed on a reduced copy: each reduced pixel averages the reduced copy along
// its arc. The blur is smooth, so the full-size rows only mix it in.
ReducedCopy swirlReduced(const FloatImage& src, const Swirl& swirl, int factor)
{
    ReducedCopy reduced =
        reduceAndBlur(src, factor, 0.0, [](const float* c, float* v) { std::memcpy(v, c, 4 * sizeof(float)); });
    ReducedCopy swirled;
    swirled.factor = factor;
    swirled.small.create(reduced.small.rows, reduced.small.cols, CV_32FC4);
    const float f = float(factor);
    parallelRows(reduced.small.rows, [&](int r0, int r1) {
        for (int sy = r0; sy < r1; ++sy) {
            float* o = swirled.small.ptr<float>(sy);
            const float vy = (float(sy) + 0.5f) * f - swirl.cy;
            for (int sx = 0; sx < reduced.small.cols; ++sx, o += 4) {
                const float vx = (float(sx) + 0.5f) * f - swirl.cx;
                const float r = std::sqrt(vx * vx + vy * vy);
                const float w = swirl.weight(r);
                const float span = 0.025f * swirl.amount * w, twist = 0.012f * swirl.amount * w;
                const int n = std::clamp(int(span * r / f) + 1, 1, 48);
                const float step = span / float(n);
                const float start = twist - 0.5f * span + 0.5f * step;
                float ca = std::cos(start), sa = std::sin(start);
                const float cs = std::cos(step), ss = std::sin(step);
                float acc[4] = {0, 0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    float v[4];
                    reduced.sample(swirl.cx + vx * ca - vy * sa, swirl.cy + vx * sa + vy * ca, v);
                    for (int c = 0; c < 4; ++c)
                        acc[c] += v[c];
                    const float nc = ca * cs - sa * ss;
                    sa = sa * cs + ca * ss;
                    ca = nc;
                }
                for (int c = 0; c < 4; ++c)
                    o[c] = acc[c] / float(n);
            }
        }
    });
    return swirled;
}

void registerScrew()
{
    KernelInfo info{"Lens_Screw",
                    1,
                    {{"radius", ParamType::Float, ParamValue(0.15f), {}},
                     {"blurAmount", ParamType::Float, ParamValue(0.0f), {}}},
                    PixelFormat::RGBA32F};
    ImageKernelFn fn;
    fn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int w, int h) -> ImageRowsFn {
        Swirl swirl;
        swirl.radius = p.float32("radius");
        swirl.amount = p.float32("blurAmount");
        if (!std::isfinite(swirl.radius) || !std::isfinite(swirl.amount))
            return {};
        const FloatImage src = in[0];
        if (swirl.amount <= 0)
            return copyOf(src);
        swirl.cx = 0.5f * float(w);
        swirl.cy = 0.5f * float(h);
        swirl.halfDiagonal = 0.5f * std::hypot(float(w), float(h));
        const int factor = std::clamp(int(std::lround(double(std::max(w, h)) / 600.0)), 1, 16);
        auto swirled = std::make_shared<const ReducedCopy>(swirlReduced(src, swirl, factor));
        return [src, swirled, swirl](const FloatImageOut& out, int y0, int y1) {
            ReducedCopy::RowReader reader(*swirled, out.width);
            for (int y = y0; y < y1; ++y) {
                const float* s = src.row(y);
                float* o = out.row(y);
                const float vy = float(y) + 0.5f - swirl.cy;
                const float* b = nullptr;
                for (int x = 0; x < out.width; ++x, s += 4, o += 4) {
                    const float vx = float(x) + 0.5f - swirl.cx;
                    const float w = swirl.weight(std::sqrt(vx * vx + vy * vy));
                    if (w <= 0) {
                        std::memcpy(o, s, 4 * sizeof(float));
                        continue;
                    }
                    if (!b)
                        b = reader.row(y);
                    const float* t = b + size_t(x) * 4;
                    for (int c = 0; c < 3; ++c)
                        o[c] = s[c] + (t[c] - s[c]) * w;
                    o[3] = s[3];
                }
            }
        };
    };
    KernelRegistry::addImageKernel(info, fn);
}

// --- distortions ------------------------------------------------------------------------------

// The pixel at offset q (over half the diagonal) reads q × scale(|q|²) per channel (red, green,
// blue) and is multiplied by `gain`. Per channel reads only when the scales differ. The map is
// tabulated over |q|² ∈ [0, 1] (every pixel lies within) and interpolated.
template <class Map>
ImageRowsFn distort(const FloatImage& src, Map map, bool dispersive)
{
    struct Entry {
        float scale[3];
        float gain;
    };
    constexpr int kSteps = 4096;
    auto table = std::make_shared<std::vector<Entry>>(kSteps + 2);
    for (int i = 0; i <= kSteps + 1; ++i) {
        Entry& e = (*table)[size_t(i)];
        e.gain = 1;
        map(float(i) / kSteps, e.scale, e.gain);
    }
    return [src, table, dispersive](const FloatImageOut& out, int y0, int y1) {
        const float cx = 0.5f * float(out.width), cy = 0.5f * float(out.height);
        const float halfDiagonal = 0.5f * std::hypot(float(out.width), float(out.height));
        const float inv = 1.0f / halfDiagonal;
        const Entry* t = table->data();
        for (int y = y0; y < y1; ++y) {
            float* o = out.row(y);
            const float qy = (float(y) + 0.5f - cy) * inv;
            for (int x = 0; x < out.width; ++x, o += 4) {
                const float qx = (float(x) + 0.5f - cx) * inv;
                const float at = std::min((qx * qx + qy * qy) * kSteps, float(kSteps));
                const int i = int(at);
                const float f = at - float(i);
                const Entry& a = t[i];
                const Entry& b = t[i + 1];
                float scale[3];
                for (int c = 0; c < 3; ++c)
                    scale[c] = a.scale[c] + (b.scale[c] - a.scale[c]) * f;
                const float gain = a.gain + (b.gain - a.gain) * f;
                const float px = qx * halfDiagonal, py = qy * halfDiagonal;
                if (dispersive) {
                    for (int c = 0; c < 3; ++c)
                        sampleClamped(src, cx + px * scale[c], cy + py * scale[c], o, c, c + 1);
                    sampleClamped(src, cx + px * scale[1], cy + py * scale[1], o, 3, 4);
                } else {
                    sampleClamped(src, cx + px * scale[1], cy + py * scale[1], o);
                }
                for (int c = 0; c < 3; ++c)
                    o[c] *= gain;
            }
        }
    };
}

// Registers a distortion kernel: `make(radius, width, height)` gives the map for a radius > 0.
template <class Make>
void registerDistortion(const char* name, bool dispersive, Make make)
{
    KernelInfo info{name, 1, {{"radius", ParamType::Float, ParamValue(0.0f), {}}}, PixelFormat::BGRA8};
    ImageKernelFn fn;
    fn.setup = [make, dispersive](const KernelParams& p, const std::vector<FloatImage>& in, int w, int h) -> ImageRowsFn {
        const float radius = p.float32("radius");
        if (!std::isfinite(radius))
            return {};
        if (radius <= 0)
            return copyOf(in[0]);
        return distort(in[0], make(radius, w, h), dispersive);
    };
    KernelRegistry::addImageKernel(info, fn);
}

void registerDistortions()
{
    registerDistortion("Lens_Barrel", true, [](float radius, int, int) {
        const float k = 0.3f * radius;
        return [kr = k * 1.1f, kg = k, kb = k * 0.9f](float d2, float scale[3], float&) {
            scale[0] = 1.0f - kr * (1.0f - d2);
            scale[1] = 1.0f - kg * (1.0f - d2);
            scale[2] = 1.0f - kb * (1.0f - d2);
        };
    });
    registerDistortion("Lens_Fisheye", false, [](float radius, int, int) {
        const float phi = std::min(1.25f * radius, 1.5f);
        const float tanPhi = std::tan(phi);
        const float rim = 0.3f * std::min(radius, 1.0f);
        return [phi, tanPhi, rim](float d2, float scale[3], float& gain) {
            const float d = std::sqrt(d2);
            const float s = d > 1e-6f ? std::tan(d * phi) / (d * tanPhi) : phi / tanPhi;
            scale[0] = scale[1] = scale[2] = s;
            gain = 1.0f - rim * smoothstep(0.75f, 1.0f, d);
        };
    });
    registerDistortion("Lens_Reverse", false, [](float radius, int w, int h) {
        const float k = 0.35f * radius;
        // The edge midpoint nearest the centre reads furthest out; it must stay inside.
        const float shortest = float(std::min(w, h)) / std::hypot(float(w), float(h));
        const float z = 1.0f / (1.0f + k * (1.0f - shortest * shortest));
        return [k, z](float d2, float scale[3], float&) { scale[0] = scale[1] = scale[2] = z * (1.0f + k * (1.0f - d2)); };
    });
}

// --- tilt-shift -------------------------------------------------------------------------------

void registerTiltShift()
{
    KernelInfo info{"Lens_TiltShift", 2, {{"radius", ParamType::Float, ParamValue(0.05f), {}}}, PixelFormat::BGRA8};
    ImageKernelFn fn;
    fn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
        const float radius = p.float32("radius");
        if (!std::isfinite(radius))
            return {};
        const FloatImage sharp = in[0], blurred = in[1];
        const float band = 0.04f + 0.2f * (1.0f - std::clamp(radius, 0.0f, 1.0f));
        return [sharp, blurred, band](const FloatImageOut& out, int y0, int y1) {
            const bool sameSize = blurred.width == sharp.width && blurred.height == sharp.height;
            const float sx = float(blurred.width) / float(out.width), sy = float(blurred.height) / float(out.height);
            for (int y = y0; y < y1; ++y) {
                const float v = (float(y) + 0.5f) / float(out.height);
                const float m = smoothstep(band, band + 0.22f, std::abs(v - 0.5f));
                const float* s = sharp.row(y);
                float* o = out.row(y);
                if (m <= 0) {
                    std::memcpy(o, s, size_t(out.width) * 4 * sizeof(float));
                    continue;
                }
                for (int x = 0; x < out.width; ++x, s += 4, o += 4) {
                    float b[4];
                    if (sameSize)
                        std::memcpy(b, blurred.row(y) + size_t(x) * 4, sizeof b);
                    else
                        blurred.sample((float(x) + 0.5f) * sx, (float(y) + 0.5f) * sy, b);
                    for (int c = 0; c < 4; ++c)
                        o[c] = s[c] + (b[c] - s[c]) * m;
                }
            }
        };
    };
    KernelRegistry::addImageKernel(info, fn);
}

// --- neutral density --------------------------------------------------------------------------

void registerNeutralDensity()
{
    KernelInfo info{"ndfilter_enhanced", 1, {{"uniforms", ParamType::Bytes, ParamValue(Bytes{}), {}}}, PixelFormat::RGBA16F};
    KernelRegistry::addPixelKernel(info, [](const KernelParams& p, int, int) -> PixelRowFn {
        const Bytes& u = p.bytes("uniforms");
        const auto strength = u.floatAt(0), stops = u.floatAt(4);
        if (!strength || !stops || !std::isfinite(*strength) || !std::isfinite(*stops))
            return {};
        const float gain = std::exp2(-*stops * *strength);
        const float saturation = 1.0f + 0.15f * *strength;
        return [gain, saturation](int, int, int count, float* rgba) {
            for (int i = 0; i < count; ++i, rgba += 4) {
                const float l = luma(rgba);
                for (int c = 0; c < 3; ++c)
                    rgba[c] = gain * (l + saturation * (rgba[c] - l));
            }
        };
    });
}

} // namespace

KIPLO_REGISTER_KERNELS(LensEffects)
{
    registerGlow();
    registerBloom();
    registerScrew();
    registerDistortions();
    registerTiltShift();
    registerNeutralDensity();
}

} // namespace kiplo::kernels
