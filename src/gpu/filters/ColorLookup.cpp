#include "gpu/Filters.h"

#include "gpu/Context.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "gpu/VectorTarget.h"
#include "gpu/filters/FilterDetail.h"

#include <opencv2/core.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kiplo::gpu {

using namespace detail;

struct ColorLookupTable::Data {
    int n = 0; // cube side
    // RGBX floats, index ((b * n) + g) * n + r; from the render pool, since a film switch
    // decodes a new table and the previous one's memory serves it.
    std::shared_ptr<float> memory;
    const float* cube() const { return memory.get(); }
    Image source;

    // The lattice the lookup of 8-bit pixels reads, for cubes of side up to 64: the cube
    // interpolated along red at each of the 256 byte values, in quarter levels (R, G and B in 10
    // bits each, from bit 0, 10 and 20), its entries for green g and g + 1 side by side. Pair
    // (b, g, v) is at ((b n + g) 256 + v) 2; one 64-bit read brings both green corners.
    std::shared_ptr<float> lattice;
    const uint32_t* latticePairs() const { return reinterpret_cast<const uint32_t*>(lattice.get()); }

    void allocate(int side)
    {
        n = side;
        memory = renderScratch(size_t(n) * n * n * 4);
    }
    void prepareLattice()
    {
        if (n > 64)
            return;
        lattice = renderScratch(size_t(n) * n * 256 * 2);
        auto* pairs = reinterpret_cast<uint32_t*>(lattice.get());
        const float* c = cube();
        parallelRows(n, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                for (int g = 0; g < n; ++g) {
                    uint32_t* out = pairs + (size_t(b) * n + size_t(g)) * 256 * 2;
                    for (int side = 0; side < 2; ++side) {
                        const float* row = c + (size_t(b) * n + size_t(std::min(g + side, n - 1))) * n * 4;
                        for (int v = 0; v < 256; ++v) {
                            // The cell of byte v along red, as the lookup of 8-bit pixels finds it.
                            const int x = v * (n - 1), i0 = std::min(x / 255, n - 2);
                            const float f = float(x - i0 * 255) * (1.0f / 255.0f);
                            uint32_t entry = 0;
                            for (int k = 0; k < 3; ++k) {
                                const float a = row[i0 * 4 + k], e = row[(i0 + 1) * 4 + k];
                                const float q = std::clamp(a + (e - a) * f, 0.0f, 1.0f) * 1020.0f;
                                entry |= uint32_t(std::lround(q)) << (10 * k);
                            }
                            out[size_t(v) * 2 + size_t(side)] = entry;
                        }
                    }
                }
        });
    }
    void lookup(float r, float g, float b, float out[4]) const { lookupIn(cube(), n, r, g, b, out); }

    // Lookup of a straight colour in a cube of side n, input clamped to 0..1; writes RGB (and a
    // 4th lane). Static so that callers keep the cube pointer in a register.
    static inline __attribute__((always_inline)) void lookupIn(const float* __restrict cube, int n, float r, float g,
                                                               float b, float out[4])
    {
        int r0, g0, b0;
        float fr, fg, fb;
        coord(n, r, r0, fr);
        coord(n, g, g0, fg);
        coord(n, b, b0, fb);
        const size_t sg = size_t(n) * 4, sb = size_t(n) * n * 4;
        interpolate(cube + b0 * sb + g0 * sg + r0 * 4, sg, sb, fr, fg, fb, out);
    }

    // The cell of a channel value in a cube of side n: its lower index and the fraction.
    static inline void coord(int n, float v, int& i0, float& f)
    {
        const float m = float(n - 1);
        v = std::min(std::max(0.0f, v), 1.0f); // NaN becomes 0
        const float x = v * m;
        i0 = std::min(int(x), int(m) - 1);
        f = x - float(i0);
    }

    // Trilinear interpolation in the cell whose first corner is `c`.
    static inline __attribute__((always_inline)) void interpolate(const float* __restrict c, size_t sg, size_t sb,
                                                                  float fr, float fg, float fb, float out[4])
    {
        typedef float v4 __attribute__((vector_size(16)));
        const size_t sr = 4;
        auto load = [](const float* p) {
            v4 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        // Trilinear interpolation between the eight corners of the cell, the interpolation the
        // generated tables are made for; exact for tables that are linear (the identity).
        const v4 c000 = load(c), c100 = load(c + sr), c010 = load(c + sg), c110 = load(c + sg + sr);
        const v4 c001 = load(c + sb), c101 = load(c + sb + sr), c011 = load(c + sb + sg),
                 c111 = load(c + sb + sg + sr);
        const v4 x00 = c000 + (c100 - c000) * fr, x10 = c010 + (c110 - c010) * fr;
        const v4 x01 = c001 + (c101 - c001) * fr, x11 = c011 + (c111 - c011) * fr;
        const v4 y0 = x00 + (x10 - x00) * fg, y1 = x01 + (x11 - x01) * fg;
        const v4 res = y0 + (y1 - y0) * fb;
        std::memcpy(out, &res, sizeof res);
    }
};

