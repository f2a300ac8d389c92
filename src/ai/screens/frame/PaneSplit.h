#pragma once
// How the AI screens share their area between a content pane and a control column of fixed
// width: the column beside the pane on the right while the pane keeps at least its height in
// width (a landscape window), else a band of fixed height under the pane, as wide as the screen
// (a portrait window), where the pane would have become a sliver. An optional divider (1 point)
// lies between the two.

#include <QRect>
#include <QSize>

namespace kiplo::ai {

struct PaneSplit {
    bool stacked = false;
    QRect pane;
    QRect divider; // empty without one
    QRect column;
};

// `columnWidth`: the column beside the pane; `bandHeight`: the band under it.
PaneSplit splitPanes(QSize screen, int columnWidth, int bandHeight, int divider = 0);

} // namespace kiplo::ai
