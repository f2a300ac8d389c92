#pragma once
// The "Effect" tab: three titled rulers, "Grain", "Bloom" and "Vignette", each writing only its
// own strength of the effect processor when released.

#include "editor/kit/EditorPanel.h"

#include <array>

namespace kiplo {

class IntensityControl_horizon;
class VRXEffectProcessor;

class KiploEffectAdjustView : public EditorPanel {
    Q_OBJECT
public:
    enum Row { grain, bloom, vignette };

    explicit KiploEffectAdjustView(VRXEffectProcessor& viewModel, QWidget* parent = nullptr);

    VRXEffectProcessor& viewModel;
    Published<int> selectedIndex_grain{0};
    Published<int> selectedIndex_bloom{0};
    Published<int> selectedIndex_vignette{0};

    void syncFromProcessor() override;
    // A ruler report on `row`: that row's strength = the fraction.
    void applyValue(Row row, double fraction);

    IntensityControl_horizon* ruler(Row row) const { return rulers_[size_t(row)]; }
    // The row's title key ("Grain", "Bloom", "Vignette").
    static const char* titleKey(Row row);

private:
    Published<double>& parameter(Row row) const;
    std::array<IntensityControl_horizon*, 3> rulers_{};
};

} // namespace kiplo
