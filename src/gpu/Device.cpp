#include "gpu/Device.h"

#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace kiplo::gpu {

namespace {

struct RawKernel {
    RawKernelFn fn;
    RawKernelCheck check;
    RawKernelSetup setup;
};

struct RawRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, RawKernel> kernels;
};

RawRegistry& rawRegistry()
{
    static RawRegistry r;
    return r;
}

} // namespace

DeviceBuffer DeviceBuffer::of(const void* data, size_t size)
{
    DeviceBuffer b(size);
    if (size && data)
        std::memcpy(b.data(), data, size);
    return b;
}

bool ComputePipeline::dispatch(RawBindings& bindings, int gridWidth, int gridHeight) const
{
    if ((!fn_ && !setup_) || gridWidth <= 0 || gridHeight <= 0)
        return false;
    if (check_ && !check_(bindings, gridWidth, gridHeight))
        return false;
    if (setup_) {
        const RawKernelPass pass = setup_(bindings, gridWidth, gridHeight);
        if (!pass.rows)
            return false;
        parallelRows(gridHeight, pass.rows);
        if (pass.finish)
            pass.finish();
        return true;
    }
    parallelRows(gridHeight, [&](int y0, int y1) { fn_(bindings, gridWidth, gridHeight, y0, y1); });
    return true;
}

bool TextureBlur::isValid() const
{
    auto odd = [](int v) { return v > 0 && v % 2 == 1; };
    switch (kind) {
    case TextureBlurKind::Gaussian: return sigma > 0 && std::isfinite(sigma);
    case TextureBlurKind::Box:
    case TextureBlurKind::Tent: return odd(width) && odd(height);
    case TextureBlurKind::Median: return odd(diameter);
    }
    return false;
}

namespace {

// Normalised weights of a Gaussian reaching three sigmas each way (an odd count, at least 1).
std::vector<float> gaussianWeights(float sigma)
{
    const int size = std::max(1, int(std::lround(double(sigma) * 6.0 + 1.0)) | 1);
    const int half = size / 2;
    std::vector<float> w(static_cast<size_t>(size));
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        const double v = std::exp(-double(i) * i / (2.0 * double(sigma) * sigma));
        w[size_t(i + half)] = float(v);
        sum += v;
    }
    for (float& v : w)
        v = float(v / sum);
    return w;
}

} // namespace

namespace {

// One output row of the separable Gaussian: down the columns through `taps` (the rows above and
// below, nearest first) into `mid`, a float row with `half` clamped pixels of margin each side,
// then along it into `out`. Worked in blocks that stay in the first-level cache; the weights
// are symmetric, so the two taps at equal distance are added first. Compiled twice (portable
// and AVX2) and chosen at run time; explicit dispatch rather than target_clones, whose resolver
// runs before the sanitizer runtimes are ready and stops sanitizer builds at start.
[[gnu::always_inline]] inline void gaussianRowBody(const uint8_t* centre, const uint8_t* const* above,
                                                   const uint8_t* const* below, const float* weights, int half,
                                                   size_t n, float* mid, float* acc, uint8_t* out)
{
    constexpr size_t kBlock = 1024;
    const float w0 = weights[half];
    for (size_t k0 = 0; k0 < n; k0 += kBlock) {
        const size_t k1 = std::min(n, k0 + kBlock);
        for (size_t k = k0; k < k1; ++k)
            mid[k] = w0 * float(centre[k]);
        for (int i = 1; i <= half; ++i) {
            const uint8_t* a = above[i - 1];
            const uint8_t* b = below[i - 1];
            const float wi = weights[half + i];
            for (size_t k = k0; k < k1; ++k)
                mid[k] += wi * float(int(a[k]) + int(b[k]));
        }
    }
    for (int x = 0; x < half; ++x) {
        std::memcpy(mid - size_t(half - x) * 4, mid, 4 * sizeof(float));
        std::memcpy(mid + n + size_t(x) * 4, mid + n - 4, 4 * sizeof(float));
    }
    for (size_t k0 = 0; k0 < n; k0 += kBlock) {
        const size_t k1 = std::min(n, k0 + kBlock);
        for (size_t k = k0; k < k1; ++k)
            acc[k] = w0 * mid[k];
        for (int i = 1; i <= half; ++i) {
            const float wi = weights[half + i];
            const float* left = mid - size_t(i) * 4;
            const float* right = mid + size_t(i) * 4;
            for (size_t k = k0; k < k1; ++k)
                acc[k] += wi * (left[k] + right[k]);
        }
        for (size_t k = k0; k < k1; ++k)
            out[k] = uint8_t(std::min(acc[k] + 0.5f, 255.0f));
    }
}

void gaussianRowPortable(const uint8_t* centre, const uint8_t* const* above, const uint8_t* const* below,
                         const float* weights, int half, size_t n, float* mid, float* acc, uint8_t* out)
{
    gaussianRowBody(centre, above, below, weights, half, n, mid, acc, out);
}

__attribute__((target("avx2"))) void gaussianRowAvx2(const uint8_t* centre, const uint8_t* const* above,
                                                     const uint8_t* const* below, const float* weights, int half,
                                                     size_t n, float* mid, float* acc, uint8_t* out)
{
    gaussianRowBody(centre, above, below, weights, half, n, mid, acc, out);
}

void gaussianRow(const uint8_t* centre, const uint8_t* const* above, const uint8_t* const* below,
                 const float* weights, int half, size_t n, float* mid, float* acc, uint8_t* out)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? gaussianRowAvx2 : gaussianRowPortable)(centre, above, below, weights, half, n, mid, acc, out);
}

