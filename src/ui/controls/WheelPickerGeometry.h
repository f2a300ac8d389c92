#pragma once
// The wheel picker's geometry and gesture arithmetic as plain functions.

#include <cstddef>
#include <optional>

namespace kiplo {

enum class WheelPickerOrientation { horizontal, vertical };

// How long a cell is along the strip.
struct WidthOption {
    enum class Kind { VisibleCount, Fixed, Ratio };
    Kind kind = Kind::VisibleCount;
    double value = 5;

    static WidthOption VisibleCount(int n) { return {Kind::VisibleCount, double(n)}; }
    static WidthOption Fixed(double length) { return {Kind::Fixed, length}; }
    static WidthOption Ratio(double ratio) { return {Kind::Ratio, ratio}; }

    // The length for an axis of `axisLength`.
    double length(double axisLength) const;
    bool operator==(const WidthOption&) const = default;
};

// An optional override of the cell size.
struct CellSize {
    enum class Kind { width, height, both };
    Kind kind = Kind::both;
    double width = 0;
    double height = 0;

    static CellSize Width(double w) { return {Kind::width, w, 0}; }
    static CellSize Height(double h) { return {Kind::height, 0, h}; }
    static CellSize Both(double w, double h) { return {Kind::both, w, h}; }
    bool operator==(const CellSize&) const = default;
};

// The quantities of one layout of a picker offered `width` × `height`.
struct WheelLayout {
    double axisLength = 0;   // A: along the strip
    double crossLength = 0;  // C: across it
    double itemLength = 0;   // w: a cell along the strip
    double cellCross = 0;    // c: a cell across the strip
    double visibleCount = 0; // v: min(A / w, number of items)
};

WheelLayout wheelLayout(double width, double height, WheelPickerOrientation orientation, const WidthOption& option,
                        const std::optional<CellSize>& cellSize, std::size_t itemCount);

// The rubber-band damped distance the strip moves for a drag of t: t × 0.92^(|t| / 100).
double dampedTranslation(double t);
// Offset of the strip along its axis: (stripLength − w) / 2 − w × position + damped(t).
double stripOffset(double stripLength, double itemLength, double position, double t);

struct CellAppearance {
    double scale = 1;
    double opacity = 1;
};
// Scale and opacity of cell `index`, shrinking and fading towards half the visible count away.
CellAppearance cellScaleAndOpacity(double index, double position, double t, double itemLength, double visibleCount,
                                   double sizeFactor, double alphaFactor);

// The whole number nearest to x, halves away from zero.
double nearestStep(double x);
// k raised to 0, then lowered to count − 1.
int clampStep(double k, std::size_t count);

// The drag translation t for a raw finger translation along the axis.
inline double dragTranslation(double fingerTranslation) { return fingerTranslation / 2.5; }
// The step under the centre while the strip is dragged by t; empty when there are no items or
// the step is not a finite number.
std::optional<int> stepUnderCentre(double position, double t, double itemLength, std::size_t count);
// The step committed when a drag of `fingerTranslation` ends; empty as above.
std::optional<int> dragEndStep(double position, double fingerTranslation, double itemLength, std::size_t count);

// Drag haptics: at most one per interval, only when the step under the centre changes.
struct DragHapticState {
    int lastPosition = 0;
    double lastHapticTime = 0;
};
// True when a haptic is due for `step` at `now`; the state then takes the step and the time.
bool dragHapticDue(DragHapticState& state, std::optional<int> step, double now, double interval = 0.05);

// The animation of a tap that moves the selection by `steps`.
struct TapAnimation {
    double duration = 0;
    bool spring = false; // else ease-out over the duration
};
TapAnimation tapSelectionAnimation(int steps);

} // namespace kiplo
