/*
 * Keeps an owner's frame apart from the larger widget geometry that holds the margins. setFrame()
 * records the frame and applies it grown by margins(); a geometry from elsewhere is noticed in the
 * move and resize events and becomes a frame without margins. content() and frame() compare the
 * stored pair with the live geometry to tell which case holds.
 */
#include "controls/InsetControl.h"

#include <QMoveEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kiplo::controls {

QMargins marginsHolding(QSizeF size, const QRectF& drawing, double scale)
{
    const QRectF content(QPointF(0, 0), size);
    const QPointF c = content.center();
    const double s = std::max(scale, 1.0);
    const QRectF reach = content.united(drawing);
    // The reach scaled about the centre, and unscaled (a scale below 1 never shrinks it).
    const QRectF scaled(c + (reach.topLeft() - c) * s, c + (reach.bottomRight() - c) * s);
    const QRectF all = reach.united(scaled);
    // Rounds up to whole pixels; the 1e-9 keeps floating-point noise just above 10 from giving 11.
    auto out = [](double v) { return int(std::ceil(std::max(0.0, v) - 1e-9)); };
    return QMargins(out(-all.left()), out(-all.top()), out(all.right() - size.width()),
                    out(all.bottom() - size.height()));
}

InsetControl::InsetControl(QWidget* parent) : QWidget(parent) {}

QMargins InsetControl::margins(QSize) const { return {}; }

void InsetControl::setFrame(const QRect& frame)
{
    placing_ = true;
    frame_ = frame;
    // An override of margins() may read content(), so the previous margins are cleared first.
    applied_ = {};
    applied_ = margins(frame.size());
    // Move and resize events can arrive inside this call; placing_ keeps them from taking the
    // grown geometry as the frame.
    setGeometry(frame.marginsAdded(applied_));
    placing_ = false;
    frameChanged();
    update();
}

bool InsetControl::placedByFrame() const
{
    // A hidden widget hears of a new geometry only when it is shown, so this is asked each time.
    return placing_ || geometry() == frame_.marginsAdded(applied_);
}

QRect InsetControl::frame() const { return placedByFrame() ? frame_ : geometry(); }

QRectF InsetControl::content() const
{
    if (!placedByFrame())
        return QRectF(rect());
    return QRectF(applied_.left(), applied_.top(), frame_.width(), frame_.height());
}

void InsetControl::takeGeometryAsFrame()
{
    if (placing_)
        return;
    const QRect old = frame_;
    applied_ = {};
    frame_ = geometry();
    if (frame_ != old)
        frameChanged();
}

void InsetControl::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // For a widget shown later this event comes after setFrame() has returned; the geometry still
    // matches, so the frame stays.
    if (!placing_ && geometry() != frame_.marginsAdded(applied_))
        takeGeometryAsFrame();
}

void InsetControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!placing_ && geometry() != frame_.marginsAdded(applied_))
        takeGeometryAsFrame();
}

} // namespace kiplo::controls
