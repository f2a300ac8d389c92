/*
 * Fills the panel with one cell per entry of the processor's allEffects(), in that order, and
 * keeps the highlighted cell and the processor's selection in step. A tap goes through
 * selectEffect, which writes both values; in the other direction syncFromProcessor copies the
 * processor's value, passed through panelIndex, into the panel.
 */
#include "editor/panels/KiploPrintSettingView.h"

#include "effects/print/BasicEffectClass.h"
#include "engine/VRXPrintProcessor.h"

#include <QVBoxLayout>


namespace kiplo {

EffectCellStyle KiploPrintSettingView::cellStyle()
{
    EffectCellStyle style;
    style.fillRadius = 12;
    style.outline = false;
    style.selectedFontSize = 12;
    style.fontSize = 12;
    style.emphasis = false;
    style.horizontalInset = 16;
    return style;
}

KiploPrintSettingView::KiploPrintSettingView(VRXPrintProcessor& viewModel, QWidget* parent)
    : EditorPanel(parent), viewModel(viewModel)
{
    QVBoxLayout* column = makeCardColumn(4);
    QWidget* content = column->parentWidget();
    std::vector<LensEffectCell> cells;
    const PrintEffectList effects = viewModel.allEffects();
    for (size_t i = 0; i < effects.size(); ++i) {
        // Copied into the tap closure: it is the value selectEffect writes, so a cell's index has
        // to stay its position in allEffects().
        const int index = int(i);
        cells.push_back({effects[i]->name(), index, [this] { return selectedEffectIndex.value(); },
                         [this, index] { selectEffect(index); }, itemHeight, cellStyle()});
    }
    list_ = makeEffectCellList(std::move(cells), selectedEffectIndex, content);
    column->addWidget(list_, 1);
    observe(viewModel.selectedEffectIndex);
}

void KiploPrintSettingView::syncFromProcessor()
{
    selectedEffectIndex = panelIndex(viewModel.selectedEffectIndex.value());
}

void KiploPrintSettingView::selectEffect(int index)
{
    selectedEffectIndex = index;
    viewModel.selectedEffectIndex = index;
}

} // namespace kiplo
