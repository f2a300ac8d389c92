#pragma once
// The tone looks: film looks that change colour, tone and glow of each frame on its own. Each
// is a fixed chain of colour filters, shared passes and at most one kernel, scaled by the
// strength x (Blossom takes its strength from `bloom` instead).

#include "effects/Kiplo_Effector.h"
#include "gpu/Kernel.h"

namespace kiplo {

class Kiplo_Effector_Day : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrengthNeutralAtZero};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_Cinema : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    GaussianBlurFilter blurFilter;
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// The misspelt name is the one stored: the video effect settings keep a look by its type name.
class Kiplo_Effector_Nagative : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    GaussianBlurFilter blurFilter;
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// x = 0 returns the input itself.
class Kiplo_Effector_Dica : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrengthNeutralAtZero};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// The emerald table is read from the bundle on every call; without it the lookup is left out.
class Kiplo_Effector_Teal : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_Glow : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrengthNeutralAtZero};
    EffectParameters parameters() const override { return kParameters; }
    // The reduced copy the glow is blurred on: the longer side 200 pixels.
    static gpu::Image glowSource(const gpu::Image& image);
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_Halo : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// The miniature kernel is handed over by whoever creates the look.
class Kiplo_Effector_Mini : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Kernel effect; // "VideoEffectShader_mini"
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_Ghibli : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// Passes the running frame count to its kernel, also for still photos.
class Kiplo_Effector_BW : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    Kiplo_Effector_BW();
    gpu::Kernel effect;         // "VideoEditorShader_BW"
    gpu::Kernel effect_scratch; // "VideoEditorShader_videoScratch"
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_LALA : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrengthNeutralAtZero};
    EffectParameters parameters() const override { return kParameters; }
    GaussianBlurFilter blurFilter;
    gpu::Image apply(const gpu::Image& image, float x) override;
};

class Kiplo_Effector_Polaroid : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {kLookStrength};
    EffectParameters parameters() const override { return kParameters; }
    GaussianBlurFilter blurFilter;
    gpu::Image apply(const gpu::Image& image, float x) override;
};

// Strength |bloom| (a negative bloom acts as its magnitude); x is not read.
class Kiplo_Effector_Blossom : public Kiplo_Effector {
public:
    static constexpr EffectParameter kParameters[] = {{"bloom", -1, 1, 0}};
    EffectParameters parameters() const override { return kParameters; }
    GaussianBlurFilter blurFilter;
    gpu::Image apply(const gpu::Image& image, float x) override;
};

} // namespace kiplo
