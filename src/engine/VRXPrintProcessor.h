#pragma once
// The engine's print step: one of the twenty prints of the flat print index (a date stamp, a
// film strip or overlay, the 8 mm look or an instant-photo card), handed the processor's text
// and applied with the current date. Index 0, or one outside 1–19, leaves the image as it is.

#include "engine/VRXEffectorBase.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <mutex>
#include <string>

namespace kiplo {

class VRXPrintProcessor : public VRXEffectorBase {
public:
    // Keys "vrx_print" (photo) and "video_vrx_print" (video).
    explicit VRXPrintProcessor(std::string key);

    Published<int64_t> selectedEffectIndex{0}; // "selectedEffect"
    Published<double> currentIntensity{1.0};   // "intensity"; kept for the editors, not applied
    // The five groups, made once; every index keeps its instance for the processor's life.
    const PrintEffectGroups groups;

    // The text the chosen print draws ("Nature"; the photo chain sets the current film's name).
    std::string customText() const;
    void setCustomText(std::string text);

    // The twenty prints in index order (a new list of the same instances on every call).
    PrintEffectList allEffects() const { return groups.allEffects(); }

    // True exactly when apply prints: an index within 1–19.
    bool hasEffect() const override;
    void applyEffect(const gpu::Image& image, const Completion& completion) override;

private:
    void loadSettings();
    void setupBindings();

    mutable std::mutex textMutex_;
    std::string customText_ = "Nature";
};

} // namespace kiplo
