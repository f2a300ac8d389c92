/*
 * Runs one photo through three stages: a GPU pass that writes candidate points into a buffer, a
 * CPU stage that ranks and thins them, and a render kernel that draws what is left. `run` drives
 * the order: it clears the two member buffers, fills them through `executeComputePass`, reads them
 * with `readBrightPoints` and hands the result to `renderGlitter`. Its early exits go through
 * `renderGlitter` too, with an empty list, so the completion is called from that one method. The
 * buffers are reused from run to run and sized at construction, which is why runs on one instance
 * must not overlap.
 */
#include "effects/glitter/MetalGlitterEffect.h"

#include "effects/KernelCall.h"
#include "gpu/Kernel.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace kiplo {

// ---- GpuTextureManager

GpuTextureManager& GpuTextureManager::shared()
{
    static SharedInstance<GpuTextureManager> instance;
    return instance.get();
}

std::optional<gpu::Texture> GpuTextureManager::makeTexture(const gpu::Image& image) const
{
    const auto context = Kiplo_GpuContextHelper::shared().context();
    if (!context || image.isEmpty())
        return std::nullopt;
    gpu::PixelBuffer pixels = context->render(image, gpu::PixelFormat::RGBA8, gpu::AlphaType::AlphaIsOne);
    if (pixels.isNull())
        return std::nullopt;
    return gpu::Texture::wrap(pixels);
}

// ---- MetalGlitterEffect

std::vector<uint8_t> MetalGlitterEffect::Parameters::bytes() const
{
    // The fields are copied one by one because the struct itself is padded to 16 bytes by its
    // 4-byte alignment, while the kernel's block ends after the flag at byte 12.
    std::vector<uint8_t> out(13, 0);
    std::memcpy(out.data(), &brightness, 4);
    std::memcpy(out.data() + 4, &maxPoints, 4);
    std::memcpy(out.data() + 8, &minDistance, 4);
    out[12] = adaptiveThreshold ? 1 : 0;
    return out;
}

// Each shorter constructor delegates to the next, so `setupBuffers` runs once, in the last one.
MetalGlitterEffect::MetalGlitterEffect() : MetalGlitterEffect(Kiplo_GpuContextHelper::shared().context()) {}

MetalGlitterEffect::MetalGlitterEffect(std::shared_ptr<gpu::Context> ctx) : MetalGlitterEffect(std::move(ctx), Parameters())
{
}

MetalGlitterEffect::MetalGlitterEffect(std::shared_ptr<gpu::Context> ctx, Parameters params)
    : context(std::move(ctx)), parameters(params)
{
    // Needs `parameters` to be set already, since the buffer size comes from it. A virtual call in
    // a constructor does not reach an override in a derived class; such a class has to call its
    // own version itself.
    setupBuffers();
}

MetalGlitterEffect::~MetalGlitterEffect() = default;

void MetalGlitterEffect::setupBuffers()
{
    counterBuffer = gpu::DeviceBuffer(4);
    // A negative maxPoints counts as 0; the default of 500 gives 8000 bytes. The size is fixed
    // here, so call `setupBuffers` again after raising parameters.maxPoints.
    brightPointsBuffer = gpu::DeviceBuffer(size_t(std::max(0, parameters.maxPoints)) * 16);
}

void MetalGlitterEffect::executeComputePass(const gpu::Texture& texture, gpu::DeviceBuffer& counter,
                                            gpu::DeviceBuffer& points, const gpu::DeviceBuffer& params)
{
    const auto pipeline = gpu::Device::shared().pipeline("BrightPixelDetect");
    if (!pipeline)
        throw GlitterComputeError(-1, "Failed to load compute function");
    log("executeComputePass");
    if (!context || texture.isNull())
        throw GlitterComputeError(-2, "Failed to create command buffer or encoder");
    // Threadgroups of the pipeline's execution width by as many rows as fit in one group.
    constexpr int executionWidth = 32, maxThreads = 1024;
    constexpr int groupHeight = maxThreads / executionWidth;
    // Rounds up so that a partial strip at the right or bottom edge is still scanned: a width of
    // 1080 gives 34 groups, or 1088 threads. The grid can therefore reach past the texture.
    const int groupsX = (texture.width() + executionWidth - 1) / executionWidth;
    const int groupsY = (texture.height() + groupHeight - 1) / groupHeight;
    gpu::RawBindings bindings;
    bindings.textures = {texture};
    bindings.buffers = {counter, points, params};
    if (!pipeline->dispatch(bindings, groupsX * executionWidth, groupsY * groupHeight))
        throw GlitterComputeError(-2, "Failed to create command buffer or encoder");
}

void MetalGlitterEffect::run(const gpu::Texture& texture, float p0, float p1, const TextureCompletion& completion)
{
    if (!counterBuffer || !brightPointsBuffer) {
        log("Buffers are not initialized");
        renderGlitter({}, completion, texture, p0, p1);
        return;
    }
    // The buffers still hold the previous pass. A stale count would let `readBrightPoints` return
    // points of an earlier run.
    std::fill_n(counterBuffer->data(), counterBuffer->size(), uint8_t(0));
    std::fill_n(brightPointsBuffer->data(), brightPointsBuffer->size(), uint8_t(0));
    const std::vector<uint8_t> bytes = parameters.bytes();
    const gpu::DeviceBuffer params = gpu::DeviceBuffer::of(bytes.data(), bytes.size());
    if (params.size() != 13) {
        log("Failed to create parameters buffer");
        renderGlitter({}, completion, texture, p0, p1);
        return;
    }
    // Only GlitterComputeError leads to the fallback. An override of `executeComputePass` that
    // throws another type ends `run` without calling the completion.
    try {
        executeComputePass(texture, *counterBuffer, *brightPointsBuffer, params);
    } catch (const GlitterComputeError& error) {
        log(std::string("Compute operation failed: ") + error.what());
        renderGlitter({}, completion, texture, p0, p1);
        return;
    }
    // Kept outside the try block: an error thrown by the completion itself must not land in the
    // handler above, which would call the completion a second time.
    renderGlitter(readBrightPoints(), completion, texture, p0, p1);
}

