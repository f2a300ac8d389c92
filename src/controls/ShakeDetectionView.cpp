/*
 * Draws a fixed and a moving crosshair over a host widget and turns device tilt into the moving
 * one's offset. layoutCrosshair attaches the guide, records the start centre and then asks for
 * motion; motionSample measures each reading against the first one and posts the new position to
 * the main thread. An event filter on the host feeds followHost, which shifts both crosshairs and
 * the start centre together, so a resize does not look like tilt.
 */
#include "controls/ShakeDetectionView.h"

#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace kiplo {

ShakeDetectionView::ShakeDetectionView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    white_ = yellow_ = QPointF(width() / 2.0, height() / 2.0);
}

ShakeDetectionView::~ShakeDetectionView() = default; // the motion updates stop with the guide

void ShakeDetectionView::layoutCrosshair(QWidget* host)
{
    if (!host)
        return;
    const QPointF centre = QRectF(host->rect()).center();
    yellow_ = white_ = centre;
    if (host_ != host) {
        if (host_)
            host_->removeEventFilter(this);
        host->installEventFilter(this);
        host_ = host;
    }
    // Reparenting hides a widget, so show and raise have to come after it.
    setParent(host);
    setGeometry(host->rect());
    show();
    raise();
    // Set before the updates start, because motionSample drops readings while there is no start
    // centre.
    initialCenter_ = yellow_;
    startMotionUpdates();
}

bool ShakeDetectionView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize && parentWidget() == host_)
        followHost();
    return QWidget::eventFilter(watched, event);
}

void ShakeDetectionView::followHost()
{
    const QRectF bounds(host_->rect());
    // white_ still holds the old centre here, so the shift must be taken before it is overwritten:
    // a host widened from 200 to 300 gives 50 across.
    const QPointF shift = bounds.center() - white_;
    // Comes before keptInside, which clamps against the guide's own rect.
    setGeometry(host_->rect());
    white_ = bounds.center();
    if (initialCenter_)
        initialCenter_ = *initialCenter_ + shift;
    yellow_ = keptInside(yellow_ + shift);
    update();
}

QPointF ShakeDetectionView::keptInside(QPointF point) const
{
    // In a guide under 50 points wide or high the upper limit would fall below the lower one,
    // which std::clamp does not allow; std::max then pins the point to the lower limit.
    const double half = size / 2;
    const QRectF bounds(rect());
    return {std::clamp(point.x(), bounds.left() + half, std::max(bounds.left() + half, bounds.right() - half)),
            std::clamp(point.y(), bounds.top() + half, std::max(bounds.top() + half, bounds.bottom() - half))};
}

void ShakeDetectionView::startMotionUpdates()
{
    MotionProvider& provider = MotionProvider::shared();
    if (!provider.isDeviceMotionAvailable())
        return;
    motion_ = provider.startDeviceMotionUpdates(0.01, OwnerGuard(this).guard([this](const DeviceMotion& sample) {
        motionSample(sample);
    }));
}

void ShakeDetectionView::motionSample(const DeviceMotion& sample)
{
    if (!initialCenter_)
        return;
    if (!initialPitch_)
        initialPitch_ = sample.attitude.pitch;
    if (!initialRoll_)
        initialRoll_ = sample.attitude.roll;
    // A roll of 0.1 radian past the first reading moves the crosshair 5 points across; pitch does
    // the same down.
    const QPointF moved = keptInside(*initialCenter_ + QPointF((sample.attitude.roll - *initialRoll_) * size,
                                                               (sample.attitude.pitch - *initialPitch_) * size));
    runOnMain(this, [this, moved] {
        yellow_ = moved;
        update();
    });
}

void ShakeDetectionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    auto cross = [&](QPointF centre, const QColor& colour) {
        const QPointF origin = centre - QPointF(size / 2, size / 2);
        p.fillRect(QRectF(origin.x(), origin.y() + 22.5, size, 1), colour);
        p.fillRect(QRectF(origin.x() + 22.5, origin.y(), 1, size), colour);
    };
    cross(white_, Qt::white);
    cross(yellow_, Qt::yellow);
}

} // namespace kiplo
