#pragma once
// The live camera screen (ViewController::instance()) as the parts and the screens presented
// over it see it, without the facade's header: whether one has loaded and not gone yet, and the
// switch the recorded-video player turns. Defined with the facade. Main thread.

namespace kiplo::live_camera {

bool exists();
// The live screen's `volumeTouchEnable`; nothing without one.
void setVolumeTouchEnable(bool enabled);

} // namespace kiplo::live_camera
