/*
 * Keeps a whole number that a repeating timer lowers, and paints both the digits and the arc from
 * it. start() sets the number and makes the timer, and each tick() takes one off and repaints.
 * stop() leaves the number as it is, so a count halted early stays on show.
 */
#include "ui/controls/CountdownTimerView.h"

#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"

#include <QPainter>

#include <algorithm>

namespace kiplo {

namespace {
constexpr double kRingWidth = 2;
// The ring's track, under the part still to run.
constexpr double kTrackAlpha = 0.25;
} // namespace

CountdownTimerView::CountdownTimerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CountdownTimerView::~CountdownTimerView() { stop(); }

void CountdownTimerView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void CountdownTimerView::start(int from, double step)
{
    stop();
    // The floor of 1 also keeps the division in paintEvent() defined.
    from_ = std::max(1, from);
    remaining_ = from_;
    update();
    timer_ = Timer::scheduled(step, true, OwnerGuard(this).guard([this](Timer&) { tick(); }));
}

void CountdownTimerView::stop()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

bool CountdownTimerView::isRunning() const { return timer_ && timer_->isValid(); }

void CountdownTimerView::tick()
{
    remaining_ = std::max(0, remaining_ - 1);
    update();
    if (remaining_ > 0)
        return;
    // Stopped before the callback, which may therefore call start() without losing the new timer.
    stop();
    if (timerDidEnd)
        timerDidEnd();
}

void CountdownTimerView::paintEvent(QPaintEvent*)
{
    if (remaining_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the ring, so half its width on each side must fit inside the widget.
    const double side = std::min(width(), height()) - kRingWidth;
    const QRectF ring(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    QColor track = color_;
    track.setAlphaF(float(color_.alphaF() * kTrackAlpha));
    p.setPen(QPen(track, kRingWidth));
    p.drawEllipse(ring);
    // What is left, clockwise from the top.
    p.setPen(QPen(color_, kRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, negative for clockwise. With 3 of 10 left the
    // span is -1728, or 108 degrees.
    p.drawArc(ring, 90 * 16, -int(360 * 16 * double(remaining_) / from_));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, QString::number(remaining_));
}

} // namespace kiplo
