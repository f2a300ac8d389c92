#pragma once
// The edit slider's track, thumb, touch areas and value text as plain functions.

#include <QRectF>
#include <string>

namespace kiplo::controls {

inline constexpr double kEditTrackWidth = 2;
inline constexpr double kEditThumbSize = 24;
inline constexpr double kEditThumbTouch = 40; // touch margins: half of it past the bounds,
                                              // all of it around the thumb

// The thin track: the platform's 2-point track centred in `bounds`, halved to trackWidth / 2.
QRectF editTrackRect(const QRectF& bounds, double trackWidth = kEditTrackWidth);
// The 24-point thumb on `track` for a value at `fraction` (0 … 1) of the range.
QRectF editThumbRect(const QRectF& track, double fraction);
// The value whose thumb is centred at x on `track` (clamped to the range).
float editValueAt(const QRectF& track, double x, float minimum, float maximum);
// Where a press reaches the slider, and where it may start tracking.
QRectF editTouchArea(const QRectF& bounds);
QRectF editTrackingArea(const QRectF& thumb);
// The value rounded to tenths (halves away from zero): "0.6", "3", "-0.3", "0".
std::string editValueText(float value);

} // namespace kiplo::controls
