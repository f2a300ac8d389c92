// The star-cross filter: bright points found by a raw kernel, stars drawn on them by an image
// kernel. A spot is 16 bytes: x, y (0…1 of the width and height), brightness (0…1), padding.
//
// "Lens_BrightSpot" (raw; one invocation per pixel, the grid may overhang the texture)
//   texture 0   the picture (BGRA8, RGBA8 or RGBA32F)
//   buffer 0    spots, capacity × 16 bytes
//   buffer 1    threshold T (float)
//   buffer 2    counter (uint32): set to the number of bright points found, which may exceed
//               the capacity
//   buffer 3    capacity (uint32)
//   A pixel is a bright point when its luma is above T and it is the brightest pixel within two
//   pixels (of equal neighbours the first in reading order wins), so each highlight gives one
//   point. Points fill the slots in reading order (row by row), whatever the thread timing; the
//   first `capacity` are written.
//
// "Lens_Cross" (1 input, output BGRA8)
//   brightSpots (bytes, count × 16), starSize (float), brightSpotsCount (integer)
//   A four-pointed star on each of the first brightSpotsCount spots (fewer when the bytes hold
//   fewer): with b the spot's brightness, arms along the horizontal and the vertical of length
//   L = 0.015 starSize × longer side × (0.4 + 0.6 b), brightness falling as (1 − t)² along the arm
//   and as a Gaussian of sigma max(0.6, 0.006 L) across it, and a round core of sigma 0.04 L.
//   The star takes a little of the colour under its centre (70 % white) and is screened over
//   the picture. No spots, or starSize ≤ 0, copy the picture; a size that is not finite fails.

#include "gpu/Device.h"
#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

struct Spot {
    float x = 0, y = 0, brightness = 0, pad = 0;
};
static_assert(sizeof(Spot) == 16);

// --- detection --------------------------------------------------------------------------------

float lumaAt(const PixelBuffer& t, int x, int y)
{
    const uint8_t* row = t.row(y);
    switch (t.format()) {
    case PixelFormat::BGRA8: {
        const uint8_t* p = row + size_t(x) * 4;
        return (0.2125f * p[2] + 0.7154f * p[1] + 0.0721f * p[0]) * (1.0f / 255.0f);
    }
    case PixelFormat::RGBA8: {
        const uint8_t* p = row + size_t(x) * 4;
        return (0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2]) * (1.0f / 255.0f);
    }
    default: return luma(reinterpret_cast<const float*>(row) + size_t(x) * 4);
    }
}

constexpr int kReach = 2; // the neighbourhood of the local-maximum test

bool isPeak(const PixelBuffer& t, int x, int y, float l)
{
    for (int dy = -kReach; dy <= kReach; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= t.height())
            continue;
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const int xx = x + dx;
            if ((dx == 0 && dy == 0) || xx < 0 || xx >= t.width())
                continue;
            const float n = lumaAt(t, xx, yy);
            // Equal neighbours: the one first in reading order keeps the point.
            const bool before = dy < 0 || (dy == 0 && dx < 0);
            if (n > l || (before && n == l))
                return false;
        }
    }
    return true;
}

// The points of one dispatch, gathered per row range and joined in row order by the range that
// finishes last.
struct Gathering {
    std::map<int, std::vector<Spot>> ranges; // by first row
    long rowsDone = 0;
};

class Gatherings {
public:
    // Adds the points of rows [y0, y1); returns the joined list when this was the last range.
    std::optional<std::vector<Spot>> add(const void* dispatch, int gridHeight, int y0, int y1, std::vector<Spot> found)
    {
        std::lock_guard lock(mutex_);
        Gathering& g = runs_[dispatch];
        g.ranges[y0] = std::move(found);
        g.rowsDone += y1 - y0;
        if (g.rowsDone < gridHeight)
            return std::nullopt;
        std::vector<Spot> all;
        for (auto& [row, spots] : g.ranges)
            all.insert(all.end(), spots.begin(), spots.end());
        runs_.erase(dispatch);
        return all;
    }

private:
    std::mutex mutex_;
    std::map<const void*, Gathering> runs_;
};

