/*
 * Builds the wheel that a ruler's rows turn on and gives its host widget what rulers have in
 * common. makeRulerWheel fits the caller's row callbacks to the wheel's model, and RulerWheelHost
 * keeps the resulting view in picker_, which makeWheel replaces as a whole. The host also turns
 * the row under the centre into a value and passes on orientation changes, for which
 * editorRotation supplies the angle.
 */
#include "effectview/controls/RulerWheel.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/WheelPicker.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace kiplo {

WheelPickerView* makeRulerWheel(QWidget* parent, bool horizontal, double rowLength, RulerWheelRows rows)
{
    WheelPickerModel model;
    // Copies of count and paint are captured, since picked is moved out of rows below. The count
    // is asked for on each call, and an empty count function gives no rows.
    model.cells = [count = rows.count, paint = rows.paint] {
        std::vector<CellPainter> cells;
        const int n = count ? count() : 0;
        for (int i = 0; i < n; ++i)
            cells.push_back([paint, i](QPainter& p, const QRectF& frame) { paint(p, frame, i); });
        return cells;
    };
    model.report = std::move(rows.picked);
    model.reports = true;
    auto* wheel = new WheelPickerView(
        Binding<int>::state(0), std::move(model),
        WheelPickerSettings::platformPicker(horizontal ? WheelPickerOrientation::horizontal : WheelPickerOrientation::vertical,
                                            rowLength),
        WheelPickerStart{}, parent);
    wheel->setGeometry(parent->rect());
    wheel->show();
    return wheel;
}

RulerWheelHost::RulerWheelHost(QWidget* parent) : QWidget(parent)
{
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { deviceDidRotate(); });
}

RulerWheelHost::~RulerWheelHost()
{
    // The observer calls a virtual method whose override belongs to a derived class already
    // destroyed by now, so it is cancelled first. The wheel, a child widget, outlives this body,
    // so its handler is cleared as well.
    orientationObserver_.cancel();
    if (picker_)
        picker_->setRowsMovedHandler({});
}

int RulerWheelHost::selectedRow() const { return picker_ ? picker_->selectedRow() : -1; }

void RulerWheelHost::makeWheel(bool horizontal, double rowLength, RulerWheelRows rows)
{
    if (picker_) {
        // Cleared before the delete, so the old wheel cannot report movement to the host while it
        // goes away.
        picker_->setRowsMovedHandler({});
        delete picker_;
    }
    picker_ = makeRulerWheel(this, horizontal, rowLength, std::move(rows));
}

std::optional<float> RulerWheelHost::newValueUnderCentre(const std::vector<float>& values, float& last) const
{
    const int row = selectedRow();
    if (row < 0 || std::size_t(row) >= values.size()) {
        log("Selected row out of range");
        return std::nullopt;
    }
    const float value = values[std::size_t(row)];
    // With last at 0.5, another 0.5 gives nothing, while 0.6 is returned and becomes the new last.
    // The negated form also turns away a NaN difference.
    if (!(std::abs(value - last) > FLT_EPSILON))
        return std::nullopt;
    last = value;
    return value;
}

std::optional<double> editorRotation(DeviceOrientation orientation, double landscapeRight)
{
    switch (orientation) {
    case DeviceOrientation::portrait: return -std::numbers::pi / 2;
    case DeviceOrientation::portraitUpsideDown: return std::numbers::pi / 2;
    case DeviceOrientation::landscapeLeft: return 0.0;
    case DeviceOrientation::landscapeRight: return landscapeRight;
    default: return std::nullopt;
    }
}

} // namespace kiplo
