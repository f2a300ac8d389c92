#pragma once
// The camera screen's direct hold on the camera: the manual focus and exposure sliders, the
// vertical pickers ("bias", "zoom"), the ISO and shutter dials of the manual mode (it is their
// delegate), and what the screen does when the observed camera changes. Every camera change
// takes the camera's configuration lock; a refused lock is logged and skipped. Lens position,
// bias and zoom are clamped into the camera's ranges; a value that is not a number is ignored.
// Main thread.

#include "camera/PartInterfaces.h"
#include "controls/Kiplo_VPickerView.h"
#include "controls/PickerDials.h"

#include <string>
#include <string_view>

namespace kiplo {

struct CameraOutlets;

class ManualControls final : public DeviceWatch,
                             public IsoSliderDelegate,
                             public KSliderDelegate,
                             public Kiplo_VPickerView_Delegate {
public:
    ManualControls(const CameraOutlets& outlets, const CameraAccess& session, ModeSteps& modes);

    // The values last set through the dials.
    int currentIso = 100;
    double currentShutterSpeed = 0.4;

    // The manual focus slider: the lens locked at its value, where the camera can.
    void handle_focus(float lensPosition);
    // The exposure slider: the target bias, positive values halved.
    void handle_expose(float value);
    // A vertical picker's report.
    void pickerValueChanged(const std::string& identifier, float value);
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override
    {
        pickerValueChanged(identifier, value);
    }
    // The dials of the manual and long-exposure modes (ignored in the automatic mode and in
    // the background); the shutter dial reports with key 0.
    void setISO(int iso) override;
    void setShutterSpeed(int key, double value) override;
    // ---- DeviceWatch: a change of the observed camera (main thread)
    void observeValue(const DeviceChange& change) override;
    void selectBiasValue(double value) override;
    // An observed key that is not the camera's ("outputVolume": a log line).
    void observeValue(std::string_view keyPath);

private:
    void setBias(float bias);

    const CameraOutlets& outlets_;
    const CameraAccess& session_;
    ModeSteps& modes_;
};

} // namespace kiplo