bool brightSpotBindingsFit(const RawBindings& b, int, int)
{
    if (b.textures.empty() || b.textures[0].isNull() || b.buffers.size() < 4)
        return false;
    const PixelFormat f = b.textures[0].format();
    if (f != PixelFormat::BGRA8 && f != PixelFormat::RGBA8 && f != PixelFormat::RGBA32F)
        return false;
    if (b.buffers[1].size() < 4 || b.buffers[2].size() < 4 || b.buffers[3].size() < 4)
        return false;
    uint32_t capacity = 0;
    std::memcpy(&capacity, b.buffers[3].data(), 4);
    return b.buffers[0].size() >= size_t(capacity) * sizeof(Spot);
}

void registerBrightSpot()
{
    auto gatherings = std::make_shared<Gatherings>();
    Device::registerRawKernel(
        "Lens_BrightSpot",
        [gatherings](RawBindings& b, int gridWidth, int gridHeight, int y0, int y1) {
            const PixelBuffer& t = b.textures[0].buffer();
            float threshold = 0;
            std::memcpy(&threshold, b.buffers[1].data(), 4);
            const int w = std::min(gridWidth, t.width());
            const float invW = 1.0f / float(t.width()), invH = 1.0f / float(t.height());
            std::vector<Spot> found;
            for (int y = y0; y < std::min(y1, t.height()); ++y)
                for (int x = 0; x < w; ++x) {
                    const float l = lumaAt(t, x, y);
                    if (l > threshold && isPeak(t, x, y, l))
                        found.push_back({(float(x) + 0.5f) * invW, (float(y) + 0.5f) * invH, l, 0});
                }
            auto all = gatherings->add(b.buffers[2].data(), gridHeight, y0, y1, std::move(found));
            if (!all)
                return;
            uint32_t capacity = 0;
            std::memcpy(&capacity, b.buffers[3].data(), 4);
            const size_t kept = std::min(all->size(), size_t(capacity));
            if (kept > 0) // an empty list has no storage to copy from
                std::memcpy(b.buffers[0].data(), all->data(), kept * sizeof(Spot));
            const auto total = uint32_t(std::min<size_t>(all->size(), UINT32_MAX));
            std::memcpy(b.buffers[2].data(), &total, 4);
        },
        brightSpotBindingsFit);
}

// --- stars ------------------------------------------------------------------------------------

struct Star {
    float x = 0, y = 0;     // centre in pixels
    float length = 0;       // arm length L
    float width = 0;        // sigma across an arm
    float core = 0;         // sigma of the core
    float tint[3] = {1, 1, 1};
    float strength = 0;
};

std::vector<Star> starsFrom(const KernelParams& p, const FloatImage& src)
{
    const Bytes& bytes = p.bytes("brightSpots");
    const int64_t wanted = p.int64("brightSpotsCount");
    const size_t count = std::min(bytes.data.size() / sizeof(Spot), size_t(std::max<int64_t>(0, wanted)));
    const float size = p.float32("starSize");
    const float side = float(std::max(src.width, src.height));
    std::vector<Star> stars;
    for (size_t i = 0; i < count; ++i) {
        Spot s;
        std::memcpy(&s, bytes.data.data() + i * sizeof(Spot), sizeof s);
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.brightness))
            continue;
        const float b = std::clamp(s.brightness, 0.0f, 1.0f);
        if (b <= 0)
            continue;
        Star star;
        star.x = s.x * float(src.width);
        star.y = s.y * float(src.height);
        star.length = 0.015f * size * side * (0.4f + 0.6f * b);
        star.width = std::max(0.6f, 0.006f * star.length);
        star.core = 0.04f * star.length;
        star.strength = b;
        const float* under = src.at(int(star.x), int(star.y));
        const float peak = std::max({under[0], under[1], under[2], 1e-3f});
        for (int c = 0; c < 3; ++c)
            star.tint[c] = 0.7f + 0.3f * std::clamp(under[c] / peak, 0.0f, 1.0f);
        stars.push_back(star);
    }
    return stars;
}

