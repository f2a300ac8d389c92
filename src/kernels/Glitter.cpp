// Glitter: the bright spots of a photo, and glints drawn at them.
//
// "BrightPixelDetect" (raw kernel; one grid cell per pixel, cells beyond the texture do nothing)
//   texture 0   the photo (RGBA8, BGRA8 or RGBA32F)
//   buffer 0    the point counter: uint32, set to the number of spots found (may exceed the slots)
//   buffer 1    the points: slot i at byte 12 i holds x, y (normalised 0…1, top-left origin,
//               the pixel's centre) and the spot's luma, as three floats; slots at or beyond
//               maxPoints (or beyond the buffer) are not written
//   buffer 2    13 bytes: brightness (float, the luma a spot needs), maxPoints (int32),
//               minDistance (float, pixels), adaptiveThreshold (byte, 1 = on)
// A pixel is a spot when its Rec. 709 luma reaches `brightness` and no pixel within
// `minDistance` is brighter (of equal ones the first in row-major order counts). With the
// adaptive threshold on it must also stand out from its surroundings: the mean luma of eight
// pixels at twice `minDistance` around it must lie at least 0.1 below it, so a large evenly
// bright area gives no spots. Spots are listed in row-major order, whatever the threads do.
//
// "MetalGlitter" (1 input, output RGBA16F)
//   brightPoints (bytes, 16 per point: x, y, brightness, padding), pointCount (integer),
//   params (bytes, 8: p0, p1 as floats)
// Draws a four-rayed glint with a soft core and shorter diagonal rays at each listed point:
// the rays reach 0.06 × p0 × (0.35 + 0.65 b) of the shorter side, the strength is
// p1 × (0.4 + 0.6 b), b the point's brightness. Glints are screened over the photo in a warm
// white; alpha is kept. No listed point leaves the photo as it is.

#include "gpu/Device.h"
#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

// ---- BrightPixelDetect

struct DetectParams {
    float brightness = 0;
    int32_t maxPoints = 0;
    float minDistance = 0;
    bool adaptive = false;
};

bool detectParamsOf(const DeviceBuffer& b, DetectParams& p)
{
    if (b.size() < 13)
        return false;
    std::memcpy(&p.brightness, b.data(), 4);
    std::memcpy(&p.maxPoints, b.data() + 4, 4);
    std::memcpy(&p.minDistance, b.data() + 8, 4);
    p.adaptive = b.data()[12] != 0;
    return std::isfinite(p.brightness) && std::isfinite(p.minDistance);
}

// Luma of one texel.
class LumaReader {
public:
    explicit LumaReader(const PixelBuffer& b) : b_(b) {}
    int width() const { return b_.width(); }
    int height() const { return b_.height(); }
    float at(int x, int y) const
    {
        const uint8_t* row = b_.row(y);
        switch (b_.format()) {
        case PixelFormat::RGBA8: {
            const uint8_t* p = row + size_t(x) * 4;
            return (0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2]) * (1.0f / 255.0f);
        }
        case PixelFormat::BGRA8: {
            const uint8_t* p = row + size_t(x) * 4;
            return (0.2125f * p[2] + 0.7154f * p[1] + 0.0721f * p[0]) * (1.0f / 255.0f);
        }
        default: return luma(reinterpret_cast<const float*>(row) + size_t(x) * 4);
        }
    }
    float clampedAt(int x, int y) const
    {
        return at(std::clamp(x, 0, width() - 1), std::clamp(y, 0, height() - 1));
    }

private:
    const PixelBuffer& b_;
};

struct Spot {
    int x;
    float luma;
};

bool isSpot(const LumaReader& l, int x, int y, float v, int radius, bool adaptive)
{
    const int w = l.width(), h = l.height();
    for (int dy = -radius; dy <= radius; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= h)
            continue;
        for (int dx = -radius; dx <= radius; ++dx) {
            const int xx = x + dx;
            if ((dx == 0 && dy == 0) || xx < 0 || xx >= w || dx * dx + dy * dy > radius * radius)
                continue;
            const float n = l.at(xx, yy);
            if (n > v || (n == v && (dy < 0 || (dy == 0 && dx < 0))))
                return false;
        }
    }
    if (!adaptive)
        return true;
    const int r2 = 2 * radius, d2 = int(std::lround(r2 * 0.7071));
    const float ring = (l.clampedAt(x - r2, y) + l.clampedAt(x + r2, y) + l.clampedAt(x, y - r2) +
                        l.clampedAt(x, y + r2) + l.clampedAt(x - d2, y - d2) + l.clampedAt(x + d2, y - d2) +
                        l.clampedAt(x - d2, y + d2) + l.clampedAt(x + d2, y + d2)) *
                       0.125f;
    return ring <= v - 0.1f;
}

