/*
 * Turns float maps into opaque grey pictures and smooths depth pictures without paying for a wide
 * Gaussian at full size. smoothDepthMap averages red over blocks into a small float map, blurs it
 * in place and passes it to greyImageFromMap, which enlarges it to the source size. Both split
 * rows over gpu::parallelRows, where each band writes only its own rows and has its own scratch
 * vectors. Unusable input, such as a null picture or a sigma of zero, gives a null image.
 */
#include "depth/GreyMaps.h"

#include "gpu/Kernel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiplo::depth {

namespace {

// Source index pairs and weights of a bilinear resampling at pixel centres, edges clamped.
struct Axis {
    std::vector<int> i0, i1;
    std::vector<float> f;
    Axis(int to, int from) : i0(size_t(to)), i1(size_t(to)), f(size_t(to))
    {
        const double step = double(from) / double(to);
        for (int i = 0; i < to; ++i) {
            // Enlarging 2 to 4 gives raw positions -0.25, 0.25, 0.75 and 1.25; the clamp makes the
            // outer two 0 and 1, so the edge pixels repeat instead of being extrapolated.
            const double s = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
            const int a = int(s);
            i0[size_t(i)] = a;
            i1[size_t(i)] = std::min(a + 1, from - 1);
            f[size_t(i)] = float(s - a);
        }
    }
};

// A 32-bit bitmap over memory of the renders' pool (already mapped, handed back when the last
// copy of the image goes).
QImage pooledImage(int width, int height, QImage::Format format)
{
    const qsizetype bpl = qsizetype(width) * 4;
    // The heap-held shared_ptr is the image's claim on the memory; the cleanup function deletes it
    // when the pixels are no longer used. Sizes are counted in floats, one per 4-byte pixel.
    auto* memory = new std::shared_ptr<float>(gpu::renderScratch(size_t(bpl / 4) * size_t(height)));
    return QImage(
        reinterpret_cast<uchar*>(memory->get()), width, height, bpl, format,
        [](void* info) { delete static_cast<std::shared_ptr<float>*>(info); }, memory);
}

} // namespace

QImage greyImageFromMap(const gpu::PixelBuffer& map, int width, int height)
{
    if (map.isNull() || map.format() != gpu::PixelFormat::GrayF32 || width <= 0 || height <= 0)
        return {};
    QImage image = pooledImage(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int w = map.width(), h = map.height();
    const Axis xs(width, w), ys(height, h);
    // Fetched once before the bands start, because a non-const bits() call may detach the image
    // and must not run inside the workers.
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    gpu::parallelRows(height, [&](int from, int to) {
        std::vector<float> between(static_cast<size_t>(w));
        for (int y = from; y < to; ++y) {
            // Down first, on the map's narrow row; then across the picture.
            const auto* r0 = reinterpret_cast<const float*>(map.row(ys.i0[size_t(y)]));
            const auto* r1 = reinterpret_cast<const float*>(map.row(ys.i1[size_t(y)]));
            const float wy = ys.f[size_t(y)];
            for (int j = 0; j < w; ++j)
                between[size_t(j)] = r0[j] + (r1[j] - r0[j]) * wy;
            auto* out = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * bpl);
            for (int x = 0; x < width; ++x) {
                const float a = between[size_t(xs.i0[size_t(x)])], b = between[size_t(xs.i1[size_t(x)])];
                float v = a + (b - a) * xs.f[size_t(x)];
                v = v > 0.0f ? std::min(v, 1.0f) : 0.0f; // NaN reads as 0
                // Adding 0.5 rounds to the nearest level: 0.5 becomes 127.5, then 128.
                const uint32_t level = uint32_t(v * 255.0f + 0.5f);
                out[x] = level | (level << 8) | (level << 16) | 0xff000000u;
            }
        }
    });
    return image;
}

QImage smoothDepthMap(const QImage& depth, float sigma)
{
    // Written as !(sigma > 0) so that NaN is refused along with zero and negatives.
    if (depth.isNull() || !(sigma > 0) || !std::isfinite(sigma))
        return {};
    const QImage::Format format = depth.format();
    const QImage source = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
                              ? depth
                              : depth.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = source.width(), H = source.height();
    // Worked on a copy reduced by f (block averages of red, 0…1), blurred there with what is
    // left of sigma, and enlarged bilinearly: the two resamplings add about f²/4 of variance.
    const double s = std::min(double(sigma), 4.0 * std::max(W, H));
    // Sigma 10 on a 1000×800 picture gives f = 5, a 200×160 map and a remaining sigma of sqrt(100
    // - 6.25) / 5, about 1.94. Below sigma 4, f stays 1 and the full sigma is applied.
    const int f = std::clamp(int(s / 2.0), 1, 32);
    const int w = std::max(1, (W + f / 2) / f), h = std::max(1, (H + f / 2) / f);
    gpu::PixelBuffer map(w, h, gpu::PixelFormat::GrayF32);
    const uchar* bits = source.constBits();
    const qsizetype bpl = source.bytesPerLine();
    gpu::parallelRows(h, [&](int from, int to) {
        std::vector<float> sums(static_cast<size_t>(w));
        std::vector<int> counts(static_cast<size_t>(w));
        // Block edges come from integer division, so neighbours meet without gaps: W = 10 and w =
        // 3 give widths 3, 3 and 4. As w never exceeds W, no count is zero and the average below
        // can divide by it. The 64-bit products avoid overflow.
        for (int j = 0; j < w; ++j)
            counts[size_t(j)] = int(int64_t(j + 1) * W / w - int64_t(j) * W / w);
        for (int i = from; i < to; ++i) {
            const int ya = int(int64_t(i) * H / h), yb = int(int64_t(i + 1) * H / h);
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int y = ya; y < yb; ++y) {
                const uchar* row = bits + qsizetype(y) * bpl;
                int x = 0;
                for (int j = 0; j < w; ++j) {
                    const int xb = int(int64_t(j + 1) * W / w);
                    int sum = 0;
                    for (; x < xb; ++x)
                        sum += row[x * 4 + 2]; // red of B, G, R, A
                    sums[size_t(j)] += float(sum);
                }
            }
            auto* out = reinterpret_cast<float*>(map.row(i));
            for (int j = 0; j < w; ++j)
                out[j] = sums[size_t(j)] / (255.0f * float(counts[size_t(j)] * (yb - ya)));
        }
    });
    // The Mat wraps the map's memory without copying, so the in-place blur changes what
    // greyImageFromMap reads next.
    cv::Mat floats(h, w, CV_32FC1, map.data(), map.stride());
    const double rs = f > 1 ? std::sqrt(std::max(s * s - double(f) * f / 4.0, 0.25)) / f : s;
    // The empty size lets OpenCV derive the kernel from rs, and the replicated border keeps
    // outside values from bleeding into the edges.
    cv::GaussianBlur(floats, floats, cv::Size(0, 0), rs, rs, cv::BORDER_REPLICATE);
    return greyImageFromMap(map, W, H);
}

} // namespace kiplo::depth
