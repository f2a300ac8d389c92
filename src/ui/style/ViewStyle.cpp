/*
 * Builds translucent colours, their style-sheet text and tracked system fonts from plain values,
 * keeping no state.
 */
#include "ui/style/ViewStyle.h"

#include <QApplication>
#include <algorithm>
#include <cmath>

namespace kiplo::style {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

QFont tracked(QFont font, double tracking)
{
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont systemFont(double size, QFont::Weight weight, double tracking)
{
    QFont f = QApplication::font();
    // Qt takes whole pixel sizes above zero, so the size is rounded and held at 1 or more: 12.5
    // gives 13, 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(weight);
    return tracked(f, tracking);
}

} // namespace kiplo::style
