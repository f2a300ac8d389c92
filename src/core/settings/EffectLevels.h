#pragma once
// The effect levels that the settings rows and the camera menu offer for the grain, bloom and
// beauty strengths. The keys keep one meaning, the strength 0…1 the renderers read: choosing a
// level writes its strength as a double, and the level shown is the one whose strength is nearest
// the stored value.
//
//     level  label     "key_filmgrain"  "key_bloomEffect"  "key_selfieBeauty"
//     0      "OFF"     0.0              0.0                0.0
//     1      "Low"     0.2              0.15               0.15
//     2      "Medium"  0.4              0.3                0.3
//     3      "High"    0.7              0.6                0.6
//
// Older settings stored the level's position (0…3) under the strength keys, so that "High" meant
// a grain of 3.0 and a stored 0.4 showed "OFF"; the keys now hold strengths only, and a stored 3
// shows as "High".

#include "core/settings/SettingsKeys.h"
#include "platform/Value.h"

#include <array>
#include <optional>
#include <string_view>

namespace kiplo::effect_levels {

inline constexpr int kLevelCount = 4;
inline constexpr std::array<std::string_view, kLevelCount> kLabels = {"OFF", "Low", "Medium", "High"};

struct LevelledStrength {
    std::string_view key;
    std::array<double, kLevelCount> strengths;
};

inline constexpr std::array<LevelledStrength, 3> kLevelledStrengths = {{
    {settings_keys::kFilmGrain, {0.0, 0.2, 0.4, 0.7}},
    {settings_keys::kBloomEffect, {0.0, 0.15, 0.3, 0.6}},
    {settings_keys::kSelfieBeauty, {0.0, 0.15, 0.3, 0.6}},
}};

// The levels of `key`; none for a key without levels.
const LevelledStrength* levelsOf(std::string_view key);

// The level shown for `stored` under `key`: the nearest strength (a tie: the lower level), High
// above 1, OFF below 0, and the level of the key's default for anything that is not a finite
// number (absent included). 0 for a key without levels.
int levelFor(std::string_view key, const std::optional<Value>& stored);
// The level shown for what the standard user defaults hold under `key`.
int shownLevel(std::string_view key);
// Writes the strength of `level` (clamped to 0…3) under `key` as a double; nothing for a key
// without levels.
void chooseLevel(std::string_view key, int level);

} // namespace kiplo::effect_levels
