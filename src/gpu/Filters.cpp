#include "gpu/Filters.h"

#include "gpu/Context.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kiplo::gpu {

using namespace detail;

namespace {

constexpr float kLr = 0.2125f, kLg = 0.7154f, kLb = 0.0721f;

inline float luma(const float* p) { return kLr * p[0] + kLg * p[1] + kLb * p[2]; }

Image pixelStep(const Image& image, const char* name, std::function<void(int, int, int, float*)> fn)
{
    return appendPixelOp(image, PixelOp{std::move(fn), name});
}

} // namespace

// --- colour adjustments ------------------------------------------------------------------------

Image saturation(const Image& image, float s)
{
    if (image.isEmpty())
        return {};
    if (s == 1.0f)
        return image;
    return pixelStep(image, "saturation", [s](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            const float l = luma(p);
            p[0] = l + s * (p[0] - l);
            p[1] = l + s * (p[1] - l);
            p[2] = l + s * (p[2] - l);
        }
    });
}

Image brightness(const Image& image, float b)
{
    if (image.isEmpty())
        return {};
    if (b == 0.0f)
        return image;
    return pixelStep(image, "brightness", [b](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] += b;
            p[1] += b;
            p[2] += b;
        }
    });
}

Image exposure(const Image& image, float ev)
{
    if (image.isEmpty())
        return {};
    if (ev == 0.0f)
        return image;
    const float k = std::exp2(ev);
    return pixelStep(image, "exposure", [k](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] *= k;
            p[1] *= k;
            p[2] *= k;
        }
    });
}

Image contrast(const Image& image, float c)
{
    if (image.isEmpty())
        return {};
    if (c == 1.0f)
        return image;
    return pixelStep(image, "contrast", [c](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] = (p[0] - 0.5f) * c + 0.5f;
            p[1] = (p[1] - 0.5f) * c + 0.5f;
            p[2] = (p[2] - 0.5f) * c + 0.5f;
        }
    });
}

Image vibrance(const Image& image, float v)
{
    if (image.isEmpty())
        return {};
    if (v == 0.0f)
        return image;
    return pixelStep(image, "vibrance", [v](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            const float mx = std::max({p[0], p[1], p[2]});
            const float mn = std::min({p[0], p[1], p[2]});
            const float sat = mx > 1e-6f ? std::clamp((mx - mn) / mx, 0.0f, 1.0f) : 0.0f;
            const float k = std::max(0.0f, 1.0f + v * (1.0f - sat));
            const float l = luma(p);
            p[0] = l + k * (p[0] - l);
            p[1] = l + k * (p[1] - l);
            p[2] = l + k * (p[2] - l);
        }
    });
}

bool ColorMatrix::isIdentity() const
{
    return *this == ColorMatrix{};
}

ColorMatrix ColorMatrix::diagonal(float r, float g, float b, float a)
{
    ColorMatrix m;
    m.columns = {{{r, 0, 0, 0}, {0, g, 0, 0}, {0, 0, b, 0}, {0, 0, 0, a}}};
    return m;
}

Image colorMatrix(const Image& image, const ColorMatrix& m)
{
    if (image.isEmpty())
        return {};
    if (m.isIdentity())
        return image;
    return pixelStep(image, "colorMatrix", [m](int, int, int n, float* p) {
        const auto& c = m.columns;
        for (int i = 0; i < n; ++i, p += 4) {
            const float in[4] = {p[0], p[1], p[2], p[3]};
            for (int k = 0; k < 4; ++k)
                p[k] = c[0][k] * in[0] + c[1][k] * in[1] + c[2][k] * in[2] + c[3][k] * in[3] + m.bias[k];
        }
    });
}

// --- colour lookup -------------------------------------------------------------------------------

struct ColorLookupTable::Data {
    int n = 0; // cube side
    // RGBX floats, index ((b * n) + g) * n + r; from the render pool, since a film switch
    // decodes a new table and the previous one's memory serves it.
    std::shared_ptr<float> memory;
    const float* cube() const { return memory.get(); }
    Image source;

