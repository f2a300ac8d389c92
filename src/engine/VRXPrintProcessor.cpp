/*
 * Puts the print chosen by index on an image. The print groups are built once with the processor,
 * the stored index and intensity are loaded, and bindings then save later changes. An apply looks
 * the index up, gives that print the current text and renders it; the text has its own mutex, so
 * it can be set from another thread.
 */
#include "engine/VRXPrintProcessor.h"

#include <QDateTime>

namespace kiplo {

VRXPrintProcessor::VRXPrintProcessor(std::string key) : VRXEffectorBase(std::move(key)), groups(PrintEffectGroups::make())
{
    loadSettings();
    setupBindings();
}

void VRXPrintProcessor::loadSettings()
{
    selectedEffectIndex = readInt("selectedEffect").value_or(0);
    currentIntensity = readDouble("intensity").value_or(1.0);
}

void VRXPrintProcessor::setupBindings()
{
    bind<VRXPrintProcessor>(selectedEffectIndex, [](VRXPrintProcessor* self, int64_t index) {
        if (self)
            self->saveParameter(Value(index), "selectedEffect", false);
    });
    bind<VRXPrintProcessor>(currentIntensity, [](VRXPrintProcessor* self, double value) {
        if (self)
            self->saveParameter(Value(value), "intensity", false);
    });
}

std::string VRXPrintProcessor::customText() const
{
    std::lock_guard lock(textMutex_);
    return customText_;
}

void VRXPrintProcessor::setCustomText(std::string text)
{
    std::lock_guard lock(textMutex_);
    customText_ = std::move(text);
}

bool VRXPrintProcessor::hasEffect() const
{
    const int64_t index = selectedEffectIndex.value();
    return index > 0 && index < int64_t(allEffects().size());
}

void VRXPrintProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    // Read once, so the range check and the subscript below use the same index even if the setting
    // changes in between.
    const int64_t index = selectedEffectIndex.value();
    const PrintEffectList effects = allEffects();
    if (index <= 0 || index >= int64_t(effects.size())) {
        completion(image);
        return;
    }
    // The processor runs one apply at a time, so its own print instance may take the text.
    BasicEffectClass& effect = *effects[size_t(index)];
    // The text goes in first, because the print is given only the image and the time when it is
    // applied.
    effect.setCustomText(customText());
    completion(effect.apply(image, QDateTime::currentDateTime()));
}

} // namespace kiplo
