/*
 * Keeps the chosen lens index and its intensity in step with the stored settings and runs the
 * chosen effect on images. Assigning effectIndex stores the number and then re-selects the effect,
 * while the intensity is read separately under a key built from that index. Applying an effect
 * saves the settings first, then works on the effect looked up by index, and leaves the published
 * selection to the main queue.
 */
#include "lens/LensSimulatorModel.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

namespace kiplo {

namespace {

SharedInstance<LensSimulatorModel> sharedModel;

} // namespace

std::string LensSimulatorModel::intensityKey(int64_t index) { return kIntensityKeyPrefix + std::to_string(index); }

LensSimulatorModel& LensSimulatorModel::shared() { return sharedModel.get(); }

LensSimulatorModel::LensSimulatorModel()
    : availableEffects(makeAllLensEffects()), selectedEffect(std::make_shared<LensEffectModel>())
{
    loadSettings();
    const int64_t index = effectIndex.value();
    const auto effects = availableEffects.value();
    // A stored index outside the list leaves the plain LensEffectModel selected.
    if (index >= 0 && index < int64_t(effects.size()))
        selectedEffect = effects[size_t(index)];
}

LensSimulatorModel::~LensSimulatorModel() = default;

LensSimulatorModel::EffectIndex& LensSimulatorModel::EffectIndex::operator=(int64_t index)
{
    value_ = index;
    // The value must be stored first, because the selection reads the index back from this object.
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
    intensity = float(intensitySetting(effectIndex.value()).value());
}

void LensSimulatorModel::loadSettings()
{
    // The index goes first: restoreIntensity() builds its key from it and would otherwise load
    // another lens's intensity.
    effectIndex = indexSetting().value();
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
    indexSetting().set(index);
    intensitySetting(index).set(double(intensity.value()));
}

gpu::Image LensSimulatorModel::applyCurrentLensEffect(const gpu::Image& image)
{
    const float value = intensity.value();
    log("applyCurrentLensEffect intensity: " + toText(value));
    saveSettings();
    // The weak pointer turns the queued call into a no-op once the model is gone.
    MainQueue::async([this, alive = std::weak_ptr<int>(lifetime_)] {
        if (alive.lock())
            selectEffectForIndex();
    });
    // Looked up by index and not through selectedEffect, which the queued call may not have
    // updated yet.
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
