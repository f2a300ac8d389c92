/*
 * Paints a rounded, outlined button from stored colours, border and radius, with two preset looks
 * on top. The base button calls paintFace through the function given to it at construction, and
 * the colour, border and radius setters request a repaint. The presets work purely through
 * setters, so a later setter call overrides them until a style is applied again.
 */
#include "ui/controls/MenuButton.h"

#include "platform/Bundle.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo {

namespace {
constexpr int kHorizontalPadding = 12;
constexpr int kMinimumHeight = 32;
constexpr double kBaseCornerRadius = 6;
constexpr double kBaseFontSize = 15;
constexpr double kNnCornerRadius = 2;
constexpr double kNnFontSize = 14;
constexpr double kBorderWidth = 1;
} // namespace

// ---- OutlinedButton

OutlinedButton::OutlinedButton(const QString& title, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent)
{
    setText(title);
}

void OutlinedButton::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    update();
}

void OutlinedButton::setBackgroundColor(const QColor& colour)
{
    background_ = colour;
    update();
}

void OutlinedButton::setTitleColor(const QColor& colour)
{
    titleColor_ = colour;
    update();
}

void OutlinedButton::setBorder(const QColor& colour, double width)
{
    borderColor_ = colour;
    borderWidth_ = std::max(0.0, width);
    update();
}

// Measured with the current font, so a style's font change alters the size. A text height of 18
// gives 30 and is raised to 32; one of 24 gives 36.
QSize OutlinedButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding, std::max(kMinimumHeight, metrics.height() + 12));
}

void OutlinedButton::paintFace(QPainter& p, const QRectF& frame) const
{
    // A stroke lies half on each side of its path; moving the path in by half the width keeps the
    // whole border inside the frame.
    const double inset = borderWidth_ / 2;
    QPainterPath shape;
    shape.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
    // A pressed button darkens its fill; without a fill there is nothing to darken, so a faint
    // white film shows the press.
    if (background_.alpha() > 0)
        p.fillPath(shape, isDown() ? background_.darker(130) : background_);
    else if (isDown())
        p.fillPath(shape, QColor(255, 255, 255, 40));
    // The width test is needed because Qt draws a pen of width 0 as a one-pixel line, not as no
    // line.
    if (borderWidth_ > 0 && borderColor_.alpha() > 0)
        p.strokePath(shape, QPen(borderColor_, borderWidth_));
    p.setPen(titleColor_);
    p.setFont(font());
    p.drawText(frame, Qt::AlignCenter, text());
}

// ---- MenuButton

MenuButton::MenuButton(const QString& title, QWidget* parent) : OutlinedButton(title, parent)
{
    MenuButton::applyBaseStyle();
}

QColor MenuButton::plainBackground() { return KiploTheme::surface(); }
QColor MenuButton::greyTitle() { return QColor(203, 202, 205); }
QColor MenuButton::greyBorder() { return QColor(77, 77, 77); }

// Leaves the background and the selected flag alone, so calling it after applySelectedStyle(true)
// keeps the red fill.
void MenuButton::applyBaseStyle()
{
    setCornerRadius(kBaseCornerRadius);
    setBorder(Qt::white, kBorderWidth);
    setFont(Bundle::font(QStringLiteral("NN1050"), kBaseFontSize));
    setTitleColor(Qt::white);
}

void MenuButton::applySelectedStyle(bool selected)
{
    selected_ = selected;
    if (selected) {
        // Transparent but of the same width: the inset in paintFace depends on the width, so the
        // shape keeps its size when the selection changes.
        setBorder(Qt::transparent, kBorderWidth);
        setBackgroundColor(KiploTheme::red());
        setTitleColor(Qt::white);
    } else {
        setBorder(greyBorder(), kBorderWidth);
        setBackgroundColor(plainBackground());
        setTitleColor(greyTitle());
    }
}

// ---- MenuButton_nn

MenuButton_nn::MenuButton_nn(const QString& title, QWidget* parent) : OutlinedButton(title, parent)
{
    MenuButton_nn::applyBaseStyle();
}

// Unlike the MenuButton style this sets no title colour, so the colour already in place stays.
void MenuButton_nn::applyBaseStyle()
{
    setCornerRadius(kNnCornerRadius);
    setBorder(Qt::white, kBorderWidth);
    setFont(Bundle::font(QStringLiteral("NN1050"), kNnFontSize));
}

} // namespace kiplo
