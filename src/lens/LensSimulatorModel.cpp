#include "lens/LensSimulatorModel.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace kiplo {

namespace {

SharedInstance<LensSimulatorModel> sharedModel;

// A stored intensity; a missing value, a string or a Boolean, or a number that is not finite
// read as absent.
std::optional<float> storedIntensity(int64_t index)
{
    const auto value = UserDefaults::standard().optionalDouble(LensSimulatorModel::intensityKey(index));
    if (!value || !std::isfinite(float(*value)))
        return std::nullopt;
    return float(*value);
}

} // namespace

std::string LensSimulatorModel::intensityKey(int64_t index) { return kIntensityKeyPrefix + std::to_string(index); }

LensSimulatorModel& LensSimulatorModel::shared() { return sharedModel.get(); }

LensSimulatorModel::LensSimulatorModel()
    : availableEffects(makeAllLensEffects()), selectedEffect(std::make_shared<LensEffectModel>())
{
    loadSettings();
    const int64_t index = effectIndex.value();
    const auto effects = availableEffects.value();
    if (index >= 0 && index < int64_t(effects.size()))
        selectedEffect = effects[size_t(index)];
}

LensSimulatorModel::~LensSimulatorModel() = default;

LensSimulatorModel::EffectIndex& LensSimulatorModel::EffectIndex::operator=(int64_t index)
{
    value_ = index;
    owner_.selectEffectForIndex();
    return *this;
}

std::shared_ptr<LensEffectModel> LensSimulatorModel::effectAtIndex() const
{
    const int64_t index = effectIndex.value();
    const auto effects = availableEffects.value();
    if (index < 0 || index >= int64_t(effects.size()))
        return nullptr;
    return effects[size_t(index)];
}

void LensSimulatorModel::selectEffectForIndex()
{
    if (auto effect = effectAtIndex())
        selectedEffect = std::move(effect);
}

void LensSimulatorModel::restoreIntensity()
{
    // Only an absent value gives the default: a stored 0 is the user's choice.
    intensity = storedIntensity(effectIndex.value()).value_or(LensEffectModel::kDefaultIntensity);
}

void LensSimulatorModel::loadSettings()
{
    effectIndex = UserDefaults::standard().optionalInteger(kIndexKey).value_or(0);
    restoreIntensity();
}

float LensSimulatorModel::loadIntensity()
{
    restoreIntensity();
    const float value = intensity.value();
    log("++ loadIntensity : " + toText(value));
    return value;
}

void LensSimulatorModel::saveSettings()
{
    const int64_t index = effectIndex.value();
    auto& defaults = UserDefaults::standard();
    defaults.set(kIndexKey, Value(index));
    defaults.set(intensityKey(index), Value(intensity.value()));
}

gpu::Image LensSimulatorModel::applyCurrentLensEffect(const gpu::Image& image)
{
    const float value = intensity.value();
    log("applyCurrentLensEffect intensity: " + toText(value));
    saveSettings();
    MainQueue::async([this, alive = std::weak_ptr<int>(lifetime_)] {
        if (alive.lock())
            selectEffectForIndex();
    });
    const std::shared_ptr<LensEffectModel> effect = effectAtIndex();
    if (!effect)
        return image;
    effect->objectWillChange.fire();
    effect->intensity = value;
    gpu::Image result = effect->apply(image);
    if (effect->onEffectApplied)
        effect->onEffectApplied(result);
    return result;
}

} // namespace kiplo