    void allocate(int side)
    {
        n = side;
        memory = renderScratch(size_t(n) * n * n * 4);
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
    if (n < 2 || n * n * n != w * h || w % n != 0 || h % n != 0 || (w / n) * (h / n) != n)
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

// --- blending -------------------------------------------------------------------------------------

const char* blendModeName(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal: return "normal";
    case BlendMode::Multiply: return "multiply";
    case BlendMode::Screen: return "screen";
    case BlendMode::Overlay: return "overlay";
    case BlendMode::SoftLight: return "softLight";
    case BlendMode::HardLight: return "hardLight";
    case BlendMode::Darken: return "darken";
    case BlendMode::Lighten: return "lighten";
    case BlendMode::ColorDodge: return "colorDodge";
    case BlendMode::ColorBurn: return "colorBurn";
    case BlendMode::Difference: return "difference";
    case BlendMode::Exclusion: return "exclusion";
    case BlendMode::Add: return "add";
    case BlendMode::Subtract: return "subtract";
    }
    return "?";
}

namespace {

// The blend formulas, inlined where the mode is known at compile time.
[[gnu::always_inline]] inline float blendChannelInline(BlendMode mode, float cb, float cs)
{
    auto screen = [](float b, float s) { return b + s - b * s; };
    auto hardLight = [&](float b, float s) { return s <= 0.5f ? 2.0f * b * s : screen(b, 2.0f * s - 1.0f); };
    switch (mode) {
    case BlendMode::Normal: return cs;
    case BlendMode::Multiply: return cb * cs;
    case BlendMode::Screen: return screen(cb, cs);
    case BlendMode::Overlay: return hardLight(cs, cb);
    case BlendMode::HardLight: return hardLight(cb, cs);
    case BlendMode::SoftLight: {
        if (cs <= 0.5f)
            return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
        const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(std::max(cb, 0.0f));
        return cb + (2.0f * cs - 1.0f) * (d - cb);
    }
    case BlendMode::Darken: return std::min(cb, cs);
    case BlendMode::Lighten: return std::max(cb, cs);
    case BlendMode::ColorDodge:
        if (cb <= 0.0f)
            return 0.0f;
        return cs >= 1.0f ? 1.0f : std::min(1.0f, cb / (1.0f - cs));
    case BlendMode::ColorBurn:
        if (cb >= 1.0f)
            return 1.0f;
        return cs <= 0.0f ? 0.0f : 1.0f - std::min(1.0f, (1.0f - cb) / cs);
    case BlendMode::Difference: return std::abs(cb - cs);
    case BlendMode::Exclusion: return cb + cs - 2.0f * cb * cs;
    case BlendMode::Add: return cb + cs;
    case BlendMode::Subtract: return cb - cs;
    }
    return cs;
}

} // namespace

float blendChannel(BlendMode mode, float cb, float cs)
{
    return blendChannelInline(mode, cb, cs);
}

namespace {

// Composites straight foreground colour cs with coverage `as` over straight background pixel b.
[[gnu::always_inline]] inline void compositePixel(BlendMode mode, float* b, const float* cs, float as)
{
    const float ab = b[3];
    const float ao = as + ab * (1.0f - as);
    if (ao <= 0.0f) {
        b[0] = b[1] = b[2] = b[3] = 0.0f;
        return;
    }
    const float inv = 1.0f / ao;
    for (int k = 0; k < 3; ++k) {
        const float B = blendChannelInline(mode, b[k], cs[k]);
        b[k] = (as * (1.0f - ab) * cs[k] + as * ab * B + (1.0f - as) * ab * b[k]) * inv;
    }
    b[3] = ao;
}

// The per-pixel step of a constant foreground colour, its blend formula fixed at compile time.
template <BlendMode M>
PixelOp solidBlendStep(std::array<float, 4> cs, float as)
{
    return PixelOp{[cs, as](int, int, int n, float* b) {
                       for (int x = 0; x < n; ++x, b += 4)
                           compositePixel(M, b, cs.data(), as);
                   },
                   std::string("blend:") + blendModeName(M)};
}

PixelOp solidBlendStep(BlendMode mode, std::array<float, 4> cs, float as)
{
    switch (mode) {
    case BlendMode::Normal: return solidBlendStep<BlendMode::Normal>(cs, as);
    case BlendMode::Multiply: return solidBlendStep<BlendMode::Multiply>(cs, as);
    case BlendMode::Screen: return solidBlendStep<BlendMode::Screen>(cs, as);
    case BlendMode::Overlay: return solidBlendStep<BlendMode::Overlay>(cs, as);
    case BlendMode::SoftLight: return solidBlendStep<BlendMode::SoftLight>(cs, as);
    case BlendMode::HardLight: return solidBlendStep<BlendMode::HardLight>(cs, as);
    case BlendMode::Darken: return solidBlendStep<BlendMode::Darken>(cs, as);
    case BlendMode::Lighten: return solidBlendStep<BlendMode::Lighten>(cs, as);
    case BlendMode::ColorDodge: return solidBlendStep<BlendMode::ColorDodge>(cs, as);
    case BlendMode::ColorBurn: return solidBlendStep<BlendMode::ColorBurn>(cs, as);
    case BlendMode::Difference: return solidBlendStep<BlendMode::Difference>(cs, as);
    case BlendMode::Exclusion: return solidBlendStep<BlendMode::Exclusion>(cs, as);
    case BlendMode::Add: return solidBlendStep<BlendMode::Add>(cs, as);
    case BlendMode::Subtract: return solidBlendStep<BlendMode::Subtract>(cs, as);
    }
    return solidBlendStep<BlendMode::Normal>(cs, as);
}

// The rows of a blend of two images, the blend formula fixed at compile time. Where the
// foreground is fully transparent over a visible background the pixel keeps its value (what the
// composite gives there), so frames with large clear windows cost little.
template <BlendMode M>
RowCombineFn blendRows(float intensity)
{
    return [intensity](int, int, int n, float* b, const float* const* others) {
        const float* s = others[0];
        for (int x = 0; x < n; ++x, b += 4, s += 4) {
            const float as = s[3] * intensity;
            if (as == 0.0f && b[3] > 0.0f)
                continue;
            compositePixel(M, b, s, as);
        }
    };
}

RowCombineFn blendRows(BlendMode mode, float intensity)
{
    switch (mode) {
    case BlendMode::Normal: return blendRows<BlendMode::Normal>(intensity);
    case BlendMode::Multiply: return blendRows<BlendMode::Multiply>(intensity);
    case BlendMode::Screen: return blendRows<BlendMode::Screen>(intensity);
    case BlendMode::Overlay: return blendRows<BlendMode::Overlay>(intensity);
    case BlendMode::SoftLight: return blendRows<BlendMode::SoftLight>(intensity);
    case BlendMode::HardLight: return blendRows<BlendMode::HardLight>(intensity);
    case BlendMode::Darken: return blendRows<BlendMode::Darken>(intensity);
    case BlendMode::Lighten: return blendRows<BlendMode::Lighten>(intensity);
    case BlendMode::ColorDodge: return blendRows<BlendMode::ColorDodge>(intensity);
    case BlendMode::ColorBurn: return blendRows<BlendMode::ColorBurn>(intensity);
    case BlendMode::Difference: return blendRows<BlendMode::Difference>(intensity);
    case BlendMode::Exclusion: return blendRows<BlendMode::Exclusion>(intensity);
    case BlendMode::Add: return blendRows<BlendMode::Add>(intensity);
    case BlendMode::Subtract: return blendRows<BlendMode::Subtract>(intensity);
    }
    return blendRows<BlendMode::Normal>(intensity);
}

// The most pixels the byte paths hand to their float path at once.
constexpr int kMixedRun = 256;

// Runs of pixels that a byte path works in floats: handed to `mixed` (start, count) when a run
// ends or reaches kMixedRun.
class MixedRuns {
public:
    explicit MixedRuns(const std::function<void(int, int)>& mixed) : mixed_(mixed) {}
    void add(int i, int count)
    {
        if (run_ + count > kMixedRun)
            flush();
        if (run_ == 0)
            start_ = i;
        run_ += count;
    }
    void flush()
    {
        if (run_ > 0)
            mixed_(start_, run_);
        run_ = 0;
    }

private:
    const std::function<void(int, int)>& mixed_;
    int start_ = 0, run_ = 0;
};

#if defined(__SSE2__)
// Four pixels with red and blue swapped.
inline __m128i swapRedBlue(__m128i v)
{
    const __m128i keep = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
    return _mm_or_si128(_mm_and_si128(v, keep),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
}
#endif

// A blend of stored 8-bit pictures into an 8-bit render, four pixels at a time: where the
// foreground is clear over a visible background the background's pixels are copied, where it is
// opaque and `opaqueWins` (normal mode at full strength, where the float blend gives its colour
// exactly) its own; runs of other pixels go to `mixed` (start, count), which works them in
// floats. Alpha is the fourth byte in either channel order; Swap* turn an input's order to the
// output's.
template <bool SwapBg, bool SwapFg>
void blendStoredRow(const uint8_t* bg, const uint8_t* fg, uint8_t* out, int n, bool opaqueWins,
                    const std::function<void(int, int)>& mixed)
{
    MixedRuns runs(mixed);
    int i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const size_t at = size_t(i) * 4;
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fg + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bg + at));
        const __m128i sa = _mm_and_si128(s, alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xffff &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(b, alpha), zero)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), SwapBg ? swapRedBlue(b) : b);
            runs.flush();
        } else if (opaqueWins && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alpha)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), SwapFg ? swapRedBlue(s) : s);
            runs.flush();
        } else {
            runs.add(i, 4);
        }
    }
#else
    for (; i + 4 <= n; i += 4) {
        const size_t at = size_t(i) * 4;
        const uint8_t *s = fg + at, *b = bg + at;
        if (s[3] == 0 && s[7] == 0 && s[11] == 0 && s[15] == 0 && b[3] != 0 && b[7] != 0 && b[11] != 0 && b[15] != 0) {
            detail::copyBytes(b, out + at, 4, SwapBg);
            runs.flush();
        } else if (opaqueWins && s[3] == 255 && s[7] == 255 && s[11] == 255 && s[15] == 255) {
            detail::copyBytes(s, out + at, 4, SwapFg);
            runs.flush();
        } else {
            runs.add(i, 4);
        }
    }
