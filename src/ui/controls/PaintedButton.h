#pragma once
// The painted-button kit: a button whose face a painter function draws, and the ways to draw a
// symbol image: centred on a point at a size, or as large as fits into a rectangle.

#include <QAbstractButton>
#include <QColor>
#include <QPointF>
#include <QRectF>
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
    // A button of a fixed size.
    PaintedButton(QSize size, Painter painter, QWidget* parent = nullptr);
    // A button its layout or owner sizes (a subclass may give its size hint).
    explicit PaintedButton(Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter painter);

    // The fixed size; for a button sized by its layout, none.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
    bool fixed_ = false;
};

// Draws the symbol `name`, `pointSize` high, in `colour`, centred on `centre`; rendered sharp for
// the painter's device pixel ratio and scale. Returns the size drawn (empty for a missing symbol).
QSizeF drawSymbol(QPainter& painter, const QString& name, double pointSize, const QColor& colour, QPointF centre);
// Draws the symbol `name` as large as fits into `box`: as high as the box, lower for a symbol too
// wide for it, placed in the box by `alignment`. Returns the size drawn (empty for a missing
// symbol).
QSizeF drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour,
                  Qt::Alignment alignment = Qt::AlignCenter);

} // namespace kiplo
