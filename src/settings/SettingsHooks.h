#pragma once
// The settings' one call up to the camera screen, filled by the camera's installHooks(): the
// older camera menu's close hands over to the camera screen's settings action (the camera
// stopped, the volume keys blocked, the settings screen presented). Writes of settings need no
// hook: the camera observes the keys it uses.

#include "platform/HookSlot.h"

namespace kiplo::settings_hooks {

inline HookSlot<void()> openCameraSettings{"openCameraSettings"};

} // namespace kiplo::settings_hooks
