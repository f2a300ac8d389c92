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
    : QAbstractButton(parent), background_(plainBackground()), titleColor_(greyTitle())
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
}

QColor MenuButton::plainBackground() { return KiploTheme::surface(); }
QColor MenuButton::greyTitle() { return QColor(0x8E, 0x8E, 0x93); }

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

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = borderWidth_ / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius_, cornerRadius_);
    QColor fill = background_;
    if (isDown())
        fill = fill.darker(130);
    p.fillPath(shape, fill);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0)
        p.strokePath(shape, QPen(borderColor_, borderWidth_));
    p.setPen(titleColor_);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace kiplo