#endif
    if (i < n)
        runs.add(i, n - i);
    runs.flush();
}

// Pixels [from, to) under a clear foreground: a visible background pixel stays as it is, quads
// with a clear background pixel go to `mixed`.
template <bool SwapBg>
void keepBackground(const uint8_t* bg, uint8_t* out, int from, int to, const std::function<void(int, int)>& mixed)
{
    MixedRuns runs(mixed);
    int i = from;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), zero = _mm_setzero_si128();
    for (; i + 4 <= to; i += 4) {
        const size_t at = size_t(i) * 4;
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bg + at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(b, alpha), zero)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), SwapBg ? swapRedBlue(b) : b);
            runs.flush();
        } else {
            runs.add(i, 4);
        }
    }
#endif
    for (; i < to; ++i) {
        if (bg[size_t(i) * 4 + 3] == 0) {
            runs.add(i, 1);
            continue;
        }
        copyBytes(bg + size_t(i) * 4, out + size_t(i) * 4, 1, SwapBg);
        runs.flush();
    }
    runs.flush();
}

// The same over a foreground whose alpha runs are known: a clear run copies the background
// without reading the foreground, an opaque run that wins copies the foreground without reading
// the background, and the pixels between go through blendStoredRow.
template <bool SwapBg, bool SwapFg>
void blendStoredRuns(const StoredRow& bgRow, const StoredRow& fgRow, const std::vector<AlphaRuns::Run>& runs,
                     uint8_t* out, int n, bool opaqueWins, const std::function<void(int, int)>& mixed)
{
    const uint8_t *bg = bgRow.bytes, *fg = fgRow.bytes;
    const int x0 = fgRow.x0;
    int done = 0;
    auto between = [&](int from, int to) {
        if (from >= to)
            return;
        const std::function<void(int, int)> shifted = [&](int start, int count) { mixed(from + start, count); };
        const size_t at = size_t(from) * 4;
        blendStoredRow<SwapBg, SwapFg>(bg + at, fg + at, out + at, to - from, opaqueWins, shifted);
    };
    auto run = std::lower_bound(runs.begin(), runs.end(), x0,
                                [](const AlphaRuns::Run& r, int x) { return r.end <= x; });
    for (; run != runs.end() && run->start < x0 + n; ++run) {
        if (run->opaque && !opaqueWins)
            continue;
        const int from = std::max(run->start - x0, 0), to = std::min(run->end - x0, n);
        between(done, from);
        if (run->opaque) {
            copyBytes(fg + size_t(from) * 4, out + size_t(from) * 4, to - from, SwapFg);
        } else {
            keepBackground<SwapBg>(bg, out, from, to, mixed);
        }
        done = to;
    }
    between(done, n);
}

RowCombineBytesFn blendRowBytes(RowCombineFn rows, bool opaqueWins)
{
    return [rows = std::move(rows), opaqueWins](int y, int x0, int n, const StoredRow* in, uint8_t* out, bool bgr) {
        const StoredRow bg = in[0], fg = in[1];
        float bf[kMixedRun * 4], sf[kMixedRun * 4];
        const std::function<void(int, int)> mixed = [&](int start, int count) {
            const size_t at = size_t(start) * 4;
            bytesToFloats(bg.bytes + at, bf, count, bg.bgr);
            bytesToFloats(fg.bytes + at, sf, count, fg.bgr);
            const float* const others = sf;
            rows(y, x0 + start, count, bf, &others);
            floatsToBytes(bf, out + at, count, bgr);
        };
        const bool swapBg = bg.bgr != bgr, swapFg = fg.bgr != bgr;
        if (const auto* runs = fg.runs(); runs && !runs->empty()) {
            if (swapBg)
                (swapFg ? blendStoredRuns<true, true> : blendStoredRuns<true, false>)(bg, fg, *runs, out, n, opaqueWins, mixed);
            else
                (swapFg ? blendStoredRuns<false, true> : blendStoredRuns<false, false>)(bg, fg, *runs, out, n, opaqueWins, mixed);
            return;
        }
        if (swapBg)
            (swapFg ? blendStoredRow<true, true> : blendStoredRow<true, false>)(bg.bytes, fg.bytes, out, n, opaqueWins, mixed);
        else
            (swapFg ? blendStoredRow<false, true> : blendStoredRow<false, false>)(bg.bytes, fg.bytes, out, n, opaqueWins, mixed);
    };
}

AlphaType straightOf(const Image& a, const Image& b)
{
    return a.alphaType() == AlphaType::AlphaIsOne && b.alphaType() == AlphaType::AlphaIsOne
               ? AlphaType::AlphaIsOne
               : AlphaType::Unpremultiplied;
}

} // namespace

Image blend(const Image& foreground, const Image& background, BlendMode mode, float intensity)
{
    if (background.isEmpty())
        return {};
    if (foreground.isEmpty())
        return {};
    if (intensity == 0.0f)
        return background;
    // A solid colour over the picture is a per-pixel step of the background's chain.
    if (const Node* solid = nodeOf(foreground); solid->kind == Kind::Solid) {
        const std::array<float, 4> cs{solid->color.r, solid->color.g, solid->color.b, solid->color.a};
        return appendPixelOp(background, solidBlendStep(mode, cs, cs[3] * intensity));
    }
    const Image bg = background.unpremultiplied();
    const Image fg = foreground.unpremultiplied().resized(bg.size());
    const AlphaType outAlpha = bg.alphaType() == AlphaType::AlphaIsOne ? AlphaType::AlphaIsOne
                                                                        : AlphaType::Unpremultiplied;
    RowCombineFn rows = blendRows(mode, intensity);
    RowCombineBytesFn bytes;
    if (std::isfinite(intensity))
        bytes = blendRowBytes(rows, mode == BlendMode::Normal && intensity == 1.0f);
    return makeRowProcess({bg, fg}, outAlpha, std::move(rows), std::string("blend:") + blendModeName(mode), std::move(bytes));
}

