#pragma once
// The camera's switches in the standard user defaults, each declared once with the rule for a
// key that holds nothing or a value of another kind. Every reader (capture pipeline, camera
// screen, settings pages) goes through these instead of reading the keys itself.
//
//     "key_autoSave"        absent or not a Boolean: on
//     "key_location"        absent or not a Boolean: off
//     "key_longPressVideo"  on only for the integer 1
//     "key_selfieFlip"      on only for the integer 1
//
// Safe from any thread: each read takes the store's shared lock and copies one value.

#include "platform/AppStorage.h"

#include <cstdint>

namespace kiplo::camera_settings {

inline constexpr const char* kAutoSaveKey = "key_autoSave";
inline constexpr const char* kLocationKey = "key_location";
inline constexpr const char* kLongPressVideoKey = "key_longPressVideo";
inline constexpr const char* kSelfieFlipKey = "key_selfieFlip";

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

} // namespace kiplo::camera_settings
