/*
 * Turns vertical drags into a zoom value and paints the dial that shows it. The touch area passes
 * on the distance since the previous move; the dial adds it to its angle, derives the value from
 * the angle, reports it and repaints. The touch area exists only after a delayed first layout, so
 * no drag can arrive before the angle and value are set. Logical state (angle, value, open flag)
 * changes at once, while separate animated values hold what is drawn and may lag behind it.
 */
#include "controls/RotatingCircleView.h"

#include "controls/RotatingDialGeometry.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>
#include <numbers>
#include <utility>

namespace kiplo {

using namespace controls;

namespace {
constexpr double kPanThreshold = 10;
// Shared by the touch area's growth, the dial's opening and closing, and turns made from outside,
// so movements started together run in step.
const AnimationCurve kDialAnimation = AnimationCurve::easeInOut(0.3);

// Blends position and size separately: a width going from 40 to 100 is 70 at t = 0.5.
QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return QRectF(a.topLeft() + (b.topLeft() - a.topLeft()) * t,
                  QSizeF(a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t));
}
} // namespace

// --- TouchHandlerView ----------------------------------------------------------------------------

TouchHandlerView::TouchHandlerView(QWidget* parent) : QWidget(parent)
{
    DragTrackerOptions options;
    options.threshold = kPanThreshold;
    options.axis = DragAxis::vertical;
    options.screenDistances = true; // the area grows under the finger
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) {
        if (onPress)
            onPress();
    };
    handlers.changed = [this](double t) { moved(t); };
    handlers.ended = [this](double t) { ended(t); };
    handlers.tapped = [this](QPointF) {
        if (onTap)
            onTap();
    };
    tracker_ = GestureWatcher::of(this).trackDrags(options, handlers);
    // The growth animation drives the real widget geometry, so the area that receives input
    // changes with each step.
    connect(&grow_, &AnimatedValue::changed, this, [this](double grown) { place(grown); });
}

QRect TouchHandlerView::restingFrame(QSize size)
{
    return dialTouchArea(size.width(), size.height()).toRect();
}

void TouchHandlerView::place(double grown)
{
    if (!parentWidget())
        return;
    // The resting frame is worked out anew from the parent's current size, so an animation still
    // ends in the right place if the parent was resized meanwhile.
    const QRectF rest = restingFrame(parentWidget()->size());
    setGeometry(lerp(rest, QRectF(parentWidget()->rect()), grown).toRect());
}

void TouchHandlerView::moved(double translation)
{
    if (cancelled_)
        return;
    if (!panning_) {
        panning_ = true;
        last_ = 0;
        if (parentWidget())
            grow_.animateTo(1, kDialAnimation);
    }
    // The tracker gives the distance from the start of the drag, listeners want steps:
    // translations of 12, 20 and 23 are passed on as 12, 8 and 3.
    const double d = translation - last_;
    last_ = translation;
    if (onPanChanged)
        onPanChanged(d);
}

void TouchHandlerView::ended(double translation)
{
    // The exchange must come first: it clears the flag on the release of a cancelled drag, so that
    // the next drag is heard again.
    if (std::exchange(cancelled_, false) || !panning_)
        return;
    const double d = translation - last_;
    // Cleared before the callbacks run, so isPanning() is already false when they are called.
    panning_ = false;
    last_ = 0;
    if (onPanChanged)
        onPanChanged(d);
    if (onPanChangeEnd)
        onPanChangeEnd();
    grow_.animateTo(0, kDialAnimation);
}

void TouchHandlerView::cancelPan()
{
    // Without a drag under way nothing may be flagged, or the next drag would be ignored up to its
    // release.
    if (!panning_)
        return;
    panning_ = false;
    cancelled_ = true;
    last_ = 0;
    // Unlike a release, this sends no last distance; the value stays where the last move left it.
    if (onPanChangeEnd)
        onPanChangeEnd();
    grow_.animateTo(0, kDialAnimation);
}

bool TouchHandlerView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        cancelPan();
        break;
    default:
        break;
    }
    // The event still goes to the base class, since cancelling only adds to the normal handling.
    return QWidget::event(event);
}

// --- RotatingCircleView --------------------------------------------------------------------------

RotatingCircleView::RotatingCircleView(QWidget* parent) : QWidget(parent)
{
    for (AnimatedValue* v : {&shownAngle_, &openness_, &labelAlpha_})
        connect(v, &AnimatedValue::changed, this, [this] { update(); });
}

RotatingCircleView::~RotatingCircleView() = default;

void RotatingCircleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a drag the area keeps its grown frame; resetting it here would shrink it under the
    // finger.
    if (touchHandler_ && !touchHandler_->isPanning())
        touchHandler_->setGeometry(TouchHandlerView::restingFrame(size()));
    // An empty size doesn't use up the one-time layout, which waits for the first resize to a real
    // size.
    if (layOutCalled_ || size().isEmpty())
        return;
    layOutCalled_ = true;
    alpha_ = 0;
    runOnMainAfter(this, 0.1, [this] { finishLayout(); });
}

