#pragma once
// The seventeen cinema presets ("Original", "DAY", "CINEMA" … "LALA") and the manager that
// builds the catalogue and applies a preset to an image at an intensity. Every user builds its
// own manager, and with it its own preset objects and looks, and uses them from one thread.

#include "effects/Kiplo_Effector.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

// One preset: nine numbers and an optional look. Only `vintage`, `tone` and `saturation` take
// part in applying it; the others are carried for the panels.
class Kiplo_PhotoCinemaPreset {
public:
    std::string name;
    float grain = 0;
    float bloom = 0;
    float vintage = 0;    // the overlay's strength and the look's vintage
    float tone = 0;       // the overlay colour's position (−1…1); 0 = no overlay
    float blend = 0;
    float glitch = 0;
    float bright = 0;
    float blur = 0;
    float saturation = 0; // 0 = no saturation step
    std::unique_ptr<Kiplo_Effector> cinemaEffect;
};

using CinemaPresetPtr = std::shared_ptr<Kiplo_PhotoCinemaPreset>;

class Kiplo_photoCinemaPreset_Manager {
public:
    // Makes the video processor (which writes its missing defaults), the tone filter, the six
    // kernels and the seventeen presets, each look made just before its preset.
    Kiplo_photoCinemaPreset_Manager();
    ~Kiplo_photoCinemaPreset_Manager();

    KiploRND_VideoProcessor videoProcessor;
    VideoEditor_Filter_Temperature toneFilter;
    gpu::Kernel effectKernel;      // "VideoEditFilmGrain"
    gpu::Kernel blurKernel;        // "VideoEditorShader_Blur"
    gpu::Kernel bloomKernel;       // "VideoEditorShader_Bloom"
    gpu::Kernel halationKernel;    // "VideoEditorShader_Halation"
    gpu::Kernel halationRedKernel; // "VideoEditorShader_Halation_RED"
    gpu::Kernel cinemaKernel;      // "VideoEditorShader_Cinema"
    std::vector<CinemaPresetPtr> presets;

    // The first preset named exactly `name`, or null.
    CinemaPresetPtr preset(const std::string& name) const;

    // 1. tone ≠ 0: the palette overlay at `tone` with strength |vintage| × 0.5 + 0.2;
    // 2. saturation ≠ 0: saturation 1 + saturation;
    // 3. with a look: its vintage set to the preset's, _isPhoto set, and the look applied at
    //    `intensity`. Steps 1 and 2 run at every intensity, 0 included. "Original" returns the
    //    image itself. The preset's look is changed (step 3).
    gpu::Image applyPreset(const gpu::Image& image, Kiplo_PhotoCinemaPreset& preset, float intensity) const;
};

} // namespace kiplo
