#include "ui/controls/MenuButton.h"

#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo {

namespace {
constexpr int kHorizontalPadding = 12;
constexpr int kMinimumHeight = 32;
} // namespace

MenuButton::MenuButton(const QString& title, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent),
      background_(plainBackground()), titleColor_(greyTitle())
{
    setText(title);
}

QColor MenuButton::plainBackground() { return KiploTheme::surface(); }
QColor MenuButton::greyTitle() { return KiploTheme::systemGrey(); }

void MenuButton::applySelectedStyle(bool selected)
{
    selected_ = selected;
    if (selected) {
        borderColor_ = Qt::transparent;
        borderWidth_ = 1;
        background_ = KiploTheme::red();
        titleColor_ = Qt::white;
    } else {
        background_ = plainBackground();
        titleColor_ = greyTitle();
    }
    update();
}

void MenuButton::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    update();
}

QSize MenuButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding, std::max(kMinimumHeight, metrics.height() + 12));
}

void MenuButton::paintFace(QPainter& p, const QRectF& frame) const
{
    const double inset = borderWidth_ / 2;
    QPainterPath shape;
    shape.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
    QColor fill = background_;
    if (isDown())
        fill = fill.darker(130);
    p.fillPath(shape, fill);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0)
        p.strokePath(shape, QPen(borderColor_, borderWidth_));
    p.setPen(titleColor_);
    p.setFont(font());
    p.drawText(frame, Qt::AlignCenter, text());
}

} // namespace kiplo
