#pragma once
// The "tone" look of the editors: a colour from a fixed nine-colour palette, picked by a
// position from −1 to 1, laid over the picture in overlay mode.

#include "effectview/CIFilterWrapper.h"
#include "gpu/CIFilter.h"
#include "gpu/Image.h"
#include "platform/Color.h"

#include <array>

namespace kiplo {

class VideoEditor_Filter_Temperature {
public:
    // Holds "CITemperatureAndTint" and a wrapper for it; the operations below use neither.
    VideoEditor_Filter_Temperature();

    ci::Filter ciFilter;  // "CITemperatureAndTint"
    CIFilterWrapper gpuFilter; // unconfigured

    // 000D83, 410083, 83006E, 834700, 868686, 827840, 658240, 007B83, 510083 (alpha 1), made
    // once; entry k sits at position −1 + k/4.
    static const std::array<Rgba, 9>& palette();
    // The palette colour at `position`, blended between its two neighbours (double precision).
    // Below −1 gives the first colour, above 1 the last; a position that is not a number reads
    // as 0.
    static Rgba paletteColor(double position);
    // The intensity at which blendOverlay lays the colour: 1.2 s² + 0.2 in single precision,
    // unclamped (1.4 at strength ±1 extrapolates past the colour).
    static float overlayIntensity(float strength);
    // The palette colour at `position` as a solid image, overlay-blended over `image` at
    // overlayIntensity(strength).
    static gpu::Image blendOverlay(const gpu::Image& image, float position, float strength);
};

} // namespace kiplo
