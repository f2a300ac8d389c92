#pragma once
// The user's lens choice: the list of every lens effect, the selected one, its lens index and
// intensity, kept in the standard user defaults under "lensEffectIndex" and
// "lensEffectIntensity_<index>" (one intensity per lens). The camera simulator, the capture
// pipeline and the lens picker read it through shared().
//
// Views observe the published fields on the main thread; applyCurrentLensEffect may run on any
// thread and changes the selection only through the main queue.

#include "gpu/Image.h"
#include "lens/LensEffectModel.h"
#include "platform/AppStorage.h"
#include "platform/Published.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class LensSimulatorModel {
public:
    static constexpr const char* kIndexKey = "lensEffectIndex";
    static constexpr const char* kIntensityKeyPrefix = "lensEffectIntensity_";

    // "lensEffectIntensity_" followed by the index in decimal.
    static std::string intensityKey(int64_t index);
    // The stored index (0 when absent) and the stored intensity of one lens (0.5 when absent or
    // not a finite number; a stored 0 is kept).
    static AppStorage<int64_t> indexSetting() { return {kIndexKey, 0}; }
    static AppStorage<double> intensitySetting(int64_t index)
    {
        return {intensityKey(index), double(LensEffectModel::kDefaultIntensity), finiteOnly};
    }

    static LensSimulatorModel& shared();

    // Every effect made fresh, then the stored choice.
    LensSimulatorModel();
    ~LensSimulatorModel();
    LensSimulatorModel(const LensSimulatorModel&) = delete;
    LensSimulatorModel& operator=(const LensSimulatorModel&) = delete;

    // A published lens index whose every assignment re-selects the effect.
    class EffectIndex {
    public:
        explicit EffectIndex(LensSimulatorModel& owner) : owner_(owner) {}
        EffectIndex& operator=(int64_t index);
        int64_t value() const { return value_.value(); }
        Cancellable subscribeDropFirst(std::function<void(const int64_t&)> fn)
        {
            return value_.subscribeDropFirst(std::move(fn));
        }

    private:
        LensSimulatorModel& owner_;
        Published<int64_t> value_{0};
    };

    Published<std::vector<std::shared_ptr<LensEffectModel>>> availableEffects;
    Published<std::shared_ptr<LensEffectModel>> selectedEffect;
    EffectIndex effectIndex{*this};
    Published<float> intensity{LensEffectModel::kDefaultIntensity};

    // Selects the effect at effectIndex when the index is inside the list; otherwise nothing.
    void selectEffectForIndex();
    // The stored index (0 when absent) and its stored intensity (0.5 when absent).
    void loadSettings();
    // Stores effectIndex and the intensity under the current index's key.
    void saveSettings();
    // The stored intensity of the current index (0.5 when absent), assigned and returned; logs
    // "++ loadIntensity : <value>".
    float loadIntensity();

    // Saves the settings, re-selects on the main queue, assigns this model's intensity to the
    // effect at effectIndex directly and returns its apply() (after onEffectApplied). An index
    // outside the list returns the input.
    gpu::Image applyCurrentLensEffect(const gpu::Image& image);

private:
    void restoreIntensity();
    std::shared_ptr<LensEffectModel> effectAtIndex() const;

    // Held weakly by work posted to the main queue: gone with the model.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace kiplo
