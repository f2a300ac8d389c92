/*
 * Builds the picker's rows from a range, finds and words a value, and places the wheel, label, bar
 * and ticks. sliderRows relies on isValidSliderRange to refuse ranges that would not end or would
 * grow too long. The frame functions share labelRight, which mirrors the layout: bar and ticks
 * keep to the wheel's left edge when it is true and to its right edge otherwise.
 */
#include "controls/VPickerValues.h"

#include "platform/Log.h"
#include "ui/controls/RulerValues.h"

#include <algorithm>
#include <cmath>

namespace kiplo::controls {

bool isValidSliderRange(float minimum, float maximum, float step)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(step))
        return false;
    if (minimum >= maximum || step <= 0)
        return false;
    // Worked in double, as the difference of two large floats can overflow. A quotient of 5 means
    // six rows, both ends included, hence the strict comparison.
    return (double(maximum) - double(minimum)) / double(step) < double(kMaximumSliderRows);
}

std::vector<float> sliderRows(float minimum, float maximum, float step)
{
    std::vector<float> rows;
    if (!isValidSliderRange(minimum, maximum, step))
        return rows;
    for (int i = 0;; ++i) {
        const float v = std::fma(float(i), step, minimum);
        if (!(v <= maximum))
            break;
        rows.push_back(v);
    }
    // 0 to 1 by 0.4 gives 0.8, 0.4, 0: the maximum is missing when no step lands on it.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

int closestRow(const std::vector<float>& rows, float value)
{
    // A value that is not a number keeps row 0, as no row is nearer to it.
    return rows.empty() ? -1 : std::max(nearestRow(rows, value), 0);
}

std::string valueText(float value)
{
    std::string text = toFixed(value, 2);
    const auto point = text.find('.');
    // Zeros go only after a point, so "10.00" becomes "10" and keeps its own zero.
    if (point != std::string::npos) {
        while (text.size() > point + 1 && text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text.empty() ? "0" : text;
}

QRectF vpickerWheelFrame(double width, double height, bool labelRight)
{
    return QRectF(0, 0, labelRight ? kVPickerNarrowWidth : width, height);
}

QRectF vpickerLabelFrame(double width, double height, bool labelRight)
{
    const double x = labelRight ? kVPickerNarrowWidth : width - kVPickerNarrowWidth - 50;
    return QRectF(x, height / 2 + 1 - 10, 50, 20);
}

QRectF vpickerRedBar(double width, double height, bool labelRight)
{
    const QRectF wheel = vpickerWheelFrame(width, height, labelRight);
    const double x = labelRight ? wheel.left() : wheel.right() - 24;
    return QRectF(x, wheel.center().y() - 1.5, 24, 3);
}

QRectF vpickerTick(const QRectF& row, int index, bool labelRight)
{
    const bool major = index % 5 == 0;
    const double length = major ? 17.6 : 11;
    const double thickness = major ? 2 : 1;
    const double x = labelRight ? row.left() + 5 : row.right() - 5 - length;
    // Centred by the fixed row height, not the frame's: a major tick in a row starting at 36 lies
    // at 44.
    return QRectF(x, row.top() + (kVPickerRowHeight - thickness) / 2, length, thickness);
}

} // namespace kiplo::controls
