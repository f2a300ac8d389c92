#include "simulation/simulator/SimulatorButton.h"

#include "platform/Bundle.h"

#include <QPainter>

namespace kiplo {

SimulatorButton::SimulatorButton(QSize size, QString accessibleName, Painter painter, QWidget* parent)
    : QAbstractButton(parent), painter_(std::move(painter))
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
}

void SimulatorButton::setPainter(Painter painter)
{
    painter_ = std::move(painter);
    update();
}

void SimulatorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter_)
        painter_(p, QRectF(rect()));
}

void drawSymbolCentred(QPainter& painter, const QRectF& frame, const QString& name, double pointSize,
                       const QColor& colour, double dpr)
{
    QImage symbol = Bundle::symbol(name, pointSize, colour, dpr);
    if (symbol.isNull())
        return;
    symbol.setDevicePixelRatio(dpr);
    const QSizeF size = QSizeF(symbol.size()) / dpr;
    painter.drawImage(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2), symbol);
}

} // namespace kiplo
