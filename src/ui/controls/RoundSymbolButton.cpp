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
    style_ = style;
    setFixedSize(style_.size);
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

    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, style_.cornerRadius, style_.cornerRadius);
    p.fillPath(shape, style_.fill);
    if (style_.outlineWidth > 0 && style_.outline.alpha() > 0) {
        const double inset = style_.outlineWidth / 2;
        p.setPen(QPen(style_.outline, style_.outlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), style_.cornerRadius, style_.cornerRadius);
    }
    const QImage symbol =
        Bundle::symbol(style_.symbol, style_.symbolSize, style_.symbolColor, std::max(1.0, devicePixelRatioF() * scale_));
    if (!symbol.isNull()) {
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), symbol);
    }
}

} // namespace kiplo
