#include "controls/ShakeDetectionView.h"

#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"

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
    setParent(host);
    setGeometry(host->rect());
    show();
    raise();
    initialCenter_ = yellow_;
    startMotionUpdates();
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
    const double half = size / 2;
    const QRectF bounds(rect());
    const double x = std::clamp(initialCenter_->x() + (sample.attitude.roll - *initialRoll_) * size, bounds.left() + half,
                                std::max(bounds.left() + half, bounds.right() - half));
    const double y = std::clamp(initialCenter_->y() + (sample.attitude.pitch - *initialPitch_) * size,
                                bounds.top() + half, std::max(bounds.top() + half, bounds.bottom() - half));
    runOnMain(this, [this, x, y] {
        yellow_ = QPointF(x, y);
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
