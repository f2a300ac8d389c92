/*
 * Builds three titled rulers and ties each to one strength of the effect processor. A ruler works
 * on a whole-number step held by the panel, while the processor holds a fraction, so values are
 * converted between the two. A ruler's report goes out through applyValue, and syncFromProcessor
 * brings the processor's values back as steps. The Row value is the shared key that picks the
 * title, the step, the ruler slot and the strength.
 */
#include "editor/panels/KiploEffectAdjustView.h"

#include "engine/VRXEffectProcessor.h"
#include "platform/Bundle.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kiplo {

KiploEffectAdjustView::KiploEffectAdjustView(VRXEffectProcessor& viewModel, QWidget* parent)
    : EditorPanel(parent), viewModel(viewModel)
{
    QVBoxLayout* column = makeCardColumn(12);
    QWidget* content = column->parentWidget();
    column->setContentsMargins(0, 20, 0, 20);
    column->addStretch(1);
    // The order must follow the Row enum (grain 0, bloom 1, vignette 2), since the loop reads
    // steps[row].
    Published<int>* steps[] = {&selectedIndex_grain, &selectedIndex_bloom, &selectedIndex_vignette};
    for (Row row : {grain, bloom, vignette}) {
        auto* rowLayout = new QVBoxLayout;
        rowLayout->setSpacing(8);
        auto* title = new QLabel(Bundle::localizedString(titleKey(row)), content);
        title->setFont(KiploUITheme::font(12));
        title->setStyleSheet("color: white; background: transparent");
        title->setContentsMargins(16, 0, 0, 0);
        rowLayout->addWidget(title);
        const StepRuler ruler = makeStepRuler(Binding<int>::of(*steps[row]),
                                              [this, row](double fraction) { applyValue(row, fraction); }, {}, content);
        rulers_[size_t(row)] = ruler.ruler;
        rowLayout->addWidget(ruler.frame);
        column->addLayout(rowLayout);
    }
    column->addStretch(1);

    observe(viewModel.grainIntensity);
    observe(viewModel.bloomIntensity);
    observe(viewModel.vignetteIntensity);
}

const char* KiploEffectAdjustView::titleKey(Row row)
{
    switch (row) {
    case grain: return "Grain";
    case bloom: return "Bloom";
    case vignette: return "Vignette";
    }
    return "";
}

// Vignette leaves the switch and shares the final return, so each path yields a reference.
Published<double>& KiploEffectAdjustView::parameter(Row row) const
{
    switch (row) {
    case grain: return viewModel.grainIntensity;
    case bloom: return viewModel.bloomIntensity;
    case vignette: break;
    }
    return viewModel.vignetteIntensity;
}

void KiploEffectAdjustView::syncFromProcessor()
{
    selectedIndex_grain = stepFromFraction(viewModel.grainIntensity.value());
    selectedIndex_bloom = stepFromFraction(viewModel.bloomIntensity.value());
    selectedIndex_vignette = stepFromFraction(viewModel.vignetteIntensity.value());
}

void KiploEffectAdjustView::applyValue(Row row, double fraction)
{
    parameter(row) = fraction;
}

} // namespace kiplo
