#pragma once
// The camera screen's direct hold on the camera: the manual focus and exposure sliders, the
// vertical pickers ("bias", "zoom"), the ISO and shutter dials of the manual mode, the switch
// between the automatic panel (readouts, bias wheel) and the manual one (ISO and shutter dials),
// and what the screen does when the observed camera changes. Every camera change takes the
// camera's configuration lock; a refused lock is logged and skipped. Lens position, bias and
// zoom are clamped into the camera's ranges; a value that is not a number is ignored. Main
// thread.

#include "camera/CameraSeams.h"

#include <string>
#include <string_view>

namespace kiplo {

class ViewController;

class ManualControls {
public:
    // The panels fade over this long.
    static constexpr double kPanelFade = 0.3;
    // In depth mode the manual mode waits this long for the portrait effect to go.
    static constexpr double kPortraitOffDelay = 0.5;
    // The mode badge: automatic, then manual.
    static constexpr double kAutoBadgeWidth = 35, kBadgeHeight = 18, kManualBadgeWidth = 18;

    explicit ManualControls(ViewController& screen) : screen_(screen) {}

    // The manual focus slider: the lens locked at its value, where the camera can.
    void handle_focus(float lensPosition);
    // The exposure slider: the target bias, positive values halved.
    void handle_expose(float value);
    // A vertical picker's report.
    void pickerValueChanged(const std::string& identifier, float value);
    // The dials of the manual and long-exposure modes (ignored in the automatic mode and in
    // the background); the shutter dial reports with key 0.
    void setISO(int iso);
    void setShutterSpeed(int key, double value);
    void showAutoPanel();
    void showCustomPanel();
    // A change of the observed camera (main thread).
    void observeValue(const DeviceChange& change);
    // An observed key that is not the camera's ("outputVolume": a log line).
    void observeValue(std::string_view keyPath);

private:
    void setBias(float bias);

    ViewController& screen_;
};

} // namespace kiplo
