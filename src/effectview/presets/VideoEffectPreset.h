#pragma once
// The nineteen video presets: starting points for the video editor's effect settings (grain,
// bloom, vintage, tone and playback speed) with a film look. A copy shares its look.

#include "effects/Kiplo_Effector.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

struct VideoEffectPreset {
    std::string name;
    float grain = 0;
    float bloom = 0;
    float vintage = 0;
    float tone = 0; // −1 … 1
    float speed = 1;
    std::shared_ptr<Kiplo_Effector> effector;

    // "VideoEffectPreset(name: DAY, grain: 0.1, bloom: 0.3, vintage: 0.2, tone: -0.1, speed: 1.0,
    // effector: Kiplo_Effector)", as the log prints a preset.
    std::string describe() const;
};

// A new catalogue: "ORIGIN", "DAY", "CINEMA" … "WEDDING", each with a new look ("DAY" and
// "WEDDING" the base look, which changes nothing; "MINI" given its kernel first).
std::vector<VideoEffectPreset> makeVideoEffectPresets();

} // namespace kiplo
