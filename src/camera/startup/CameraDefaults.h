#pragma once
// The settings' defaults the camera screen writes at every load of its view: the camera-load
// defaults of the settings list (core/settings/SettingsKeys.h), in its order. A key is written
// only where the standard user defaults store nothing for it: a stored value of any kind is kept,
// and a default registered elsewhere does not stand in for a stored value.

#include "platform/Value.h"

#include <string>
#include <utility>
#include <vector>

namespace kiplo {

// The table, with the camera's identifier read now.
std::vector<std::pair<std::string, Value>> cameraScreenDefaults();
// Writes the table's values for the keys that hold nothing.
void registerCameraScreenDefaults();

} // namespace kiplo
