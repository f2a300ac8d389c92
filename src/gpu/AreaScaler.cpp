/*
 * Resamples 32-bit bitmaps in two separable passes, first across and then down. taps() works out
 * for each axis which source pixels feed a target pixel and with what weights; the constructor
 * stores these tables with raw pointers to both bitmaps. run(y0, y1) scales the source rows it
 * needs into floats, mixes them into target rows and rounds only at the end. scaledByArea wraps
 * this for whole images, first converting pixels whose channels cannot be averaged independently.
 */
#include "gpu/AreaScaler.h"

#include "gpu/Kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kiplo::gpu {

namespace {

// Checks the pixel size only. That the channels are whole bytes, and that source and target share
// a format, is up to the caller.
bool fourBytes(const QImage& image) { return !image.isNull() && image.depth() == 32; }

} // namespace

// Reducing 5 pixels to 2 gives f = 2.5. Target 0 covers [0, 2.5) and reads source 0 to 2 with
// shares 1, 1, 0.5, normalised to 0.4, 0.4, 0.2; target 1 covers [2.5, 5) and reads source 2 to 4
// with 0.2, 0.4, 0.4. A length of zero or less gives empty tables.
AreaScaler::Axis AreaScaler::taps(int from, int to)
{
    Axis axis;
    if (from <= 0 || to <= 0)
        return axis;
    axis.first.resize(size_t(to));
    axis.count.resize(size_t(to));
    axis.offset.resize(size_t(to));
    const double f = double(from) / double(to);
    std::vector<double> w;
    for (int o = 0; o < to; ++o) {
        w.clear();
        int first = 0;
        // Equal lengths come here too: each pixel gets a single tap of weight 1, a plain copy.
        if (to <= from) {
            // The source span [a, b) this target pixel covers, each source pixel weighed by its
            // share of it.
            const double a = o * f, b = std::min(double(from), (o + 1) * f);
            first = std::clamp(int(std::floor(a)), 0, from - 1);
            // The clamps absorb rounding in o * f: at least one tap remains and no index passes
            // the last source pixel.
            const int end = std::clamp(int(std::ceil(b)), first + 1, from);
            for (int i = first; i < end; ++i)
                w.push_back(std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))));
        } else {
            // Between the two source pixels whose centres surround the target pixel's centre.
            const double p = (o + 0.5) * f - 0.5;
            // Enlarging 2 to 4, target 1 has p = 0.25 and mixes sources 0 and 1 as 0.75 and 0.25.
            // Target 0 has p = -0.25, where both neighbours clamp to pixel 0 and a single full tap
            // remains.
            const int i0 = int(std::floor(p));
            const double t = p - i0;
            const int lo = std::clamp(i0, 0, from - 1), hi = std::clamp(i0 + 1, 0, from - 1);
            first = lo;
            if (lo == hi)
                w.push_back(1.0);
            else
                w = {1.0 - t, t};
        }
        double sum = 0;
        for (const double v : w)
            sum += v;
        axis.first[size_t(o)] = first;
        axis.count[size_t(o)] = int(w.size());
        // Taken before the weights are appended, so it points at this target's first weight in the
        // shared array.
        axis.offset[size_t(o)] = int(axis.weights.size());
        for (const double v : w)
            axis.weights.push_back(float(sum > 0 ? v / sum : 1.0 / double(w.size())));
    }
    return axis;
}

AreaScaler::AreaScaler(const QImage& source, QRect region, QImage& target)
{
    if (!fourBytes(source) || !fourBytes(target) || region.isEmpty() || !source.rect().contains(region))
        return;
    sourceBits_ = source.constBits();
    sourceStride_ = source.bytesPerLine();
    // bits() detaches a shared QImage, so it is called once here, before any thread writes through
    // the pointer.
    targetBits_ = target.bits();
    targetStride_ = target.bytesPerLine();
    region_ = region;
    targetSize_ = target.size();
    across_ = taps(region.width(), targetSize_.width());
    down_ = taps(region.height(), targetSize_.height());
    valid_ = true;
}

