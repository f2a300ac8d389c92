#include "ui/controls/RoundSymbolButton.h"

#include "platform/Bundle.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

RoundSymbolButton::RoundSymbolButton(RoundSymbolButtonStyle style, QWidget* parent) : QAbstractButton(parent), style_(std::move(style))
{
    setFixedSize(style_.size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void RoundSymbolButton::setStyle(const RoundSymbolButtonStyle& style)
{
    if (style == style_)
        return;
    if (style.size != style_.size)
        setFixedSize(style.size);
    style_ = style;
    update();
}

void RoundSymbolButton::setFill(const QColor& fill)
{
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

void RoundSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QPointF centre = QRectF(rect()).center();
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
    const QRectF frame(rect());
    const QPainterPath shape = outlineOf(frame);
    p.fillPath(shape, style_.fill);
    if (isDown())
        p.fillPath(shape, style_.pressedFill);
    if (style_.outlineWidth > 0 && style_.outline.alpha() > 0) {
        const double inset = style_.outlineWidth / 2;
        p.setPen(QPen(style_.outline, style_.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outlineOf(frame.adjusted(inset, inset, -inset, -inset)));
    }
    const QImage symbol =
        Bundle::symbol(style_.symbol, style_.symbolSize, style_.symbolColor, std::max(1.0, devicePixelRatioF() * scale_));
    if (!symbol.isNull()) {
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), symbol);
    }
}

} // namespace kiplo
