#include "gpu/Filters.h"

#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiplo::gpu {

using namespace detail;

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

} // namespace kiplo::gpu
