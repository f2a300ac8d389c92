/*
 * Turns horizontal drags into a ratio from 0 to 1, reports it and draws the split line there. Two
 * positions are kept: the ratio itself, which moves and reports are computed from, and an animated
 * copy, which is what gets painted. A press is also sent to the widget beneath, and is let go
 * there when the drag begins or the button is released, whichever comes first.
 */
#include "ui/controls/RatioSliderView.h"

#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kiplo {

RatioSliderView::RatioSliderView(QWidget* parent) : QWidget(parent), icon_(Bundle::image("ratioSliderIcon"))
{
    connect(&shown_, &AnimatedValue::changed, this, [this] { update(); });
    DragTrackerOptions options;
    options.threshold = dragThreshold;
    options.axis = DragAxis::horizontal;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF point) {
        // The tracker's translation is taken as running from the press, so the last one must be
        // zero before a new drag.
        lastTranslation_ = 0;
        forwardPress(point);
    };
    handlers.changed = [this](double t) {
        // The press is a drag now: the view below lets it go.
        if (below_)
            forwardRelease(QPointF(-1, -1));
        // Just the difference is applied: translations of 12 and then 15 move the handle by 12 and
        // then 3.
        panChanged(t - lastTranslation_);
        lastTranslation_ = t;
    };
    handlers.ended = [this](double) { panEnded(); };
    handlers.released = [this](QPointF point) { forwardRelease(point); };
    drag_ = GestureWatcher::of(this).trackDrags(options, handlers);
}

RatioSliderView::~RatioSliderView() = default;

RatioSliderViewDelegate* RatioSliderView::delegate() const { return delegate_.get(); }

void RatioSliderView::setDelegate(RatioSliderViewDelegate* delegate) { delegate_.set(delegate); }

double RatioSliderView::travel() const
{
    // Held at zero for a view narrower than the handle, so that no position runs backwards.
    return std::max(0.0, width() - handleWidth);
}

double RatioSliderView::centerFor(double ratio) const
{
    // In a view 102 wide the travel is 100, so ratio 0.25 puts the centre at 1 + 25 = 26.
    return handleWidth / 2 + ratio * travel();
}

double RatioSliderView::handleCenterX() const { return centerFor(ratio_); }

double RatioSliderView::shownHandleCenterX() const { return centerFor(shown_.value()); }

void RatioSliderView::setRatio(double ratio)
{
    // Clamping lets NaN through, so values that are not finite are caught first and put the handle
    // in the middle.
    ratio_ = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.5;
    shown_.set(ratio_);
    update();
}

void RatioSliderView::panChanged(double dx)
{
    const double t = travel();
    // Starts from the settled centre, not the drawn one. At width 102 and ratio 0.5, a move of 30
    // goes from 51 to 81, which is ratio 0.8. As the clamped place is what is kept, a drag pulled
    // past an end moves the handle again as soon as it turns back.
    const double x = std::clamp(handleCenterX() + dx, handleWidth / 2, handleWidth / 2 + t);
    // Without travel the division would be by zero, so the ratio becomes 0.
    ratio_ = t > 0 ? (x - handleWidth / 2) / t : 0;
    shown_.set(ratio_);
    update();
    if (auto* d = delegate())
        d->sliderPositionDidChange(ratio_);
}

void RatioSliderView::panEnded()
{
    ++layoutAnimations_;
    // Animates the drawn position to the ratio already reported, so the delegate is not told
    // again.
    shown_.animateTo(ratio_, AnimationCurve::easeInOut(releaseLayoutSeconds));
}

void RatioSliderView::forwardPress(QPointF point)
{
    // The view under the slider at the press: what the window holds there with the slider let
    // through.
    QWidget* top = window();
    // The lookup skips widgets that let the mouse through, so the slider becomes one for a moment;
    // its earlier setting is put back, whichever it was.
    const bool was = testAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* below = top->childAt(top->mapFromGlobal(mapToGlobal(point)).toPoint());
    setAttribute(Qt::WA_TransparentForMouseEvents, was);
    if (!below && top != this)
        below = top;
    // Sending the press to the slider itself or to a child of it could bring it straight back
    // here.
    if (!below || below == this || isAncestorOf(below))
        return;
    below_ = below;
    const QPointF global = mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, below->mapFromGlobal(global), top->mapFromGlobal(global), global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(below, &press);
}

void RatioSliderView::forwardRelease(QPointF point)
{
    // Cleared before sending, so the release that follows a drag finds nothing and the view below
    // gets one release per press. The guarded pointer also turns null if that view is destroyed in
    // between.
    QPointer<QWidget> below = below_;
    below_.clear();
    if (!below)
        return;
    // A point outside the view below ends its press without a click.
    const QPointF global = point.x() < 0 ? below->mapToGlobal(QPointF(-1, -1)) : mapToGlobal(point);
    QMouseEvent release(QEvent::MouseButtonRelease, below->mapFromGlobal(global), window()->mapFromGlobal(global),
                        global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(below, &release);
}

void RatioSliderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double x = shownHandleCenterX();
    const double h = height();
    QLinearGradient fade(QPointF(0, 0), QPointF(0, h));
    fade.setColorAt(0, QColor(255, 255, 255, 0));
    fade.setColorAt(0.5, QColor(255, 255, 255, 255));
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(x - lineWidth / 2, 0, lineWidth, h), fade);
    const QPointF c(x, h / 2);
    if (!icon_.isNull()) {
        p.drawImage(QRectF(c.x() - iconWidth / 2, c.y() - iconHeight / 2, iconWidth, iconHeight), icon_);
        return;
    }
    // The plain grip: a white disc with two small arrows pointing sideways.
    const QRectF grip(c.x() - gripSize / 2, c.y() - gripSize / 2, gripSize, gripSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(grip.translated(0, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(grip);
    p.setBrush(QColor(33, 33, 33));
    // With a grip of 36 this is about 5: each arrow is 10 tall, its base 3 from the centre and its
    // tip 9.
    const double a = gripSize * 0.14;
    p.drawPolygon(QPolygonF({c + QPointF(-a * 0.6, -a), c + QPointF(-a * 0.6, a), c + QPointF(-a * 1.8, 0)}));
    p.drawPolygon(QPolygonF({c + QPointF(a * 0.6, -a), c + QPointF(a * 0.6, a), c + QPointF(a * 1.8, 0)}));
}

} // namespace kiplo
