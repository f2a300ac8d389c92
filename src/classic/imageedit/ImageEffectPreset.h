#pragma once
// The effect presets of the classic image editor: a named set of the eight control values with,
// for most, a film look of their own (a new look per preset). The table is made anew for each
// preset strip; the strip, the effect panel and the editor share the preset objects.

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class Kiplo_Effector;

class ImageEffectPreset {
public:
    std::string name;
    float grain = 0;
    float bloom = 0;
    float vintage = 0;
    float tone = 0;
    float blend = 0;
    float glitch = 0;
    float bright = 0;
    float blur = 0;
    // The preset's film look; empty for presets without one.
    std::shared_ptr<Kiplo_Effector> cinemaEffect;

    // The 18 presets in order, each with a new look.
    static std::vector<std::shared_ptr<ImageEffectPreset>> makeList();
    // The preset named `name` of `list` that has a look (the panel restores only those), or none.
    static std::shared_ptr<ImageEffectPreset> restorable(const std::vector<std::shared_ptr<ImageEffectPreset>>& list,
                                                         const std::string& name);
};

} // namespace kiplo
