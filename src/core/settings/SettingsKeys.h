#pragma once
// The one list of the settings in the standard user defaults: per key the text exactly as stored,
// the kind of value it holds, what the camera screen's load writes when the key holds nothing (or
// how an unset key reads where it writes nothing), and the library that owns it. Families of keys
// ("lensEffectIntensity_" + index, "com.kiplo.effect." + processor + "." + parameter) are one
// entry each, by their fixed part.
//
// A new setting is one line in SettingsKeys.cpp. Keys of the camera and capture (the first group
// of the list) also have a reader in CameraSettings.h, named in the entry.
//
// The camera-load defaults, in the order they are written:
//
//     "key_option_outputMode" 1, "key_datePrintKey" 0, "key_autoSave" true,
//     "key_randomEffect" true, "key_hdMode" true, "key_filterFileName" "Nature.png",
//     "key_screenSize" 0, "key_autoFocus" true, "key_gridLayout" false,
//     "key_cameraDevice" the default camera's unique identifier (nothing without a camera),
//     "key_filmgrain" 0.4, "key_bloomEffect" 0.3, "key_glitterEffect" 0.0,
//     "key_selfieBeauty" 0.3, "key_FilmBurn" 0.0
//
// They are real writes, only where the store holds nothing for the key: a stored value of any
// kind is kept, and a default registered elsewhere does not stand in for a stored value.

#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kiplo {

class KeyValueStore;

namespace settings_keys {

// The camera and capture keys, as stored.
inline constexpr const char* kOutputMode = "key_option_outputMode";
inline constexpr const char* kDatePrint = "key_datePrintKey";
inline constexpr const char* kAutoSave = "key_autoSave";
inline constexpr const char* kRandomEffect = "key_randomEffect";
inline constexpr const char* kHdMode = "key_hdMode";
inline constexpr const char* kFilterFileName = "key_filterFileName";
inline constexpr const char* kScreenSize = "key_screenSize";
inline constexpr const char* kAutoFocus = "key_autoFocus";
inline constexpr const char* kGridLayout = "key_gridLayout";
inline constexpr const char* kCameraDevice = "key_cameraDevice";
inline constexpr const char* kFilmGrain = "key_filmgrain";
inline constexpr const char* kBloomEffect = "key_bloomEffect";
inline constexpr const char* kGlitterEffect = "key_glitterEffect";
inline constexpr const char* kSelfieBeauty = "key_selfieBeauty";
inline constexpr const char* kFilmBurn = "key_FilmBurn";
inline constexpr const char* kLongPressVideo = "key_longPressVideo";
inline constexpr const char* kSelfieFlip = "key_selfieFlip";
inline constexpr const char* kLocation = "key_location";
inline constexpr const char* kFilterIndex = "key_filterIndex";
inline constexpr const char* kFilterOpacity = "key_filterOpacity";
// The settings screens' tab.
inline constexpr const char* kSelectedSettingIndex = "selectedSettingIndex";

enum class Kind { Bool, Integer, Double, String, Data, PerParameter };
// "Bool", "integer", "double", "string", "data", "per parameter".
std::string_view describe(Kind kind);

// Which part of the list an entry belongs to: the camera and capture settings (with the camera
// screen's start-up flags), or the keys of the other libraries.
enum class Group { camera, other };

// How the entry's text names stored keys: the whole key, or the fixed start or end of a family.
enum class Match { exact, prefix, suffix };

// The camera-load default of a key: none, a value, or the default camera's unique identifier.
struct DefaultCamera {};
using LoadDefault = std::variant<std::monostate, bool, std::int64_t, double, std::string_view, DefaultCamera>;

struct Entry {
    std::string_view key;
    Kind kind;
    LoadDefault loadDefault;
    // How the key reads while it holds nothing (where the load writes nothing), for people.
    std::string_view unsetReads;
    // The library under src/ that owns the key.
    std::string_view subsystem;
    Group group = Group::camera;
    Match match = Match::exact;
    // What the key reads as, through its reader (camera and capture keys); none elsewhere.
    Value (*read)() = nullptr;

    bool hasLoadDefault() const { return !std::holds_alternative<std::monostate>(loadDefault); }
    // Whether `stored` is this key, or a member of this family.
    bool names(std::string_view stored) const;
};

// Every entry: the camera-load keys in their writing order, the other camera and capture keys,
// then the other libraries' keys.
std::span<const Entry> all();
// The entry naming `stored` (a family's for a member); none for a key the list does not know.
const Entry* find(std::string_view stored);

// The default the camera screen's load writes for `key`, the camera's identifier read now; none
// for a key it leaves unset, and for "key_cameraDevice" without a camera.
std::optional<Value> cameraLoadDefault(std::string_view key);
// The camera-load defaults, in their order, the camera's identifier read now.
std::vector<std::pair<std::string, Value>> cameraLoadDefaults();
// Writes them for the keys `store` holds nothing under. Returns the keys written.
std::vector<std::string> writeCameraLoadDefaults(KeyValueStore& store);

} // namespace settings_keys
} // namespace kiplo
