#pragma once
// The contact sheet's cinema section: the seventeen cinema presets at intensity 1 and 0.5, the
// tone palette from −1 to 1, and each adjustment control at its minimum and maximum.

#include <QImage>
#include <QString>

#include <functional>

namespace kiplo::lab {

// Renders the section over `photo` with cells of `cellWidth` × `cellHeight` (labels in a
// column of `labelWidth`); `progress` is told of each row (row, rows, name).
QImage renderCinemaSection(const QImage& photo, int cellWidth, int cellHeight, int labelWidth,
                           const std::function<void(int, int, const QString&)>& progress = {});

} // namespace kiplo::lab
