#include "ui/controls/RatioSliderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kGrab = 22; // points either side of the handle's centre line that start a pan
constexpr double kPressedScale = 1.15;
} // namespace

RatioSliderView::RatioSliderView(QWidget* parent) : QWidget(parent), emphasis_(1)
{
    connect(&emphasis_, &AnimatedValue::changed, this, [this] { update(); });
}

RatioSliderView::~RatioSliderView() = default;

RatioSliderViewDelegate* RatioSliderView::delegate() const
{
    if (delegateIsObject_ && !delegateObject_)
        return nullptr;
    return delegate_;
}

void RatioSliderView::setDelegate(RatioSliderViewDelegate* delegate)
{
    delegate_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = delegateObject_ != nullptr;
}

double RatioSliderView::travel() const
{
    return std::max(0.0, width() - handleWidth);
}

double RatioSliderView::handleCenterX() const
{
    return handleWidth / 2 + ratio_ * travel();
}

void RatioSliderView::setRatio(double ratio)
{
    ratio_ = std::clamp(ratio, 0.0, 1.0);
    update();
}

void RatioSliderView::panChanged(double dx)
{
    const double t = travel();
    const double x = std::clamp(handleCenterX() + dx, handleWidth / 2, handleWidth / 2 + t);
    ratio_ = t > 0 ? (x - handleWidth / 2) / t : 0;
    update();
    if (auto* d = delegate())
        d->sliderPositionDidChange(ratio_);
}

void RatioSliderView::panEnded()
{
    emphasis_.animateTo(1, AnimationCurve::easeInOut(0.2));
}

void RatioSliderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double x = handleCenterX();
    p.fillRect(QRectF(x - handleWidth / 2, 0, handleWidth, height()), Qt::white);
    const double size = gripSize * emphasis_.value();
    const QRectF handle(x - size / 2, height() / 2.0 - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(handle.translated(0, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(handle);
    // Two small arrows pointing sideways.
    p.setBrush(QColor(33, 33, 33));
    const QPointF c = handle.center();
    const double a = size * 0.14;
    p.drawPolygon(QPolygonF({c + QPointF(-a * 0.6, -a), c + QPointF(-a * 0.6, a), c + QPointF(-a * 1.8, 0)}));
    p.drawPolygon(QPolygonF({c + QPointF(a * 0.6, -a), c + QPointF(a * 0.6, a), c + QPointF(a * 1.8, 0)}));
}

void RatioSliderView::mousePressEvent(QMouseEvent* event)
{
    // Only the handle's band starts a pan; other presses go on to the view below.
    if (event->button() != Qt::LeftButton || std::abs(event->position().x() - handleCenterX()) > kGrab) {
        event->ignore();
        return;
    }
    panning_ = true;
    lastX_ = event->position().x();
    emphasis_.animateTo(kPressedScale, AnimationCurve::easeOut(0.1));
}

void RatioSliderView::mouseMoveEvent(QMouseEvent* event)
{
    if (!panning_) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const double dx = x - lastX_;
    lastX_ = x;
    panChanged(dx);
}

void RatioSliderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!panning_) {
        event->ignore();
        return;
    }
    panning_ = false;
    panEnded();
}

} // namespace kiplo
