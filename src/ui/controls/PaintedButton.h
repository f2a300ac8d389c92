#pragma once
// The painted-button kit: a button of a fixed size whose face a painter function draws, and the
// one way to draw a symbol image centred on a point.

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace kiplo {

class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    // Draws the face into the button's frame (antialiased, smooth images); isDown() and the
    // other button states are the widget's.
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    PaintedButton(QSize size, Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter painter);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
};

// Draws the symbol `name`, `pointSize` high, in `colour`, centred on `centre`; rendered sharp for
// the painter's device pixel ratio and scale. Returns the size drawn (empty for a missing symbol).
QSizeF drawSymbol(QPainter& painter, const QString& name, double pointSize, const QColor& colour, QPointF centre);

} // namespace kiplo