namespace {

float maskValue(const float* p, MaskChannel c, bool inverted)
{
    float v = 0;
    switch (c) {
    case MaskChannel::Red: v = p[0]; break;
    case MaskChannel::Green: v = p[1]; break;
    case MaskChannel::Blue: v = p[2]; break;
    case MaskChannel::Alpha: v = p[3]; break;
    case MaskChannel::Luma: v = luma(p); break;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    return inverted ? 1.0f - v : v;
}

} // namespace

Image blendWithMask(const Image& foreground, const Image& background, const Mask& mask)
{
    if (background.isEmpty() || foreground.isEmpty() || mask.image.isEmpty())
        return {};
    const Image bg = background.unpremultiplied();
    const Image fg = foreground.unpremultiplied().resized(bg.size());
    const Image m = mask.image.unpremultiplied().resized(bg.size());
    const MaskChannel channel = mask.channel;
    const bool inverted = mask.inverted;
    return makeRowProcess(
        {bg, fg, m}, straightOf(bg, fg),
        [channel, inverted](int, int, int n, float* b, const float* const* others) {
            const float* f = others[0];
            const float* k = others[1];
            for (int x = 0; x < n; ++x, b += 4, f += 4, k += 4) {
                const float t = maskValue(k, channel, inverted);
                for (int c = 0; c < 4; ++c)
                    b[c] += (f[c] - b[c]) * t;
            }
        },
        "blendWithMask");
}

// --- blurs ----------------------------------------------------------------------------------------

namespace {

// Gaussian blur of a CV_32FC4 (or C1) Mat with edge clamping. Large sigmas blur a reduced copy
// (area-averaged by f) with sigma' = sqrt(sigma² − f²/4) / f and scale it back.
constexpr double kDirectBlurSigma = 6.0;

int reductionFor(double sigma) { return std::clamp(int(sigma / 3.0), 2, 32); }

// Area reduction by f and bilinear enlargement add about f²/4 of variance.
double reducedSigma(double sigma, int f) { return std::sqrt(std::max(sigma * sigma - double(f) * f / 4.0, 0.25)) / f; }

} // namespace

namespace detail {

void gaussianBlurBands(const cv::Mat& in, cv::Mat& out, double sigma)
{
    if (out.empty() || out.size() != in.size() || out.type() != in.type() || out.data == in.data)
        out = pooledMat(in.rows, in.cols, in.type());
    // OpenCV's separable filter runs on one thread. A band of rows filtered as a view of the whole
    // image reads its neighbours' rows beyond the band as its border, so bands give the whole blur.
    if (in.rows < 64 || in.total() < size_t(1) << 16) {
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        return;
    }
    parallelRows(in.rows, [&](int y0, int y1) {
        cv::Mat band = out.rowRange(y0, y1);
        cv::GaussianBlur(in.rowRange(y0, y1), band, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    });
}

} // namespace detail

namespace {

cv::Mat blurMat(const cv::Mat& in, double sigma)
{
    cv::Mat out;
    out.allocator = poolAllocator();
    if (sigma <= 0)
        return in.clone();
    if (sigma <= kDirectBlurSigma || std::min(in.cols, in.rows) < 16) {
        gaussianBlurBands(in, out, sigma);
        return out;
    }
    const int f = reductionFor(sigma);
    const cv::Size small(std::max(1, (in.cols + f - 1) / f), std::max(1, (in.rows + f - 1) / f));
    cv::Mat reduced, blurred;
    cv::resize(in, reduced, small, 0, 0, cv::INTER_AREA);
    const double s = reducedSigma(sigma, f);
    gaussianBlurBands(reduced, blurred, s);
    cv::resize(blurred, out, in.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

// Premultiplied view for spatial filters (straight colour would bleed from transparent pixels).
Image forSpatial(const Image& image)
{
    return image.alphaType() == AlphaType::Unpremultiplied ? image.premultiplied() : image;
}

// Blur radii beyond a few image sizes change nothing visible but would make huge kernels.
float limitRadius(const Image& image, float radius, float sides)
{
    return std::min(radius, sides * float(std::max(image.pixelWidth(), image.pixelHeight())));
}

} // namespace

Image gaussianBlur(const Image& image, float radius)
{
    if (image.isEmpty())
        return {};
    if (!(radius > 0.0f))
        return image;
    radius = limitRadius(image, radius, 4);
    const Image in = forSpatial(image);
    if (radius <= kDirectBlurSigma)
        return makeProcess(
            {in}, in.size(), in.alphaType(),
            [radius](const std::vector<cv::Mat>& m, int, int) { return blurMat(m[0], radius); }, "gaussianBlur");
    // Large radii: reduce while reading, blur the small copy, enlarge lazily while it is read.
    return makePlaneProcess(
        {in}, in.size(), in.alphaType(),
        [radius](const std::vector<PlanePtr>& p, int w, int h) -> PlanePtr {
            const int f = reductionFor(radius);
            cv::Mat small = reduceByBlocks(*p[0], f);
            const double s = reducedSigma(radius, f);
            cv::Mat blurred;
            gaussianBlurBands(small, blurred, s);
            return enlargePlane(blurred, f, w, h);
        },
        "gaussianBlur");
}

namespace {

// A spatial step that combines each pixel with the same pixel of a Gaussian-blurred copy:
// combine(source, blurred, out) on RGBA floats.
template <typename Combine>
Image withBlurredCopy(const Image& image, float radius, const char* name, Combine combine)
{
    const Image in = forSpatial(image);
    return makeProcess(
        {in}, in.size(), in.alphaType(),
        [radius, combine](const std::vector<cv::Mat>& m, int w, int h) {
            const cv::Mat blurred = blurMat(m[0], radius);
            cv::Mat out = pooledMat(h, w, CV_32FC4);
            parallelRows(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const float* s = m[0].ptr<float>(y);
                    const float* b = blurred.ptr<float>(y);
                    float* o = out.ptr<float>(y);
                    for (int x = 0; x < w; ++x, s += 4, b += 4, o += 4)
                        combine(s, b, o);
                }
            });
            return out;
        },
        name);
}

} // namespace

Image unsharpMask(const Image& image, float radius, float amount)
{
    if (image.isEmpty())
        return {};
    if (amount == 0.0f || !(radius > 0.0f))
        return image;
    radius = limitRadius(image, radius, 4);
    return withBlurredCopy(image, radius, "unsharpMask", [amount](const float* s, const float* b, float* o) {
        for (int c = 0; c < 3; ++c)
            o[c] = s[c] + amount * (s[c] - b[c]);
        o[3] = s[3];
    });
}

namespace {

// Averages along a line of `length` pixels at `angle` (radians) through each pixel.
cv::Mat lineBlur(const cv::Mat& in, float length, float angle)
{
    const int half = std::max(1, int(std::ceil(length / 2)));
    const int size = 2 * half + 1;
    cv::Mat k = cv::Mat::zeros(size, size, CV_32F);
    const float dx = std::cos(angle), dy = std::sin(angle);
    // Samples from the centre outwards, mirrored, so the kernel is symmetric.
    const int steps = size;
    for (int i = 0; i <= steps; ++i) {
        const float t = length / 2 * float(i) / float(steps);
        const int ox = int(std::lround(t * dx)), oy = int(std::lround(t * dy));
        k.at<float>(std::clamp(half + oy, 0, size - 1), std::clamp(half + ox, 0, size - 1)) += 1.0f;
        if (i > 0)
            k.at<float>(std::clamp(half - oy, 0, size - 1), std::clamp(half - ox, 0, size - 1)) += 1.0f;
    }
    k /= cv::sum(k)[0];

    // The kernel is a thin line: a handful of taps, applied directly (a dense 2-D filter would
    // visit size² taps per pixel).
    struct Tap {
        int dx, dy;
        float w;
    };
    std::vector<Tap> taps;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (const float w = k.at<float>(y, x); w != 0.0f)
                taps.push_back({x - half, y - half, w});

    const int w = in.cols, h = in.rows, ch = in.channels();
    cv::Mat out = pooledMat(h, w, in.type());
    parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* a = out.ptr<float>(y);
            std::fill(a, a + size_t(w) * size_t(ch), 0.0f);
            for (const Tap& t : taps) {
                const float* src = in.ptr<float>(std::clamp(y + t.dy, 0, h - 1));
                // Columns whose tap falls inside the row, then the clamped ends.
                const int x0 = std::clamp(-t.dx, 0, w), x1 = std::clamp(w - t.dx, x0, w);
                const float* first = src;
                const float* last = src + size_t(w - 1) * size_t(ch);
                for (int x = 0; x < x0; ++x)
                    for (int c = 0; c < ch; ++c)
                        a[x * ch + c] += t.w * first[c];
                const float* s = src + ptrdiff_t(x0 + t.dx) * ch;
                float* ai = a + size_t(x0) * size_t(ch);
                for (int i = 0, n = (x1 - x0) * ch; i < n; ++i)
                    ai[i] += t.w * s[i];
                for (int x = x1; x < w; ++x)
                    for (int c = 0; c < ch; ++c)
                        a[x * ch + c] += t.w * last[c];
            }
        }
    });
    return out;
}

} // namespace

