/*
 * Maps effect names to factories in one mutex-guarded registry and builds lens effects from it;
 * the rule for accepting a new intensity is here too. makeLensEffect() and makeAllLensEffects()
 * first run registerLensEffects(), so the built-ins are in place before a lookup. Lookups hand out
 * copies made under a shared lock, and factories run after that lock is released. The fixed name
 * list, not the registration order, decides the positions of the built-ins.
 */
#include "lens/LensEffectModel.h"

#include "lens/LensEffectModel_Cross.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensEffects.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace kiplo {

void LensEffectModel::setIntensity(double value)
{
    // −0 is not negative: it becomes +0 here.
    const float next = (value < kIntensity.minimum || value > kIntensity.maximum || !std::isfinite(value))
                           ? kDefaultIntensity
                           : float(value) + 0.0f;
    // From 0.5, a request for 0.5005 is dropped, while 0.502 goes through. The signal fires before
    // the assignment, so listeners still read the old value.
    if (std::abs(next - intensity.value()) > kIntensityStep) {
        objectWillChange.fire();
        intensity = next;
    }
}

namespace {

class LensEffectRegistry {
public:
    void add(LensEffectFactory factory, const std::string& name)
    {
        std::unique_lock lock(mutex_);
        classes_[name] = std::move(factory);
        // A name registered again gets the new factory but keeps its first position.
        if (std::find(order_.begin(), order_.end(), name) == order_.end())
            order_.push_back(name);
    }

    LensEffectFactory find(const std::string& name) const
    {
        std::shared_lock lock(mutex_);
        auto it = classes_.find(name);
        // Returning a copy lets the caller run the factory without the lock, so a factory may
        // itself use the registry.
        return it == classes_.end() ? LensEffectFactory{} : it->second;
    }

    std::vector<std::string> order() const
    {
        std::shared_lock lock(mutex_);
        return order_;
    }

    std::once_flag builtIns;

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, LensEffectFactory> classes_;
    std::vector<std::string> order_;
};

LensEffectRegistry& registry()
{
    static SharedInstance<LensEffectRegistry> instance;
    return instance.get();
}

} // namespace

const std::vector<std::string>& lensIndexNames()
{
    // Inserting or reordering names here shifts the positions that lens choices are stored under.
    static const std::vector<std::string> names = {"None",  "ND",      "Cross",     "Focus",    "Bloom",   "Screw",
                                                   "Prizm", "Fisheye", "TiltShift", "Vignette", "Halation"};
    return names;
}

void registerLensEffect(LensEffectFactory factory, const std::string& name)
{
    // The built-ins overwrite an equal name when they register, so a replacement for one of them
    // must come after registerLensEffects().
    registry().add(std::move(factory), name);
}

void registerLensEffects()
{
    LensEffectRegistry& r = registry();
    // Threads arriving during the first call block until it ends and so find the complete set of
    // built-ins.
    std::call_once(r.builtIns, [&r] {
        // Halation is registered before Fisheye; the lens index orders them the other way.
        r.add(lensEffectFactory<LensEffectModel>(), "None");
        r.add(lensEffectFactory<LensEffectModel_ND>(), "ND");
        r.add(lensEffectFactory<LensEffectModel_Cross>(), "Cross");
        r.add(lensEffectFactory<LensEffectModel_DepthBlur>(), "Focus");
        r.add(lensEffectFactory<LensEffectModel_Bloom>(), "Bloom");
        r.add(lensEffectFactory<LensEffectModel_Screw>(), "Screw");
        r.add(lensEffectFactory<LensEffectModel_Barrel>(), "Prizm");
        r.add(lensEffectFactory<LensEffectModel_Halation>(), "Halation");
        r.add(lensEffectFactory<LensEffectModel_Fisheye>(), "Fisheye");
        r.add(lensEffectFactory<LensEffectModel_TiltShift>(), "TiltShift");
        r.add(lensEffectFactory<LensEffectModel_Vignette>(), "Vignette");
    });
}

std::shared_ptr<LensEffectModel> makeLensEffect(const std::string& name)
{
    registerLensEffects();
    if (const LensEffectFactory factory = registry().find(name))
        return factory();
    log("Effect not found for: " + name + ", using default Natural effect");
    return std::make_shared<LensEffectModel>();
}

std::vector<std::shared_ptr<LensEffectModel>> makeAllLensEffects()
{
    registerLensEffects();
    const auto& fixed = lensIndexNames();
    std::vector<std::shared_ptr<LensEffectModel>> effects;
    // A name without a factory would be skipped and move the later ones down; the built-ins cover
    // all eleven, which keeps index and position equal.
    for (const std::string& name : fixed)
        if (registry().find(name))
            effects.push_back(makeLensEffect(name));
    // Other names follow from position 11.
    for (const std::string& name : registry().order())
        if (std::find(fixed.begin(), fixed.end(), name) == fixed.end())
            effects.push_back(makeLensEffect(name));
    return effects;
}

std::vector<std::string> registeredLensEffectNames() { return registry().order(); }

} // namespace kiplo
