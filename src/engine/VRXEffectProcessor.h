#pragma once
// The engine's fourth step: film grain, bloom and vignette, each at one strength (0 or less
// leaves it out).

#include "engine/VRXEffectorBase.h"

namespace kiplo {

class VRXEffectProcessor : public VRXEffectorBase {
public:
    explicit VRXEffectProcessor(std::string key);

    Published<double> grainIntensity{0};    // "grain"
    Published<double> bloomIntensity{0};    // "bloom"
    Published<double> vignetteIntensity{0}; // "vignette"

    // True when any of the three is above 0.
    bool hasEffect() const override;
    // Grain, then bloom, then vignette, each only above 0.
    void applyEffect(const gpu::Image& image, const Completion& completion) override;
    // "VideoEditFilmGrain" with "time" = milliseconds since 1970 mod 100, "radius" = strength
    // and the image's size.
    static gpu::Image applyGrain(const gpu::Image& image, double strength);
    // "VideoEditorShader_Cinema" with "radius" = strength × 0.85.
    static gpu::Image applyVignette(const gpu::Image& image, double strength);

private:
    void loadSettings();
    void setupBindings();
};

} // namespace kiplo
