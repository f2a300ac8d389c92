/*
 * Divides a screen between pane, divider and column, side by side or stacked, and clamps the pane
 * at zero when the window is too small.
 */
#include "ai/screens/frame/PaneSplit.h"

#include <algorithm>

namespace kiplo::ai {

PaneSplit splitPanes(QSize screen, int columnWidth, int bandHeight, int divider)
{
    const int w = screen.width(), h = screen.height();
    PaneSplit split;
    // A 700 × 600 screen with column 180 and divider 1 leaves 519 < 600, so it stacks.
    split.stacked = w - columnWidth - divider < h;
    if (!split.stacked) {
        const int pane = std::max(0, w - columnWidth - divider);
        split.pane = QRect(0, 0, pane, h);
        split.divider = QRect(pane, 0, divider, h);
        split.column = QRect(w - columnWidth, 0, columnWidth, h);
        return split;
    }
    const int band = std::min(bandHeight, h);
    const int pane = std::max(0, h - band - divider);
    split.pane = QRect(0, 0, w, pane);
    split.divider = QRect(0, pane, w, divider);
    split.column = QRect(0, h - band, w, band);
    return split;
}

} // namespace kiplo::ai
