#pragma once
// The video editor's effect settings ("VideoEditKey_" keys of the user defaults) and its single
// effect steps: the colour lookup loaded from the settings, the vintage step (cinema kernel and
// contrast), the grain step and a halation step. Each owner makes its own processor and uses it
// from one thread. Making one writes the missing defaults first.

#include "effectview/CIFilterWrapper.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "effects/FilterObjects.h"
#include "effects/Kiplo_Effector.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "gpu/CIFilter.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"

#include <functional>
#include <memory>

namespace kiplo {

namespace VideoEditKey {
inline constexpr const char* FilterName = "VideoEditKey_FilterName";
inline constexpr const char* FilterRadius = "VideoEditKey_FilterRadius";
inline constexpr const char* Bloom = "VideoEditKey_Bloom";
inline constexpr const char* Grain = "VideoEditKey_Grain";
inline constexpr const char* Vintage = "VideoEditKey_Vintage";
inline constexpr const char* Tone = "VideoEditKey_Tone";
inline constexpr const char* Speed = "VideoEditKey_Speed";
} // namespace VideoEditKey

// The phases of a press held on the video (or outside a popup over it).
enum class VideoHoldPhase { began, ended };

// The video editor on screen, as far as the processor and the popups over it need it: the editor
// registers, while it is current, how it reloads its video at a new speed, what a press held on
// the video does (the unedited video while it lasts) and how it lays itself out again when a
// popup goes; it clears them when it goes. Each call is false when no editor registered it.
class KiploRND_VideoEditor_Current {
public:
    static void setUpdateSpeed(std::function<void()> updateSpeed);
    static bool updateSpeed();
    static void setVideoViewLongPressed(std::function<void(VideoHoldPhase)> held);
    static bool videoViewLongPressed(VideoHoldPhase phase);
    static void setLayoutAnimated(std::function<void()> layout);
    static bool layoutAnimated();
};

class KiploRND_VideoProcessor {
public:
    KiploRND_VideoProcessor();
    ~KiploRND_VideoProcessor();

    ColorLookupFilter lutFilter;
    // False once a lookup image named in the settings was missing.
    bool useLut = true;
    float bloom = 0;
    float grain = 0;
    float vintage = 0;
    float tone = 0;
    float speed = 1;
    bool blockEffect = false;
    // The look of the chosen video preset.
    std::shared_ptr<Kiplo_Effector> effector;
    ci::Filter bignette_CiFilter; // "CIVignette"
    ci::Filter bloom_CiFilter;    // "CIBloom"
    ci::Filter noise_CiFilter;    // "CINoiseReduction"
    CIFilterWrapper bignette_Filter;
    CIFilterWrapper bloom_Filter;
    CIFilterWrapper noise_Filter;
    VideoEditor_Filter_Temperature toneFilter;
    Kiplo_MovieEffect_Common commonFilter;
    gpu::Kernel effectKernel;      // "VideoEditFilmGrain"
    gpu::Kernel halationKernel;    // "VideoEditorShader_Halation"
    gpu::Kernel halationRedKernel; // "VideoEditorShader_Halation_RED"
    gpu::Kernel cinemaKernel;      // "VideoEditorShader_Cinema"
    // The grain step's "time".
    double renderCount = 0;
    bool isExportMode = false;
    gpu::Size currentRenderSize{1920, 1080};

    // Loads the lookup table named under "VideoEditKey_FilterName" ("Nature.png" when the key
    // holds no text) and the intensity under "VideoEditKey_FilterRadius". A missing table is
    // logged, turns useLut off and keeps the previous table.
    void changeLutFile();
    // Takes `newEffector` when given (its clip state reset) and reloads bloom, grain, vintage,
    // tone and speed; a changed speed asks the current video editor to reload.
    void loadSettings(std::shared_ptr<Kiplo_Effector> newEffector = nullptr);
    // Cinema kernel with "radius" vintage × 0.85, then contrast 1 + 0.1 vintage; vintage 0
    // returns the image itself.
    gpu::Image applyVintage(const gpu::Image& image) const;
    // Grain kernel with "time" renderCount, "radius" grain × longer side / 1920 and the image's
    // size; grain 0 returns the image itself.
    gpu::Image applyGrain(const gpu::Image& image) const;
    // Halation kernel with "radius" bloom; bloom 0 returns the image itself.
    gpu::Image applyHalation(const gpu::Image& image) const;
    // Back to the empty state: no table, everything at 0 (speed 1), wrappers emptied.
    void reset();

    // The seven settings with their defaults, written where the store holds nothing.
    static void writeMissingDefaults();

private:
    void readStrengths();
};

} // namespace kiplo
