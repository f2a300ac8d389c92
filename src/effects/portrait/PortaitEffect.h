#pragma once
// The portrait look of the portrait editor: the background is softened with a hexagonal bokeh,
// coloured by the portrait film and blurred, while the person is colour-matched, skin-smoothed
// and sharpened. Every radius and amount scales with the photo's width (g = width / 4000), so a
// preview and the full-size picture differ only in resolution. The class name is spelled so
// throughout the system.

#include "gpu/Image.h"

#include <cstdint>

namespace kiplo {

class PortaitEffect {
public:
    // `mask`: red 1 on the person, 0 on the background (stretched over the photo). `a` effect
    // strength, `b` beauty, `c` blend, each 0…1. Reads the portrait film panel's film and
    // opacity and the camera's film opacity (FilterSettings, "key_filterOpacity"). Builds a lazy
    // graph; the photo itself when the graph yields nothing.
    static gpu::Image apply(const gpu::Image& image, const gpu::Image& mask, float a, float b, float c);

    // What one render derives from the sliders and g = image width / 4000.
    struct Parameters {
        float bokehRadius;      // g × 60 a
        float bokehBrightness;  // 0.3 a + 0.55
        float glowIntensity;    // 0.6 c
        float personBrightness; // 0.05 a
        float skinAmount;       // 0.3 b + 0.8 b g
        int32_t surfaceRadius;  // surfaceBlurRadius(b, g)
        float unsharpAmount;    // 0.2 a g + 2 a g²
        bool filmPass;          // c ≠ 0: the background gets the film at radius and bloom c
        float backgroundBlur;   // 0.2 c g (0 without the film pass)
        bool operator==(const Parameters&) const = default;
    };
    static Parameters parameters(float a, float b, float c, float g);

    // The surface-blur radius of the person path: trunc(b × 5) + trunc(b × 10 × g), 1 when
    // that is below 2.
    static int32_t surfaceBlurRadius(float b, float g);
    // The unsharp mask's radius (its default: only the amount is set).
    static constexpr float unsharpRadius = 2.5f;
    // Drops the decoded look table (tests).
    static void clearLookCache();
};

} // namespace kiplo