std::vector<MetalBrightnessPoint> MetalGlitterEffect::readBrightPoints() const
{
    std::vector<MetalBrightnessPoint> out;
    if (!counterBuffer || !brightPointsBuffer || counterBuffer->size() < 4)
        return out;
    // The count is not taken at face value but capped before it is used for reading. With
    // maxPoints 500 and a counter of 800, the 8000-byte buffer has room for 666 slots, and 500 are
    // read.
    uint32_t counter = 0;
    std::memcpy(&counter, counterBuffer->data(), 4);
    // The kernel writes 12-byte slots into a buffer allocated at 16 bytes a point.
    const size_t n = std::min<size_t>({counter, size_t(std::max(0, parameters.maxPoints)),
                                       brightPointsBuffer->size() / 12});
    for (size_t i = 0; i < n; ++i) {
        float v[3];
        std::memcpy(v, brightPointsBuffer->data() + i * 12, 12);
        if (v[0] < 0 || v[1] < 0)
            continue;
        out.push_back({v[0], v[1], v[2], 1.0f});
    }
    return out;
}

std::optional<std::vector<BrightnessPoint>> MetalGlitterEffect::filterBrightPoints(
    const std::vector<BrightnessPoint>& points, float merge)
{
    if (points.empty())
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                              [](const auto& a, const auto& b) { return a.brightness < b.brightness; });
    const float low = lo->brightness, range = hi->brightness - low;
    std::vector<BrightnessPoint> sorted = points;
    // Stretches the values over the full range: 0.5, 0.75 and 1.0 become 0, 0.5 and 1. The weakest
    // point drops to 0 but stays in the list. Equal values would divide by zero, hence the fixed
    // 1.
    for (auto& p : sorted)
        p.brightness = range > 0 ? (p.brightness - low) / range : 1.0f;
    // The order decides who survives below: of two close points the brighter is met first and
    // kept. Ties stay in input order, which makes the result repeatable.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.brightness > b.brightness; });
    std::vector<BrightnessPoint> kept;
    for (const auto& p : sorted) {
        // Compares with kept points only; a dropped one no longer blocks its neighbours. With
        // merge 0.02 and points on one row at x 0.10, 0.115 and 0.13, brightest first, the second
        // is dropped and the third stays, being 0.03 from the first.
        const bool tooClose = std::any_of(kept.begin(), kept.end(), [&](const BrightnessPoint& k) {
            return std::hypot(p.x - k.x, p.y - k.y) < merge;
        });
        if (!tooClose)
            kept.push_back(p);
    }
    return kept;
}

void MetalGlitterEffect::renderGlitter(const std::vector<MetalBrightnessPoint>& points,
                                       const TextureCompletion& completion, const gpu::Texture& texture, float p0,
                                       float p1)
{
    std::vector<BrightnessPoint> converted;
    converted.reserve(points.size());
    for (const auto& p : points)
        converted.push_back({p.x, p.y, p.brightness});
    auto filtered = filterBrightPoints(converted, mergeDistance);
    log("brightPoints : " + (filtered ? describe(*filtered) : std::string("nil")));
    if (!filtered || filtered->empty()) {
        log("brightPoints is nil");
        completion(texture);
        return;
    }
    // The list is sorted brightest first, so cutting the tail removes the weakest points.
    if (filtered->size() > maxGlints)
        filtered->resize(maxGlints);

    // Four floats a point, the last one filling the padding. Without it each following point would
    // be read from the wrong offset. Twenty points make 80 floats, or 320 bytes.
    std::vector<float> raw;
    raw.reserve(filtered->size() * 4);
    for (const auto& p : *filtered)
        raw.insert(raw.end(), {p.x, p.y, p.brightness, 0.0f});
    const gpu::Image photo = gpu::Image::fromBuffer(texture.buffer(), true);
    const gpu::Params params = {{"brightPoints", gpu::Bytes::of(raw)},
                                {"pointCount", int64_t(filtered->size())},
                                {"params", gpu::Bytes::of(std::vector<float>{p0, p1})}};
    const gpu::Image glittered =
        runKernel(gpu::Kernel::named("MetalGlitter"), photo, params, gpu::PixelFormat::RGBA16F);
    // A failed render falls back to the input texture, so the caller still gets a picture.
    const auto out = GpuTextureManager::shared().makeTexture(glittered);
    completion(out ? *out : texture);
}

std::string describe(const std::vector<BrightnessPoint>& points)
{
    std::ostringstream text;
    text << "[";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i)
            text << ", ";
        text << "BrightnessPoint(position: (" << toText(points[i].x) << ", " << toText(points[i].y)
             << "), brightness: " << toText(points[i].brightness) << ")";
    }
    text << "]";
    return text.str();
}

} // namespace kiplo