// Above this sigma the blur is worked on a reduced copy, as the image layer's large blurs are.
constexpr float kDirectGaussianSigma = 6.0f;

// A side of n pixels reduced by f, with one block beyond each edge: block g covers pixels
// [(g − 1)·f, g·f), those outside the side repeating its edge pixel, as the blur's border does.
// The outer blocks hold only repeated edge pixels, so the border rule in the reduced blur (the
// outer block repeated) is the full-size rule exactly; pixel i sits at (i + 0.5) / f + 0.5
// among the blocks.
struct Reduction {
    int n, f, m;
    Reduction(int size, int factor) : n(size), f(factor), m((size + factor - 1) / factor + 2) {}
    // The source pixel that pixel p of block g's span reads (the edge pixel outside the side).
    int pixel(int g, int p) const { return std::clamp((g - 1) * f + p, 0, n - 1); }
    struct Sample {
        int a, b;
        float t;
    };
    Sample sample(int i) const
    {
        const float s = std::clamp((float(i) + 0.5f) / float(f) + 0.5f, 0.0f, float(m - 1));
        const int a = int(s);
        return {a, std::min(a + 1, m - 1), s - float(a)};
    }
};

// Rows [y0, y1) of a wide Gaussian: the source averaged over blocks of f × f pixels,
// blurred there with what is left of sigma (the resamplings add about f²/4 of variance) and
// enlarged bilinearly. Every output row depends on the source only, not on [y0, y1), so row
// ranges may run on separate threads.
void reducedGaussianRows(const PixelBuffer& src, PixelBuffer& dst, float sigma, int y0, int y1)
{
    const int w = src.width();
    const int f = std::clamp(int(sigma / 3.0f), 2, 32);
    const float rs = std::sqrt(std::max(sigma * sigma - float(f * f) / 4.0f, 0.25f)) / float(f);
    const std::vector<float> weights = gaussianWeights(rs);
    const int half = int(weights.size()) / 2;
    const Reduction across(w, f), down(src.height(), f);
    const int sw = across.m, sh = down.m;
    const size_t sn = size_t(sw) * 4;
    // Blurred reduced rows [ja, jb] feed the output rows; they need reduced rows [ra, rb].
    const int ja = down.sample(y0).a, jb = down.sample(y1 - 1).b;
    const int ra = std::max(0, ja - half), rb = std::min(sh - 1, jb + half);

    std::vector<float> reduced(size_t(rb - ra + 1) * sn, 0.0f);
    const float area = 1.0f / float(f * f);
    for (int r = ra; r <= rb; ++r) {
        float* out = reduced.data() + size_t(r - ra) * sn;
        for (int p = 0; p < f; ++p) {
            const uint8_t* row = src.row(down.pixel(r, p));
            for (int i = 0; i < sw; ++i) {
                float* o = out + size_t(i) * 4;
                if (i >= 1 && i * f <= w) { // the block lies inside the row
                    const uint8_t* px = row + size_t(i - 1) * f * 4;
                    for (int q = 0; q < f; ++q, px += 4)
                        for (int c = 0; c < 4; ++c)
                            o[c] += float(px[c]);
                    continue;
                }
                for (int q = 0; q < f; ++q) {
                    const uint8_t* px = row + across.pixel(i, q) * 4;
                    for (int c = 0; c < 4; ++c)
                        o[c] += float(px[c]);
                }
            }
        }
        for (size_t k = 0; k < sn; ++k)
            out[k] *= area;
    }
    auto reducedRow = [&](int r) { return reduced.data() + size_t(std::clamp(r, 0, sh - 1) - ra) * sn; };

    std::vector<float> blurred(size_t(jb - ja + 1) * sn);
    std::vector<float> padded((size_t(sw) + 2 * size_t(half)) * 4);
    float* mid = padded.data() + size_t(half) * 4;
    const float w0 = weights[size_t(half)];
    for (int j = ja; j <= jb; ++j) {
        const float* centre = reducedRow(j);
        for (size_t k = 0; k < sn; ++k)
            mid[k] = w0 * centre[k];
        for (int i = 1; i <= half; ++i) {
            const float* a = reducedRow(j - i);
            const float* b = reducedRow(j + i);
            const float wi = weights[size_t(half + i)];
            for (size_t k = 0; k < sn; ++k)
                mid[k] += wi * (a[k] + b[k]);
        }
        for (int x = 0; x < half; ++x) {
            std::memcpy(mid - size_t(half - x) * 4, mid, 4 * sizeof(float));
            std::memcpy(mid + sn + size_t(x) * 4, mid + sn - 4, 4 * sizeof(float));
        }
        float* out = blurred.data() + size_t(j - ja) * sn;
        for (size_t k = 0; k < sn; ++k)
            out[k] = w0 * mid[k];
        for (int i = 1; i <= half; ++i) {
            const float wi = weights[size_t(half + i)];
            const float* left = mid - size_t(i) * 4;
            const float* right = mid + size_t(i) * 4;
            for (size_t k = 0; k < sn; ++k)
                out[k] += wi * (left[k] + right[k]);
        }
    }

    std::vector<Reduction::Sample> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[size_t(x)] = across.sample(x);
    std::vector<float> between(sn);
    for (int y = y0; y < y1; ++y) {
        const Reduction::Sample e = down.sample(y);
        const float* top = blurred.data() + size_t(e.a - ja) * sn;
        const float* bottom = blurred.data() + size_t(e.b - ja) * sn;
        for (size_t k = 0; k < sn; ++k)
            between[k] = top[k] + (bottom[k] - top[k]) * e.t;
        uint8_t* out = dst.row(y);
        for (int x = 0; x < w; ++x) {
            const Reduction::Sample& c = columns[size_t(x)];
            const float* l = between.data() + size_t(c.a) * 4;
            const float* r = between.data() + size_t(c.b) * 4;
            for (int k = 0; k < 4; ++k)
                out[x * 4 + k] = uint8_t(std::min(l[k] + (r[k] - l[k]) * c.t + 0.5f, 255.0f));
        }
    }
}

} // namespace

