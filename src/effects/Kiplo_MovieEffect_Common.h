#pragma once
// The shared kernels and passes of the film looks: grain, cinema vignette, bloom, halation and
// colour tint, the two colour-matrix passes, the filmic curve, the centre-area blend and the
// highlight/shadow step. Every pass builds a lazy image and renders nothing, except the
// highlight/shadow step, which renders its input through the shared context first. A pass whose
// kernel yields nothing hands its input on.

#include "effects/EffectParameters.h"
#include "effects/FilterObjects.h"
#include "gpu/CIFilter.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"
#include "platform/Color.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kiplo {

class Kiplo_MovieEffect_Common {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    Kiplo_MovieEffect_Common();
    virtual ~Kiplo_MovieEffect_Common() = default;

    gpu::Kernel effect_ColorGrain;    // "Kiplo_ColorGrain"
    gpu::Kernel grainKernel;          // "VideoEditFilmGrain"
    gpu::Kernel cinemaHalationKernel; // "VideoEditorShader_CinemaHalation"
    ci::Filter ciFilter;              // "CITemperatureAndTint"
    gpu::Kernel cinemaKernel;         // "VideoEditorShader_Cinema"
    gpu::Kernel bloomKernel;          // "VideoEditorShader_Bloom"
    gpu::Kernel shader_detectBright;  // "Kiplo_Shader_DetectBright"
    gpu::Kernel glowKernel;           // "VideoEditorShader_StarGlow"
    GaussianBlurFilter blurFilter;
    HexagonalBokehBlurFilter expandblur;
    // The wall clock read by applyFilmGrain (replaceable in tests).
    Clock clock = [] { return std::chrono::system_clock::now(); };

    // Declared parameters of the passes that take a strength.
    static constexpr EffectParameter kFilmGrainParameters[] = {{"strength", 0, 1, 0.5f}};
    static constexpr EffectParameter kCinemaParameters[] = {{"radius", -1, 1, 0, 0.0f}};
    static constexpr EffectParameter kBloomParameters[] = {{"strength", 0, 1, 0, 0.0f}};
    static constexpr EffectParameter kHalationParameters[] = {{"strength", 0, 1.2f, 0, 0.0f}};
    static constexpr EffectParameter kTintParameters[] = {{"intensity", 0, 1, 0, 0.0f}};

    // Coloured grain: "time" = (second of the minute mod 24) + 1, the same for every frame of one
    // second; "radius" = 0.2 m + 0.5 x m with m = longer side / 1920.
    virtual gpu::Image applyFilmGrain(const gpu::Image& image, float x);
    // The cinema vignette and grade with "radius" x; x = 0 returns the image.
    virtual gpu::Image applyCinema(const gpu::Image& image, float x);
    // The parameters applyFilmGrain passes for `image` at `now`.
    static gpu::Params filmGrainParams(const gpu::Image& image, float x, std::chrono::system_clock::time_point now);

    // Bloom composite of strength s (16-bit float output); only s = 0 skips it.
    gpu::Image bloomComposite(const gpu::Image& image, float s) const;
    // Halation tinted with `colour`: highlights found on a 600-pixel copy glow and are screened
    // over the full image. x = 0 only logs and returns the image.
    gpu::Image applyHalation(const gpu::Image& image, const Rgba& colour, float x) const;
    // Overlay blend of a solid colour over the image at `intensity`.
    gpu::Image overlayTint(const gpu::Image& image, const Rgba& colour, float intensity) const;
};

// Glitter kernels held by every look; none runs them.
class Kiplo_Star_Glitter {
public:
    Kiplo_Star_Glitter();
    gpu::Kernel glowKernel; // "KS_DrawBrightGlitter"
    gpu::Kernel test;       // "KS_Dica_Glitter_test"
    std::vector<gpu::FloatVector> cachedStarPositions;
    int64_t frameCounter = 0;
    int64_t frameInterval = 3;
};

// Colour-matrix passes.
struct Kiplo_Cinema_Bleach {
    // Channels × 0.9, then saturation 0.5, exposure 0.3, contrast 1.3.
    static gpu::Image matrix(const gpu::Image& image);
};

// The filmic curve "Kiplo_Shader_Filmic" with "radius" r; the kernel is made once per process.
inline constexpr EffectParameter kFilmicKernelParameters[] = {{"radius", 0, 1, 0, 0.0f}};
gpu::Image applyFilmicKernel(const gpu::Image& image, float r);

// Sharp around the centre, blurred (Gaussian of `blurRadius`) outside an area of `scale`
// ("Kiplo_Shader_BlendArea", centre (0.5, 0.5), aspect 16:9).
gpu::Image applyCenterAreaBlend(const gpu::Image& image, float blurRadius, float scale);
// A blur radius given as `factor` × (longer side / 1920).
float scaledBlurRadius(const gpu::Image& image, float factor);

// The highlight/shadow step: the image rendered through the shared context, the adjustment
// "CIHighlightShadowAdjust" with these amounts, taken un-premultiplied. The image itself when
// it cannot be rendered.
inline constexpr EffectParameter kHighlightShadowStepParameters[] = {
    {"shadowAmount", -1, 1, 0, 0.0f},
    {"highlightAmount", 0, 1, 1, 1.0f},
};
gpu::Image applyHighlightShadowStep(const gpu::Image& image, float shadowAmount, float highlightAmount);

} // namespace kiplo