namespace {

cv::Mat hexBlur(const cv::Mat& in, float radius)
{
    // The Minkowski sum of three segments 60° apart is a hexagon; each spans the radius.
    cv::Mat a = lineBlur(in, radius, 0.0f);
    a = lineBlur(a, radius, float(CV_PI / 3));
    return lineBlur(a, radius, float(2 * CV_PI / 3));
}

// The hexagonal blur of `in`, on a reduced copy for large radii.
cv::Mat hexBlurScaled(const cv::Mat& in, float radius)
{
    if (radius <= 16.0f || std::min(in.cols, in.rows) < 32)
        return hexBlur(in, radius);
    const int f = std::clamp(int(radius / 8.0f), 2, 16);
    cv::Mat small, out;
    out.allocator = poolAllocator();
    cv::resize(in, small, cv::Size(std::max(1, in.cols / f), std::max(1, in.rows / f)), 0, 0, cv::INTER_AREA);
    small = hexBlur(small, radius / float(f));
    cv::resize(small, out, in.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

} // namespace

Image hexagonalBokehBlur(const Image& image, float radius, float brightness, const Mask& mask)
{
    if (image.isEmpty())
        return {};
    if (!(radius >= 1.0f))
        return image;
    radius = limitRadius(image, radius, 2);
    const Image in = forSpatial(image);
    std::vector<Image> inputs{in};
    const bool masked = !mask.image.isEmpty();
    if (masked)
        inputs.push_back(mask.image.unpremultiplied().resized(in.size()));
    const MaskChannel channel = mask.channel;
    const bool inverted = mask.inverted;
    return makeProcess(
        inputs, in.size(), in.alphaType(),
        [radius, brightness, masked, channel, inverted](const std::vector<cv::Mat>& m, int w, int h) {
            // Weighted source: boosted highlights, times the mask value; the weights apart.
            cv::Mat src = pooledMat(h, w, CV_32FC4), weight;
            if (masked)
                weight = pooledMat(h, w, CV_32F);
            parallelRows(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const float* p = m[0].ptr<float>(y);
                    float* o = src.ptr<float>(y);
                    const float* k = masked ? m[1].ptr<float>(y) : nullptr;
                    float* wt = masked ? weight.ptr<float>(y) : nullptr;
                    for (int x = 0; x < w; ++x, p += 4, o += 4) {
                        const float mv = masked ? maskValue(k + x * 4, channel, inverted) : 1.0f;
                        for (int c = 0; c < 3; ++c)
                            o[c] = p[c] * (1.0f + brightness * std::max(p[c], 0.0f) * p[c]) * mv;
                        o[3] = p[3] * mv;
                        if (wt)
                            wt[x] = mv;
                    }
                }
            });
            cv::Mat blurred = hexBlurScaled(src, radius);
            if (!masked)
                return blurred;
            const cv::Mat weights = hexBlurScaled(weight, radius);
            cv::Mat out = pooledMat(h, w, CV_32FC4);
            parallelRows(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const float* p = m[0].ptr<float>(y);
                    const float* b = blurred.ptr<float>(y);
                    const float* ws = weights.ptr<float>(y);
                    const float* k = m[1].ptr<float>(y);
                    float* o = out.ptr<float>(y);
                    for (int x = 0; x < w; ++x, p += 4, b += 4, o += 4) {
                        const float mv = maskValue(k + x * 4, channel, inverted);
                        const float sum = ws[x];
                        for (int c = 0; c < 4; ++c) {
                            const float bc = sum > 1e-4f ? b[c] / sum : p[c];
                            o[c] = p[c] + (bc - p[c]) * mv;
                        }
                    }
                }
            });
            return out;
        },
        "hexagonalBokehBlur");
}

