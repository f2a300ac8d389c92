/*
 * Paints a fill, a pressed tint, an outline and a symbol, in that order, through a callback given
 * to the base button. Everything drawn comes from one style value plus a visual scale and opacity,
 * and the setters change these and ask for a repaint. Scale and opacity touch the painter alone,
 * so the widget's geometry stays as it is.
 */
#include "ui/controls/RoundSymbolButton.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

RoundSymbolButtonStyle RoundSymbolButtonStyle::overlay(const QString& symbol, double symbolSize, QSize size,
                                                      double cornerRadius)
{
    RoundSymbolButtonStyle s;
    s.symbol = symbol;
    s.symbolSize = symbolSize;
    s.fill = QColor(0, 0, 0, 153);
    s.outline = QColor(255, 255, 255, 51);
    s.outlineWidth = 0.5;
    s.cornerRadius = cornerRadius;
    s.size = size;
    return s;
}

RoundSymbolButton::RoundSymbolButton(RoundSymbolButtonStyle style, QWidget* parent)
    : PaintedButton(style.size, {}, parent), style_(std::move(style))
{
    setFocusPolicy(Qt::NoFocus);
    setPainter([this](QPainter& p, const QRectF& frame) { paint(p, frame); });
}

void RoundSymbolButton::setStyle(const RoundSymbolButtonStyle& style)
{
    if (style == style_)
        return;
    // Compared before the style is replaced. An unchanged size is left alone, so a size the caller
    // has loosened survives a change of colour or symbol.
    if (style.size != style_.size)
        setFixedSize(style.size);
    style_ = style;
    update();
}

void RoundSymbolButton::setFill(const QColor& fill)
{
    // Written into the style itself, so a later setStyle compares against this fill.
    style_.fill = fill;
    update();
}

void RoundSymbolButton::setVisualScale(double scale)
{
    scale_ = scale;
    update();
}

void RoundSymbolButton::setVisualOpacity(double opacity)
{
    opacity_ = opacity;
    update();
}

void RoundSymbolButton::paint(QPainter& p, const QRectF& frame) const
{
    p.setOpacity(opacity_);
    const QPointF centre = frame.center();
    // Moving the centre to the origin and back makes the scaling keep the centre in place.
    p.translate(centre);
    p.scale(scale_, scale_);
    p.translate(-centre);

    // The fill covers the frame; the outline lies inside its edge.
    const auto outlineOf = [this](const QRectF& r) {
        QPainterPath path;
        if (style_.circle)
            path.addEllipse(r);
        else
            path.addRoundedRect(r, style_.cornerRadius, style_.cornerRadius);
        return path;
    };
    const QPainterPath shape = outlineOf(frame);
    p.fillPath(shape, style_.fill);
    if (isDown())
        p.fillPath(shape, style_.pressedFill);
    if (style_.outlineWidth > 0 && style_.outline.alpha() > 0) {
        // A stroke lies half on each side of its path, so the path moves in by half the width: a
        // 0.5-point outline on a path inset by 0.25 covers the outermost 0.5 of the frame.
        const double inset = style_.outlineWidth / 2;
        p.setPen(QPen(style_.outline, style_.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outlineOf(frame.adjusted(inset, inset, -inset, -inset)));
    }
    drawSymbol(p, style_.symbol, style_.symbolSize, style_.symbolColor, centre);
}

} // namespace kiplo
