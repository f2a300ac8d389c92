#pragma once
// What the editors' rulers and menus share: the wheel a ruler's rows turn on, and the turn of
// their labels and tiles with the device.

#include "platform/Cancellable.h"
#include "platform/MotionProvider.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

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

// A widget around a ruler wheel whose label turns with the device: it holds the wheel (none
// until it is made) and calls deviceDidRotate() on each change of the device's orientation.
class RulerWheelHost : public QWidget {
    Q_OBJECT
public:
    explicit RulerWheelHost(QWidget* parent = nullptr);
    ~RulerWheelHost() override;

    WheelPickerView* pickerView() const { return picker_; }
    // The row under the centre while dragged, else the selected one; −1 without a wheel.
    int selectedRow() const;
    virtual void deviceDidRotate() = 0;

protected:
    // Makes a new wheel in place of the old one (which goes).
    void makeWheel(bool horizontal, double rowLength, RulerWheelRows rows);
    // The value of the row under the centre when it is new: none for a row outside `values`
    // (logged "Selected row out of range") or one within float precision of `last`, which
    // otherwise takes the value.
    std::optional<float> newValueUnderCentre(const std::vector<float>& values, float& last) const;

    WheelPickerView* picker_ = nullptr;

private:
    Cancellable orientationObserver_;
};

// The turn that keeps an editor control upright: portrait −π/2, upside down π/2, landscape left
// 0 (the desktop's rest), landscape right `landscapeRight`; none for face up, face down and
// unknown.
std::optional<double> editorRotation(DeviceOrientation orientation, double landscapeRight);

} // namespace kiplo
