#pragma once
// What the editors' rulers and menus share: the wheel a ruler's rows turn on, and the turn of
// their labels and tiles with the device.

#include "platform/MotionProvider.h"

#include <QRectF>
#include <functional>
#include <optional>

class QPainter;
class QWidget;

namespace kiplo {

class WheelPickerView;

struct RulerWheelRows {
    // The number of rows and the drawing of row `index` in its frame (upright, the wheel's
    // coordinates).
    std::function<int()> count;
    std::function<void(QPainter&, const QRectF& frame, int index)> paint;
    // The user's choice of a row (a release, a tap, a wheel notch).
    std::function<void(int index)> picked;
};

// The platform-style wheel (rows `rowLength` long following the finger, a row per wheel notch)
// running across (horizontal) or down, filling `parent`; its strip frame is the caller's.
WheelPickerView* makeRulerWheel(QWidget* parent, bool horizontal, double rowLength, RulerWheelRows rows);

// The turn that keeps an editor control upright: portrait −π/2, upside down π/2, landscape left
// 0 (the desktop's rest), landscape right `landscapeRight`; none for face up, face down and
// unknown.
std::optional<double> editorRotation(DeviceOrientation orientation, double landscapeRight);

} // namespace kiplo
