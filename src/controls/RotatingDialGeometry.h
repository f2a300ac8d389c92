#pragma once
// The zoom dial's angles, ticks and value arithmetic as plain functions.

#include <QRectF>
#include <vector>

namespace kiplo::controls {

// The dial turns between these angles (radians, about 30.06° and 149.94°): A_min shows the
// largest value, A_max the smallest.
inline constexpr double kDialAngleMin = 0.5246459731494955;
inline constexpr double kDialAngleMax = 2.6169466804402974;
inline constexpr double kDialTickStep = 0.03752457891787808; // 2.15°
// Points of vertical drag per radian of turn.
inline constexpr double kDialPointsPerRadian = 50;

struct DialTick {
    double angle;       // about the circle's centre, before the dial's own rotation
    double innerRadius; // the line runs from radius − 4 in to this
    double opacity;
};
// The ticks of a circle of `radius`: A_min + k × step (one fused multiply-add each) while below
// A_max; every fifth longer and opaque.
std::vector<DialTick> dialTicks(double radius);

// The value at an angle, and the angle of a value, for the range min … max.
double dialValueAt(double angle, double minValue, double maxValue);
double dialAngleFor(double value, double minValue, double maxValue);
// The angle after a vertical drag of d points (down lowers it), kept between the limits.
double dialAngleAfterDrag(double angle, double d);

// Frames in a dial of width × height: the touch area at rest, the value label's centre when the
// dial is closed (at rest) and open (while dragged), and the dark box behind the closed label.
QRectF dialTouchArea(double width, double height);
QPointF dialLabelCentreClosed(double width, double height);
QPointF dialLabelCentreOpen(double height);
QRectF dialDimmedBox(double width, double height);
inline constexpr double kDialLabelWidth = 60;
inline constexpr double kDialLabelHeight = 30;

} // namespace kiplo::controls
