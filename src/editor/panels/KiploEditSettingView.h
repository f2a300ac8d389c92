#pragma once
// The "Edit" tab: the ten photo adjustments, each row its symbol, name and current value; below
// them, for the selected adjustment, a reset button (all ten to 0) and a ruler over the
// adjustment's own range (its minimum … 1, cells 60 wide) writing minimum + (1 − minimum) × r.
// The adjustment last selected is remembered by the processor.

#include "editor/kit/EditorPanel.h"

#include <memory>

namespace kiplo {

class IntensityControl_horizon;
class Kiplo_EditControl_Type;
class RoundSymbolButton;
class VRXBasicProcessor;

// One row: the adjustment's symbol, its name and the value it has now.
struct EditControlCell {
    std::shared_ptr<Kiplo_EditControl_Type> type;
    bool isSelected = false;
    Binding<double> value;
    void paint(QPainter& painter, const QRectF& frame) const;
};

class KiploEditSettingView : public EditorPanel {
    Q_OBJECT
public:
    static constexpr double itemHeight = 45;

    explicit KiploEditSettingView(VRXBasicProcessor& viewModel, QWidget* parent = nullptr);

    VRXBasicProcessor& viewModel;
    Published<int> selectedControlIndex{0};
    Published<int> selectedIntensityIndex{0};
    const std::vector<std::shared_ptr<Kiplo_EditControl_Type>>& controls() const { return controls_; }

    void syncFromProcessor() override;
    // Selects adjustment `index`, remembers it in the processor and, for one of the ten, puts the
    // ruler on the step of its value (rounded to hundredths first), logging the step.
    void selectControl(int64_t index);
    // Writes `value` to the adjustment's processor value (dropped for an unknown name).
    void applyValue(const Kiplo_EditControl_Type& control, double value);
    // All ten to 0; the ruler then stands on the step of 0 of the selected adjustment.
    void resetValues();
    // The processor value an adjustment stands for, by its exact name: read 0 and writes dropped
    // for a name outside the ten.
    Binding<double> valueBinding(const Kiplo_EditControl_Type& control);
    // The step of `value` on the range minimum … 1.
    static int stepOfValue(double value, double minimum);

    // The value row shows only while one of the ten is selected.
    bool hasValueRow() const;
    IntensityControl_horizon* ruler() const { return ruler_; }
    RoundSymbolButton* resetButton() const { return reset_; }

private:
    Published<double>* parameter(const std::string& name) const;
    const Kiplo_EditControl_Type* selected() const;
    void updateValueRow();

    std::vector<std::shared_ptr<Kiplo_EditControl_Type>> controls_;
    VisualEffectScrollView* list_ = nullptr;
    QWidget* valueRow_ = nullptr;
    IntensityControl_horizon* ruler_ = nullptr;
    RoundSymbolButton* reset_ = nullptr;
    Cancellable selectionObserver_;
};

} // namespace kiplo
