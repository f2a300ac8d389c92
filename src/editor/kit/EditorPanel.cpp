/*
 * Gives effect panels their black backing, card and refresh behaviour, and converts stored values
 * to control positions. The constructor installs the layout that makeCardColumn adds to. Values
 * are copied in when a panel is shown; a later assignment only repaints.
 */
#include "editor/kit/EditorPanel.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kiplo {

namespace {
constexpr int kSteps = 20;
} // namespace

// 0.33 × 20 = 6.6 gives step 7; 1.4 gives 28, cut to 20. NaN is caught first because clamping
// would let it through.
int stepFromFraction(double value)
{
    if (std::isnan(value))
        return 0;
    // Clamped before rounding: a hand-edited 1e300 must not reach the integer conversion.
    return int(std::lround(std::clamp(value * kSteps, 0.0, double(kSteps))));
}

double fractionOfStep(int step) { return double(step) / kSteps; }

int panelIndex(int64_t stored)
{
    return stored >= INT_MIN && stored <= INT_MAX ? int(stored) : -1;
}

EffectCellStyle editorTextCellStyle()
{
    EffectCellStyle style;
    style.fillRadius = 12;
    style.outlineRadius = 8;
    style.horizontalInset = 16;
    return style;
}

EditorPanel::EditorPanel(QWidget* parent) : KiploEffectSettingView(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

QVBoxLayout* EditorPanel::makeCardColumn(int spacing)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    layout()->addWidget(effectPanelCard(content, this));
    return column;
}

void EditorPanel::showEvent(QShowEvent* event)
{
    KiploEffectSettingView::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window returns, and
    // do not copy the values again.
    if (!event->spontaneous())
        syncFromProcessor();
}

void EditorPanel::processorChanged()
{
    update();
    // findChildren is recursive, so nested controls are repainted too.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

} // namespace kiplo
