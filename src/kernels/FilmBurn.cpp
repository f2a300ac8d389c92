// Film burn: a warm light leak laid over the picture.
//
// "Kiplo_FilmBurn" and "FilmRoll_FilmBurn" (1 input, output RGBA16F)
//   uniforms (bytes, 24): width, intensity, position, distortion, rotation (degrees) as floats,
//                         then patternType as a 32-bit integer, little-endian
// The two names differ only in the ranges their callers draw from, so each normalises by its own
// upper bounds (width 35 / 30, intensity 150 / 100, distortion 95 / 80; position is 0…100 for
// both):
//   intensity    the leak's strength (intensity / bound; 0 leaves the picture as it is)
//   rotation     the edge the leak enters from (the nearest quarter turn: 0° left, 90° top,
//                180° right, 270° bottom) and, by the remainder, how it leans
//   position     where along that edge the leak sits (0 = one end, 100 = the other)
//   width        how far into the frame the glow reaches
//   distortion   how ragged the glow's front is
//   patternType  0 edge leak, 1 round flare at the edge, 2 double streak, 3 burnt spot with a
//                hot core
// The leak's colour runs from deep red at its fringe through orange and amber to pale yellow
// where it is densest, and is screened over the picture: black shows the leak, white stays
// white, alpha is kept. A uniform block shorter than 24 bytes, or non-finite values, fail the
// run.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo::kernels {

using namespace gpu;

