/*
 * Draws a tab button from three stored values: the tab, whether it is selected and whether it has
 * an effect. The setters change a value and ask for a repaint, and paintFace() then derives the
 * whole face from the values. A click does not select the button; it just calls the action, and
 * the owner answers through the setters.
 */
#include "editor/kit/VRXEffectButton.h"

#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kiplo {

namespace {
constexpr double kIconSide = 24;
constexpr double kIconPoints = 16; // a symbol drawn at 16 fills about as much as a 12-point glyph
constexpr double kPaddingAbove = 12;
constexpr double kPaddingBelow = 12;
constexpr double kSpacing = 4;
} // namespace

// The base gets a painting callback bound to this object before the members are set, so it must
// not be called until construction has ended.
VRXEffectButton::VRXEffectButton(VRXEffectCategory effect, bool isSelected, std::function<void()> action,
                                 bool hasEffect, QWidget* parent)
    : PaintedButton(kSize, [this](QPainter& p, const QRectF&) { paintFace(p); }, parent),
      effect_(effect),
      isSelected_(isSelected),
      hasEffect_(hasEffect)
{
    setAccessibleName(title(effect));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void VRXEffectButton::setSelected(bool selected)
{
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

void VRXEffectButton::setHasEffect(bool hasEffect)
{
    if (hasEffect == hasEffect_)
        return;
    hasEffect_ = hasEffect;
    update();
}

QString VRXEffectButton::symbolName(VRXEffectCategory effect)
{
    switch (effect) {
    case VRXEffectCategory::filter: return QStringLiteral("camera.filters");
    case VRXEffectCategory::cinema: return QStringLiteral("film");
    case VRXEffectCategory::effect: return QStringLiteral("sparkles");
    case VRXEffectCategory::print: return QStringLiteral("printer");
    case VRXEffectCategory::edit: return QStringLiteral("slider.horizontal.3");
    case VRXEffectCategory::frame: return QStringLiteral("rectangle.3.group");
    case VRXEffectCategory::overlay: return QStringLiteral("square.2.layers.3d");
    }
    // Reached just for a value outside the cases above; leaving out a default lets compilers warn
    // when a new tab has no symbol.
    return {};
}

QString VRXEffectButton::title(VRXEffectCategory effect)
{
    return QString::fromStdString(rawValue(effect));
}

QFont VRXEffectButton::titleFont() const
{
    return style::systemFont(11, isSelected_ ? QFont::Medium : QFont::Normal);
}

QRectF VRXEffectButton::iconFrame() const
{
    // The column of icon and title is centred in the frame; the regular weight's height is used
    // for both states so selection never moves anything.
    const double titleHeight = QFontMetricsF(style::systemFont(11)).height();
    const double column = kPaddingAbove + kIconSide + kSpacing + titleHeight + kPaddingBelow;
    // With a title height of 14 the column is 12 + 24 + 4 + 14 + 12 = 66, the full frame, so the
    // icon's top is 12 and its left is 28.
    const double top = (kSize.height() - column) / 2 + kPaddingAbove;
    return QRectF((kSize.width() - kIconSide) / 2, top, kIconSide, kIconSide);
}

QRectF VRXEffectButton::titleFrame() const
{
    const double titleHeight = QFontMetricsF(style::systemFont(11)).height();
    return QRectF(0, iconFrame().bottom() + kSpacing, kSize.width(), titleHeight);
}

void VRXEffectButton::paintFace(QPainter& p) const
{
    const QRectF icon = iconFrame();
    drawSymbol(p, symbolName(effect_), kIconPoints, Qt::white, icon.center());
    if (isSelected_) // the heavier weight: the strokes drawn once more, a fraction to the side
        drawSymbol(p, symbolName(effect_), kIconPoints, Qt::white, icon.center() + QPointF(0.4, 0));

    p.setFont(titleFont());
    p.setPen(Qt::white);
    // TextDontClip lets a title wider than the button's 80 points run past its rectangle instead
    // of being cut there.
    p.drawText(titleFrame(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, title(effect_));

    if (hasEffect_) {
        p.setPen(Qt::NoPen);
        p.setBrush(dotColor());
        p.drawEllipse(kDotCentre, kDotDiameter / 2, kDotDiameter / 2);
    }

    // Clears the dot's brush, which would otherwise fill the rounded rectangle with red over the
    // icon and title.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(style::white(0.2), 0.5));
    // Half of the 0.5-point line lies on each side of its path, so an inset of 0.25 keeps the
    // whole line inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
}

} // namespace kiplo
