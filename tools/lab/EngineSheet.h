#pragma once
// The engine contact sheet: a photo through the layered engine's processors — each basic
// adjustment at −1 and +1, the cinema presets at 1, three filter tables at 0.5 and 1, and
// grain, bloom and vignette at 0.5 and 1.

#include <QImage>
#include <QString>

#include <functional>

namespace kiplo::lab {

// Renders the sheet over `photo` (cells of `cellWidth` × `cellHeight`, labels in a column of
// `labelWidth`); `progress` is told of each row (row, rows, name). The processors save their
// parameters to the current settings store: run it with a home of its own.
QImage renderEngineSheet(const QImage& photo, int cellWidth, int cellHeight, int labelWidth,
                         const std::function<void(int, int, const QString&)>& progress = {});

} // namespace kiplo::lab
