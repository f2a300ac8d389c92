#pragma once
// The single-pass and short-chain lens effects. Each reads its intensity I once per apply, keeps
// no state, hands an empty image through, and returns its input when a pass yields nothing. All
// but Halation leave the picture as it is at I = 0 (to 8-bit rounding).
// Kernel parameters follow from I as each pass's function below states; the functions are
// what apply() sends.

#include "gpu/Kernel.h"
#include "lens/LensEffectModel.h"

#include <cstdint>

namespace kiplo {

// Neutral density: render kernel "ndfilter_enhanced" with "uniforms" = {I, 2.0}, RGBA16F;
// I exactly 0 returns the input.
class LensEffectModel_ND : public LensEffectModel {
public:
    static constexpr float kStops = 2.0f;
    std::string name() const override { return "ND"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// "Lens_Glow" (radius 0.5 I, RGBA32F) → "Lens_Bloom" (threshold 0.8 I, intensity 0.4 I,
// blurSize 20 I, BGRA8) = B → Gaussian blur of B, 20 I × longer side / 1080 pixels → soft-light
// blend of the blur over B at I.
class LensEffectModel_Bloom : public LensEffectModel {
public:
    std::string name() const override { return "Bloom"; }
    gpu::Image apply(const gpu::Image& image) override;
    static float blurRadius(float intensity, gpu::Size size);
};

// "Lens_Screw": radius max(0.15 (1 − I), 0.03), blurAmount 10 I, RGBA32F.
class LensEffectModel_Screw : public LensEffectModel {
public:
    std::string name() const override { return "Screw"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// "Lens_Barrel": radius I, BGRA8. Registered under "Prizm".
class LensEffectModel_Barrel : public LensEffectModel {
public:
    std::string name() const override { return "Barrel"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// "Lens_Fisheye": radius I, BGRA8.
class LensEffectModel_Fisheye : public LensEffectModel {
public:
    std::string name() const override { return "Fisheye"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// I ≤ 0.001 returns the input. Gaussian blur of (height / 1080)(5 I + 2) pixels, a copy with
// contrast 1 + 0.2 I, then "Lens_TiltShift" on [contrast copy, blur] with radius max(I, 0.05),
// BGRA8.
class LensEffectModel_TiltShift : public LensEffectModel {
public:
    std::string name() const override { return "TiltShift"; }
    gpu::Image apply(const gpu::Image& image) override;
    static float blurRadius(float intensity, double height);
};

// "VideoEditorShader_Cinema" with radius 1.5 I, RGBA32F; a missing kernel returns the input.
class LensEffectModel_Vignette : public LensEffectModel {
public:
    std::string name() const override { return "Vignette"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// "Lens_Glow" (radius 0.2 I, RGBA32F) → the red halation pass (radius 0.2 I + 0.5, BGRA8).
class LensEffectModel_Halation : public LensEffectModel {
public:
    std::string name() const override { return "Halation"; }
    // The red halation pass runs even at 0.
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image) override;
};

// Not registered: returns the input unchanged.
class LensEffectModel_Macro : public LensEffectModel {
public:
    std::string name() const override { return "Macro"; }
};

// Not registered: "Lens_Reverse" (pincushion) with radius I, BGRA8.
class LensEffectModel_Reverse : public LensEffectModel {
public:
    std::string name() const override { return "Reverse"; }
    gpu::Image apply(const gpu::Image& image) override;
};

// The 8 mm camera's effect: its passes, made anew for each apply. Only the last two run.
struct CameraEffect_8mm {
    CameraEffect_8mm();
    gpu::Kernel effect_CTR;     // "Kiplo_Shader_VhsLine"
    gpu::Kernel effect_glitch;  // "VideoEffectShader_Glitch"
    gpu::Kernel effect_Film;    // "VideoEditFilmGrain"
    gpu::Kernel effectKernel;   // "Dica_ColorGrain"
    // With g = longer side / 1920: colour grain at time `timeMs` mod 24 + 1 and radius
    // 0.2 g + 0.5 I g (BGRA8), then a Gaussian blur of 0.4 I g; the input when the grain or the
    // blur yields nothing.
    gpu::Image apply(const gpu::Image& image, float intensity, int64_t timeMs) const;
};

// Not registered: the 8 mm camera's grain and softness (CameraEffect_8mm) at the clock's time.
class LensEffectModel_8mm : public LensEffectModel {
public:
    std::string name() const override { return "8mm"; }
    // The grain runs even at 0.
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image) override;
};

} // namespace kiplo