bool gaussianBlurRows(const PixelBuffer& src, PixelBuffer& dst, float sigma, int y0, int y1)
{
    const PixelFormat f = src.format();
    if ((f != PixelFormat::BGRA8 && f != PixelFormat::RGBA8) || dst.format() != f || src.width() != dst.width()
        || src.height() != dst.height() || src.isNull() || dst.isNull() || !(sigma > 0) || !std::isfinite(sigma))
        return false;
    const int w = src.width(), h = src.height();
    y0 = std::max(0, y0);
    y1 = std::min(h, y1);
    if (y0 >= y1)
        return true;
    // Beyond a few image sizes a wider kernel changes nothing visible.
    sigma = std::min(sigma, 4.0f * float(std::max(w, h)));
    if (sigma > kDirectGaussianSigma && std::min(w, h) >= 16) {
        reducedGaussianRows(src, dst, sigma, y0, y1);
        return true;
    }
    const std::vector<float> weights = gaussianWeights(sigma);
    const int half = int(weights.size()) / 2;
    const size_t n = size_t(w) * 4;
    std::vector<float> padded((size_t(w) + 2 * size_t(half)) * 4);
    std::vector<float> acc(n);
    std::vector<const uint8_t*> above(size_t(half) + 1), below(size_t(half) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int i = 1; i <= half; ++i) {
            above[size_t(i - 1)] = src.row(std::max(y - i, 0));
            below[size_t(i - 1)] = src.row(std::min(y + i, h - 1));
        }
        gaussianRow(src.row(y), above.data(), below.data(), weights.data(), half, n,
                    padded.data() + size_t(half) * 4, acc.data(), dst.row(y));
    }
    return true;
}

