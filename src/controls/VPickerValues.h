#pragma once
// The vertical value picker's rows, texts and drawing as plain functions.

#include <QRectF>
#include <cstddef>
#include <string>
#include <vector>

namespace kiplo::controls {

// Ranges beyond this many rows are refused like an empty one.
inline constexpr std::size_t kMaximumSliderRows = 100000;

// True for finite values with minimum < maximum, step > 0 and at most kMaximumSliderRows rows.
bool isValidSliderRange(float minimum, float maximum, float step);
// minimum + i·step for i = 0, 1, … (each one fused multiply-add in float) while the value does
// not pass the maximum, largest first. Empty for an invalid range.
std::vector<float> sliderRows(float minimum, float maximum, float step);
// The row holding the value nearest to `value`: walking from row 0, a later row wins only when
// strictly closer (a tie keeps the larger value, which comes first). −1 for an empty list.
int closestRow(const std::vector<float>& rows, float value);
// "%.2f" without trailing zeros and then without a trailing point; "0" when nothing is left.
std::string valueText(float value);

inline constexpr double kVPickerRowHeight = 18;
inline constexpr double kVPickerNarrowWidth = 32;

// For a picker of width × height whose label sits right of a narrow wheel (labelRight) or left
// of a full-width one.
QRectF vpickerWheelFrame(double width, double height, bool labelRight);
QRectF vpickerLabelFrame(double width, double height, bool labelRight);
QRectF vpickerRedBar(double width, double height, bool labelRight);
// The white tick of row `index` in its row frame.
QRectF vpickerTick(const QRectF& row, int index, bool labelRight);

} // namespace kiplo::controls
