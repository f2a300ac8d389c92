/*
 * Lets a control be pressed outside its frame by filtering the events of its parent. A left press
 * that lands within the margins but off the control is copied into the control's coordinates and
 * sent to it; if the control accepts, the moves and the release follow the same way. The filter
 * moves along when the control changes parent.
 */
#include "ui/controls/ExtendedHitArea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kiplo {

ExtendedHitArea::ExtendedHitArea(QWidget* control, QMarginsF margins)
    : QObject(control), control_(control), margins_(margins)
{
    control_->installEventFilter(this);
    watchParent();
}

void ExtendedHitArea::watchParent()
{
    // The old parent must lose the filter, or its events would still pass through here.
    if (parent_)
        parent_->removeEventFilter(this);
    parent_ = control_->parentWidget();
    if (parent_)
        parent_->installEventFilter(this);
}

bool ExtendedHitArea::reaches(QPointF point) const
{
    // A control of 40 × 20 with margins of 10 reaches from (-10, -10) to (50, 30).
    return QRectF(control_->rect()).marginsAdded(margins_).contains(point);
}

bool ExtendedHitArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == control_) {
        if (event->type() == QEvent::ParentChange)
            watchParent();
        return false;
    }
    // A press the control leaves goes on to the parent: not handed over again.
    if (watched != parent_ || dispatching_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        if (press.button() != Qt::LeftButton || !control_->isVisible() || !control_->isEnabled()
            || control_->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
        const QPointF local = control_->mapFrom(parent_.data(), press.position());
        // Presses on the control itself reach it without help and would otherwise arrive twice.
        if (control_->rect().contains(local.toPoint()) || !reaches(local))
            return false;
        handing_ = handOver(press);
        return handing_;
    }
    case QEvent::MouseMove:
        return handing_ && handOver(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseButtonRelease:
        if (!handing_)
            return false;
        handing_ = false;
        // The control gets the release wherever it happens, so it isn't left pressed.
        handOver(static_cast<const QMouseEvent&>(*event));
        return true;
    default:
        return false;
    }
}

bool ExtendedHitArea::handOver(const QMouseEvent& event)
{
    const QPointF local = control_->mapFrom(parent_.data(), event.position());
    QMouseEvent copy(event.type(), local, event.scenePosition(), event.globalPosition(), event.button(),
                     event.buttons(), event.modifiers(), event.pointingDevice());
    copy.setTimestamp(event.timestamp());
    // Cleared before sending, so that the flag afterwards tells whether the control took the
    // press. Other event types count as taken regardless.
    copy.setAccepted(false);
    dispatching_ = true;
    QApplication::sendEvent(control_, &copy);
    dispatching_ = false;
    return copy.isAccepted() || event.type() != QEvent::MouseButtonPress;
}

} // namespace kiplo
