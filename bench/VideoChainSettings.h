#pragma once
// The whole video chain the video benchmarks run: brightness and contrast, the filter
// "KD Ektar 100.jpg" at 0.8 (its table loaded), grain 0.3, the first overlay at 0.7, and a 4:5
// frame with padding 1 and corner 2.

#include "engine/VRXEffectManager.h"

namespace kiplo::bench {

inline void useWholeVideoChain(VRXEffectManager_Video& m)
{
    m.basicProcessor.brightness = 0.2;
    m.basicProcessor.contrast = 0.3;
    m.filterProcessor.currentPreset = "KD Ektar 100.jpg";
    m.filterProcessor.currentIntensity = 0.8;
    m.filterProcessor.loadLookupImage("KD Ektar 100.jpg");
    m.effectProcessor.grainIntensity = 0.3;
    m.overlayProcessor.currentOverlayIndex = 0;
    m.overlayProcessor.currentIntensity = 0.7;
    m.frameProcessor.currentRatio = 7; // 4:5
    m.frameProcessor.currentPadding = 1;
    m.frameProcessor.currentCorner = 2;
}

} // namespace kiplo::bench