Image highPassSkinSmoothing(const Image& image, float amount, float radius)
{
    if (image.isEmpty())
        return {};
    if (amount == 0.0f || !(radius > 0.0f))
        return image;
    radius = limitRadius(image, radius, 4);
    return withBlurredCopy(image, radius, "highPassSkinSmoothing", [amount](const float* s, const float* b, float* o) {
        float hp = std::clamp(s[1] - b[1] + 0.5f, 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
            hp = hp <= 0.5f ? 2.0f * hp * hp : 1.0f - 2.0f * (1.0f - hp) * (1.0f - hp);
        const float detail = std::min(1.0f, std::abs(hp - 0.5f) * 2.0f);
        const float t = std::clamp(amount * (1.0f - detail), 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
            o[c] = s[c] + (b[c] - s[c]) * t;
        o[3] = s[3];
    });
}

// --- compositing ----------------------------------------------------------------------------------

namespace {

// A layer's float pixels, premultiplied (or as stored for AlphaIsOne content): converted when the
// layer is placed, or on first use for a layer drawn on bytes (an 8-bit render then needs them
// only where it cannot settle a pixel on the bytes).
class LayerPixels {
public:
    LayerPixels(PlanePtr plane, bool lazy) : plane_(std::move(plane)), width(plane_->width), height(plane_->height)
    {
        if (!lazy)
            view();
    }
    const FloatImage& view() const
    {
        std::call_once(once_, [this] {
            mat_ = toFloatRGBA(*plane_);
            view_ = FloatImage{mat_.ptr<float>(0), mat_.cols, mat_.rows, mat_.step1()};
        });
        return view_;
    }
    size_t bytes() const { return size_t(width) * size_t(height) * 16; }

private:
    PlanePtr plane_;
    mutable std::once_flag once_;
    mutable cv::Mat mat_;
    mutable FloatImage view_;

public:
    const int width, height;
};

// A layer placed on the background: its pixels, where it goes and how it is drawn.
struct DrawnLayer {
    std::shared_ptr<const LayerPixels> pixels;
    double c = 1, s = 0, px0 = 0, py0 = 0, dw = 0, dh = 0;
    float sx = 1, sy = 1, opacity = 1;
    BlendMode mode = BlendMode::Normal;
    int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0; // bounding box on the background
    // A layer laid on the pixel grid (upright, own size, whole-pixel corner gx, gy, opacity 1)
    // whose straight pixels are stored bytes: drawn on bytes in 8-bit renders (null otherwise).
    PlanePtr stored;
    int gx = 0, gy = 0;
    // Upright layers: each background column's two layer columns, weight and coverage, the same
    // on every row (indexed from bx0).
    struct Column {
        int c0, c1;
        float tx;
        double cover;
    };
    std::shared_ptr<const std::vector<Column>> columns;

    // Places a layer whose content is cw × ch pixels on a background of w × h pixels.
    bool place(const Layer& l, double cw, double ch, int w, int h)
    {
        dw = l.size.width >= 0 ? l.size.width : cw;
        dh = l.size.height >= 0 ? l.size.height : ch;
        if (dw <= 0 || dh <= 0)
            return false;
        c = std::cos(l.rotation);
        s = std::sin(l.rotation);
        px0 = l.position.x;
        py0 = l.position.y;
        const double ex = std::abs(c) * dw / 2 + std::abs(s) * dh / 2;
        const double ey = std::abs(s) * dw / 2 + std::abs(c) * dh / 2;
        // (clamped in double first: far-away layers must not overflow an int)
        bx0 = int(std::clamp(std::floor(px0 - ex) - 1, 0.0, double(w)));
        bx1 = int(std::clamp(std::ceil(px0 + ex) + 1, 0.0, double(w)));
        by0 = int(std::clamp(std::floor(py0 - ey) - 1, 0.0, double(h)));
        by1 = int(std::clamp(std::ceil(py0 + ey) + 1, 0.0, double(h)));
        sx = float(cw / dw);
        sy = float(ch / dh);
        opacity = l.opacity;
        mode = l.blendMode;
        if (bx0 >= bx1 || by0 >= by1)
            return false;
        if (s == 0.0 && c == 1.0) {
            auto table = std::make_shared<std::vector<Column>>(size_t(bx1 - bx0));
            const int contentWidth = int(cw);
            for (int x = bx0; x < bx1; ++x) {
                Column& col = (*table)[size_t(x - bx0)];
                const double lx = x + 0.5 - px0 + dw / 2;
                col.cover = std::clamp(std::min(lx, dw - lx) + 0.5, 0.0, 1.0);
                taps(float(lx) * sx, contentWidth, col.c0, col.c1, col.tx);
            }
            columns = std::move(table);
        }
        return true;
    }

    // Keeps `straight` (the content's straight pixels) for drawing on bytes when the layer lies
    // on the pixel grid and they are stored bytes.
    void useStoredPixels(const PlanePtr& straight, int cw, int ch)
    {
        const double left = px0 - dw / 2, top = py0 - dh / 2;
        if (straight && straight->byteRows() == ByteRows::Stored && s == 0.0 && c == 1.0 && opacity == 1.0f &&
            dw == cw && dh == ch && left == std::floor(left) && top == std::floor(top) &&
            std::abs(left) < 1e9 && std::abs(top) < 1e9) {
            stored = straight;
            gx = int(left);
            gy = int(top);
        }
    }

    // Draws over pixels [x0, x0 + n) of background row y (straight colour, in place).
    void drawRow(int y, int x0, int n, float* row) const
    {
        switch (mode) {
        case BlendMode::Normal: return drawRowAs<BlendMode::Normal>(y, x0, n, row);
        case BlendMode::Multiply: return drawRowAs<BlendMode::Multiply>(y, x0, n, row);
        case BlendMode::Screen: return drawRowAs<BlendMode::Screen>(y, x0, n, row);
        case BlendMode::Overlay: return drawRowAs<BlendMode::Overlay>(y, x0, n, row);
        case BlendMode::SoftLight: return drawRowAs<BlendMode::SoftLight>(y, x0, n, row);
        case BlendMode::HardLight: return drawRowAs<BlendMode::HardLight>(y, x0, n, row);
        case BlendMode::Darken: return drawRowAs<BlendMode::Darken>(y, x0, n, row);
        case BlendMode::Lighten: return drawRowAs<BlendMode::Lighten>(y, x0, n, row);
        case BlendMode::ColorDodge: return drawRowAs<BlendMode::ColorDodge>(y, x0, n, row);
        case BlendMode::ColorBurn: return drawRowAs<BlendMode::ColorBurn>(y, x0, n, row);
        case BlendMode::Difference: return drawRowAs<BlendMode::Difference>(y, x0, n, row);
        case BlendMode::Exclusion: return drawRowAs<BlendMode::Exclusion>(y, x0, n, row);
        case BlendMode::Add: return drawRowAs<BlendMode::Add>(y, x0, n, row);
        case BlendMode::Subtract: return drawRowAs<BlendMode::Subtract>(y, x0, n, row);
        }
    }

private:
    // Bilinear between columns c0, c1 of rows r0 (top), r1 (bottom): as FloatImage::sample.
    [[gnu::always_inline]] static void bilinear(const float* r0, const float* r1, int c0, int c1, float tx, float ty,
                                                float out[4])
    {
        const float *a = r0 + size_t(c0) * 4, *b = r0 + size_t(c1) * 4, *c = r1 + size_t(c0) * 4,
                    *d = r1 + size_t(c1) * 4;
        for (int k = 0; k < 4; ++k) {
            const float top = a[k] + (b[k] - a[k]) * tx;
            const float bottom = c[k] + (d[k] - c[k]) * tx;
            out[k] = top + (bottom - top) * ty;
        }
    }

    // Sample position (pixel centres at .5) → the two columns or rows around it, clamped, and the
    // weight of the second.
    [[gnu::always_inline]] static void taps(float at, int size, int& i0, int& i1, float& t)
    {
        const float f = at - 0.5f;
        const int i = int(std::floor(f));
        t = f - float(i);
        i0 = std::clamp(i, 0, size - 1);
        i1 = std::clamp(i + 1, 0, size - 1);
    }

    // Lays `n` sampled premultiplied pixels `f` with coverages `cover` over the straight pixels
    // `b`: compositePixel, one pixel's four channels at a time.
    template <BlendMode M>
    void laySpan(float* __restrict b, const float* __restrict f, const float* cover, int n) const
    {
        typedef float v4 __attribute__((vector_size(16)));
        auto load = [](const float* p) {
            v4 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        for (int i = 0; i < n; ++i, b += 4, f += 4) {
            const float a = f[3];
            if (cover[i] <= 0.0f || a <= 0.0f)
                continue;
            const v4 cs = load(f) / a;
            const float as = std::min(a, 1.0f) * opacity * cover[i];
            const v4 bv = load(b);
            const float ab = bv[3];
            const float ao = as + ab * (1.0f - as);
            if (ao <= 0.0f) {
                std::memset(b, 0, 4 * sizeof(float));
                continue;
            }
            v4 blended = cs;
            if constexpr (M == BlendMode::Multiply)
                blended = bv * cs;
            else if constexpr (M == BlendMode::Screen)
                blended = bv + cs - bv * cs;
            else if constexpr (M == BlendMode::Add)
                blended = bv + cs;
            else if constexpr (M == BlendMode::Subtract)
                blended = bv - cs;
            else
                for (int k = 0; k < 3; ++k)
                    blended[k] = blendChannelInline(M, bv[k], cs[k]);
            v4 out = (as * (1.0f - ab) * cs + as * ab * blended + (1.0f - as) * ab * bv) * (1.0f / ao);
            out[3] = ao;
            std::memcpy(b, &out, sizeof out);
        }
    }

    template <BlendMode M>
    void drawRowAs(int y, int x0, int n, float* row) const
    {
        if (y < by0 || y >= by1)
            return;
        const FloatImage& view = pixels->view();
        const int from = std::max(x0, bx0), to = std::min(x0 + n, bx1);
        float* b = row + size_t(from - x0) * 4;
        // The pixel centre in the layer's own drawn coordinates (0..dw, 0..dh); coverage is
        // anti-aliased over one background pixel at the edges.
        const double qy = y + 0.5 - py0;
        auto draw = [&](float* px, const float f[4], double covX, double covY) {
            const float cover = float(covX * covY);
            const float a = f[3];
            if (cover <= 0.0f || a <= 0.0f)
                return;
            const float cs[3] = {f[0] / a, f[1] / a, f[2] / a};
            compositePixel(M, px, cs, std::min(a, 1.0f) * opacity * cover);
        };
        if (columns) {
            // Upright: one pair of layer rows and one vertical coverage serve the whole row, the
            // columns come from the table; the row is sampled and then laid in pieces.
            const double ly = qy + dh / 2;
            const double covY = std::clamp(std::min(ly, dh - ly) + 0.5, 0.0, 1.0);
            if (covY <= 0.0)
                return;
            int r0, r1;
            float ty;
            taps(float(ly) * sy, view.height, r0, r1, ty);
            const float *top = view.row(r0), *bottom = view.row(r1);
            const Column* col = columns->data() + (from - bx0);
            constexpr int kPiece = 128;
            alignas(16) float f[kPiece * 4];
            float cover[kPiece];
            for (int x = from; x < to; x += kPiece) {
                const int m = std::min(kPiece, to - x);
                for (int i = 0; i < m; ++i, ++col) {
                    // A weight of 0 leaves the tap's value as it is: the lerp is skipped.
                    const float* a = top + size_t(col->c0) * 4;
                    float* o = f + i * 4;
                    if (ty == 0.0f && col->tx == 0.0f)
                        std::memcpy(o, a, 4 * sizeof(float));
                    else
                        bilinear(top, bottom, col->c0, col->c1, col->tx, ty, o);
                    cover[i] = float(col->cover * covY);
                }
                laySpan<M>(b, f, cover, m);
                b += size_t(m) * 4;
            }
            return;
        }
        for (int x = from; x < to; ++x, b += 4) {
            const double qx = x + 0.5 - px0;
            const double lx = c * qx + s * qy + dw / 2;
            const double ly = -s * qx + c * qy + dh / 2;
            const double covX = std::clamp(std::min(lx, dw - lx) + 0.5, 0.0, 1.0);
            const double covY = std::clamp(std::min(ly, dh - ly) + 0.5, 0.0, 1.0);
            int c0, c1, r0, r1;
            float tx, ty, f[4];
            taps(float(lx) * sx, view.width, c0, c1, tx);
            taps(float(ly) * sy, view.height, r0, r1, ty);
            bilinear(view.row(r0), view.row(r1), c0, c1, tx, ty, f);
            draw(b, f, covX, covY);
        }
    }
};

// Lays `n` straight stored pixels `s` (channel order swapped when Swap) over the bytes in `o`,
// four at a time where it can; see LayeredPlane::drawStoredRow. Runs of pixels it cannot settle on the bytes
// go to `mixed` (start, count).
template <bool Swap>
void layStoredRow(const uint8_t* s, uint8_t* o, int n, BlendMode mode, const std::function<void(int, int)>& mixed)
{
    const bool normal = mode == BlendMode::Normal, add = mode == BlendMode::Add;
    MixedRuns runs(mixed);
    int i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    // x / 255 rounded, on 16-bit lanes (x ≤ 255²): t = x + 128, (t + t / 256) / 256.
    auto by255 = [&](__m128i x) {
        const __m128i t = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const size_t at = size_t(i) * 4;
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i sa = _mm_and_si128(sv, alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xffff) {
            runs.flush();
            continue;
        }
        if (normal || add) {
            if (Swap)
                sv = swapRedBlue(sv);
            __m128i* dst = reinterpret_cast<__m128i*>(o + at);
            if (normal && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alpha)) == 0xffff) {
                _mm_storeu_si128(dst, sv);
                runs.flush();
                continue;
            }
            const __m128i bv = _mm_loadu_si128(dst);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(bv, alpha), alpha)) == 0xffff) {
                // Each pixel's alpha on its four 16-bit lanes; normal: (a·s + (255 − a)·b) / 255,
                // add: b + a·s / 255 (saturating), each rounded.
                const __m128i a16 = _mm_packs_epi32(_mm_srli_epi32(sv, 24), zero);
                const __m128i a2 = _mm_unpacklo_epi16(a16, a16);
                const __m128i aLo = _mm_unpacklo_epi32(a2, a2), aHi = _mm_unpackhi_epi32(a2, a2);
                const __m128i sLo = _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), aLo);
                const __m128i sHi = _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), aHi);
                __m128i mixedQuad;
                if (normal) {
                    const __m128i lo = by255(_mm_add_epi16(sLo, _mm_mullo_epi16(_mm_unpacklo_epi8(bv, zero), _mm_sub_epi16(full, aLo))));
                    const __m128i hi = by255(_mm_add_epi16(sHi, _mm_mullo_epi16(_mm_unpackhi_epi8(bv, zero), _mm_sub_epi16(full, aHi))));
                    mixedQuad = _mm_packus_epi16(lo, hi);
                } else {
                    mixedQuad = _mm_adds_epu8(bv, _mm_packus_epi16(by255(sLo), by255(sHi)));
                }
                _mm_storeu_si128(dst, _mm_or_si128(mixedQuad, alpha));
                runs.flush();
                continue;
            }
        }
        runs.add(i, 4);
    }
