#include "core/settings/CameraSettings.h"

namespace kiplo::camera_settings {

AppStorage<bool> autoSaveSetting() { return {kAutoSaveKey, true}; }
AppStorage<bool> locationTaggingSetting() { return {kLocationKey, false}; }
AppStorage<std::int64_t> longPressVideoSetting() { return {kLongPressVideoKey, 0}; }
AppStorage<std::int64_t> selfieFlipSetting() { return {kSelfieFlipKey, 0}; }

bool autoSave() { return autoSaveSetting().value(); }
bool locationTagging() { return locationTaggingSetting().value(); }
bool longPressVideo() { return longPressVideoSetting().value() == 1; }
bool selfieFlip() { return selfieFlipSetting().value() == 1; }

} // namespace kiplo::camera_settings
