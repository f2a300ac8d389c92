/*
 * Finds bright spots on the GPU, thins them out on the CPU and draws a star at each one that
 * remains. apply() leads the way: makeTexture() renders the image into a texture,
 * detectBrightSpots() runs the kernel and reads its buffers back, mergeNearbySpots() joins close
 * neighbours, and drawCrossStars() passes the result to the drawing kernel. The intensity sets the
 * limits of each stage. The detection pipeline is made in the constructor and must exist before a
 * detection; when a stage before the drawing fails or finds nothing, the input image is returned.
 */
#include "lens/LensEffectModel_Cross.h"

#include "effects/KernelCall.h"
#include "gpu/Context.h"
#include "gpu/Device.h"
#include "gpu/Kernel.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace kiplo {

namespace {

constexpr const char* kDetectKernel = "Lens_BrightSpot";
constexpr int kGroup = 16; // the detection's threadgroup side

// Intensities outside 0…1 (assigned directly) are held to it where they size buffers.
float unit(float intensity) { return std::isfinite(intensity) ? std::clamp(intensity, 0.0f, 1.0f) : 0.0f; }

std::string spotText(const LensSpot& s)
{
    return "위치: (" + toText(s.position[0]) + ", " + toText(s.position[1]) + "), 밝기: " + toText(s.brightness);
}

} // namespace

LensEffectModel_Cross::LensEffectModel_Cross() : LensEffectModel_Cross(Kiplo_GpuContextHelper::shared()) {}

LensEffectModel_Cross::LensEffectModel_Cross(Kiplo_GpuContextHelper& helper) : helper_(helper) { setupMetal(); }

LensEffectModel_Cross::~LensEffectModel_Cross() = default;

// The extra 1 keeps room for one spot at intensity 0. The default 0.5 gives 101 and full intensity
// 201.
uint32_t LensEffectModel_Cross::capacity(float intensity) { return uint32_t(unit(intensity) * 200.0f) + 1; }

// The three pieces don't meet: just below 0.3 the threshold is about 0.965 and at 0.3 it is 0.905;
// around 0.7 it drops from about 0.845 to 0.725. At 0.5 it is 0.875.
float LensEffectModel_Cross::threshold(float i)
{
    if (i < 0.3f)
        return 0.98f - 0.05f * i;
    if (i < 0.7f)
        return 0.95f - 0.15f * i;
    return 0.9f - 0.25f * i;
}

// Rises with the intensity while the detection threshold falls: 0.4 at intensity 0.5, and 0.5 at
// 1.
float LensEffectModel_Cross::minimumBrightness(float i) { return 0.3f + 0.2f * i; }

// Measured in the spots' 0…1 coordinates: 0.0375 at intensity 0.5, shrinking to 0.025 at 1, so
// stronger settings keep more neighbouring stars apart.
float LensEffectModel_Cross::mergeDistance(float i) { return 0.05f * (1.0f - 0.5f * i); }

float LensEffectModel_Cross::starSize(float i) { return i * 10.0f + 1.0f; }

void LensEffectModel_Cross::setupMetal()
{
    // Leaves the pipeline null, and detectBrightSpots() then returns no spots until this method
    // has run again with a context.
    if (!helper_.context())
        return;
    // The kernel library is built into the program: only the function can be missing.
    computePipelineState = helper_.device().pipeline(kDetectKernel);
    if (!computePipelineState)
        log(std::string("함수를 찾을 수 없음: ") + kDetectKernel);
}

