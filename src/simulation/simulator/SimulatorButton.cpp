/*
 * Provides a button whose face is drawn by a callback, and two helpers for symbols over the
 * preview. The button keeps only its size and the callback; replacing the callback schedules a
 * repaint, which hands it the whole button rectangle.
 */
#include "simulation/simulator/SimulatorButton.h"

#include "platform/Bundle.h"
#include "ui/controls/RoundSymbolButton.h"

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

// Without a painter the button draws nothing but still takes clicks.
void SimulatorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter_)
        painter_(p, QRectF(rect()));
}

RoundSymbolButton* makeOverlayButton(const QString& symbol, double symbolSize, const QString& accessibleName,
                                     QWidget* parent)
{
    RoundSymbolButtonStyle s;
    s.symbol = symbol;
    s.symbolSize = symbolSize;
    s.fill = QColor(0, 0, 0, 153);
    s.outline = QColor(255, 255, 255, 51);
    s.outlineWidth = 0.5;
    s.size = QSize(40, 40);
    auto* button = new RoundSymbolButton(s, parent);
    button->setAccessibleName(accessibleName);
    return button;
}

void drawSymbolCentred(QPainter& painter, const QRectF& frame, const QString& name, double pointSize,
                       const QColor& colour, double dpr)
{
    QImage symbol = Bundle::symbol(name, pointSize, colour, dpr);
    if (symbol.isNull())
        return;
    // Makes drawImage use points instead of pixels. A 36-pixel symbol at a dpr of 2 is 18 points
    // wide, so in a 40-point frame it starts at x 11.
    symbol.setDevicePixelRatio(dpr);
    const QSizeF size = QSizeF(symbol.size()) / dpr;
    painter.drawImage(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2), symbol);
}

} // namespace kiplo
