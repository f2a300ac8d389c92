/*
 * Turns stored values into settings with a defined result for missing or unsuitable data. Four
 * settings go through AppStorage bindings that carry their own default, the others query the
 * standard user defaults directly, and the strengths fall back to the camera-load defaults.
 * Nothing is cached here, so two calls can differ if the key is written between them.
 */
#include "core/settings/CameraSettings.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace kiplo::camera_settings {

AppStorage<bool> autoSaveSetting() { return {kAutoSaveKey, true}; }
AppStorage<bool> locationTaggingSetting() { return {kLocationKey, false}; }
AppStorage<std::int64_t> longPressVideoSetting() { return {kLongPressVideoKey, 0}; }
AppStorage<std::int64_t> selfieFlipSetting() { return {kSelfieFlipKey, 0}; }

bool autoSave() { return autoSaveSetting().value(); }
bool locationTagging() { return locationTaggingSetting().value(); }
bool longPressVideo() { return longPressVideoSetting().value() == 1; }
bool selfieFlip() { return selfieFlipSetting().value() == 1; }

bool autoFocus()
{
    // Read as a raw value because both a Bool and a number are accepted.
    const std::optional<Value> stored = UserDefaults::standard().object(settings_keys::kAutoFocus);
    if (!stored)
        return false;
    if (const bool* b = stored->asBool())
        return *b;
    const std::optional<std::int64_t> n = stored->toInt();
    // An empty optional never equals 1, so a value with no integer form reads as off, as does a 2.
    return n == 1;
}

bool gridLayout() { return UserDefaults::standard().optionalBool(settings_keys::kGridLayout).value_or(false); }

// Stays optional so that the caller can tell a stored 0 from nothing stored.
std::optional<std::int64_t> outputMode() { return UserDefaults::standard().optionalInteger(settings_keys::kOutputMode); }

// No range is checked: a stored -1 comes back as -1, so callers must test it before indexing a
// list.
std::int64_t listPosition(std::string_view key) { return UserDefaults::standard().optionalInteger(key).value_or(0); }
std::int64_t screenSize() { return listPosition(settings_keys::kScreenSize); }
std::int64_t datePrint() { return listPosition(settings_keys::kDatePrint); }
std::int64_t selectedSettingIndex() { return listPosition(settings_keys::kSelectedSettingIndex); }

std::optional<double> storedStrength(std::string_view key)
{
    const std::optional<double> v = UserDefaults::standard().optionalDouble(key);
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

double strength(std::string_view key)
{
    // A stored 0.0 is a value like any other and is returned; only a missing or non-finite one
    // reaches the default, and a key without a default gives 0.0.
    if (const std::optional<double> v = storedStrength(key))
        return *v;
    const std::optional<Value> fallback = settings_keys::cameraLoadDefault(key);
    return fallback ? fallback->toDouble().value_or(0.0) : 0.0;
}

double filmGrain() { return strength(settings_keys::kFilmGrain); }
double bloomEffect() { return strength(settings_keys::kBloomEffect); }
double selfieBeauty() { return strength(settings_keys::kSelfieBeauty); }
double glitterEffect() { return strength(settings_keys::kGlitterEffect); }
double filmBurn() { return strength(settings_keys::kFilmBurn); }

} // namespace kiplo::camera_settings
