/*
 * Maps dial angles to values and back in opposite directions, so a drag down lowers the angle and
 * raises the value, and places the dial's ticks and frames.
 */
#include "controls/RotatingDialGeometry.h"

#include <algorithm>
#include <cmath>

namespace kiplo::controls {

std::vector<DialTick> dialTicks(double radius)
{
    std::vector<DialTick> ticks;
    for (int k = 0;; ++k) {
        // Computed from k instead of adding steps, so rounding does not build up; k runs from 0 to
        // 55.
        const double a = std::fma(double(k), kDialTickStep, kDialAngleMin);
        if (!(a < kDialAngleMax))
            break;
        const bool major = k % 5 == 0;
        ticks.push_back({a, radius - (major ? 14 : 10), major ? 1.0 : 0.5});
    }
    return ticks;
}

double dialValueAt(double angle, double minValue, double maxValue)
{
    return maxValue - (maxValue - minValue) * (angle - kDialAngleMin) / (kDialAngleMax - kDialAngleMin);
}

double dialAngleFor(double value, double minValue, double maxValue)
{
    // The ends of the range must differ, as their difference is the divisor.
    return (maxValue - value) / (maxValue - minValue) * (kDialAngleMax - kDialAngleMin) + kDialAngleMin;
}

double dialAngleAfterDrag(double angle, double d)
{
    // 25 points down take off 0.5 radian: 2.0 becomes 1.5, while 1.0 stops at kDialAngleMin.
    return std::clamp(angle - d / kDialPointsPerRadian, kDialAngleMin, kDialAngleMax);
}

QRectF dialTouchArea(double width, double height)
{
    return QRectF(width - 100, (height - 100) / 2, 100, 100);
}

QPointF dialLabelCentreClosed(double width, double height)
{
    return QPointF(width - 50, height / 2 + 1);
}

QPointF dialLabelCentreOpen(double height)
{
    return QPointF(35, height / 2 + 1);
}

QRectF dialDimmedBox(double width, double height)
{
    return QRectF(width - 37 - 25, height / 2 - 15, 50, 30);
}

} // namespace kiplo::controls
