#include "effectview/controls/RulerWheel.h"

#include "ui/controls/WheelPicker.h"

#include <numbers>

namespace kiplo {

WheelPickerView* makeRulerWheel(QWidget* parent, bool horizontal, double rowLength, RulerWheelRows rows)
{
    WheelPickerModel model;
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
