/*
 * Draws a slider's two-coloured track and its thumb, and turns a finger's x into a ratio from 0 to
 * 1.
 */
#include "ui/controls/SliderTrack.h"

#include <QPainter>
#include <algorithm>

namespace kiplo {

void paintSliderTrack(QPainter& p, const QRectF& track, double split, const QColor& left, const QColor& right,
                      double cornerRadius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(left);
    // Each part is a rounded rectangle of its own, so a corner radius also rounds the ends that
    // meet at the split.
    p.drawRoundedRect(QRectF(track.left(), track.top(), split - track.left(), track.height()), cornerRadius, cornerRadius);
    p.setBrush(right);
    p.drawRoundedRect(QRectF(split, track.top(), track.right() - split, track.height()), cornerRadius, cornerRadius);
    p.restore();
}

void paintSliderThumb(QPainter& p, const QRectF& thumb, const QImage& image)
{
    if (!image.isNull()) {
        p.drawImage(thumb, image);
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(thumb);
    p.restore();
}

double sliderRatioAt(double x, double grabOffset, double thumbWidth, double width)
{
    // At least 1, so a slider no wider than its thumb does not divide by zero. For width 220,
    // thumb 20 and no grab offset, x = 110 gives (110 − 10) / 200 = 0.5.
    const double travel = std::max(1.0, width - thumbWidth);
    return std::clamp((x - grabOffset - thumbWidth / 2) / travel, 0.0, 1.0);
}

} // namespace kiplo
