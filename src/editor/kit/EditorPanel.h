#pragma once
// What the editors' effect panels share: the black backing and the panel card, the sync step
// run each time a panel comes on screen, a repaint whenever an observed processor value is
// assigned, the text cells' look, and the step arithmetic of the 21-step ruler.
//
// A panel is built anew each time its tab is shown and discarded when another tab is chosen; it
// copies its processor's values into its own state when shown (`syncFromProcessor`) and writes
// user changes straight back to the processor's published values, which store them and mark the
// manager for reprocessing.

#include "platform/Cancellable.h"
#include "platform/Published.h"
#include "simulation/simulator/LensSelector.h"

#include <cstdint>
#include <vector>

class QVBoxLayout;

namespace kiplo {

// The ruler step of a stored fraction: the nearest whole number to value × 20, halves away from
// zero, kept within 0 … 20; a value that is not a number gives the step of 0.
int stepFromFraction(double value);
// The fraction a ruler step stands for (step / 20), as written to a fraction parameter.
double fractionOfStep(int step);

// A stored index as a panel's selection: one beyond int's range selects nothing (−1).
int panelIndex(int64_t stored);

// The editors' text cell: the lens list's cell with rounded fills (12 points), a rounded border
// (8 points) and room at both sides.
EffectCellStyle editorTextCellStyle();

class EditorPanel : public KiploEffectSettingView {
    Q_OBJECT
public:
    // Copies the processor's values into the panel's state (each time it comes on screen).
    virtual void syncFromProcessor() = 0;

protected:
    explicit EditorPanel(QWidget* parent = nullptr);
    // The card's content: a column without margins, `spacing` points between its rows, put in
    // the panel card (stretched over the panel on black). Returns the column to fill.
    QVBoxLayout* makeCardColumn(int spacing);
    // Every later assignment of `value` (from any thread) repaints the panel on the main queue.
    template <class T>
    void observe(Published<T>& value)
    {
        observers_.push_back(value.subscribeOnMain([this](const T&) { processorChanged(); }, true));
    }
    void showEvent(QShowEvent* event) override;

private:
    void processorChanged();

    std::vector<Cancellable> observers_;
};

} // namespace kiplo
