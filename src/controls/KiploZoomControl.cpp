/*
 * Connects a rotating dial to a capture device's zoom factor and, separately, paints a ruler of
 * white lines. A turn of the dial stores its value in zoomLevel and calls applyZoom(), which sets
 * the device while holding its configuration lock. The ruler's paintEvent() draws what lines()
 * computes for the current height.
 */
#include "controls/KiploZoomControl.h"

#include "controls/RotatingCircleView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"

#include <QPainter>
#include <algorithm>

namespace kiplo {

KiploZoomControl::KiploZoomControl(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // The size must be set first, since setupDial() places the dial from it.
    setGeometry(frame);
    setupDial();
}

void KiploZoomControl::setupDial()
{
    dial_ = new RotatingCircleView(this);
    dial_->setGeometry(width() - 60 - 50, height() / 2 - 50, 100, 100);
    dial_->minValue = minZoomFactor;
    dial_->maxValue = maxZoomFactor;
    // The layout's range is replaced by a fixed one.
    dial_->minValue = 0;
    dial_->maxValue = 5;
    // The dial is the control's child and never outlives it.
    dial_->onValueChanged = [this](double value) {
        // Holds the dial's own value: at 0.3, a device whose range starts at 1 is set to 1 while
        // zoomLevel stays 0.3.
        zoomLevel = value;
        applyZoom();
    };
}

void KiploZoomControl::applyZoom()
{
    if (!cameraDevice)
        return;
    media::CaptureError error;
    if (!cameraDevice->lockForConfiguration(&error)) {
        print("Failed to set zoom level: " + error.description());
        return;
    }
    // The dial runs from 0 to 5; the device takes only factors within its own range.
    const float factor = std::clamp(float(zoomLevel), cameraDevice->minAvailableVideoZoomFactor(),
                                    cameraDevice->maxAvailableVideoZoomFactor());
    cameraDevice->setVideoZoomFactor(factor);
    cameraDevice->unlockForConfiguration();
}

LineView::LineView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

std::vector<LineView::Line> LineView::lines(double height)
{
    std::vector<Line> out;
    const double gapTop = height / 2 - 15, gapBottom = height / 2 + 15;
    for (int i = 0; i * 5.0 <= height; ++i) {
        const double y = i * 5.0;
        if (y >= gapTop && y <= gapBottom)
            continue;
        out.push_back({y, i % 5 == 0 ? 1.0 : 0.5});
    }
    return out;
}

void LineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Line& line : lines(height())) {
        painter.setPen(QPen(Qt::white, line.width));
        painter.drawLine(QPointF(0, line.y), QPointF(width(), line.y));
    }
}

} // namespace kiplo
