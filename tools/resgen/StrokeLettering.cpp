/*
 * Builds letters from centre lines in a unit space, cap height 1 with y running down, and strokes
 * them with a round pen. addGlyph() holds the shapes and reports each one's width; addText()
 * places them side by side. letteringPath() and letteringWidth() both go through addText(), so the
 * measured width and the drawn path agree, and drawLettering() relies on that to centre the text.
 */
#include "StrokeLettering.h"

#include <QPainter>

#include <stdexcept>
#include <string>

namespace kiplo::resgen {

namespace {

constexpr double kSpacing = 0.28; // between the centre lines of neighbouring characters

// Adds one character's centre lines at horizontal offset `x`; returns its width.
double addGlyph(QPainterPath& path, char c, double x)
{
    // These helpers add the character's offset, so the shapes below are written as if they began
    // at x = 0. The commas between calls are comma operators, which run strictly left to right.
    auto M = [&](double px, double py) { path.moveTo(x + px, py); };
    auto L = [&](double px, double py) { path.lineTo(x + px, py); };
    auto C = [&](double x1, double y1, double x2, double y2, double px, double py) {
        path.cubicTo(x + x1, y1, x + x2, y2, x + px, py);
    };
    auto Q = [&](double x1, double y1, double px, double py) { path.quadTo(x + x1, y1, x + px, py); };
    // Qt measures these angles in degrees, counter-clockwise from three o'clock, so a negative
    // sweep runs clockwise. arcTo() also draws a line from the current point to the arc's start.
    auto arc = [&](double left, double top, double w, double h, double start, double sweep) {
        path.arcTo(QRectF(x + left, top, w, h), start, sweep);
    };
    // A line too short to see, there so that the pen's round caps have something to paint as a
    // dot.
    auto dot = [&](double px, double py) {
        path.moveTo(x + px, py);
        path.lineTo(x + px, py + 0.001);
    };
    switch (c) {
    case '0':
        path.addRoundedRect(QRectF(x, 0, 0.6, 1), 0.3, 0.3);
        return 0.6;
    case 'O':
        path.addRoundedRect(QRectF(x, 0, 0.7, 1), 0.35, 0.35);
        return 0.7;
    case '1':
        M(0, 0.2), L(0.22, 0), L(0.22, 1);
        return 0.22;
    case '2':
        M(0.02, 0.22), C(0.06, -0.06, 0.58, -0.08, 0.57, 0.28), C(0.56, 0.5, 0.2, 0.7, 0.02, 1), L(0.6, 1);
        return 0.6;
    case '3':
        // The step to (0.3, 0.4) is the top of the bowl's circle, where the arc starts. Sweeping
        // 240 degrees clockwise ends it at the lower left, near (0.04, 0.85).
        M(0.04, 0), L(0.56, 0), L(0.28, 0.4), L(0.3, 0.4), arc(0, 0.4, 0.6, 0.6, 90, -240);
        return 0.6;
    case '4':
        M(0.46, 1), L(0.46, 0), L(0, 0.68), L(0.62, 0.68);
        return 0.62;
    case '5':
        M(0.56, 0), L(0.1, 0), L(0.06, 0.5), arc(0, 0.4, 0.6, 0.6, 140, -280);
        return 0.6;
    case '6':
        M(0.48, 0), Q(0.06, 0.2, 0.01, 0.68);
        path.addEllipse(QRectF(x, 0.4, 0.6, 0.6));
        return 0.6;
    case '9':
        path.addEllipse(QRectF(x, 0, 0.6, 0.6));
        M(0.59, 0.32), Q(0.54, 0.8, 0.12, 1);
        return 0.6;
    case ':':
        dot(0, 0.3), dot(0, 0.9);
        return 0;
    case 'A':
        M(0, 1), L(0.33, 0), L(0.66, 1), M(0.11, 0.68), L(0.55, 0.68);
        return 0.66;
    case 'D':
        // The control points sit at 0.75, but the curve itself reaches x = 0.6125 halfway, hence
        // the width 0.61.
        M(0, 0), L(0, 1), L(0.2, 1), C(0.75, 1, 0.75, 0, 0.2, 0), L(0, 0);
        return 0.61;
    case 'E':
        M(0.54, 0), L(0, 0), L(0, 1), L(0.54, 1), M(0, 0.5), L(0.44, 0.5);
        return 0.54;
    case 'I':
        M(0, 0), L(0, 1);
        return 0;
    case 'K':
        M(0, 0), L(0, 1), M(0.56, 0), L(0, 0.62), M(0.2, 0.42), L(0.6, 1);
        return 0.6;
    case 'L':
        M(0, 0), L(0, 1), L(0.5, 1);
        return 0.5;
    case 'M':
        M(0, 1), L(0, 0), L(0.36, 0.62), L(0.72, 0), L(0.72, 1);
        return 0.72;
    case 'P':
        M(0, 1), L(0, 0), L(0.3, 0), arc(0.02, 0, 0.56, 0.56, 90, -180), L(0, 0.56);
        return 0.58;
    case 'S':
        M(0.56, 0.14), C(0.46, -0.03, 0.04, -0.05, 0.04, 0.25), C(0.04, 0.5, 0.58, 0.46, 0.58, 0.74),
            C(0.58, 1.05, 0.1, 1.04, 0.02, 0.85);
        return 0.6;
    case 'T':
        M(0, 0), L(0.6, 0), M(0.3, 0), L(0.3, 1);
        return 0.6;
    case 'U':
        M(0, 0), L(0, 0.7), arc(0, 0.4, 0.6, 0.6, 180, 180), L(0.6, 0);
        return 0.6;
    case 'V':
        M(0, 0), L(0.32, 1), L(0.64, 0);
        return 0.64;
    default:
        throw std::invalid_argument(std::string("no lettering shape for '") + c + "'");
    }
}

// Adds the lines of `text` to `path`; returns their width.
double addText(QPainterPath& path, std::string_view text)
{
    double x = 0;
    for (char c : text)
        x += addGlyph(path, c, x) + kSpacing;
    return text.empty() ? 0 : x - kSpacing;
}

} // namespace

QPainterPath letteringPath(std::string_view text)
{
    QPainterPath path;
    addText(path, text);
    return path;
}

double letteringWidth(std::string_view text)
{
    QPainterPath scratch;
    return addText(scratch, text);
}

void drawLettering(QPainter& p, std::string_view text, QPointF centre, double capHeight, const QColor& colour,
                   double weight)
{
    // Measured before save(), so an unsupported character throws while the painter's state is
    // still untouched.
    const double width = letteringWidth(text);
    p.save();
    p.translate(centre.x() - width * capHeight / 2, centre.y() - capHeight / 2);
    // The scale also applies to the pen, which turns a width of `weight` into weight × capHeight
    // pixels.
    p.scale(capHeight, capHeight);
    QPen pen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Closed shapes such as '0' would otherwise be filled with the painter's current brush.
    p.setBrush(Qt::NoBrush);
    p.drawPath(letteringPath(text));
    p.restore();
}

} // namespace kiplo::resgen
