/*
 * Measures and draws single lines of text in the collage's font; centred drawing measures the text
 * first, then goes through the top-left drawing.
 */
#include "collage/grid/CollageText.h"

#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kiplo::collage {

QFont collageFont(double size, double tracking)
{
    return style::tracked(Bundle::font(QStringLiteral("nn1050"), size), tracking);
}

QSizeF textSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Qt adds the letter spacing after the last character too, so one is taken off: an advance of
    // 50 with tracking 2 measures 48.
    const double tracking = text.isEmpty() ? 0 : font.letterSpacing();
    return {std::max(0.0, metrics.horizontalAdvance(text) - tracking), metrics.height()};
}

void drawTextAt(QPainter& painter, const QString& text, const QFont& font, const QColor& colour, QPointF topLeft)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    // drawText takes a baseline position, so the ascent is added to the top edge.
    painter.drawText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), text);
    painter.restore();
}

void drawTextCentred(QPainter& painter, const QString& text, const QFont& font, const QColor& colour, QPointF centre)
{
    const QSizeF size = textSize(text, font);
    drawTextAt(painter, text, font, colour, centre - QPointF(size.width() / 2, size.height() / 2));
}

} // namespace kiplo::collage