// The ring and the sums are local to the call and the tables are only read, which lets bands run
// side by side. Source rows that two bands both need are scaled once in each.
void AreaScaler::run(int y0, int y1) const
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, rows());
    if (y0 >= y1)
        return;
    const int outW = targetSize_.width();
    const size_t rowFloats = size_t(outW) * 4;
    // Source rows scaled across, kept in a ring as long as a target row still reads them.
    int ring = 1;
    for (int oy = y0; oy < y1; ++oy)
        ring = std::max(ring, down_.count[size_t(oy)]);
    std::vector<float> across(size_t(ring) * rowFloats);
    int next = down_.first[size_t(y0)]; // the next source row to scale across
    auto scaleAcross = [&](int sy) {
        const uchar* in = sourceBits_ + (region_.top() + sy) * sourceStride_ + size_t(region_.left()) * 4;
        float* out = across.data() + size_t(sy % ring) * rowFloats;
        for (int ox = 0; ox < outW; ++ox) {
            const float* w = across_.weights.data() + across_.offset[size_t(ox)];
            const uchar* px = in + size_t(across_.first[size_t(ox)]) * 4;
            const int count = across_.count[size_t(ox)];
#if defined(__SSE2__)
            // The four channels of a pixel side by side in one vector.
            const __m128i zero = _mm_setzero_si128();
            __m128 acc = _mm_setzero_ps();
            for (int k = 0; k < count; ++k) {
                int32_t bytes;
                std::memcpy(&bytes, px + k * 4, 4);
                // Widens the four bytes to 32-bit integers by interleaving zeros, ready for
                // conversion to float. Channel order does not matter, since all four get the same
                // weight.
                const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_cvtepi32_ps(wide)));
            }
            _mm_storeu_ps(out + size_t(ox) * 4, acc);
#else
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[k] * float(px[k * 4 + c]);
            for (int c = 0; c < 4; ++c)
                out[size_t(ox) * 4 + size_t(c)] = acc[c];
#endif
        }
    };
    std::vector<float> acc(rowFloats);
    for (int oy = y0; oy < y1; ++oy) {
        const int first = down_.first[size_t(oy)], count = down_.count[size_t(oy)];
        // Continues where the previous target row stopped, so a source row shared by neighbouring
        // target rows is scaled across only once per band.
        for (next = std::max(next, first); next < first + count; ++next)
            scaleAcross(next);
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = down_.weights.data() + down_.offset[size_t(oy)];
        for (int k = 0; k < count; ++k) {
            const float* row = across.data() + size_t((first + k) % ring) * rowFloats;
            const float wk = w[k];
            for (size_t i = 0; i < rowFloats; ++i)
                acc[i] += wk * row[i];
        }
        uchar* out = targetBits_ + oy * targetStride_;
        // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128. The clamp
        // keeps small float errors within a byte.
        for (size_t i = 0; i < rowFloats; ++i)
            out[i] = uchar(std::clamp(acc[i] + 0.5f, 0.0f, 255.0f));
    }
}

void AreaScaler::run() const
{
    parallelRows(rows(), [this](int y0, int y1) { run(y0, y1); });
}

bool hasOnlyOpaquePixels(const QImage& image)
{
    int alphaByte = -1;
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // These formats are defined as a 32-bit word with alpha in the top byte, so its place in
        // memory depends on byte order; the RGBA8888 formats fix it at byte 3.
        alphaByte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: alphaByte = 3; break;
    default:
        if (!image.hasAlphaChannel())
            return true;
        // Other formats with alpha: read pixel by pixel (rare, small pictures).
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 255)
                    return false;
        return true;
    }
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y) + alphaByte;
        // The AND stays 255 only if each alpha in the row is 255, which needs one test per row
        // instead of one per pixel.
        uchar all = 255;
        for (int x = 0; x < w; ++x)
            all &= p[size_t(x) * 4];
        if (all != 255)
            return false;
    }
    return true;
}

QImage scaledByArea(const QImage& source, QRect region, QSize size)
{
    if (size.isEmpty() || region.isEmpty() || source.isNull())
        return {};
    QImage from = source;
    // Four channels that average independently: premultiplied or opaque pixels of any byte order.
    const QImage::Format f = source.format();
    // In straight alpha, the colour of transparent pixels would bleed into the average, so such
    // formats pass only when fully opaque. That test comes last because it may read the whole
    // source.
    const bool asIs = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBX8888
                   || f == QImage::Format_RGBA8888_Premultiplied
                   || ((f == QImage::Format_ARGB32 || f == QImage::Format_RGBA8888) && hasOnlyOpaquePixels(source));
    if (!asIs) {
        from = source.copy(region).convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                            : QImage::Format_RGB32);
        // The copy holds only the region, now starting at (0, 0), so the old offsets no longer
        // apply.
        region = from.rect();
    }
    QImage to(size, from.format());
    if (to.isNull())
        return {};
    AreaScaler(from, region, to).run();
    return to;
}

} // namespace kiplo::gpu