bool blurTexture(const Texture& src, Texture& dst, const TextureBlur& blur)
{
    if (src.isNull() || dst.isNull() || !blur.isValid())
        return false;
    if (src.width() != dst.width() || src.height() != dst.height() || src.format() != dst.format())
        return false;
    const PixelFormat f = src.format();
    if (f != PixelFormat::BGRA8 && f != PixelFormat::RGBA8 && f != PixelFormat::RGBA32F)
        return false;
    // Sizes beyond a few image sizes change nothing visible but would make huge kernels.
    const int side = std::max(src.width(), src.height());
    TextureBlur b = blur;
    b.sigma = std::min(b.sigma, 4.0f * float(side));
    b.width = std::min(b.width, 2 * side + 1);
    b.height = std::min(b.height, 2 * side + 1);
    b.diameter = std::min(b.diameter, 2 * side + 1);
    const cv::Mat in = detail::matOf(src.buffer());
    cv::Mat out = detail::matOf(dst.buffer());
    // Straight into the destination unless it is the source (OpenCV writes into a Mat of the
    // right size and type without reallocating it).
    const bool inPlace = src.buffer().sharesMemoryWith(dst.buffer());
    cv::Mat result = inPlace ? cv::Mat() : out;
    switch (b.kind) {
    case TextureBlurKind::Gaussian:
        if (f != PixelFormat::RGBA32F) {
            // Row bands in parallel (OpenCV's 8-bit Gaussian runs on one thread).
            PixelBuffer target = inPlace ? PixelBuffer(src.width(), src.height(), f) : dst.buffer();
            parallelRows(src.height(), [&](int y0, int y1) { gaussianBlurRows(src.buffer(), target, b.sigma, y0, y1); });
            if (inPlace)
                result = detail::matOf(target);
            else
                return true;
            break;
        }
        cv::GaussianBlur(in, result, cv::Size(0, 0), b.sigma, b.sigma, cv::BORDER_REPLICATE);
        break;
    case TextureBlurKind::Box:
        cv::blur(in, result, cv::Size(b.width, b.height), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
    case TextureBlurKind::Tent: {
        // A tent of w is two boxes of (w + 1) / 2.
        const cv::Size half((b.width + 1) / 2, (b.height + 1) / 2);
        cv::Mat once;
        cv::blur(in, once, half, cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::blur(once, result, half, cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
    }
    case TextureBlurKind::Median:
        if (in.depth() != CV_8U && b.diameter > 5)
            return false; // float medians only up to 5 × 5
        cv::medianBlur(in, result, b.diameter);
        break;
    }
    if (inPlace)
        result.copyTo(out);
    return true;
}

struct Device::Impl {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const ComputePipeline>> pipelines;
};

Device::Device() : impl_(std::make_unique<Impl>()) {}
Device::~Device() = default;

Device& Device::shared()
{
    static Device device;
    return device;
}

std::shared_ptr<const ComputePipeline> Device::pipeline(const std::string& name)
{
    {
        std::shared_lock lock(impl_->mutex);
        if (auto it = impl_->pipelines.find(name); it != impl_->pipelines.end())
            return it->second;
    }
    RawKernel k;
    {
        auto& r = rawRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.kernels.find(name);
        if (it == r.kernels.end())
            return nullptr;
        k = it->second;
    }
    auto p = std::make_shared<const ComputePipeline>(k.fn, k.check, k.setup);
    std::unique_lock lock(impl_->mutex);
    auto [it, inserted] = impl_->pipelines.emplace(name, p);
    return it->second;
}

bool Device::hasCachedPipeline(const std::string& name) const
{
    std::shared_lock lock(impl_->mutex);
    return impl_->pipelines.count(name) != 0;
}

Texture Device::makeTexture(int width, int height, PixelFormat format) const
{
    if (width <= 0 || height <= 0)
        return {};
    return Texture::wrap(PixelBuffer(width, height, format));
}

Texture Device::makeScratchTexture(int width, int height, PixelFormat format) const
{
    if (width <= 0 || height <= 0)
        return {};
    auto mat = std::make_shared<cv::Mat>(
        detail::pooledMat(height, width * int(bytesPerPixel(format)), CV_8UC1));
    return Texture::wrap(PixelBuffer::wrap(mat->data, width, height, mat->step, format, mat));
}

std::shared_ptr<PixelBufferPool> Device::makePool(int width, int height, PixelFormat format, size_t maxBuffers) const
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return std::make_shared<PixelBufferPool>(width, height, format, maxBuffers);
}

void Device::registerRawKernel(const std::string& name, RawKernelFn fn, RawKernelCheck check)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    r.kernels[name] = RawKernel{std::move(fn), std::move(check)};
}

void Device::registerRawKernelPass(const std::string& name, RawKernelSetup setup, RawKernelCheck check)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    r.kernels[name] = RawKernel{{}, std::move(check), std::move(setup)};
}

bool Device::hasRawKernel(const std::string& name)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    return r.kernels.count(name) != 0;
}

std::vector<std::string> Device::rawKernelNames()
{
    auto& r = rawRegistry();
    std::vector<std::string> names;
    {
        std::lock_guard lock(r.mutex);
        names.reserve(r.kernels.size());
        for (const auto& [name, kernel] : r.kernels)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kiplo::gpu
