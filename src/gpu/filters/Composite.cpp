#include "gpu/Filters.h"

#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace kiplo::gpu {

using namespace detail;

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
    double cosine = 1, sine = 0;                // of the rotation
    double centreX = 0, centreY = 0;            // on the background, in pixels
    double drawnWidth = 0, drawnHeight = 0;     // on the background, in pixels
    float scaleX = 1, scaleY = 1;               // content pixels per drawn pixel
    float opacity = 1;
    BlendMode mode = BlendMode::Normal;
    double radius = 0;                          // of the rounded corners, in drawn pixels
    int boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0; // bounding box on the background
    // A layer laid on the pixel grid (upright, own size, whole-pixel corner gridLeft, gridTop,
    // opacity 1) whose straight pixels are stored bytes: drawn on bytes in 8-bit renders (null
    // otherwise).
    PlanePtr storedPixels;
    int gridLeft = 0, gridTop = 0;
    // Upright layers: each background column's two layer columns, weight and coverage, the same
    // on every row (indexed from boxLeft).
    struct Column {
        int left, right; // the layer columns either side of the sample
        float rightWeight;
        double coverage;
    };
    std::shared_ptr<const std::vector<Column>> columns;

    // Places a layer whose content is cw × ch pixels on a background of w × h pixels.
    bool place(const Layer& l, double cw, double ch, int w, int h)
    {
        drawnWidth = l.size.width >= 0 ? l.size.width : cw;
        drawnHeight = l.size.height >= 0 ? l.size.height : ch;
        if (drawnWidth <= 0 || drawnHeight <= 0)
            return false;
        cosine = std::cos(l.rotation);
        sine = std::sin(l.rotation);
        centreX = l.position.x;
        centreY = l.position.y;
        const double ex = std::abs(cosine) * drawnWidth / 2 + std::abs(sine) * drawnHeight / 2;
        const double ey = std::abs(sine) * drawnWidth / 2 + std::abs(cosine) * drawnHeight / 2;
        // (clamped in double first: far-away layers must not overflow an int)
        boxLeft = int(std::clamp(std::floor(centreX - ex) - 1, 0.0, double(w)));
        boxRight = int(std::clamp(std::ceil(centreX + ex) + 1, 0.0, double(w)));
        boxTop = int(std::clamp(std::floor(centreY - ey) - 1, 0.0, double(h)));
        boxBottom = int(std::clamp(std::ceil(centreY + ey) + 1, 0.0, double(h)));
        scaleX = float(cw / drawnWidth);
        scaleY = float(ch / drawnHeight);
        opacity = l.opacity;
        mode = l.blendMode;
        const double largest = std::min(drawnWidth, drawnHeight) / 2;
        radius = std::isfinite(l.cornerRadius) ? std::clamp(double(l.cornerRadius), 0.0, largest) : 0.0;
        if (boxLeft >= boxRight || boxTop >= boxBottom)
            return false;
        if (sine == 0.0 && cosine == 1.0) {
            auto table = std::make_shared<std::vector<Column>>(size_t(boxRight - boxLeft));
            const int contentWidth = int(cw);
            for (int x = boxLeft; x < boxRight; ++x) {
                Column& col = (*table)[size_t(x - boxLeft)];
                const double lx = x + 0.5 - centreX + drawnWidth / 2;
                col.coverage = std::clamp(std::min(lx, drawnWidth - lx) + 0.5, 0.0, 1.0);
                taps(float(lx) * scaleX, contentWidth, col.left, col.right, col.rightWeight);
            }
            columns = std::move(table);
        }
        return true;
    }

    // Keeps `straight` (the content's straight pixels) for drawing on bytes when the layer lies
    // on the pixel grid and they are stored bytes.
    void useStoredPixels(const PlanePtr& straight, int cw, int ch)
    {
        const double left = centreX - drawnWidth / 2, top = centreY - drawnHeight / 2;
        if (straight && straight->byteRows() == ByteRows::Stored && radius == 0.0 && sine == 0.0 && cosine == 1.0 &&
            opacity == 1.0f &&
            drawnWidth == cw && drawnHeight == ch && left == std::floor(left) && top == std::floor(top) &&
            std::abs(left) < 1e9 && std::abs(top) < 1e9) {
            storedPixels = straight;
            gridLeft = int(left);
            gridTop = int(top);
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
    // How far the pixel centre at (lx, ly) (drawn coordinates) lies into a corner's square
    // beyond the arc's centre, along x or y; 0 outside the corner squares.
    double cornerOffset(double l, double length) const
    {
        return l < radius ? radius - l : l > length - radius ? l - (length - radius) : 0.0;
    }
    // The coverage the rounded corners leave the pixel whose offsets into a corner square are
    // dx, dy (1 unless both are positive).
    double cornerCoverage(double dx, double dy) const
    {
        if (dx <= 0.0 || dy <= 0.0)
            return 1.0;
        return std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
    }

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
        if (y < boxTop || y >= boxBottom)
            return;
        const FloatImage& view = pixels->view();
        const int from = std::max(x0, boxLeft), to = std::min(x0 + n, boxRight);
        float* b = row + size_t(from - x0) * 4;
        // The pixel centre in the layer's own drawn coordinates (0..drawnWidth, 0..drawnHeight);
        // coverage is anti-aliased over one background pixel at the edges.
        const double qy = y + 0.5 - centreY;
        auto draw = [&](float* px, const float f[4], double covX, double covY, double covCorner) {
            const float cover = float(covX * covY * covCorner);
            const float a = f[3];
            if (cover <= 0.0f || a <= 0.0f)
                return;
            const float cs[3] = {f[0] / a, f[1] / a, f[2] / a};
            compositePixel(M, px, cs, std::min(a, 1.0f) * opacity * cover);
        };
        if (columns) {
            // Upright: one pair of layer rows and one vertical coverage serve the whole row, the
            // columns come from the table; the row is sampled and then laid in pieces.
            const double ly = qy + drawnHeight / 2;
            const double covY = std::clamp(std::min(ly, drawnHeight - ly) + 0.5, 0.0, 1.0);
            if (covY <= 0.0)
                return;
            int r0, r1;
            float ty;
            taps(float(ly) * scaleY, view.height, r0, r1, ty);
            const float *top = view.row(r0), *bottom = view.row(r1);
            const Column* col = columns->data() + (from - boxLeft);
            // Rows crossing a rounded corner take the arc's coverage near either side.
            const double cornerY = radius > 0.0 ? cornerOffset(ly, drawnHeight) : 0.0;
            constexpr int kPiece = 128;
            alignas(16) float f[kPiece * 4];
            float cover[kPiece];
            for (int x = from; x < to; x += kPiece) {
                const int m = std::min(kPiece, to - x);
                for (int i = 0; i < m; ++i, ++col) {
                    // A weight of 0 leaves the tap's value as it is: the lerp is skipped.
                    const float* a = top + size_t(col->left) * 4;
                    float* o = f + i * 4;
                    if (ty == 0.0f && col->rightWeight == 0.0f)
                        std::memcpy(o, a, 4 * sizeof(float));
                    else
                        bilinear(top, bottom, col->left, col->right, col->rightWeight, ty, o);
                    cover[i] = float(col->coverage * covY);
                    if (cornerY > 0.0) {
                        const double lx = x + i + 0.5 - centreX + drawnWidth / 2;
                        cover[i] *= float(cornerCoverage(cornerOffset(lx, drawnWidth), cornerY));
                    }
                }
                laySpan<M>(b, f, cover, m);
                b += size_t(m) * 4;
            }
            return;
        }
        for (int x = from; x < to; ++x, b += 4) {
            const double qx = x + 0.5 - centreX;
            const double lx = cosine * qx + sine * qy + drawnWidth / 2;
            const double ly = -sine * qx + cosine * qy + drawnHeight / 2;
            const double covX = std::clamp(std::min(lx, drawnWidth - lx) + 0.5, 0.0, 1.0);
            const double covY = std::clamp(std::min(ly, drawnHeight - ly) + 0.5, 0.0, 1.0);
            int c0, c1, r0, r1;
            float tx, ty, f[4];
            taps(float(lx) * scaleX, view.width, c0, c1, tx);
            taps(float(ly) * scaleY, view.height, r0, r1, ty);
            bilinear(view.row(r0), view.row(r1), c0, c1, tx, ty, f);
            const double covCorner =
                radius > 0.0 ? cornerCoverage(cornerOffset(lx, drawnWidth), cornerOffset(ly, drawnHeight)) : 1.0;
            draw(b, f, covX, covY, covCorner);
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
            if (y >= l.boxTop && y < l.boxBottom) {
                from = std::min(from, std::max(x0, l.boxLeft));
                to = std::max(to, std::min(x0 + n, l.boxRight));
                ++count;
                only = &l;
            }
        // One layer of stored pixels on the grid: on the bytes (with more, a pixel two layers
        // cover would be rounded between them).
        if (count == 1 && only->storedPixels) {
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
        const int from = std::max(x0, l.gridLeft), to = std::min(x0 + n, l.gridLeft + l.pixels->width);
        if (y < l.gridTop || y >= l.gridTop + l.pixels->height || from >= to)
            return;
        const StoredRow fg = l.storedPixels->storedRow(y - l.gridTop, from - l.gridLeft);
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
        int contentInput;  // the input holding the layer's content
        int straightInput; // the input holding its straight pixels (for drawing on bytes), or -1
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
    const Image composite = makePlaneProcess(
        inputs, background.size(), outAlpha,
        [placed](const std::vector<PlanePtr>& planes, int w, int h) -> PlanePtr {
            // The layers' pixels are sampled anywhere, so they are held whole; the background is
            // read row by row and the layers drawn over each row as it is read.
            std::vector<DrawnLayer> drawn;
            for (const Placed& p : placed) {
                DrawnLayer d;
                const PlanePtr& content = planes[size_t(p.contentInput)];
                if (!d.place(p.layer, content->width, content->height, w, h))
                    continue;
                if (p.straightInput >= 0)
                    d.useStoredPixels(planes[size_t(p.straightInput)], content->width, content->height);
                d.pixels = std::make_shared<LayerPixels>(content, d.storedPixels != nullptr);
                drawn.push_back(std::move(d));
            }
            return std::make_shared<LayeredPlane>(planes[0], std::move(drawn));
        },
        "multilayerComposite");
    if (composite.isEmpty())
        return composite;
    // The background is read at the pixels drawn, row by row.
    Node n = *composite.node();
    n.readsFirstInputByRow = true;
    return Image(makeNode(std::move(n)));
}

GridLayer layerOnPixelGrid(const Layer& layer, Size background)
{
    if (layer.content.isEmpty())
        return {};
    DrawnLayer d;
    if (!d.place(layer, layer.content.pixelWidth(), layer.content.pixelHeight(), pixelsFor(background.width),
                 pixelsFor(background.height)))
        return {};
    const int w = d.boxRight - d.boxLeft, h = d.boxBottom - d.boxTop;
    Layer shifted = layer;
    shifted.position = {layer.position.x - d.boxLeft, layer.position.y - d.boxTop};
    shifted.blendMode = BlendMode::Normal; // over clear pixels every mode gives the layer's colour
    GridLayer out;
    out.content = multilayerComposite(Image::solid({0, 0, 0, 0}, {double(w), double(h)}), {shifted});
    out.layer.content = out.content;
    out.layer.position = {d.boxLeft + w / 2.0, d.boxTop + h / 2.0};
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
