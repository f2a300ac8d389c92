/*
 * Lists the prints as selectable cells and turns a tap into the model's choice followed by a
 * render; when the program shows the tab, the highlight is read back from the model.
 */
#include "simulation/simulator/PrintSimulatorView.h"

#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "simulation/simulator/LensSelector.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace kiplo {

PrintSimulatorView::PrintSimulatorView(CameraSimulatorModel& cameraModel, PrintSimulatorModel& model, QWidget* parent)
    : QWidget(parent), cameraModel_(cameraModel), model_(model), effects_(model.allEffects())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    std::vector<LensEffectCell> cells;
    for (size_t i = 0; i < effects_.size(); ++i) {
        // The position in effects_, by which selectEffect finds the tapped print again.
        const int index = int(i);
        cells.push_back({effects_[i]->name(), index, [this] { return selectedIndex.value(); },
                         [this, index] { selectEffect(index); }, itemHeight});
    }
    list_ = makeEffectCellList(std::move(cells), selectedIndex, this);
    column->addWidget(list_);
}

PrintSimulatorView::~PrintSimulatorView() = default;

void PrintSimulatorView::selectEffect(int index)
{
    // The range check guards the lookup in effects_ below.
    if (index == selectedIndex.value() || index < 0 || index >= int(effects_.size()))
        return;
    selectedIndex = index;
    selectedEffect = effects_[size_t(index)];
    // Stored before the render, which works from the models' current choices.
    model_.selectedEffectIndex = index;
    cameraModel_.applyCurrentEffect();
}

void PrintSimulatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        selectedIndex = int(model_.selectedEffectIndex.value());
}

} // namespace kiplo
