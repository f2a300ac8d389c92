/*
 * Forwards both calls to the settings list, so the defaults' table and its writing rule live in
 * one place.
 */
#include "camera/startup/CameraDefaults.h"

#include "core/settings/SettingsKeys.h"
#include "platform/UserDefaults.h"

namespace kiplo {

std::vector<std::pair<std::string, Value>> cameraScreenDefaults() { return settings_keys::cameraLoadDefaults(); }

void registerCameraScreenDefaults() { settings_keys::writeCameraLoadDefaults(UserDefaults::standard()); }

} // namespace kiplo
