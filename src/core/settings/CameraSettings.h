#pragma once
// The readers of the camera and capture settings in the standard user defaults, one per key, each
// with its rule for a key that holds nothing or a value of another kind. Every reader (capture
// pipeline, camera screen, renderers, settings pages) goes through these instead of reading the
// keys itself; the keys and their defaults are those of SettingsKeys.h.
//
//     "key_autoSave"          a stored Bool; absent or anything else: on
//     "key_location"          a stored Bool; absent or anything else: off
//     "key_autoFocus"         a stored Bool, or a number exactly 0 or 1; anything else: off
//     "key_gridLayout"        a stored Bool; anything else: off
//     "key_longPressVideo",
//     "key_selfieFlip"        on only for a whole number equal to 1 (1, 1.0)
//     "key_option_outputMode" a whole number (an integral double counts); otherwise none
//     "key_screenSize",
//     "key_datePrintKey",
//     list positions          a whole number; otherwise 0
//     the five strengths      a finite number; otherwise the key's camera-load default
//
// Safe from any thread: each read takes the store's shared lock and copies one value.

#include "core/settings/SettingsKeys.h"
#include "platform/AppStorage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiplo::camera_settings {

inline constexpr const char* kAutoSaveKey = settings_keys::kAutoSave;
inline constexpr const char* kLocationKey = settings_keys::kLocation;
inline constexpr const char* kLongPressVideoKey = settings_keys::kLongPressVideo;
inline constexpr const char* kSelfieFlipKey = settings_keys::kSelfieFlip;

// The bindings (for writers and observers).
AppStorage<bool> autoSaveSetting();
AppStorage<bool> locationTaggingSetting();
// Integers: the switch is on when the binding reads 1 (a whole number stored as a double
// counts; Booleans, text and fractions read as 0).
AppStorage<std::int64_t> longPressVideoSetting();
AppStorage<std::int64_t> selfieFlipSetting();

// Finished photos go to the photo library.
bool autoSave();
// Photos carry the position of the moment they were taken.
bool locationTagging();
// Holding the shutter records a video.
bool longPressVideo();
// Photos of the front camera are mirrored like the preview.
bool selfieFlip();

// Automatic focus (off: the manual focus control).
bool autoFocus();
// Grid lines over the preview.
bool gridLayout();
// 0 RAW, 1 photo, 2 a frame of the preview; none when no whole number is stored (the photo
// output then keeps its quality prioritisation and the shutter takes a photo).
std::optional<std::int64_t> outputMode();
// 0 "3:4", 1 "16:9", 2 "1:1", 3 "3:2"; a number outside them is the caller's to refuse.
std::int64_t screenSize();
// 0 no date print, 1 to 3 a style.
std::int64_t datePrint();
// The settings screens' tab.
std::int64_t selectedSettingIndex();
// A position in a list stored under `key`: a whole number, otherwise 0.
std::int64_t listPosition(std::string_view key);

// A finite number stored under `key`; none for anything else (absent, text, a Bool, NaN).
std::optional<double> storedStrength(std::string_view key);
// The strength under one of the five strength keys: a finite stored number, otherwise the key's
// camera-load default.
double strength(std::string_view key);
double filmGrain();
double bloomEffect();
double selfieBeauty();
double glitterEffect();
double filmBurn();

} // namespace kiplo::camera_settings
