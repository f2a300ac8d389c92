/*
 * Converts between a value's fraction of its range and the thumb's place on the track, and formats
 * the value for its label. editThumbRect() and editValueAt() undo each other over the same travel,
 * the track's width less one thumb, so they must change together.
 */
#include "controls/EditSliderValues.h"

#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace kiplo::controls {

QRectF editTrackRect(const QRectF& bounds, double trackWidth)
{
    // In bounds 40 high the platform's line spans 19 to 21; the default trackWidth gives a track
    // from 19 to 20.
    const QRectF platform(bounds.x(), bounds.y() + (bounds.height() - 2) / 2, bounds.width(), 2);
    return QRectF(platform.x(), platform.y() + platform.height() / 2 - trackWidth / 2, platform.width(), trackWidth / 2);
}

QRectF editThumbRect(const QRectF& track, double fraction)
{
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // On a track 224 wide starting at 0, fractions 0, 0.5 and 1 put the centre at 12, 112 and 212.
    const double cx = track.x() + kEditThumbSize / 2 + f * (track.width() - kEditThumbSize);
    const double cy = track.center().y();
    return QRectF(cx - kEditThumbSize / 2, cy - kEditThumbSize / 2, kEditThumbSize, kEditThumbSize);
}

float editValueAt(const QRectF& track, double x, float minimum, float maximum)
{
    const double travel = track.width() - kEditThumbSize;
    // Written as negations so that NaN also ends here.
    if (!(travel > 0) || !(maximum > minimum))
        return minimum;
    const double f = std::clamp((x - track.x() - kEditThumbSize / 2) / travel, 0.0, 1.0);
    return float(minimum + f * (double(maximum) - double(minimum)));
}

QRectF editTouchArea(const QRectF& bounds)
{
    const double m = kEditThumbTouch / 2;
    return bounds.adjusted(-m, -m, m, m);
}

QRectF editTrackingArea(const QRectF& thumb)
{
    return thumb.adjusted(-kEditThumbTouch, -kEditThumbTouch, kEditThumbTouch, kEditThumbTouch);
}

std::string editValueText(float value)
{
    // 0.64 becomes 6, then 0.6; −0.04 becomes −0, which the integer path prints as "0".
    const float tenths = std::round(value * 10);
    const float v = tenths / 10;
    if (std::isfinite(v) && v != std::trunc(v)) {
        std::string text = toFixed(v, 1);
        if (const auto at = text.find(".0"); at != std::string::npos)
            text.erase(at, 2);
        return text;
    }
    // Past long long's range the cast below would be undefined.
    if (!std::isfinite(v) || std::abs(v) >= 9e18f)
        return toFixed(v, 0);
    return std::to_string(static_cast<long long>(v));
}

} // namespace kiplo::controls
