#pragma once
// The "Print" tab: the names of the print processor's twenty prints in plain cells (red behind
// the selected one, the same size and font for all); a tap writes its position.

#include "editor/kit/EditorPanel.h"

namespace kiplo {

class VRXPrintProcessor;

class KiploPrintSettingView : public EditorPanel {
    Q_OBJECT
public:
    static constexpr double itemHeight = 45;

    explicit KiploPrintSettingView(VRXPrintProcessor& viewModel, QWidget* parent = nullptr);

    VRXPrintProcessor& viewModel;
    Published<int> selectedEffectIndex{0};

    void syncFromProcessor() override;
    // A cell's tap: the panel's and the processor's selection become `index`.
    void selectEffect(int index);
    // The print cells' look: fill only (radius 12), 12 points whether selected or not.
    static EffectCellStyle cellStyle();

    VisualEffectScrollView* list() const { return list_; }

private:
    VisualEffectScrollView* list_ = nullptr;
};

} // namespace kiplo
