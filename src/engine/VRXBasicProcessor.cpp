/*
 * Applies ten tone, colour and detail adjustments to an image and keeps their values in the store.
 * Construction loads the stored values and then subscribes to changes, so each later assignment is
 * logged and saved. A render reads the published values, hands four of them to one GPU call and
 * passes the result through a chain of Core Image steps, each skipped when its values are 0. One
 * table of member pointers and stored names drives loading, saving and the check for an effect.
 */
#include "engine/VRXBasicProcessor.h"

#include "effectview/controls/Kiplo_EditControl.h"
#include "engine/AdjustmentSteps.h"
#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"

#include <array>

namespace kiplo {

namespace {

using Parameter = Published<double> VRXBasicProcessor::*;

// The ten adjustments with their stored names, in the order they are loaded.
const std::array<std::pair<Parameter, const char*>, 10>& adjustments()
{
    // The names become part of the storage keys, so renaming one would leave the value saved under
    // the old name unread.
    static const std::array<std::pair<Parameter, const char*>, 10> table{{
        {&VRXBasicProcessor::brightness, "brightness"},
        {&VRXBasicProcessor::contrast, "contrast"},
        {&VRXBasicProcessor::saturation, "saturation"},
        {&VRXBasicProcessor::exposure, "exposure"},
        {&VRXBasicProcessor::highlight, "highlight"},
        {&VRXBasicProcessor::shadow, "shadow"},
        {&VRXBasicProcessor::temperature, "temperature"},
        {&VRXBasicProcessor::tint, "tint"},
        {&VRXBasicProcessor::sharpness, "sharpness"},
        {&VRXBasicProcessor::noise, "noise"},
    }};
    return table;
}

// A value that is not finite is left out, as if it were 0.
double finite(double v) { return engine::usable(double(float(v))) ? v : 0.0; }
// The render passes narrowed values here: 1e-50 becomes 0 as a float, so its step is skipped.
bool active(double v) { return v != 0; }

} // namespace

VRXBasicProcessor::VRXBasicProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
    // Loading has to come before binding: bind passes on only later assignments, so the loaded
    // values are not written back.
    loadSettings();
    setupBindings();
}

void VRXBasicProcessor::loadSettings()
{
    currentControlIndex = readInt("currentControlIndex").value_or(0);
    for (const auto& [parameter, name] : adjustments())
        (this->*parameter) = readDouble(name).value_or(0.0);
}

void VRXBasicProcessor::setupBindings()
{
    for (const auto& [parameter, storedName] : adjustments()) {
        const std::string name = storedName;
        bind<VRXBasicProcessor>(this->*parameter, [name](VRXBasicProcessor* self, double value) {
            // Null means the processor was destroyed before this queued handler ran.
            if (!self)
                return;
            log("Basic " + name + " changed to: " + engine::twoDecimals(value));
            self->saveParameter(Value(value), name, false);
        });
    }
    bind<VRXBasicProcessor>(currentControlIndex, [](VRXBasicProcessor* self, int64_t value) {
        log("currentControlIndex changed to: " + std::to_string(value));
        if (self)
            self->saveParameter(Value(value), "currentControlIndex", false);
    });
}

bool VRXBasicProcessor::hasEffect() const
{
    // Values pass the same finite check as in a render, so a NaN alone does not count as an
    // effect.
    for (const auto& [parameter, name] : adjustments())
        if (finite((this->*parameter).value()) != 0)
            return true;
    return false;
}

void VRXBasicProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    const double b = finite(brightness.value()), c = finite(contrast.value()), sat = finite(saturation.value()),
                 e = finite(exposure.value());
    // The Core Image steps judge their values as single precision.
    const float hi = float(finite(highlight.value())), sh = float(finite(shadow.value())),
                t = float(finite(temperature.value())), ti = float(finite(tint.value())),
                sp = float(finite(sharpness.value())), n = float(finite(noise.value()));

    const gpu::Image s = engine::gpuAdjustments(image.unpremultiplied(), b, c, sat, e);
    engine::CoreImageChain chain(s, contextHelper ? *contextHelper : Kiplo_GpuContextHelper::shared());
    // One filter takes both amounts. Shadow 0.4 and highlight 0.3 give 0.2 and 0.7, and a
    // highlight of 0 gives 1, the filter's neutral amount.
    if (active(hi) || active(sh))
        chain.run("CIHighlightShadowAdjust",
                  {{"inputShadowAmount", double(sh * 0.5f)}, {"inputHighlightAmount", double(1.0f - hi)}});
    if (active(t) || active(ti))
        chain.run([t, ti](const gpu::Image& in) { return Kiplo_EditControl_Render::applyTemperature(in, t, ti); });
    if (active(sp))
        chain.run([sp](const gpu::Image& in) { return Kiplo_EditControl_Render::applySharpen(in, sp); });
    // Noise 0.2 asks for level 1. If this step reports failure, the output is s, which holds only
    // the GPU adjustments, and the return keeps completion from being called twice.
    if (active(n) && !chain.run("CINoiseReduction", {{"inputNoiseLevel", double(n * 5.0f)}})) {
        completion(s);
        return;
    }
    completion(chain.result());
}

} // namespace kiplo
