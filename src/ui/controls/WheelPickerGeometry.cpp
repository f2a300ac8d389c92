/*
 * Works out cell sizes, strip offset, cell appearance, the row a drag lands on, and when ticks and
 * tap animations apply. Apart from dragHapticDue, which updates the state passed to it, the
 * functions depend only on their arguments. Drag functions expect positive translations to move
 * the strip towards earlier rows.
 */
#include "ui/controls/WheelPickerGeometry.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

double WidthOption::length(double axisLength) const
{
    switch (kind) {
    case Kind::VisibleCount:
        return axisLength / value;
    case Kind::Fixed:
        return value;
    case Kind::Ratio:
        return axisLength * value;
    }
    return value;
}

WheelLayout wheelLayout(double width, double height, WheelPickerOrientation orientation, const WidthOption& option,
                        const std::optional<CellSize>& cellSize, std::size_t itemCount)
{
    WheelLayout l;
    const bool vertical = orientation == WheelPickerOrientation::vertical;
    l.axisLength = vertical ? height : width;
    l.crossLength = vertical ? width : height;
    // A one-sided override leaves the other side to the defaults: a width alone keeps the full
    // cross length, a height alone keeps the length from option.
    const bool sizedWidth = cellSize && cellSize->kind != CellSize::Kind::height;
    const bool sizedHeight = cellSize && cellSize->kind != CellSize::Kind::width;
    l.itemLength = sizedWidth ? cellSize->width : option.length(l.axisLength);
    l.cellCross = sizedHeight ? cellSize->height : l.crossLength;
    l.visibleCount = std::min(l.axisLength / l.itemLength, double(itemCount));
    return l;
}

double dampedTranslation(double t)
{
    return t * std::pow(0.92, std::abs(t) / 100);
}

double stripOffset(double stripLength, double itemLength, double position, double t)
{
    // With a strip of 300, cells of 60 and position 2, the offset is 120 − 120 = 0, so cell 2
    // spans 120 to 180 around the centre at 150.
    return (stripLength - itemLength) / 2 - itemLength * position + dampedTranslation(t);
}

CellAppearance cellScaleAndOpacity(double index, double position, double t, double itemLength, double visibleCount,
                                   double sizeFactor, double alphaFactor)
{
    if (sizeFactor == 1 && alphaFactor == 1)
        return {};
    // One cell from the centre with five visible gives d = 1 / 2.5 = 0.4; a sizeFactor of 0.6 then
    // scales it to 0.84.
    double d = std::abs(t / itemLength - position + index) / (visibleCount * 0.5);
    if (!(d < 1)) // also a distance that is not a number
        d = 1;
    CellAppearance a;
    a.scale = sizeFactor == 1 ? 1 : 1 - (1 - sizeFactor) * d;
    a.opacity = alphaFactor == 1 ? 1 : 1 - (1 - alphaFactor) * d;
    return a;
}

double nearestStep(double x)
{
    return std::round(x);
}

// Needs a count above zero, since an empty list would yield −1; limiting as a double keeps huge
// values out of the int conversion.
int clampStep(double k, std::size_t count)
{
    const double last = double(count) - 1;
    return int(std::min(std::max(k, 0.0), last));
}

std::optional<int> stepUnderCentre(double position, double t, double itemLength, std::size_t count)
{
    // From position 2 with cells of 60, t = −100 gives 3.67, so step 4.
    const double k = nearestStep(position - t / itemLength);
    if (count == 0 || !std::isfinite(k))
        return std::nullopt;
    return clampStep(k, count);
}

std::optional<int> dragEndStep(double position, double fingerTranslation, double itemLength, std::size_t count)
{
    return stepUnderCentre(position, dragTranslation(fingerTranslation), itemLength, count);
}

bool dragHapticDue(DragHapticState& state, std::optional<int> step, double now, double interval)
{
    // A refused step leaves the state untouched, so a row crossed too soon can still tick on a
    // later move.
    if (!step || now - state.lastHapticTime < interval || *step == state.lastPosition)
        return false;
    state.lastPosition = *step;
    state.lastHapticTime = now;
    return true;
}

TapAnimation tapSelectionAnimation(int steps)
{
    const int n = std::abs(steps);
    TapAnimation a;
    // One step takes 0.25 and eases out, four take 0.4 with a spring, and long jumps are held at
    // 0.5.
    a.duration = 0.05 * n > 0.3 ? 0.5 : 0.05 * n + 0.2;
    a.spring = n > 2;
    return a;
}

} // namespace kiplo
