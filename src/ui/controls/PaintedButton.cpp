#include "ui/controls/PaintedButton.h"

#include "platform/Bundle.h"

#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

namespace kiplo {

PaintedButton::PaintedButton(QSize size, Painter painter, QWidget* parent)
    : QAbstractButton(parent), painter_(std::move(painter))
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::setPainter(Painter painter)
{
    painter_ = std::move(painter);
    update();
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter_)
        painter_(p, QRectF(rect()));
}

QSizeF drawSymbol(QPainter& painter, const QString& name, double pointSize, const QColor& colour, QPointF centre)
{
    const QTransform& t = painter.worldTransform();
    const double scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double dpr = std::max(1.0, deviceRatio * scale);
    const QImage symbol = Bundle::symbol(name, pointSize, colour, dpr);
    if (symbol.isNull())
        return {};
    const QSizeF size = QSizeF(symbol.size()) / dpr;
    painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), symbol);
    return size;
}

} // namespace kiplo