namespace {

std::shared_ptr<Context> tableContext()
{
    static std::shared_ptr<Context> ctx = Context::create();
    return ctx;
}

} // namespace

ColorLookupTable ColorLookupTable::fromImage(const Image& table)
{
    ColorLookupTable t;
    if (table.isEmpty())
        return t;
    const int w = table.pixelWidth(), h = table.pixelHeight();
    // The cube side n with n³ = w·h, tiles of n × n, (w/n)·(h/n) = n tiles.
    const int n = int(std::lround(std::cbrt(double(w) * double(h))));
    const std::int64_t side = n;
    if (n < 2 || side * side * side != std::int64_t(w) * h || w % n != 0 || h % n != 0 || (w / n) * (h / n) != n)
        return t;
    auto ctx = tableContext();
    if (!ctx)
        return t;
    // The table's pixels in float, in a block of the render pool (read once, then given back).
    const size_t stride = size_t(w) * 4;
    std::shared_ptr<float> staging = renderScratch(stride * size_t(h));
    PixelBuffer px = PixelBuffer::wrap(staging.get(), w, h, stride * sizeof(float), PixelFormat::RGBA32F, staging);
    if (px.isNull() || !ctx->renderInto(table, px, AlphaType::AlphaIsOne))
        return t;
    auto d = std::make_shared<Data>();
    d->allocate(n);
    d->source = table;
    const int tilesPerRow = w / n;
    for (int b = 0; b < n; ++b) {
        const int tx = (b % tilesPerRow) * n, ty = (b / tilesPerRow) * n;
        for (int g = 0; g < n; ++g) {
            const float* row = reinterpret_cast<const float*>(px.row(ty + g)) + size_t(tx) * 4;
            float* dst = d->memory.get() + (size_t(b) * n + g) * n * 4;
            for (int r = 0; r < n; ++r) {
                dst[r * 4 + 0] = row[r * 4 + 0];
                dst[r * 4 + 1] = row[r * 4 + 1];
                dst[r * 4 + 2] = row[r * 4 + 2];
                dst[r * 4 + 3] = 1.0f;
            }
        }
    }
    d->prepareLattice();
    t.data_ = std::move(d);
    return t;
}

ColorLookupTable ColorLookupTable::identity()
{
    static const ColorLookupTable table = [] {
        ColorLookupTable t;
        auto d = std::make_shared<Data>();
        const int n = 64;
        d->allocate(n);
        float* p = d->memory.get();
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r, p += 4) {
                    p[0] = float(r) / float(n - 1);
                    p[1] = float(g) / float(n - 1);
                    p[2] = float(b) / float(n - 1);
                    p[3] = 1.0f;
                }
        d->prepareLattice();
        t.data_ = std::move(d);
        return t;
    }();
    return table;
}

Image ColorLookupTable::image() const
{
    return data_ ? data_->source : Image();
}

std::array<float, 3> ColorLookupTable::lookup(float r, float g, float b) const
{
    if (!data_)
        return {r, g, b};
    float out[4];
    data_->lookup(r, g, b, out);
    return {out[0], out[1], out[2]};
}

namespace {

struct LookupLattice {
    const uint32_t* pairs; // see ColorLookupTable::Data::lattice
    int n;
};

} // namespace

#if defined(__x86_64__)
KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
#define KIPLO_LUT_NAMESPACE avx512
#define KIPLO_LUT_LANES 16
#include "LookupRows.inc"
#undef KIPLO_LUT_LANES
#undef KIPLO_LUT_NAMESPACE
KIPLO_VECTOR_TARGET_END

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_8)
#define KIPLO_LUT_NAMESPACE avx2
#define KIPLO_LUT_LANES 8
#include "LookupRows.inc"
#undef KIPLO_LUT_LANES
#undef KIPLO_LUT_NAMESPACE
KIPLO_VECTOR_TARGET_END
#endif

#define KIPLO_LUT_NAMESPACE portable
#define KIPLO_LUT_LANES 4
#include "LookupRows.inc"
#undef KIPLO_LUT_LANES
#undef KIPLO_LUT_NAMESPACE

