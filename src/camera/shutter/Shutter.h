#pragma once
// The shutter button and the self-timer button. A press gives a heavy tap and is dropped while
// the shutter is closed; otherwise it closes the shutter, swaps the mode badge for the saving
// notice (automatic saving on, no portrait mode), counts the self-timer down over the camera
// area and then, with a light tap, takes the picture. The capture pipeline opens the shutter
// again. This is the only place the self-timer is waited for. Main thread.

#include <QString>

namespace kiplo {

class ViewController;

class Shutter {
public:
    // The countdown: 150 × 150 centred on the camera area.
    static constexpr double kCountdownSide = 150;
    static constexpr double kCountdownFontSize = 80;

    explicit Shutter(ViewController& screen) : screen_(screen) {}

    void pressShutter();
    // Off, 3, 5, 10 s and off again, with the button's picture; any other value stays.
    void touch_timer();
    // The countdown has run out: it leaves the camera area.
    void timerDidEnd();

    // The self-timer's picture for `seconds` (empty for a value the button does not offer).
    static QString timerImageName(double seconds);

private:
    ViewController& screen_;
};

} // namespace kiplo
