#pragma once
// What the camera-control tests share: a delegate that records every report of every control,
// the manual clock, and helpers to place a control in a shown window.

#include "controls/PickerDials.h"
#include "controls/Kiplo_VPickerView.h"
#include "platform/MainQueue.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo::testing {

struct Reports : KSliderDelegate, IsoSliderDelegate, WbSliderDelegate, ZoomSliderDelegate, Kiplo_VPickerView_Delegate {
    std::vector<std::pair<int, double>> shutter;
    std::vector<int> iso;
    std::vector<float> whiteBalance;
    std::vector<std::pair<int, double>> zoomSteps;
    std::vector<std::pair<std::string, float>> picker;

    void setShutterSpeed(int key, double value) override { shutter.emplace_back(key, value); }
    void setISO(int value) override { iso.push_back(value); }
    void wbSliderChanged(float kelvin) override { whiteBalance.push_back(kelvin); }
    void zoomSliderChanged(int key, double value) override { zoomSteps.emplace_back(key, value); }
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override
    {
        picker.emplace_back(identifier, value);
    }
};

// Pixels of row y between x0 and x1 in the camera's red.
inline int redPixelsInRow(const QImage& image, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1 && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
    }
    return n;
}

// A dark window of `size` holding nothing yet; controls are placed in it with setFrame().
struct Stage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    explicit Stage(QSize size = {400, 400})
    {
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, QColor(40, 40, 40));
        window->setPalette(pal);
        window->resize(size);
    }
    bool show() { return showWindow(window.get()); }
    QWidget* host() const { return window.get(); }
};

// A control of type `Control` placed at `frame` in the stage, reporting to `reports`.
template <class Control, class Delegate>
Control* placeControl(Stage& stage, Delegate& reports, QRect frame)
{
    auto* control = new Control(stage.host());
    control->delegate = &reports;
    if constexpr (std::is_base_of_v<controls::InsetControl, Control>)
        control->setFrame(frame);
    else
        control->setGeometry(frame);
    return control;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler = useManualScheduler(); }
    std::shared_ptr<ManualScheduler> scheduler;
};

} // namespace kiplo::testing
