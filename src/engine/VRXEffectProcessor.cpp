/*
 * Adds grain, bloom and vignette to an image, each controlled by one stored strength. The
 * strengths are loaded at construction and saved by main-queue handlers when they change. A render
 * passes one working image through the enabled effects in turn, so each later effect also acts on
 * what the earlier ones added.
 */
#include "engine/VRXEffectProcessor.h"

#include "engine/AdjustmentSteps.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "platform/Log.h"


namespace kiplo {

namespace {

// A strength that switches its effect on: above 0 and finite.
bool on(double v) { return v > 0 && engine::usable(double(float(v))); }

} // namespace

VRXEffectProcessor::VRXEffectProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
    // Must run before the bindings exist, or every load would be saved again and reported to the
    // delegate.
    loadSettings();
    setupBindings();
}

void VRXEffectProcessor::loadSettings()
{
    grainIntensity = readDouble("grain").value_or(0.0);
    bloomIntensity = readDouble("bloom").value_or(0.0);
    vignetteIntensity = readDouble("vignette").value_or(0.0);
}

void VRXEffectProcessor::setupBindings()
{
    bind<VRXEffectProcessor>(grainIntensity, [](VRXEffectProcessor* self, double value) {
        log("grainIntensity to: " + toText(value));
        if (self)
            self->saveParameter(Value(value), "grain", false);
    });
    bind<VRXEffectProcessor>(bloomIntensity, [](VRXEffectProcessor* self, double value) {
        if (self)
            self->saveParameter(Value(value), "bloom", false);
    });
    bind<VRXEffectProcessor>(vignetteIntensity, [](VRXEffectProcessor* self, double value) {
        if (self)
            self->saveParameter(Value(value), "vignette", false);
    });
}

bool VRXEffectProcessor::hasEffect() const
{
    return grainIntensity.value() > 0 || bloomIntensity.value() > 0 || vignetteIntensity.value() > 0;
}

void VRXEffectProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    // All three strengths are read up front, so an assignment from another thread during the
    // render cannot change a later step.
    const double grain = grainIntensity.value(), bloom = bloomIntensity.value(), vignette = vignetteIntensity.value();
    gpu::Image s = image;
    // A NaN fails the test for above 0, and an infinite strength fails the finite check; either
    // leaves the effect out. With all three out, the input is delivered unchanged.
    if (on(grain))
        s = applyGrain(s, grain);
    if (on(bloom))
        s = Kiplo_MovieEffect_Common().bloomComposite(s, float(bloom));
    if (on(vignette))
        s = applyVignette(s, vignette);
    completion(s);
}

gpu::Image VRXEffectProcessor::applyGrain(const gpu::Image& image, double strength)
{
    log("VRXEffectProcessor! applyGrain intensity: " + toText(strength));
    return engine::filmGrain(image, float(strength));
}

gpu::Image VRXEffectProcessor::applyVignette(const gpu::Image& image, double strength)
{
    // Scaled as a double and then narrowed: full strength 1.0 reaches the shader as 0.85, and 0.5
    // as 0.425.
    return engine::cinemaVignette(image, float(strength * 0.85));
}

} // namespace kiplo
