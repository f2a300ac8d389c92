#pragma once
// Base of the film looks. A look overrides apply() (a GPU image and a strength in, the styled
// image out) and, when it keeps per-clip state, resetClipState(). A look is driven by one
// caller at a time, frame after frame.

#include "effects/EffectParameters.h"
#include "effects/FilterObjects.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kiplo {

class Kiplo_Effector {
public:
    Kiplo_Effector();
    virtual ~Kiplo_Effector();

    // Frame counter: most looks add 1 per apply and pass it to their kernels as a time.
    int64_t effectCount = 0;
    // Style settings held for the callers.
    float vintage = 0;
    float bloom = 0;
    float tone = 0;
    Kiplo_MovieEffect_Common commonFilter;
    // The look's own lookup filter and its table image, loaded on first use by applyLut.
    ColorLookupFilter lutFilter;
    std::optional<gpu::PlatformImage> lookupImage;
    // True when the look renders a still photo instead of a video frame.
    bool _isPhoto = false;
    Kiplo_Star_Glitter glitterEffect;

    // The bundle table `name` at `intensity` over the image. The table is loaded once per look;
    // while it is missing (or the lookup yields nothing) the image comes back unchanged and the
    // next call tries again.
    gpu::Image applyLut(const gpu::Image& image, const std::string& name, float intensity);
    // The look's class name, e.g. "Kiplo_Effector_VHS".
    std::string typeName() const;
    // Sets effectCount back to 0.
    virtual void resetClipState();
    // The base returns the image unchanged.
    virtual gpu::Image apply(const gpu::Image& image, float value);
    // The inputs apply reads, declared beside each look: "strength" is apply's value, "bloom"
    // the bloom property. A look that declares no "strength" ignores the value.
    virtual EffectParameters parameters() const { return {}; }
};

// Colour-matrix pass: red × (1 + 0.05 x), green × (1 + 0.1 x), blue × (1 − 0.1 x).
class Kiplo_Cinema_TealOrange : public Kiplo_Effector {
public:
    static constexpr EffectParameter kMatrixParameters[] = {{"strength", 0, 1, 0, 0.0f}};
    static gpu::Image matrix(const gpu::Image& image, float x);
};

} // namespace kiplo
