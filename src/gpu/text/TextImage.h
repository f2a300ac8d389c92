#pragma once
// Text drawn with a bundle font: measured, drawn into a painter, or rendered to its own image.
// Units are points; 1 point is one pixel at scale 1.

#include "gpu/PlatformImage.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

class QFont;
class QPainter;

namespace kiplo::gpu {

struct TextShadow {
    QColor color{0, 0, 0};
    QPointF offset{0, 0}; // points, y down
    double blurRadius = 0; // points; a Gaussian with sigma = blurRadius / 2
};

struct TextStyle {
    QString fontName;     // a bundle font name such as "NN1050"; empty: the system font
    double pointSize = 17;
    QColor color{255, 255, 255};
    double kerning = 0;   // extra space after each character, points (replaces the font's own spacing)
    std::optional<TextShadow> shadow;
};

// The font a style draws with.
QFont textFont(const TextStyle& style);
// The text's box in points (lines separated by '\n'), without the shadow.
QSizeF textSize(const QString& text, const TextStyle& style);
// Draws the text with its box's top left at `topLeft`; the shadow goes underneath.
void drawText(QPainter& painter, const QPointF& topLeft, const QString& text, const TextStyle& style);
// The text on a transparent canvas just large enough for the text and its shadow.
// Empty image for empty text.
PlatformImage textImage(const QString& text, const TextStyle& style, double scale = 1.0);

} // namespace kiplo::gpu
