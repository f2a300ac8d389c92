#pragma once
// The value strip's rows, texts and places as plain functions.

#include <QRectF>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kiplo::controls {

inline constexpr double kStripRowLength = 40;
inline constexpr double kStripHeight = 60;
inline constexpr double kBookmarkSize = 30;
inline constexpr double kBookmarkPitch = 40;
inline constexpr std::size_t kMaximumStripRows = 100000;

// minimum, minimum + step, … adding the step in float while the value does not pass the
// maximum (rounding may leave the maximum out). Empty when a bound or the step is not finite,
// the step is not above 0, or the rows would not end (or pass kMaximumStripRows).
std::vector<float> stripValues(float minimum, float maximum, float step);
// The shortest text that reads back as the same float, with at least one decimal: "0.6", "1.0".
std::string stripValueText(float value);
// The first row exactly equal to `value`; -1 when there is none.
int stripRowOf(const std::vector<float>& values, float value);
// "[0.2, 0.4, 0.6]", as the strip logs its rows.
std::string stripValuesText(const std::vector<float>& values);

// Places in a strip of width × height.
QRectF stripPickerFrame(double width, double height);
QRectF stripValueLabel(double width, double height);
// The bookmark row holding n buttons: at the top, centred; empty for none.
QRectF bookmarkWrapper(double width, int n);
// Bookmark labels by value, smallest first (labels of equal values in their text's order).
std::vector<std::pair<std::string, float>> bookmarksByValue(const std::map<std::string, float>& bookmarks);
// "(80.0, 0.0, 190.0, 30.0)".
std::string frameText(const QRectF& frame);

} // namespace kiplo::controls
