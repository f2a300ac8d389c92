#pragma once
// A control whose drawing or touch area reaches past the frame its owner gives it (a label
// beside a dial, a dial scaled while it is dragged, a touch area wider than its drawing): the
// widget covers the frame grown by margins() and draws the frame inset. Owners place it with
// setFrame(); a geometry set directly is taken as the frame itself (nothing reaches past it).

#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QWidget>

namespace kiplo::controls {

// Margins that hold `drawing` (the content's coordinates) around a content of `size`, also when
// everything is scaled by `scale` about the content's centre.
QMargins marginsHolding(QSizeF size, const QRectF& drawing, double scale = 1);

class InsetControl : public QWidget {
    Q_OBJECT
public:
    explicit InsetControl(QWidget* parent = nullptr);

    // Places the control: `frame` in the parent's coordinates.
    void setFrame(const QRect& frame);
    QRect frame() const;
    // The frame in the widget's own coordinates.
    QRectF content() const;
    QPointF contentCentre() const { return content().center(); }

protected:
    // How far the widget reaches past a frame of `size`.
    virtual QMargins margins(QSize size) const;
    // The frame moved or changed its size.
    virtual void frameChanged() {}
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether the geometry is the one setFrame() gave (else it was set directly).
    bool placedByFrame() const;
    void takeGeometryAsFrame();

    QRect frame_;
    QMargins applied_;
    bool placing_ = false;
};

} // namespace kiplo::controls
