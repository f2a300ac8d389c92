#pragma once
// Glitter on a photo: the brightest small spots are found by the compute kernel
// "BrightPixelDetect", the 20 strongest well-separated ones are kept, and the render kernel
// "MetalGlitter" draws a glint at each. `GpuTextureManager` turns GPU images into textures for
// it. One effect instance serves one photo, on one thread; `run` answers on that thread before
// it returns.

#include "gpu/Context.h"
#include "gpu/Device.h"
#include "gpu/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiplo {

class GpuTextureManager {
public:
    static GpuTextureManager& shared();

    // The image rendered into an 8-bit RGBA texture through the shared context; none when
    // there is no context or the render fails.
    std::optional<gpu::Texture> makeTexture(const gpu::Image& image) const;
};

struct MetalBrightnessPoint {
    float x = 0, y = 0; // normalised, top-left origin
    float brightness = 0;
    float radius = 1.0f;
    bool operator==(const MetalBrightnessPoint&) const = default;
};

// 16 bytes on the GPU: x, y, brightness, 4 bytes of padding.
struct BrightnessPoint {
    float x = 0, y = 0;
    float brightness = 0;
    bool operator==(const BrightnessPoint&) const = default;
};

// A failed compute pass: domain "MetalGlitterEffect", a code and a description.
class GlitterComputeError : public std::runtime_error {
public:
    GlitterComputeError(int code, const std::string& description)
        : std::runtime_error(description), code(code) {}
    const std::string domain = "MetalGlitterEffect";
    int code;
};

class MetalGlitterEffect {
public:
    struct Parameters {
        float brightness = 0.8f;
        int32_t maxPoints = 500;
        float minDistance = 5.0f;
        bool adaptiveThreshold = true;
        // The 13 bytes the detection kernel reads: brightness at 0, maxPoints at 4,
        // minDistance at 8, adaptiveThreshold (1 = true) at 12.
        std::vector<uint8_t> bytes() const;
    };

    using TextureCompletion = std::function<void(const gpu::Texture&)>;

    // On the shared context helper's context; sets up its buffers.
    MetalGlitterEffect();
    explicit MetalGlitterEffect(std::shared_ptr<gpu::Context> context);
    MetalGlitterEffect(std::shared_ptr<gpu::Context> context, Parameters parameters);
    virtual ~MetalGlitterEffect();

    std::shared_ptr<gpu::Context> context;
    std::optional<gpu::DeviceBuffer> brightPointsBuffer; // maxPoints × 16 bytes
    std::optional<gpu::DeviceBuffer> counterBuffer;      // 4 bytes
    Parameters parameters;

    // Allocates (and zeroes) the counter and the points buffer.
    virtual void setupBuffers();
    // The detection pass over `texture`; throws GlitterComputeError (code −1: no
    // "BrightPixelDetect", −2: nothing to run it on).
    virtual void executeComputePass(const gpu::Texture& texture, gpu::DeviceBuffer& counter,
                                    gpu::DeviceBuffer& points, const gpu::DeviceBuffer& params);

    // Detects, filters and draws; calls `completion` exactly once, on this thread, before it
    // returns: with the glittered texture, or with `texture` itself when nothing was found or a
    // step failed. p0 and p1 set the glints' size and strength.
    void run(const gpu::Texture& texture, float p0, float p1, const TextureCompletion& completion);

    // The points the last pass wrote: min(counter, maxPoints) slots of 12 bytes, slots with a
    // negative coordinate skipped.
    std::vector<MetalBrightnessPoint> readBrightPoints() const;
    // Brightness normalised to 0…1 over the points (1 for all when they are equal), sorted
    // brightest first (stable), then a point closer than `mergeDistance` to one already kept is
    // dropped. None for no points.
    static std::optional<std::vector<BrightnessPoint>> filterBrightPoints(const std::vector<BrightnessPoint>& points,
                                                                          float mergeDistance);
    // Filters with 0.02, keeps the first 20 and draws them over the texture (16-bit float),
    // turned back into a texture for the completion.
    void renderGlitter(const std::vector<MetalBrightnessPoint>& points, const TextureCompletion& completion,
                       const gpu::Texture& texture, float p0, float p1);

    static constexpr float mergeDistance = 0.02f;
    static constexpr size_t maxGlints = 20;
};

// "[BrightnessPoint(position: (x, y), brightness: b), …]"
std::string describe(const std::vector<BrightnessPoint>& points);

} // namespace kiplo
