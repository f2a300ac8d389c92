#pragma once
// Lens effects: small image passes imitating a lens accessory or defect, found by name in a
// process-wide registry. makeAllLensEffects() builds one fresh instance of every effect in the
// fixed order of the lens index (0 "None" … 10 "Halation"); the position in that list is the
// number the lens choice is stored and captured under.
//
// Every holder of a list (simulator, capture, print studio) owns its instances: intensities and
// per-effect state are never shared between lists.

#include "effects/EffectParameters.h"
#include "gpu/Image.h"
#include "platform/Published.h"
#include "platform/Signal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class LensEffectModel {
public:
    // The intensity: 0…1, every effect starts at 0.5 and bad requests fall back to it. The lenses
    // that hand their input back at 0 declare 0 as neutral.
    static constexpr EffectParameter kIntensity{"intensity", 0, 1, 0.5f};
    static constexpr EffectParameter kIntensityNeutralAtZero{"intensity", 0, 1, 0.5f, 0.0f};
    static constexpr float kDefaultIntensity = kIntensity.defaultValue;
    // setIntensity ignores steps up to this size.
    static constexpr float kIntensityStep = 0.001f;

    LensEffectModel() = default;
    virtual ~LensEffectModel() = default;
    LensEffectModel(const LensEffectModel&) = delete;
    LensEffectModel& operator=(const LensEffectModel&) = delete;

    // Told before a change of the intensity (the object's change announcement).
    Signal<> objectWillChange;
    // Called with apply()'s output by the lens model and the capture pipeline when set.
    std::function<void(const gpu::Image&)> onEffectApplied;
    // Strength, 0…1. Assigning directly bypasses the rules of setIntensity().
    Published<float> intensity{kDefaultIntensity};

    // The display name; the base answers "None".
    virtual std::string name() const { return "None"; }
    // The declared intensity of this lens.
    virtual EffectParameters parameters() const { return kNeutralParameters; }

    // A value below 0 (−0 counts as 0), above 1 or not finite becomes 0.5. The intensity changes
    // (announced, then published) only when it differs from the current one by more than 0.001.
    void setIntensity(double value);

    // The effect on `image`; the base hands the very input back. Synchronous, any thread.
    virtual gpu::Image apply(const gpu::Image& image) { return image; }

protected:
    static constexpr EffectParameter kNeutralParameters[] = {kIntensityNeutralAtZero};
    static constexpr EffectParameter kParameters[] = {kIntensity};
};

using LensEffectFactory = std::function<std::shared_ptr<LensEffectModel>()>;

template <class T>
LensEffectFactory lensEffectFactory()
{
    return [] { return std::make_shared<T>(); };
}

// Stores `factory` under `name` (a later registration replaces the class) and appends the name
// to the registration order unless it is there already.
void registerLensEffect(LensEffectFactory factory, const std::string& name);
// Registers the eleven built-in effects once; safe when several threads make the first call.
void registerLensEffects();
// A new instance of the effect registered under `name`; otherwise logs "Effect not found for:
// <name>, using default Natural effect" and returns a base effect.
std::shared_ptr<LensEffectModel> makeLensEffect(const std::string& name);
// New instances of every registered effect: the eleven of the lens index in order, then any
// other registered names in registration order.
std::vector<std::shared_ptr<LensEffectModel>> makeAllLensEffects();
// The names in the order of their first registration.
std::vector<std::string> registeredLensEffectNames();

// The registry keys of the lens index, in order.
const std::vector<std::string>& lensIndexNames();

} // namespace kiplo
