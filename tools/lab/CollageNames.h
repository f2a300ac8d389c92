#pragma once
// The grid collage's values as the collage commands name them on the command line.

#include "collage/grid/CollageValues.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kiplo::lab {

// "horizontal2" … "grid3x3", or a layout's display name ("H Split").
std::optional<CollageLayout> layoutNamed(const QString& text);
// A fixed ratio's name ("square" … "wide", or "1:1" …), or "custom:W:H" with two positive numbers.
std::optional<AspectRatio> ratioNamed(const QString& text);
// RRGGBB or RRGGBBAA in hexadecimal, with or without a leading "#".
std::optional<QColor> colorNamed(QString text);

} // namespace kiplo::lab
