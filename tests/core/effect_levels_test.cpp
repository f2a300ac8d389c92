// The effect levels over the strength keys: the level shown for what is stored, and the strength
// a chosen level writes.
#include "core/settings/EffectLevels.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiplo;
namespace el = effect_levels;

// Checks both directions between a stored strength and the four levels OFF, Low, Medium and High.
// Reading picks the level whose strength lies nearest to the stored number, and choosing a level
// writes that level's strength, so a chosen level has to be shown again afterwards. A key without
// levels reads as level 0 and is never written.
TEST(EffectLevels, TheLevelShownIsTheNearestStrength)
{
    struct Case {
        const char* key;
        std::optional<Value> stored;
        std::string_view label;
    };
    // Film grain has the strengths 0, 0.2, 0.4 and 0.7, so its borders lie at 0.1, 0.3 and 0.55:
    // 0.29 is Low and 0.31 Medium. Bloom has 0, 0.15, 0.3 and 0.6, with the first border at 0.075,
    // between 0.07 and 0.08. Unusable values show the level of the key's default strength, Medium
    // for these keys.
    const Case cases[] = {
        {"key_filmgrain", Value(0.0), "OFF"},     {"key_filmgrain", Value(0.09), "OFF"},
        {"key_filmgrain", Value(0.29), "Low"},    {"key_filmgrain", Value(0.31), "Medium"},
        {"key_filmgrain", Value(0.54), "Medium"}, {"key_filmgrain", Value(0.56), "High"},
        {"key_filmgrain", Value(3), "High"},      {"key_filmgrain", Value(-1), "OFF"},
        {"key_filmgrain", Value("x"), "Medium"},  {"key_filmgrain", Value(std::nan("")), "Medium"},
        {"key_filmgrain", std::nullopt, "Medium"}, {"key_filmgrain", Value(0.4), "Medium"},
        {"key_selfieBeauty", Value(0.2), "Low"},  {"key_selfieBeauty", Value(0.3), "Medium"},
        {"key_selfieBeauty", Value(0.5), "High"}, {"key_selfieBeauty", Value(1.5), "High"},
        {"key_bloomEffect", Value(0.07), "OFF"},  {"key_bloomEffect", Value(0.08), "Low"},
        {"key_bloomEffect", Value(0.44), "Medium"}, {"key_bloomEffect", Value(0.46), "High"},
        {"key_bloomEffect", Value(true), "Medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored->describe() : "absent"));
        UserDefaults::standard().set(c.key, c.stored);
        EXPECT_EQ(el::kLabels[size_t(el::shownLevel(c.key))], c.label);
    }
    // A tie goes to the lower level.
    EXPECT_EQ(el::levelFor("key_filmgrain", Value(0.55)), 2);
    EXPECT_EQ(el::levelFor("key_filmgrain", Value(0.1)), 0);
    EXPECT_EQ(el::levelFor("key_selfieBeauty", Value(0.45)), 2);
    EXPECT_EQ(el::levelFor("key_glitterEffect", Value(0.5)), 0) << "no levels";
}

TEST(EffectLevels, ChoosingALevelWritesItsStrengthAsADouble)
{
    const std::pair<const char*, std::array<double, 4>> rows[] = {
        {"key_filmgrain", {0.0, 0.2, 0.4, 0.7}},
        {"key_bloomEffect", {0.0, 0.15, 0.3, 0.6}},
        {"key_selfieBeauty", {0.0, 0.15, 0.3, 0.6}},
    };
    for (const auto& [key, strengths] : rows)
        for (int level = 0; level < el::kLevelCount; ++level) {
            SCOPED_TRACE(std::string(key) + " level " + std::to_string(level));
            el::chooseLevel(key, level);
            // Level 0 has to store 0.0 and not clear the key, because an absent film grain reads
            // as Medium.
            EXPECT_EQ(UserDefaults::standard().object(key), Value(strengths[size_t(level)]));
            EXPECT_EQ(el::shownLevel(key), level) << "shows what it wrote";
        }
    // A level past the end is held to the highest, so 9 writes the strength of level 3.
    el::chooseLevel("key_filmgrain", 9);
    EXPECT_EQ(UserDefaults::standard().object("key_filmgrain"), Value(0.7));
    el::chooseLevel("key_glitterEffect", 2);
    EXPECT_FALSE(UserDefaults::standard().contains("key_glitterEffect"));
}
