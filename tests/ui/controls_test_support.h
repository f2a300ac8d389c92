#pragma once
// Gestures for driving the controls in tests: drags, taps and double taps through QTest.

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <vector>

#include "platform/Published.h"
#include "ui/controls/WheelPicker.h"

namespace kiplo::testing {

// Presses at `from`, moves in `steps` equal moves to `to`, releases there.
inline void drag(QWidget* widget, QPoint from, QPoint to, int steps = 10)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / steps);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

inline QPoint centreOf(const QWidget* widget)
{
    return widget->rect().center();
}

// A picker over the steps 0 … count − 1 drawn as nothing, recording what it reports.
struct StepPicker {
    Published<int> position;
    std::vector<int> reported;

    explicit StepPicker(int start = 0) : position(start) {}

    static std::vector<int> steps(int count)
    {
        std::vector<int> items;
        for (int i = 0; i < count; ++i)
            items.push_back(i);
        return items;
    }
    WheelPicker<int> picker(int count)
    {
        return WheelPicker<int>(Binding<int>::of(position), steps(count),
                                [](const int&) { return CellPainter([](QPainter&, const QRectF&) {}); })
            .onValueChanged([this](const int& v) { reported.push_back(v); });
    }
    // Builds and shows the picker at `size`.
    std::unique_ptr<WheelPickerView> show(const WheelPicker<int>& p, QSize size)
    {
        std::unique_ptr<WheelPickerView> view(p.build());
        view->resize(size);
        view->show();
        return view;
    }
};

} // namespace kiplo::testing