// Adds the light of `star` on row y into `light` (RGB per pixel).
void addStarRow(const Star& s, int y, int width, float* light)
{
    const float dy = float(y) + 0.5f - s.y;
    const float ady = std::abs(dy);
    auto add = [&](int x0, int x1, auto&& weight) {
        x0 = std::max(0, x0);
        x1 = std::min(width, x1);
        for (int x = x0; x < x1; ++x) {
            const float k = s.strength * weight(float(x) + 0.5f - s.x);
            float* o = light + size_t(x) * 3;
            for (int c = 0; c < 3; ++c)
                o[c] += k * s.tint[c];
        }
    };
    const float inv2w2 = 1.0f / (2.0f * s.width * s.width);
    // The horizontal arm.
    if (ady < 4.0f * s.width) {
        const float across = std::exp(-dy * dy * inv2w2);
        add(int(std::floor(s.x - s.length)), int(std::ceil(s.x + s.length)), [&](float dx) {
            const float t = 1.0f - std::min(1.0f, std::abs(dx) / s.length);
            return t * t * across;
        });
    }
    // The vertical arm.
    if (ady < s.length) {
        const float t = 1.0f - ady / s.length;
        const float along = t * t;
        const float reach = 4.0f * s.width;
        add(int(std::floor(s.x - reach)), int(std::ceil(s.x + reach)),
            [&](float dx) { return along * std::exp(-dx * dx * inv2w2); });
    }
    // The core.
    const float coreReach = 3.0f * s.core;
    if (s.core > 0 && ady < coreReach) {
        const float inv2c2 = 1.0f / (2.0f * s.core * s.core);
        add(int(std::floor(s.x - coreReach)), int(std::ceil(s.x + coreReach)),
            [&](float dx) { return std::exp(-(dx * dx + dy * dy) * inv2c2); });
    }
}

void registerCross()
{
    KernelInfo info{"Lens_Cross",
                    1,
                    {{"brightSpots", ParamType::Bytes, ParamValue(Bytes{}), {}},
                     {"starSize", ParamType::Float, ParamValue(1.0f), {}},
                     {"brightSpotsCount", ParamType::Int64, ParamValue(int64_t(0)), {}}},
                    PixelFormat::BGRA8};
    ImageKernelFn fn;
    fn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
        const float size = p.float32("starSize");
        if (!std::isfinite(size))
            return {};
        const FloatImage src = in[0];
        auto stars = std::make_shared<const std::vector<Star>>(size > 0 ? starsFrom(p, src) : std::vector<Star>{});
        return [src, stars](const FloatImageOut& out, int y0, int y1) {
            std::vector<float> light(size_t(out.width) * 3);
            for (int y = y0; y < y1; ++y) {
                const float* s = src.row(y);
                float* o = out.row(y);
                bool lit = false;
                for (const Star& star : *stars) {
                    const float reach = std::max({star.length, 4.0f * star.width, 3.0f * star.core});
                    if (std::abs(float(y) + 0.5f - star.y) >= reach)
                        continue;
                    if (!lit)
                        std::fill(light.begin(), light.end(), 0.0f);
                    lit = true;
                    addStarRow(star, y, out.width, light.data());
                }
                if (!lit) {
                    std::memcpy(o, s, size_t(out.width) * 4 * sizeof(float));
                    continue;
                }
                const float* l = light.data();
                for (int x = 0; x < out.width; ++x, s += 4, o += 4, l += 3) {
                    for (int c = 0; c < 3; ++c) {
                        const float v = std::clamp(s[c], 0.0f, 1.0f);
                        o[c] = 1.0f - (1.0f - v) * (1.0f - std::min(1.0f, l[c]));
                    }
                    o[3] = s[3];
                }
            }
        };
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace

KIPLO_REGISTER_KERNELS(LensCross)
{
    registerBrightSpot();
    registerCross();
}

} // namespace kiplo::kernels