bool detectCheck(const RawBindings& b, int, int)
{
    if (b.textures.empty() || b.textures[0].isNull() || b.buffers.size() < 3)
        return false;
    const PixelFormat f = b.textures[0].format();
    if (f != PixelFormat::RGBA8 && f != PixelFormat::BGRA8 && f != PixelFormat::RGBA32F)
        return false;
    DetectParams p;
    return b.buffers[0].size() >= 4 && !b.buffers[1].isNull() && detectParamsOf(b.buffers[2], p);
}

RawKernelPass detectSetup(RawBindings& b, int, int gridHeight)
{
    DetectParams params;
    detectParamsOf(b.buffers[2], params);
    const PixelBuffer texture = b.textures[0].buffer();
    const int radius = std::max(1, int(std::lround(params.minDistance)));
    const int height = std::min(gridHeight, texture.height());
    auto found = std::make_shared<std::vector<std::vector<Spot>>>(size_t(std::max(0, height)));
    DeviceBuffer counter = b.buffers[0], points = b.buffers[1];

    RawKernelPass pass;
    pass.rows = [texture, params, radius, height, found](int y0, int y1) {
        const LumaReader l(texture);
        for (int y = y0; y < std::min(y1, height); ++y) {
            auto& row = (*found)[size_t(y)];
            for (int x = 0; x < l.width(); ++x) {
                const float v = l.at(x, y);
                if (v >= params.brightness && isSpot(l, x, y, v, radius, params.adaptive))
                    row.push_back({x, v});
            }
        }
    };
    pass.finish = [texture, params, found, counter, points]() mutable {
        const size_t slots = std::min(size_t(std::max(0, params.maxPoints)), points.size() / 12);
        uint64_t count = 0;
        const float w = float(texture.width()), h = float(texture.height());
        for (size_t y = 0; y < found->size(); ++y)
            for (const Spot& s : (*found)[y]) {
                if (count < slots) {
                    const float values[3] = {(float(s.x) + 0.5f) / w, (float(y) + 0.5f) / h, s.luma};
                    std::memcpy(points.data() + count * 12, values, 12);
                }
                ++count;
            }
        const uint32_t n = uint32_t(std::min<uint64_t>(count, UINT32_MAX));
        std::memcpy(counter.data(), &n, 4);
    };
    return pass;
}

// ---- MetalGlitter

struct Glint {
    float x, y;      // pixels
    float reach;     // ray length, pixels
    float core;      // core sigma
    float thickness; // ray sigma
    float strength;
    int x0, x1, y0, y1; // bounding box
};

float falloff(float u)
{
    const float t = std::max(0.0f, 1.0f - u);
    return t * t;
}

float glintAt(const Glint& g, float dx, float dy)
{
    const float d2 = dx * dx + dy * dy;
    const float inv2t = 1.0f / (2.0f * g.thickness * g.thickness);
    float v = std::exp(-d2 / (2.0f * g.core * g.core));
    v += std::exp(-dy * dy * inv2t) * falloff(std::abs(dx) / g.reach);
    v += std::exp(-dx * dx * inv2t) * falloff(std::abs(dy) / g.reach);
    const float u = (dx + dy) * 0.70710678f, w = (dx - dy) * 0.70710678f;
    const float diag = 0.55f * g.reach;
    v += 0.5f * std::exp(-w * w * inv2t) * falloff(std::abs(u) / diag);
    v += 0.5f * std::exp(-u * u * inv2t) * falloff(std::abs(w) / diag);
    const float halo = 0.3f * g.reach;
    v += 0.15f * std::exp(-d2 / (2.0f * halo * halo));
    return v;
}