gpu::Image LensEffectModel_Cross::apply(const gpu::Image& image)
{
    // The local pointer keeps the context alive for the whole detection.
    const std::shared_ptr<gpu::Context> context = helper_.context();
    if (!context) {
        log("컨텍스트를 찾을 수 없음");
        return image;
    }
    if (image.isEmpty())
        return image;
    const std::vector<LensSpot> spots = detectBrightSpots(image, *context);
    log("검출된 밝은 지점 목록: " + std::to_string(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i)
        log(std::to_string(i + 1) + ". " + spotText(spots[i]));
    if (spots.empty())
        return image;
    return drawCrossStars(image, spots);
}

gpu::Texture LensEffectModel_Cross::makeTexture(const gpu::Image& image, const gpu::Context& context,
                                                std::string* error) const
{
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // The pool is rebuilt only when the image size changes. This const method therefore alters the
    // mutable pool, one reason why an instance must stay on one thread at a time.
    if (!texturePool_ || texturePool_->width() != w || texturePool_->height() != h)
        texturePool_ = helper_.device().makePool(w, h, gpu::PixelFormat::BGRA8, 1);
    // Without a pool, or when it yields no buffer, a separately allocated buffer takes its place.
    gpu::PixelBuffer bitmap = texturePool_ ? texturePool_->acquire() : gpu::PixelBuffer();
    if (bitmap.isNull())
        bitmap = gpu::PixelBuffer(w, h, gpu::PixelFormat::BGRA8);
    if (bitmap.isNull() || !context.renderInto(image, bitmap, gpu::AlphaType::AlphaIsOne, error))
        return {};
    return gpu::Texture::wrap(bitmap);
}

std::vector<LensSpot> LensEffectModel_Cross::detectBrightSpots(const gpu::Image& image, const gpu::Context& context)
{
    const std::shared_ptr<const gpu::ComputePipeline> pipeline = computePipelineState;
    if (!pipeline) {
        log("Metal 리소스 초기화 실패");
        return {};
    }
    std::string error;
    gpu::Texture texture = makeTexture(image, context, &error);
    if (texture.isNull()) {
        log("텍스처 변환 실패: " + (error.empty() ? std::string("the image could not be rendered") : error));
        log("Metal 리소스 초기화 실패");
        return {};
    }
    const float i = intensity.value();
    // Read once, because the same number must size the spot buffer, limit the kernel and bound the
    // copy back.
    const uint32_t n = capacity(i);
    const float t = threshold(i);
    const uint32_t zero = 0;

    gpu::RawBindings bindings;
    bindings.textures = {texture};
    // The order is fixed by use: spots at 0, threshold at 1, the counter starting from zero at 2,
    // capacity at 3. Slots 2 and 0 are read back below.
    bindings.buffers = {gpu::DeviceBuffer(size_t(n) * sizeof(LensSpot)), gpu::DeviceBuffer::of(&t, sizeof t),
                        gpu::DeviceBuffer::of(&zero, sizeof zero), gpu::DeviceBuffer::of(&n, sizeof n)};
    // Rounds up to whole groups so the right and bottom edges are covered: a width of 1000 gives
    // 63 groups, or 1008 positions, which reach past the texture.
    const int groupsX = (texture.width() + kGroup - 1) / kGroup, groupsY = (texture.height() + kGroup - 1) / kGroup;
    if (!pipeline->dispatch(bindings, groupsX * kGroup, groupsY * kGroup)) {
        log("명령 버퍼 생성 실패");
        return {};
    }

    uint32_t total = 0;
    std::memcpy(&total, bindings.buffers[2].data(), sizeof total);
    log("전체 검출된 스팟 수: " + std::to_string(total));
    // The counter may exceed the buffer. With a capacity of 101 and a total of 500, only 101
    // entries are copied; trusting the total would read past the end.
    const uint32_t count = std::min(n, total);
    log("제한된 스팟 수: " + std::to_string(count));
    std::vector<LensSpot> spots;
    if (count > 0) {
        spots.resize(count);
        std::memcpy(spots.data(), bindings.buffers[0].data(), size_t(count) * sizeof(LensSpot));
        for (size_t k = 0; k < spots.size(); ++k)
            log("스팟 " + std::to_string(k) + ": " + spotText(spots[k]));
        // Merging lets each spot absorb only later ones, so the brightest must come first. Equally
        // bright spots keep the order in which the kernel stored them.
        std::stable_sort(spots.begin(), spots.end(),
                         [](const LensSpot& a, const LensSpot& b) { return a.brightness > b.brightness; });
        spots = mergeNearbySpots(spots);
    }
    previousSpots = spots;
    return spots;
}

// Greedy grouping: each unused spot that is bright enough becomes a seed and takes in the later
// unused spots near it. A spot joins one group at most, and dim spots that no seed takes in are
// left out of the result.
std::vector<LensSpot> LensEffectModel_Cross::mergeNearbySpots(const std::vector<LensSpot>& spots) const
{
    const size_t n = spots.size();
    if (n == 0)
        return spots;
    const float i = intensity.value();
    const float minimum = minimumBrightness(i);
    const float distance = mergeDistance(i);
    std::vector<bool> used(n, false);
    std::vector<LensSpot> result;
    for (size_t a = 0; a < n; ++a) {
        if (used[a])
            continue;
        const LensSpot& seed = spots[a];
        // Too dim to seed a star; a brighter seed may still absorb it.
        if (seed.brightness < minimum)
            continue;
        used[a] = true;
        float px = seed.position[0], py = seed.position[1];
        float b = seed.brightness;
        for (size_t c = a + 1; c < n; ++c) {
            if (used[c])
                continue;
            const LensSpot& other = spots[c];
            // Distances are taken from the seed's original position, not from the moving average,
            // so a chain of neighbours can't drag the group along. At 0.0375 the reach is 37.5
            // pixels across a width of 1000 but 75 along a height of 2000.
            const float dx = seed.position[0] - other.position[0], dy = seed.position[1] - other.position[1];
            if (std::sqrt(dx * dx + dy * dy) < distance) {
                // Weighted by the running maximum, not by the sum of the merged brightnesses.
                px = (px * b + other.position[0] * other.brightness) / (b + other.brightness);
                py = (py * b + other.position[1] * other.brightness) / (b + other.brightness);
                // Updated after both coordinates so that they share one weight. A seed at x 0.50
                // with brightness 1.0 and a neighbour at 0.52 with 0.6 give (0.50 + 0.312) / 1.6 =
                // 0.5075, and the brightness stays 1.0.
                b = std::max(b, other.brightness);
                used[c] = true;
            }
        }
        LensSpot merged;
        merged.position[0] = px;
        merged.position[1] = py;
        merged.brightness = b;
        result.push_back(merged);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const LensSpot& x, const LensSpot& y) { return x.brightness > y.brightness; });
    log("병합 전 스팟 수: " + std::to_string(n) + ", 병합 후 스팟 수: " + std::to_string(result.size()));
    return result;
}

gpu::Image LensEffectModel_Cross::drawCrossStars(const gpu::Image& image, const std::vector<LensSpot>& spots) const
{
    // The spots travel as raw bytes, so a change to the layout of LensSpot must be matched in the
    // drawing kernel.
    gpu::Bytes bytes;
    bytes.data.resize(spots.size() * sizeof(LensSpot));
    if (!spots.empty())
        std::memcpy(bytes.data.data(), spots.data(), bytes.data.size());
    const gpu::Params params = {
        {"brightSpots", std::move(bytes)},
        {"starSize", starSize(intensity.value())},
        {"brightSpotsCount", int64_t(spots.size())},
    };
    return runKernel(gpu::Kernel::named("Lens_Cross"), image, params, gpu::PixelFormat::BGRA8);
}

} // namespace kiplo