namespace {

struct BurnBounds {
    float width, intensity, distortion;
};

struct BurnShape {
    float strength = 0; // 0…~1
    float reach = 0;    // how far the glow reaches, in shorter sides
    float along = 0;    // −0.5…0.5 along the entering edge
    float ragged = 0;   // 0…1
    int edge = 0;       // 0 left, 1 top, 2 right, 3 bottom
    float shear = 0;    // tan of half the tilt away from straight in (−45°…45° → ±0.41)
    int pattern = 0;
};

bool shapeOf(const KernelParams& p, const BurnBounds& bounds, BurnShape& s)
{
    const Bytes& b = p.bytes("uniforms");
    const auto width = b.floatAt(0), intensity = b.floatAt(4), position = b.floatAt(8), distortion = b.floatAt(12),
               rotation = b.floatAt(16);
    const auto pattern = b.int32At(20);
    if (!width || !intensity || !position || !distortion || !rotation || !pattern)
        return false;
    for (float v : {*width, *intensity, *position, *distortion, *rotation})
        if (!std::isfinite(v))
            return false;
    s.strength = std::clamp(*intensity / bounds.intensity, 0.0f, 1.5f);
    s.reach = 0.15f + 0.5f * std::clamp(*width / bounds.width, 0.0f, 1.5f);
    s.along = std::clamp(*position / 100.0f, 0.0f, 1.0f) - 0.5f;
    s.ragged = std::clamp(*distortion / bounds.distortion, 0.0f, 1.5f);
    // The nearest quarter turn picks the edge; the rest tilts the leak.
    const float degrees = std::fmod(std::fmod(*rotation, 360.0f) + 360.0f, 360.0f);
    const float quarter = std::round(degrees / 90.0f);
    s.edge = int(quarter) % 4;
    s.shear = std::tan((degrees - quarter * 90.0f) * 0.5f * std::numbers::pi_v<float> / 180.0f);
    s.pattern = std::clamp(int(*pattern), 0, 3);
    return true;
}

// Deep red at the fringe → orange → amber → pale yellow in the densest core.
void leakColour(float m, float out[3])
{
    static constexpr float stops[4][3] = {{0.85f, 0.1f, 0.02f}, {1.0f, 0.35f, 0.04f}, {1.0f, 0.6f, 0.12f}, {1.0f, 0.86f, 0.55f}};
    const float t = std::pow(std::clamp(m, 0.0f, 1.0f), 1.8f) * 3.0f;
    const int i = std::min(2, int(t));
    const float f = t - float(i);
    for (int c = 0; c < 3; ++c)
        out[c] = stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f;
}

// Density of the leak at centred coordinates (x, y) in shorter sides; the frame spans
// ±halfX × ±halfY.
float density(const BurnShape& s, float x, float y, float halfX, float halfY)
{
    // depth: distance in from the entering edge; a: position along that edge; span: its half length.
    float depth, a, span;
    switch (s.edge) {
    case 0: depth = x + halfX; a = y; span = halfY; break;
    case 1: depth = y + halfY; a = -x; span = halfX; break;
    case 2: depth = halfX - x; a = -y; span = halfY; break;
    default: depth = halfY - y; a = x; span = halfX; break;
    }
    const float reach = std::max(0.02f, s.reach);
    const float across = a - s.along * 1.6f * span - depth * s.shear;
    const float wobble = s.ragged * 0.05f * (std::sin(a * 17.0f + 1.3f) + 0.5f * std::sin(a * 41.0f + depth * 9.0f));
    const float d = std::max(0.0f, depth + wobble);
    switch (s.pattern) {
    case 0: { // edge leak: a broad glow coming in from the edge
        const float q = across / (0.7f * span + 0.1f);
        return std::exp(-d / (0.45f * reach)) * std::exp(-q * q * 1.5f);
    }
    case 1: { // flare: a round glow centred just outside the edge
        const float r = std::hypot(d + 0.05f, across) + wobble;
        return std::min(1.0f, 1.3f * std::exp(-std::max(0.0f, r) / (0.55f * reach)));
    }
    case 2: { // double streak: two narrow bands coming in side by side
        const float gap = 0.15f + 0.2f * reach;
        const float w = 0.05f + 0.1f * reach;
        const float d1 = (across - gap * 0.5f) / w, d2 = (across + gap * 0.5f) / w;
        const float bands = std::exp(-d1 * d1) + 0.7f * std::exp(-d2 * d2);
        return std::min(1.0f, bands * std::exp(-d / (0.9f * reach)));
    }
    default: { // burnt spot inside the frame near the edge, with a hot core
        const float r = std::max(0.0f, std::hypot(d - (0.08f + 0.3f * reach), across) + 0.5f * wobble);
        const float glow = std::exp(-r / (0.3f * reach));
        return std::min(1.0f, glow * (1.0f + 0.6f * smoothstep(0.6f, 0.95f, glow)));
    }
    }
}

void registerBurn(const char* name, BurnBounds bounds)
{
    KernelInfo info;
    info.name = name;
    info.inputCount = 1;
    info.params = {{"uniforms", ParamType::Bytes, ParamValue(Bytes{}), {}}};
    info.defaultFormat = PixelFormat::RGBA16F;
    KernelRegistry::addPixelKernel(info, [bounds](const KernelParams& p, int width, int height) -> PixelRowFn {
        BurnShape s;
        if (!shapeOf(p, bounds, s))
            return {};
        const float unit = float(std::max(1, std::min(width, height)));
        const float halfX = 0.5f * float(width) / unit, halfY = 0.5f * float(height) / unit;
        return [s, unit, halfX, halfY](int y, int x0, int count, float* rgba) {
            if (s.strength <= 0)
                return;
            const float py = (float(y) + 0.5f) / unit - halfY;
            for (int i = 0; i < count; ++i, rgba += 4) {
                const float px = (float(x0 + i) + 0.5f) / unit - halfX;
                const float m = std::clamp(density(s, px, py, halfX, halfY), 0.0f, 1.0f);
                if (m < 1e-4f)
                    continue;
                float c[3];
                leakColour(m, c);
                const float k = std::min(1.0f, s.strength * m);
                for (int ch = 0; ch < 3; ++ch) {
                    const float v = std::max(0.0f, rgba[ch]);
                    rgba[ch] = 1.0f - (1.0f - std::min(v, 1.0f)) * (1.0f - k * c[ch]) + std::max(0.0f, v - 1.0f);
                }
            }
        };
    });
}

} // namespace

KIPLO_REGISTER_KERNELS(FilmBurn)
{
    registerBurn("Kiplo_FilmBurn", {35.0f, 150.0f, 95.0f});
    registerBurn("FilmRoll_FilmBurn", {30.0f, 100.0f, 80.0f});
}

} // namespace kiplo::kernels