std::shared_ptr<std::vector<Glint>> glintsOf(const KernelParams& p, int width, int height)
{
    const Bytes& points = p.bytes("brightPoints");
    const Bytes& params = p.bytes("params");
    const auto p0 = params.floatAt(0), p1 = params.floatAt(4);
    if (!p0 || !p1 || !std::isfinite(*p0) || !std::isfinite(*p1))
        return nullptr;
    const int64_t count = std::clamp<int64_t>(p.int64("pointCount"), 0, int64_t(points.data.size() / 16));
    const float shorter = float(std::max(1, std::min(width, height)));
    auto glints = std::make_shared<std::vector<Glint>>();
    for (int64_t i = 0; i < count; ++i) {
        const auto x = points.floatAt(size_t(i) * 16), y = points.floatAt(size_t(i) * 16 + 4),
                   b = points.floatAt(size_t(i) * 16 + 8);
        if (!x || !y || !b || !std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*b))
            continue;
        const float bright = std::clamp(*b, 0.0f, 1.0f);
        Glint g;
        g.x = *x * float(width);
        g.y = *y * float(height);
        g.reach = std::max(1.0f, 0.06f * *p0 * (0.35f + 0.65f * bright) * shorter);
        g.core = std::max(1.0f, 0.07f * g.reach);
        g.thickness = std::max(0.7f, 0.02f * g.reach);
        g.strength = *p1 * (0.4f + 0.6f * bright);
        if (g.strength <= 0)
            continue;
        const float extent = std::max(g.reach, 3.0f * std::max(g.core, 0.3f * g.reach)) + 1.0f;
        g.x0 = std::max(0, int(std::floor(g.x - extent)));
        g.x1 = std::min(width, int(std::ceil(g.x + extent)));
        g.y0 = std::max(0, int(std::floor(g.y - extent)));
        g.y1 = std::min(height, int(std::ceil(g.y + extent)));
        if (g.x0 < g.x1 && g.y0 < g.y1)
            glints->push_back(g);
    }
    return glints;
}

ImageRowsFn glitterSetup(const KernelParams& p, const std::vector<FloatImage>& inputs, int width, int height)
{
    auto glints = glintsOf(p, width, height);
    if (!glints)
        return {};
    const FloatImage src = inputs[0];
    return [glints, src](const FloatImageOut& out, int y0, int y1) {
        static constexpr float tint[3] = {1.0f, 0.96f, 0.88f};
        std::vector<float> light;
        for (int y = y0; y < y1; ++y) {
            const float* in = src.row(y);
            float* o = out.row(y);
            std::copy(in, in + size_t(out.width) * 4, o);
            light.assign(size_t(out.width), 0.0f);
            bool any = false;
            for (const Glint& g : *glints) {
                if (y < g.y0 || y >= g.y1)
                    continue;
                any = true;
                const float dy = float(y) + 0.5f - g.y;
                for (int x = g.x0; x < g.x1; ++x)
                    light[size_t(x)] += g.strength * glintAt(g, float(x) + 0.5f - g.x, dy);
            }
            if (!any)
                continue;
            for (int x = 0; x < out.width; ++x) {
                const float v = light[size_t(x)];
                if (v <= 1e-4f)
                    continue;
                float* px = o + size_t(x) * 4;
                for (int c = 0; c < 3; ++c) {
                    const float add = std::min(1.0f, v * tint[c]);
                    px[c] = px[c] + add * (1.0f - std::min(1.0f, px[c]));
                }
            }
        }
    };
}

} // namespace

KIPLO_REGISTER_KERNELS(Glitter)
{
    Device::registerRawKernelPass("BrightPixelDetect", detectSetup, detectCheck);

    KernelInfo info;
    info.name = "MetalGlitter";
    info.inputCount = 1;
    info.params = {{"brightPoints", ParamType::Bytes, ParamValue(Bytes{}), {}},
                   {"pointCount", ParamType::Int64, ParamValue(int64_t(0)), {ParamType::UInt64}},
                   {"params", ParamType::Bytes, ParamValue(Bytes{}), {}}};
    info.defaultFormat = PixelFormat::RGBA16F;
    ImageKernelFn fn;
    fn.setup = glitterSetup;
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
