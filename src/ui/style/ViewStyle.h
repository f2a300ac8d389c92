#pragma once
// Small styling helpers of the onboarding and ad views: translucent colours, their style-sheet
// form and system fonts sized in points (one point is one logical pixel).

#include <QColor>
#include <QFont>
#include <QString>

namespace kiplo::style {

QColor withAlpha(QColor colour, double alpha);
inline QColor white(double alpha = 1.0) { return withAlpha(Qt::white, alpha); }
inline QColor black(double alpha = 1.0) { return withAlpha(Qt::black, alpha); }
// "#AARRGGBB", as style sheets take it.
QString css(const QColor& colour);
// The application font at `size` points with `weight` and letter spacing `tracking` points.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, double tracking = 0);
QFont tracked(QFont font, double tracking);

} // namespace kiplo::style
