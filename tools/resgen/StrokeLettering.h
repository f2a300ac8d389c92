#pragma once
// Monoline lettering for generated pictures: capitals, digits and ':' drawn as centre lines and
// stroked with round ends. The shapes are paths of our own, so the pictures do not depend on
// the fonts installed where the generator runs.

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <string_view>

class QPainter;

namespace kiplo::resgen {

// The centre lines of `text` with a cap height of 1, starting at x = 0 with the top at y = 0.
// Throws std::invalid_argument for a character without a shape.
QPainterPath letteringPath(std::string_view text);

// Width of the centre lines of `text` at cap height 1 (the stroke adds its own width).
double letteringWidth(std::string_view text);

// Strokes `text` centred on `centre`, `capHeight` high, with a line `weight` × capHeight wide.
void drawLettering(QPainter& p, std::string_view text, QPointF centre, double capHeight, const QColor& colour,
                   double weight = 0.15);

} // namespace kiplo::resgen