#endif
    // The rest of the row (all of it without SSE2), a pixel at a time: a stamp's last pixels
    // would otherwise send the whole layer to floats.
    for (; i < n; ++i) {
        const uint8_t* p = s + size_t(i) * 4;
        uint8_t* q = o + size_t(i) * 4;
        const unsigned a = p[3];
        if (a == 0) {
            runs.flush();
            continue;
        }
        if (!((normal && (a == 255 || q[3] == 255)) || (add && q[3] == 255))) {
            runs.add(i, 1);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const unsigned t = a * p[Swap ? 2 - c : c] + (normal ? (255 - a) * q[c] : 0) + 128;
            const unsigned v = (t + (t >> 8)) >> 8;
            q[c] = uint8_t(normal ? v : std::min(255u, q[c] + v));
        }
        q[3] = 255;
        runs.flush();
    }
    runs.flush();
}

class LayeredPlane final : public Plane {
public:
    LayeredPlane(PlanePtr background, std::vector<DrawnLayer> layers)
        : background_(std::move(background)), layers_(std::move(layers))
    {
        width = background_->width;
        height = background_->height;
    }
    size_t bytes() const override
    {
        size_t total = 0;
        for (const DrawnLayer& l : layers_)
            total += l.pixels->bytes();
        return total;
    }
    void readRow(int y, int x0, int n, float* out) const override
    {
        background_->readRow(y, x0, n, out);
        for (const DrawnLayer& l : layers_)
            l.drawRow(y, x0, n, out);
    }
    // Bytes: the background's, with the span the layers cover on this row drawn in floats.
    ByteRows byteRows() const override
    {
        return background_->byteRows() == ByteRows::None ? ByteRows::None : ByteRows::Rounded;
    }
    void readRowBytes(int y, int x0, int n, uint8_t* out, bool bgr) const override
    {
        background_->readRowBytes(y, x0, n, out, bgr);
        int from = x0 + n, to = x0, count = 0;
        const DrawnLayer* only = nullptr;
        for (const DrawnLayer& l : layers_)
            if (y >= l.by0 && y < l.by1) {
                from = std::min(from, std::max(x0, l.bx0));
                to = std::max(to, std::min(x0 + n, l.bx1));
                ++count;
                only = &l;
            }
        // One layer of stored pixels on the grid: on the bytes (with more, a pixel two layers
        // cover would be rounded between them).
        if (count == 1 && only->stored) {
            drawStoredRow(*only, y, x0, n, out, bgr);
            return;
        }
        constexpr int kPiece = 512;
        float row[kPiece * 4];
        for (int x = from; x < to; x += kPiece) {
            const int m = std::min(kPiece, to - x);
            readRow(y, x, m, row);
            floatsToBytes(row, out + size_t(x - x0) * 4, m, bgr);
        }
    }

private:
    // Draws layer `l` (stored, on the grid, alone on row y) over the background's bytes in
    // `out`: clear quads leave them, opaque quads of a normal layer are its pixels, a normal or
    // adding layer over an opaque background mixes on integers (the float mix rounded: its value
    // is a whole number of 255ths, never half-way), the rest is drawn in floats.
    void drawStoredRow(const DrawnLayer& l, int y, int x0, int n, uint8_t* out, bool bgr) const
    {
        const int from = std::max(x0, l.gx), to = std::min(x0 + n, l.gx + l.pixels->width);
        if (y < l.gy || y >= l.gy + l.pixels->height || from >= to)
            return;
        const StoredRow fg = l.stored->storedRow(y - l.gy, from - l.gx);
        uint8_t* o = out + size_t(from - x0) * 4;
        const std::function<void(int, int)> mixed = [&](int start, int count) {
            float row[kMixedRun * 4];
            background_->readRow(y, from + start, count, row);
            l.drawRow(y, from + start, count, row);
            floatsToBytes(row, o + size_t(start) * 4, count, bgr);
        };
        (fg.bgr != bgr ? layStoredRow<true> : layStoredRow<false>)(fg.bytes, o, to - from, l.mode, mixed);
    }

