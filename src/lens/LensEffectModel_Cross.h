#pragma once
// The star-cross lens: finds the brightest points of the photo with the raw kernel
// "Lens_BrightSpot", merges points that lie close together and draws a star on each with
// "Lens_Cross". The number of points, the threshold, the merge distance and the star size follow
// the intensity I. Detection runs on the calling thread and waits for the device; one instance
// is used by one thread at a time.

#include "lens/LensEffectModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kiplo {

class Kiplo_GpuContextHelper;

namespace gpu {
class ComputePipeline;
class Context;
class PixelBufferPool;
class Texture;
} // namespace gpu

// One bright point: position in 0…1 of the width and height, brightness 0…1. The 16-byte
// layout of the spot buffers and of the star kernel's parameter.
struct LensSpot {
    float position[2] = {0, 0};
    float brightness = 0;
    float padding = 0;
};
static_assert(sizeof(LensSpot) == 16);

class LensEffectModel_Cross : public LensEffectModel {
public:
    // The helper gives the render context (the shared one unless a test passes its own).
    LensEffectModel_Cross();
    explicit LensEffectModel_Cross(Kiplo_GpuContextHelper& helper);
    ~LensEffectModel_Cross() override;

    std::string name() const override { return "Cross"; }
    // At 0 the brightest point still gets a small star.
    EffectParameters parameters() const override { return kParameters; }

    // No context: logs "컨텍스트를 찾을 수 없음" and returns the input. Otherwise the detected
    // spots are logged; none returns the very input, else the stars over it.
    gpu::Image apply(const gpu::Image& image) override;

    // Builds the "Lens_BrightSpot" pipeline; without a context nothing happens.
    void setupMetal();
    // The bright spots of `image`, merged, brightest first; empty on any failure (logged).
    std::vector<LensSpot> detectBrightSpots(const gpu::Image& image, const gpu::Context& context);
    // Merges spots (sorted brightest first) that lie within the merge distance of a seed.
    std::vector<LensSpot> mergeNearbySpots(const std::vector<LensSpot>& spots) const;
    // "Lens_Cross" over `image` with the spots, BGRA8 of the input's size.
    gpu::Image drawCrossStars(const gpu::Image& image, const std::vector<LensSpot>& spots) const;
    // The image rendered into a texture (a buffer reused between calls of one size); null on
    // failure with the reason in `error`.
    gpu::Texture makeTexture(const gpu::Image& image, const gpu::Context& context, std::string* error) const;

    // The settings that follow the intensity.
    static uint32_t capacity(float intensity);        // ⌊200 I⌋ + 1
    static float threshold(float intensity);          // 0.98 − 0.05 I / 0.95 − 0.15 I / 0.9 − 0.25 I
    static float minimumBrightness(float intensity);  // 0.3 + 0.2 I
    static float mergeDistance(float intensity);      // 0.05 (1 − 0.5 I)
    static float starSize(float intensity);           // 10 I + 1

    // The result of the last detection; nothing reads it.
    std::vector<LensSpot> previousSpots;
    static constexpr int maxPersistFrames = 3;
    std::vector<int> spotPersistCount;
    // The detection pipeline, made at creation (tests may replace it).
    std::shared_ptr<const gpu::ComputePipeline> computePipelineState;

private:
    Kiplo_GpuContextHelper& helper_;
    mutable std::shared_ptr<gpu::PixelBufferPool> texturePool_;
};

} // namespace kiplo
