// Film burn: a warm light leak laid over the picture.
//
// "Kiplo_FilmBurn" and "FilmRoll_FilmBurn" (1 input, output RGBA16F)
//   uniforms (bytes, 24): width, intensity, position, distortion, rotation (degrees) as floats,
//                         then patternType as a 32-bit integer, little-endian
// The two names differ only in the ranges their callers draw from, so each normalises by its own
// upper bounds (width 35 / 30, intensity 150 / 100, distortion 95 / 80; position is 0…100 for
// both). With s = intensity / bound:
//   rotation     the direction the leak enters from (0° = from the left edge, turning clockwise)
//   position     where along that edge the flare sits (0 = one end, 100 = the other)
//   width        how far into the frame the glow reaches
//   distortion   how ragged the glow's front is
//   patternType  0 edge leak, 1 corner flare, 2 double streak, 3 burnt spot with a white core
// The leak's colour runs from deep red at its fringe through orange and yellow to near white
// where it is densest, and is screened over the picture: black shows the leak, white stays
// white, alpha is kept. Zero intensity leaves the picture as it is. A uniform block shorter than
// 24 bytes, or non-finite values, fail the run.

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
    float reach = 0;    // fraction of the frame's half-diagonal
    float along = 0;    // −0.5…0.5 along the entering edge
    float ragged = 0;   // 0…1
    float dirX = 1, dirY = 0;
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
    s.reach = 0.12f + 0.5f * std::clamp(*width / bounds.width, 0.0f, 1.5f);
    s.along = std::clamp(*position / 100.0f, 0.0f, 1.0f) - 0.5f;
    s.ragged = std::clamp(*distortion / bounds.distortion, 0.0f, 1.5f);
    const float angle = *rotation * std::numbers::pi_v<float> / 180.0f;
    // The leak comes from the side the direction points to.
    s.dirX = -std::cos(angle);
    s.dirY = -std::sin(angle);
    s.pattern = std::clamp(int(*pattern), 0, 3);
    return true;
}

// Red fringe → orange → yellow → near white as the density m rises.
void leakColour(float m, float out[3])
{
    static constexpr float stops[4][3] = {{0.85f, 0.12f, 0.03f}, {1.0f, 0.45f, 0.08f}, {1.0f, 0.78f, 0.3f}, {1.0f, 0.96f, 0.85f}};
    const float t = std::clamp(m, 0.0f, 1.0f) * 3.0f;
    const int i = std::min(2, int(t));
    const float f = t - float(i);
    for (int c = 0; c < 3; ++c)
        out[c] = stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f;
}

// Density of the leak at centred, aspect-corrected coordinates (x, y) (the shorter side spans
// −0.5…0.5).
float density(const BurnShape& s, float x, float y, float halfX, float halfY)
{
    // Coordinates along the entering direction (t, towards the edge) and across it (a).
    const float t = x * s.dirX + y * s.dirY;
    const float a = -x * s.dirY + y * s.dirX;
    const float edge = std::abs(halfX * s.dirX) + std::abs(halfY * s.dirY); // distance to the edge along dir
    const float span = std::abs(halfX * s.dirY) + std::abs(halfY * s.dirX); // half-length of that edge
    const float wobble = s.ragged * 0.06f * (std::sin(a * 17.0f + 1.3f) + 0.5f * std::sin(a * 41.0f + t * 9.0f));
    const float centre = s.along * 2.0f * span;
    const float depth = std::max(0.0f, edge - t + wobble); // how far inside the frame
    const float reach = std::max(0.02f, s.reach);
    switch (s.pattern) {
    case 0: { // edge leak: a broad band fading in from the edge, strongest around the position
        const float across = (a - centre) / (span * 0.9f + 0.05f);
        return std::exp(-depth / (0.45f * reach)) * std::exp(-across * across * 1.5f);
    }
    case 1: { // corner flare: a round glow centred beyond the edge, towards one end
        const float cx = s.dirX * edge - s.dirY * (centre >= 0 ? span : -span);
        const float cy = s.dirY * edge + s.dirX * (centre >= 0 ? span : -span);
        const float d = std::hypot(x - cx, y - cy) + wobble;
        return std::exp(-std::max(0.0f, d) / (0.6f * reach));
    }
    case 2: { // double streak: two narrow bands entering side by side
        const float gap = 0.18f + 0.2f * reach;
        const float w = 0.06f + 0.12f * reach;
        const float d1 = (a - centre - gap * 0.5f) / w, d2 = (a - centre + gap * 0.5f) / w;
        const float bands = std::exp(-d1 * d1) + 0.7f * std::exp(-d2 * d2);
        return std::min(1.0f, bands * std::exp(-depth / (0.8f * reach)));
    }
    default: { // burnt spot: a blob inside the frame near the edge with a white-hot core
        const float cx = s.dirX * (edge - 0.25f * reach) - s.dirY * centre;
        const float cy = s.dirY * (edge - 0.25f * reach) + s.dirX * centre;
        const float d = std::max(0.0f, std::hypot(x - cx, y - cy) + wobble * 0.5f);
        const float glow = std::exp(-d / (0.35f * reach));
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