    PlanePtr background_;
    std::vector<DrawnLayer> layers_;
};

} // namespace

Image multilayerComposite(const Image& background, const std::vector<Layer>& layers)
{
    if (background.isEmpty())
        return {};
    struct Placed {
        Layer layer;
        int index;
        int straight; // the content's straight pixels (for drawing on bytes), or -1
    };
    std::vector<Image> inputs{background.unpremultiplied()};
    std::vector<Placed> placed;
    for (const Layer& l : layers) {
        const bool finite = std::isfinite(l.position.x) && std::isfinite(l.position.y) && std::isfinite(l.size.width) &&
                            std::isfinite(l.size.height) && std::isfinite(l.rotation) && std::isfinite(l.opacity);
        if (l.content.isEmpty() || !finite || l.opacity <= 0.0f)
            continue;
        Layer copy = l;
        Image content = l.content.alphaType() == AlphaType::Unpremultiplied ? l.content.premultiplied() : l.content;
        // Content drawn at less than half its size is reduced first (area average), so the
        // bilinear sampling below does not alias.
        if (l.size.width >= 0 && l.size.height >= 0 && l.size.width * 2 < content.width() &&
            l.size.height * 2 < content.height())
            content = content.resized(l.size);
        inputs.push_back(content);
        const int index = int(inputs.size()) - 1;
        int straight = -1;
        if (l.content.alphaType() == AlphaType::Unpremultiplied && content.size() == l.content.size() &&
            l.rotation == 0.0f && l.opacity == 1.0f) {
            inputs.push_back(l.content);
            straight = index + 1;
        }
        placed.push_back({copy, index, straight});
    }
    if (placed.empty())
        return background;
    const AlphaType outAlpha = inputs[0].alphaType() == AlphaType::AlphaIsOne ? AlphaType::AlphaIsOne
                                                                               : AlphaType::Unpremultiplied;
    return makePlaneProcess(
        inputs, background.size(), outAlpha,
        [placed](const std::vector<PlanePtr>& planes, int w, int h) -> PlanePtr {
            // The layers' pixels are sampled anywhere, so they are held whole; the background is
            // read row by row and the layers drawn over each row as it is read.
            std::vector<DrawnLayer> drawn;
            for (const Placed& p : placed) {
                DrawnLayer d;
                const PlanePtr& content = planes[size_t(p.index)];
                if (!d.place(p.layer, content->width, content->height, w, h))
                    continue;
                if (p.straight >= 0)
                    d.useStoredPixels(planes[size_t(p.straight)], content->width, content->height);
                d.pixels = std::make_shared<LayerPixels>(content, d.stored != nullptr);
                drawn.push_back(std::move(d));
            }
            return std::make_shared<LayeredPlane>(planes[0], std::move(drawn));
        },
        "multilayerComposite");
}

GridLayer layerOnPixelGrid(const Layer& layer, Size background)
{
    if (layer.content.isEmpty())
        return {};
    DrawnLayer d;
    if (!d.place(layer, layer.content.pixelWidth(), layer.content.pixelHeight(), pixelsFor(background.width),
                 pixelsFor(background.height)))
        return {};
    const int w = d.bx1 - d.bx0, h = d.by1 - d.by0;
    Layer shifted = layer;
    shifted.position = {layer.position.x - d.bx0, layer.position.y - d.by0};
    shifted.blendMode = BlendMode::Normal; // over clear pixels every mode gives the layer's colour
    GridLayer out;
    out.content = multilayerComposite(Image::solid({0, 0, 0, 0}, {double(w), double(h)}), {shifted});
    out.layer.content = out.content;
    out.layer.position = {d.bx0 + w / 2.0, d.by0 + h / 2.0};
    out.layer.blendMode = layer.blendMode;
    return out;
}

Image resizeLongSide(const Image& image, double longSide)
{
    if (image.isEmpty() || !(longSide > 0))
        return {};
    const double w = image.width(), h = image.height();
    const Size target = w >= h ? Size{longSide, longSide * h / w} : Size{longSide * w / h, longSide};
    return image.resized(target);
}

} // namespace kiplo::gpu
