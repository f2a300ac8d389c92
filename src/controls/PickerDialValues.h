#pragma once
// The picker dials' values, texts and row drawings as plain data and functions.

#include <QRectF>
#include <cmath>
#include <string>
#include <vector>

namespace kiplo::controls {

// Exposure times as the denominator x of 1/x second, shortest last.
const std::vector<double>& shutterDenominators();
// ISO values of the ISO dial before a camera narrows them.
const std::vector<int>& isoValues();
// Colour temperatures 1800 K … 9800 K in steps of 100 K.
std::vector<float> whiteBalanceKelvins();
const std::vector<double>& zoomSteps();

inline constexpr int kIsoDefaultRow = 4;           // ISO 200
inline constexpr int kWhiteBalanceDefaultRow = 20; // 3800 K

// The row whose value is nearest to `target`: walking from row 0, a later row wins only when
// strictly closer, so a tie keeps the earlier row. Row 0 for an empty list or a target that is
// not a number.
template <class T, class U>
int nearestRow(const std::vector<T>& values, U target)
{
    int best = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::abs(values[i] - target) < std::abs(values[std::size_t(best)] - target))
            best = int(i);
    return best;
}

// The ISO values strictly between the whole-number parts of a format's minimum and maximum ISO.
std::vector<int> isoValuesInside(float minISO, float maxISO);
// The shutter row nearest to an exposure of `seconds` (aiming at 1/seconds); row 0 for zero,
// negative or non-finite durations.
int shutterRowForDuration(double seconds);

// "1 / 60": the denominator as a whole number.
std::string shutterText(double denominator);
// "1.1 x": the zoom step in its shortest decimal form.
std::string zoomStepText(double value);
// "ISO 200".
std::string isoText(int iso);

// A rectangle of a row view, given in the coordinates of a picker turned by −π/2 (x across the
// strip from its bottom edge, y along it), mapped into a row frame of the unturned widget.
QRectF turnedRowRect(const QRectF& row, const QRectF& local);

// Row drawings. Each takes the row's frame in the dial's coordinates and the row index and
// gives the white tick drawn there.
QRectF shutterTick(const QRectF& row, int index); // rows 18 high, view 20 high
QRectF zoomStepTick(const QRectF& row, int index); // rows 20 high
QRectF whiteBalanceTick(const QRectF& row, int index); // rows 15 along a turned picker
// The ISO row's 70 × 30 label, centred across the strip.
QRectF isoRowLabel(const QRectF& row);

// Row lengths along the strip.
inline constexpr double kShutterRowHeight = 18;
inline constexpr double kIsoRowWidth = 70;
inline constexpr double kWhiteBalanceRowWidth = 15;
inline constexpr double kZoomStepRowHeight = 20;

// Decorations, in the dial's coordinates for a dial of width × height.
QRectF shutterLabelFrame(double height);              // leading 28, 100 × 20, centre Y + 1
QRectF shutterCentreMark(double height);               // 24 × 3 at the picker's leading − 1
QRectF isoPickerFrame(double width, double height);    // (−10, −15, width + 20, height)
QRectF isoSelectionBox(double width, double height);   // 72 × 30 on the picker's centre, Y − 1
QRectF zoomStepLabelFrame(double height);              // (20, 0, 80, height)
QRectF zoomStepPickerFrame(double height);             // (0, 0, 50, height)

} // namespace kiplo::controls
