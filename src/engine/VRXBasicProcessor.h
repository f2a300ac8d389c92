#pragma once
// The engine's first step: brightness, contrast, saturation and exposure as GPU adjustments,
// then highlight/shadow, temperature/tint, sharpening and noise reduction as Core Image steps
// on one chain from the image rendered once.

#include "engine/VRXEffectorBase.h"

namespace kiplo {

class Kiplo_GpuContextHelper;

class VRXBasicProcessor : public VRXEffectorBase {
public:
    explicit VRXBasicProcessor(std::string key);

    Published<double> brightness{0};
    Published<double> contrast{0};
    Published<double> saturation{0};
    Published<double> exposure{0};
    Published<double> highlight{0};
    Published<double> shadow{0};
    Published<double> temperature{0};
    Published<double> tint{0};
    Published<double> sharpness{0};
    Published<double> noise{0};
    Published<int64_t> currentControlIndex{0};

    // The helper whose context renders the image for the Core Image steps (null: the shared one).
    Kiplo_GpuContextHelper* contextHelper = nullptr;

    // True when any of the ten adjustments is not 0.
    bool hasEffect() const override;
    void applyEffect(const gpu::Image& image, const Completion& completion) override;

private:
    void loadSettings();
    void setupBindings();
};

} // namespace kiplo
