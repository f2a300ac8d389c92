#include "gpu/Filters.h"

#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kiplo::gpu {

using namespace detail;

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

// The per-pixel step of a constant foreground colour, its blend formula fixed at compile time.
template <BlendMode M>
PixelOp solidBlendStep(std::array<float, 4> cs, float as)
{
    PixelOp op{[cs, as](int, int, int n, float* b) {
                   for (int x = 0; x < n; ++x, b += 4)
                       compositePixel(M, b, cs.data(), as);
               },
               std::string("blend:") + blendModeName(M)};
    op.anywhere = true;
    return op;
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

// How a blend of stored pictures treats its pixels: `opaqueWins` where an opaque foreground
// pixel gives its own colour exactly (normal mode at full strength); `normal` for the normal mode,
// whose other pixels are worked in place, at `intensity`.
struct StoredBlend {
    bool opaqueWins = false;
    bool normal = false;
    float intensity = 1.0f;
};

#if defined(__SSE2__)
// Four pixels of the normal blend, from bytes to bytes in one channel order (alpha fourth): the
// four pixels side by side in each vector, with the operations of blendRows<Normal> and
// compositePixel in their order, converted as bytesToFloats and floatsToBytes convert them, so
// that every value is the same.
inline __m128i normalQuad(__m128i bq, __m128i sq, float intensity)
{
    const __m128 k = _mm_set1_ps(float(1.0 / 255.0)), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128i low = _mm_set1_epi32(0xff);
    __m128 b[4], s[4];
    for (int c = 0; c < 4; ++c) {
        b[c] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bq, 8 * c), low)), k);
        s[c] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(sq, 8 * c), low)), k);
    }
    const __m128 as = _mm_mul_ps(s[3], _mm_set1_ps(intensity)), ab = b[3];
    const __m128 ao = _mm_add_ps(as, _mm_mul_ps(ab, _mm_sub_ps(one, as)));
    const __m128 inv = _mm_div_ps(one, ao);
    const __m128 w1 = _mm_mul_ps(as, _mm_sub_ps(one, ab)), w2 = _mm_mul_ps(as, ab);
    const __m128 w3 = _mm_mul_ps(_mm_sub_ps(one, as), ab);
    // A clear foreground pixel over a visible one keeps it; nothing visible gives zero.
    const __m128 keep = _mm_and_ps(_mm_cmpeq_ps(as, zero), _mm_cmpgt_ps(ab, zero));
    const __m128 none = _mm_cmple_ps(ao, zero);
    const __m128 up = _mm_set1_ps(255.0f);
    __m128i level[4];
    for (int c = 0; c < 4; ++c) {
        __m128 v = c == 3 ? ao
                          : _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w1, s[c]), _mm_mul_ps(w2, s[c])), _mm_mul_ps(w3, b[c])),
                                       inv);
        v = _mm_or_ps(_mm_and_ps(keep, b[c]), _mm_andnot_ps(_mm_or_ps(keep, none), v));
        level[c] = _mm_cvtps_epi32(_mm_mul_ps(v, up));
    }
    // Channel by channel, then pixel by pixel.
    const __m128i x = _mm_packus_epi16(_mm_packs_epi32(level[0], level[1]), _mm_packs_epi32(level[2], level[3]));
    const __m128i t = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
    return _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8));
}
#endif

// A blend of stored 8-bit pictures into an 8-bit render, four pixels at a time: where the
// foreground is clear over a visible background the background's pixels are copied, where it is
// opaque and `how.opaqueWins` its own; the normal mode works other quads in place, other modes
// hand their runs to `mixed` (start, count), which works them in floats. Alpha is the fourth byte
// in either channel order; Swap* turn an input's order to the output's.
template <bool SwapBg, bool SwapFg>
void blendStoredRow(const uint8_t* bg, const uint8_t* fg, uint8_t* out, int n, const StoredBlend& how,
                    const std::function<void(int, int)>& mixed)
{
    const bool opaqueWins = how.opaqueWins;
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
        } else if (how.normal) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             normalQuad(SwapBg ? swapRedBlue(b) : b, SwapFg ? swapRedBlue(s) : s, how.intensity));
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
// with a clear background pixel go to `mixed`. The run is copied whole first; only a run in which
// some background pixel is clear is done again quad by quad.
template <bool SwapBg>
void keepBackground(const uint8_t* bg, uint8_t* out, int from, int to, const std::function<void(int, int)>& mixed)
{
    if (from >= to || copyVisibleBytes(bg + size_t(from) * 4, out + size_t(from) * 4, to - from, SwapBg))
        return;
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
                     uint8_t* out, int n, const StoredBlend& how, const std::function<void(int, int)>& mixed)
{
    const bool opaqueWins = how.opaqueWins;
    const uint8_t *bg = bgRow.bytes, *fg = fgRow.bytes;
    const int x0 = fgRow.x0;
    int done = 0;
    auto between = [&](int from, int to) {
        if (from >= to)
            return;
        const std::function<void(int, int)> shifted = [&](int start, int count) { mixed(from + start, count); };
        const size_t at = size_t(from) * 4;
        blendStoredRow<SwapBg, SwapFg>(bg + at, fg + at, out + at, to - from, how, shifted);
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

RowCombineBytesFn blendRowBytes(RowCombineFn rows, StoredBlend how)
{
    return [rows = std::move(rows), how](int y, int x0, int n, const StoredRow* in, uint8_t* out, bool bgr) {
        const StoredRow bg = in[0], fg = in[1];
        float bf[kMixedRun * 4], sf[kMixedRun * 4];
        // What the float path needs, behind one pointer: the function below then holds no more
        // than fits in it without an allocation.
        struct Mixed {
            const StoredRow &bg, &fg;
            const RowCombineFn& rows;
            int y, x0;
            uint8_t* out;
            bool bgr;
            float *bf, *sf;
        } state{bg, fg, rows, y, x0, out, bgr, bf, sf};
        const std::function<void(int, int)> mixed = [s = &state](int start, int count) {
            const size_t at = size_t(start) * 4;
            bytesToFloats(s->bg.bytes + at, s->bf, count, s->bg.bgr);
            bytesToFloats(s->fg.bytes + at, s->sf, count, s->fg.bgr);
            const float* const others = s->sf;
            s->rows(s->y, s->x0 + start, count, s->bf, &others);
            floatsToBytes(s->bf, s->out + at, count, s->bgr);
        };
        const bool swapBg = bg.bgr != bgr, swapFg = fg.bgr != bgr;
        if (const auto* runs = fg.runs(); runs && !runs->empty()) {
            if (swapBg)
                (swapFg ? blendStoredRuns<true, true> : blendStoredRuns<true, false>)(bg, fg, *runs, out, n, how, mixed);
            else
                (swapFg ? blendStoredRuns<false, true> : blendStoredRuns<false, false>)(bg, fg, *runs, out, n, how, mixed);
            return;
        }
        if (swapBg)
            (swapFg ? blendStoredRow<true, true> : blendStoredRow<true, false>)(bg.bytes, fg.bytes, out, n, how, mixed);
        else
            (swapFg ? blendStoredRow<false, true> : blendStoredRow<false, false>)(bg.bytes, fg.bytes, out, n, how, mixed);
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
        bytes = blendRowBytes(rows, {mode == BlendMode::Normal && intensity == 1.0f, mode == BlendMode::Normal, intensity});
    return makeRowProcess({bg, fg}, outAlpha, std::move(rows), std::string("blend:") + blendModeName(mode), std::move(bytes));
}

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

} // namespace kiplo::gpu