namespace {

using LookupPieceFn = void (*)(const LookupLattice&, const uint8_t*, int, bool, float, const PlanarPixels&);

std::atomic<int> lookupNarrowedTo{0};

LookupPieceFn lookupPiece()
{
#if defined(__x86_64__)
    switch (detail::colorLookupLanes()) {
    case 16: return avx512::lookupPiece;
    case 8: return avx2::lookupPiece;
    default: break;
    }
#endif
    return portable::lookupPiece;
}

// The float values of bytes as the rows of an 8-bit bitmap are read.
const std::array<float, 256>& byteValues()
{
    static const std::array<float, 256> values = [] {
        std::array<float, 256> v{};
        cv::Mat bytes(1, 64, CV_8UC4);
        for (int i = 0; i < 256; ++i)
            bytes.data[i] = uint8_t(i);
        cv::Mat floats(1, 64, CV_32FC4, v.data());
        bytes.convertTo(floats, CV_32F, 1.0 / 255.0);
        return v;
    }();
    return values;
}

// The lookup cell of each byte value in a cube of side n.
struct ByteCells {
    std::array<int32_t, 256> index;
    std::array<float, 256> fraction;
};

} // namespace

int detail::colorLookupLanes(int narrowTo)
{
    if (narrowTo >= 0)
        lookupNarrowedTo = narrowTo;
    const int widest = widestVectorLanes();
    return lookupNarrowedTo.load() ? std::min(widest, lookupNarrowedTo.load()) : widest;
}

Image colorLookup(const Image& image, const ColorLookupTable& table, float intensity)
{
    if (image.isEmpty() || table.isNull())
        return {};
    if (intensity == 0.0f)
        return image;
    using Data = ColorLookupTable::Data;
    std::shared_ptr<const Data> d = table.data();
    PixelOp op;
    op.name = "colorLookup";
    op.anywhere = true;
    op.run = [d, intensity](int, int, int count, float* p) {
        // Locals, so that the writes to the row cannot force reloads of the table.
        const float* __restrict cube = d->cube();
        const int side = d->n;
        const float k = intensity;
        float out[4];
        for (int i = 0; i < count; ++i, p += 4) {
            Data::lookupIn(cube, side, p[0], p[1], p[2], out);
            p[0] += (out[0] - p[0]) * k;
            p[1] += (out[1] - p[1]) * k;
            p[2] += (out[2] - p[2]) * k;
        }
    };
    if (d->lattice && std::isfinite(intensity)) {
        // 8-bit pixels interpolate on the lattice, in vectors of pixels, into planar pieces (or
        // interleaved from them).
        const LookupLattice lattice{d->latticePairs(), d->n};
        op.planarFromBytes = [d, lattice, intensity](int, int, int count, const uint8_t* q, bool bgr,
                                                     const PlanarPixels& px) {
            lookupPiece()(lattice, q, count, bgr, intensity, px);
        };
        op.runOnBytes = [d, lattice, intensity](int, int, int count, const uint8_t* q, bool bgr, float* p) {
            alignas(64) float lines[4][kPlanarPiece];
            const PlanarPixels px{{lines[0], lines[1], lines[2], lines[3]}};
            const LookupPieceFn piece = lookupPiece();
            for (int at = 0; at < count; at += kPlanarPiece) {
                const int m = std::min(kPlanarPiece, count - at);
                piece(lattice, q + size_t(at) * 4, m, bgr, intensity, px);
                planarToRgba(px, p + size_t(at) * 4, m);
            }
        };
        return appendPixelOp(image, std::move(op));
    }
    // Straight from an 8-bit bitmap: the cells of the 256 byte values are worked out once.
    auto cells = std::make_shared<ByteCells>();
    for (int v = 0; v < 256; ++v)
        Data::coord(d->n, byteValues()[size_t(v)], cells->index[size_t(v)], cells->fraction[size_t(v)]);
    op.runOnBytes = [d, cells, intensity](int, int, int count, const uint8_t* q, bool bgr, float* p) {
        const float* __restrict cube = d->cube();
        const size_t sg = size_t(d->n) * 4, sb = size_t(d->n) * size_t(d->n) * 4;
        const float* values = byteValues().data();
        const int32_t* index = cells->index.data();
        const float* fraction = cells->fraction.data();
        const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
        const float k = intensity;
        float out[4];
        for (int i = 0; i < count; ++i, p += 4, q += 4) {
            const uint8_t r = q[ri], g = q[1], b = q[bi];
            Data::interpolate(cube + index[b] * sb + index[g] * sg + index[r] * 4, sg, sb, fraction[r], fraction[g],
                              fraction[b], out);
            const float rf = values[r], gf = values[g], bf = values[b];
            p[0] = rf + (out[0] - rf) * k;
            p[1] = gf + (out[1] - gf) * k;
            p[2] = bf + (out[2] - bf) * k;
            p[3] = values[q[3]];
        }
    };
    return appendPixelOp(image, std::move(op));
}

} // namespace kiplo::gpu
