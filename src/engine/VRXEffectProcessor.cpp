#include "engine/VRXEffectProcessor.h"

#include "effects/KernelCall.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"

#include <chrono>

namespace kiplo {

namespace {

// A strength that switches its effect on: above 0 and finite.
bool on(double v) { return v > 0 && engine::usable(double(float(v))); }

} // namespace

VRXEffectProcessor::VRXEffectProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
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
    const double grain = grainIntensity.value(), bloom = bloomIntensity.value(), vignette = vignetteIntensity.value();
    gpu::Image s = image;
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
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditFilmGrain");
    if (kernel.isNull())
        return image;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return runKernel(kernel, image,
                     {{"time", int64_t(ms % 100)},
                      {"radius", float(strength)},
                      {"width", uint64_t(image.pixelWidth())},
                      {"height", uint64_t(image.pixelHeight())}},
                     gpu::PixelFormat::RGBA32F);
}

gpu::Image VRXEffectProcessor::applyVignette(const gpu::Image& image, double strength)
{
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditorShader_Cinema");
    if (kernel.isNull())
        return image;
    return runKernel(kernel, image, {{"radius", float(strength * 0.85)}}, gpu::PixelFormat::RGBA32F);
}

} // namespace kiplo
