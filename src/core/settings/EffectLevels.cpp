/*
 * Translates between stored strengths and the four levels shown for them. Reading finds the key's
 * row, takes the stored number or the key's default and picks the nearest level; choosing writes
 * the strength of the level back. A chosen level reads back as itself, because its distance is
 * zero.
 */
#include "core/settings/EffectLevels.h"

#include "core/settings/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace kiplo::effect_levels {

const LevelledStrength* levelsOf(std::string_view key)
{
    for (const LevelledStrength& l : kLevelledStrengths)
        if (l.key == key)
            return &l;
    return nullptr;
}

namespace {

int nearestLevel(const LevelledStrength& levels, double v)
{
    if (v > 1)
        return kLevelCount - 1;
    if (v < 0)
        return 0;
    // Distances equal to within rounding (0.55 between 0.4 and 0.7) are a tie, won by the lower.
    constexpr double kTie = 1e-9;
    int best = 0;
    // Grain 0.3 is 0.1 from both 0.2 and 0.4: level 1 is taken first, and level 2 is not nearer by
    // more than kTie, so the result is 1.
    for (int i = 1; i < kLevelCount; ++i)
        if (std::abs(v - levels.strengths[size_t(i)]) < std::abs(v - levels.strengths[size_t(best)]) - kTie)
            best = i;
    return best;
}

} // namespace

int levelFor(std::string_view key, const std::optional<Value>& stored)
{
    const LevelledStrength* levels = levelsOf(key);
    if (!levels)
        return 0;
    std::optional<double> v = stored ? stored->toDouble() : std::nullopt;
    // NaN would fail every comparison in nearestLevel() and come out as level 0, so it is replaced
    // by the default first.
    if (!v || !std::isfinite(*v))
        v = settings_keys::cameraLoadDefault(key).value_or(Value(0.0)).toDouble();
    return nearestLevel(*levels, v.value_or(0.0));
}

int shownLevel(std::string_view key) { return levelFor(key, UserDefaults::standard().object(key)); }

void chooseLevel(std::string_view key, int level)
{
    // The clamp keeps the index inside the array: for grain, level 7 writes 0.7 and level -1
    // writes 0.0.
    if (const LevelledStrength* levels = levelsOf(key))
        UserDefaults::standard().set(key, Value(levels->strengths[size_t(std::clamp(level, 0, kLevelCount - 1))]));
}

} // namespace kiplo::effect_levels
