#pragma once
// The collage screens' texts: the bundle font "nn1050" at a size with letter tracking, measured
// without the tracking after the last letter, and drawn centred on a point or from a left edge.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace kiplo::collage {

QFont collageFont(double size, double tracking = 0);
// The text's width (no tracking after the last letter) and its line height.
QSizeF textSize(const QString& text, const QFont& font);
// `text` with its box centred on `centre`.
void drawTextCentred(QPainter& painter, const QString& text, const QFont& font, const QColor& colour, QPointF centre);
// `text` with its box's top left at `topLeft`.
void drawTextAt(QPainter& painter, const QString& text, const QFont& font, const QColor& colour, QPointF topLeft);

} // namespace kiplo::collage