void RotatingCircleView::finishLayout()
{
    alpha_ = 1;
    resetRotation();
    // Set without animation, so the dial first appears at its starting angle instead of turning to
    // it.
    shownAngle_.set(currentAngle_);
    touchHandler_ = new TouchHandlerView(this);
    touchHandler_->setGeometry(TouchHandlerView::restingFrame(size()));
    touchHandler_->onPanChanged = [this](double d) { panChanged(d); };
    touchHandler_->onPanChangeEnd = [this] { panEnded(); };
    // A tap shows the dial while the finger is down and keeps the value.
    touchHandler_->onPress = [this] { open(); };
    touchHandler_->onTap = [this] { close(); };
    // Qt doesn't show a child by itself when it is added to a parent that is already visible.
    touchHandler_->show();
    update();
}

void RotatingCircleView::resetRotation()
{
    currentAngle_ = kDialAngleMax;
    currentValue_ = 1.0;
    valueChanged();
}

void RotatingCircleView::valueChanged()
{
    // The listener gets the unrounded value, and gets it before the label changes: for 2.34 it
    // hears 2.34, and labelText() becomes "2.3 x" only afterwards.
    if (onValueChanged)
        onValueChanged(currentValue_);
    label_ = QString::fromStdString(toFixed(currentValue_, 1) + " x");
    update();
}

void RotatingCircleView::open()
{
    open_ = true;
    openness_.animateTo(1, kDialAnimation);
    update();
}

void RotatingCircleView::close()
{
    open_ = false;
    // The label's font size switches at once with the open flag, so the label restarts from
    // invisible and fades in while it moves back.
    labelAlpha_.set(0);
    labelAlpha_.animateTo(1, kDialAnimation);
    openness_.animateTo(0, kDialAnimation);
    update();
}

void RotatingCircleView::panChanged(double d)
{
    open();
    currentAngle_ = dialAngleAfterDrag(currentAngle_, d);
    currentValue_ = dialValueAt(currentAngle_, minValue, maxValue);
    valueChanged();
    // std::min and std::max order the bounds, because std::clamp needs the lower one first. The
    // delegate gets only the clamped value, whereas onValueChanged is also called before the
    // clamp.
    currentValue_ = std::clamp(currentValue_, std::min(minValue, maxValue), std::max(minValue, maxValue));
    valueChanged();
    // Set directly so the circle keeps up with the finger; easing would make it trail.
    shownAngle_.set(currentAngle_);
    if (delegate)
        delegate->setZoomFactor(float(currentValue_));
}

void RotatingCircleView::panEnded()
{
    close();
}

void RotatingCircleView::animateRotation(double value)
{
    // Written as a negated test so that NaN is refused too. An empty range, such as 1 to 1, is
    // refused even for the value 1.
    if (!(value >= minValue && value <= maxValue) || !(maxValue > minValue))
        return;
    currentValue_ = value;
    valueChanged();
    currentAngle_ = dialAngleFor(value, minValue, maxValue);
    shownAngle_.animateTo(currentAngle_, kDialAnimation);
    if (delegate)
        delegate->setZoomFactor(float(value));
    label_ = QString::fromStdString(toFixed(value, 1) + " x");
    update();
}

void RotatingCircleView::finishAnimations()
{
    shownAngle_.finish();
    openness_.finish();
    labelAlpha_.finish();
    if (touchHandler_)
        touchHandler_->finishAnimations();
}

void RotatingCircleView::paintEvent(QPaintEvent*)
{
    if (alpha_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    const double w = width(), h = height();
    const double open = openness_.value();

    // The circle and its ticks, turned about a centre beyond the right edge.
    if (open > 0) {
        p.save();
        // setOpacity replaces the painter's opacity instead of multiplying it, so each call
        // repeats the full product.
        p.setOpacity(alpha_ * open);
        // With the origin at the circle's centre, the rotation turns the ticks about it, and they
        // can be computed unturned. QPainter takes degrees, hence the conversion from radians.
        p.translate(h / 2, h / 2);
        p.rotate(shownAngle_.value() * 180 / std::numbers::pi);
        const double r = h / 2;
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), r, r);
        p.fillPath(circle, QColor(0, 0, 0, 102));
        for (const DialTick& tick : dialTicks(r)) {
            const QPointF dir(std::cos(tick.angle), std::sin(tick.angle));
            p.setOpacity(alpha_ * open * tick.opacity);
            p.setPen(QPen(Qt::white, 0.5));
            p.drawLine(dir * (r - 4), dir * tick.innerRadius);
        }
        p.restore();
    }

    // The dark box behind the closed label.
    QPainterPath box;
    box.addRoundedRect(dialDimmedBox(w, h), 4, 4);
    p.save();
    // Fades against the circle: at open = 0.25 the box has three quarters of its strength and the
    // circle one quarter.
    p.setOpacity(alpha_ * (1 - open));
    p.fillPath(box, QColor(0, 0, 0, 51));
    p.restore();

    // The value, moving between its closed and open places.
    const QPointF closed = dialLabelCentreClosed(w, h);
    const QPointF opened = dialLabelCentreOpen(h);
    const QPointF c = closed + (opened - closed) * open;
    p.setOpacity(alpha_ * labelAlpha_.value());
    p.setFont(KiploViewTheme::font(open_ ? 20 : 16));
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - kDialLabelWidth / 2, c.y() - kDialLabelHeight / 2, kDialLabelWidth, kDialLabelHeight),
               Qt::AlignRight | Qt::AlignVCenter, label_);
}

} // namespace kiplo
