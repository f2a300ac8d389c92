// The camera's switches: what each key's stored value reads as.
#include "core/settings/CameraSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

using namespace kiplo;

namespace {

// Stores values of many kinds under the camera's setting keys and checks what each reader in
// camera_settings makes of them. The tests are tables: a row names a key or reader, the stored
// value and the expected answer, and a loop writes the value to the shared UserDefaults before it
// calls the reader. Readers do not convert freely: a Boolean, a number and a string under the same
// key can give different answers, and an unusable value gives the reader's fallback. The last test
// walks the list of all settings keys and compares each reader with the answer expected from an
// empty store.
struct Switch {
    const char* key;
    std::function<bool()> read;
};

const Switch kAutoSave{camera_settings::kAutoSaveKey, camera_settings::autoSave};
const Switch kLocation{camera_settings::kLocationKey, camera_settings::locationTagging};
const Switch kLongPress{camera_settings::kLongPressVideoKey, camera_settings::longPressVideo};
const Switch kSelfieFlip{camera_settings::kSelfieFlipKey, camera_settings::selfieFlip};

} // namespace

TEST(CameraSettingsTest, EachSwitchReadsItsStoredValueByItsOwnRule)
{
    struct Case {
        const Switch* setting;
        std::optional<Value> stored; // none: the key holds nothing
        bool expected;
    };
    // The same stored value can read differently by key: the number 1 leaves automatic saving on
    // because it is no Boolean, leaves location tagging off for the same reason, and turns the
    // long-press switch on. The Boolean true, in turn, leaves the long-press switch off.
    const Case cases[] = {
        // Automatic saving: on unless a Boolean says otherwise.
        {&kAutoSave, std::nullopt, true},
        {&kAutoSave, Value(true), true},
        {&kAutoSave, Value(false), false},
        {&kAutoSave, Value("yes"), true},
        {&kAutoSave, Value(0), true},
        {&kAutoSave, Value(1), true},
        {&kAutoSave, Value("false"), true},
        // Location tagging: off unless a Boolean says otherwise.
        {&kLocation, std::nullopt, false},
        {&kLocation, Value(true), true},
        {&kLocation, Value(false), false},
        {&kLocation, Value("yes"), false},
        {&kLocation, Value(1), false},
        // The integer switches: on only for 1.
        {&kLongPress, std::nullopt, false},
        {&kLongPress, Value(1), true},
        {&kLongPress, Value(1.0), true},
        {&kLongPress, Value(0), false},
        {&kLongPress, Value(2), false},
        {&kLongPress, Value(true), false},
        {&kLongPress, Value("1"), false},
        {&kLongPress, Value(1.5), false},
        {&kSelfieFlip, std::nullopt, false},
        {&kSelfieFlip, Value(1), true},
        {&kSelfieFlip, Value(0), false},
        {&kSelfieFlip, Value("1"), false},
        {&kSelfieFlip, Value(1.5), false},
        {&kSelfieFlip, Value(std::nan("")), false},
        {&kSelfieFlip, Value(-1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting->key) + " = " + (c.stored ? c.stored->describe() : "absent"));
        // An absent value needs the key removed, since the row before has usually left its own
        // value there.
        if (c.stored)
            UserDefaults::standard().set(c.setting->key, *c.stored);
        else
            UserDefaults::standard().removeObject(c.setting->key);
        EXPECT_EQ(c.setting->read(), c.expected);
    }
}

TEST(CameraSettingsTest, RegisteredDefaultsAnswerForAnEmptyKeyAndWritesGoThroughTheBinding)
{
    // With nothing stored or registered this switch reads true, so a false answer can only come
    // from the registered default.
    UserDefaults::standard().registerDefaults({{camera_settings::kAutoSaveKey, Value(false)}});
    EXPECT_FALSE(camera_settings::autoSave());

    camera_settings::locationTaggingSetting().set(true);
    // Reads the store directly to show that the binding wrote a Boolean, the one kind that can
    // turn this switch on.
    EXPECT_EQ(UserDefaults::standard().optionalBool(camera_settings::kLocationKey), true);
    EXPECT_TRUE(camera_settings::locationTagging());

    // This binding takes the integer 1, because the integer switches read a stored true as off.
    camera_settings::selfieFlipSetting().set(1);
    EXPECT_TRUE(camera_settings::selfieFlip());
}

namespace {

// Names the stored value in a trace, with "absent" for an empty optional, so that a failing row
// can be told from its neighbours.
std::string shown(const std::optional<Value>& v) { return v ? v->describe() : "absent"; }

} // namespace

TEST(CameraSettingsTest, FocusAndGridReadBooleansAndFocusTheNumbersZeroAndOne)
{
    struct Case {
        const char* key;
        std::function<bool()> read;
        std::optional<Value> stored;
        bool expected;
    };
    const char* focus = settings_keys::kAutoFocus;
    const char* grid = settings_keys::kGridLayout;
    // Focus accepts Booleans and also the numbers 1 and 0, where 1.0 counts as 1; 2, 0.5 and "1"
    // read as off. Grid accepts only Booleans, so the number 1 that turns focus on leaves the grid
    // off.
    const Case cases[] = {
        {focus, camera_settings::autoFocus, Value(true), true},
        {focus, camera_settings::autoFocus, Value(false), false},
        {focus, camera_settings::autoFocus, Value(1), true},
        {focus, camera_settings::autoFocus, Value(1.0), true},
        {focus, camera_settings::autoFocus, Value(0), false},
        {focus, camera_settings::autoFocus, Value(2), false},
        {focus, camera_settings::autoFocus, Value("1"), false},
        {focus, camera_settings::autoFocus, Value(0.5), false},
        {focus, camera_settings::autoFocus, std::nullopt, false},
        {grid, camera_settings::gridLayout, Value(true), true},
        {grid, camera_settings::gridLayout, Value(false), false},
        {grid, camera_settings::gridLayout, Value(1), false},
        {grid, camera_settings::gridLayout, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + shown(c.stored));
        UserDefaults::standard().set(c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST(CameraSettingsTest, OutputModeAndPositionsReadWholeNumbersOnly)
{
    struct Mode {
        std::optional<Value> stored;
        std::optional<std::int64_t> expected;
    };
    // The output mode has no fallback number: 2.0 reads as 2, while 1.5, "2", true and an absent
    // value give an empty optional, which callers can tell from a stored 0.
    for (const Mode& c : {Mode{Value(0), 0}, Mode{Value(2.0), 2}, Mode{Value(1.5), std::nullopt},
                          Mode{Value("2"), std::nullopt}, Mode{Value(true), std::nullopt}, Mode{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(shown(c.stored));
        UserDefaults::standard().set(settings_keys::kOutputMode, c.stored);
        EXPECT_EQ(camera_settings::outputMode(), c.expected);
    }

    struct Position {
        std::optional<Value> stored;
        std::int64_t expected;
    };
    // Unlike the output mode, a position falls back to 0 when the value is unusable. A negative
    // whole number is passed on as it is, so -1 stays -1 and a caller that indexes a list has to
    // check the range itself.
    const Position positions[] = {{Value(2), 2},   {Value(2.0), 2},   {Value(0.4), 0}, {Value("2"), 0},
                                  {Value(-1), -1}, {Value(true), 0},  {std::nullopt, 0}};
    // The last reader goes through listPosition with its key spelled out, which shows that the
    // general reader follows the same rule as the named ones.
    const std::pair<const char*, std::function<std::int64_t()>> readers[] = {
        {settings_keys::kScreenSize, camera_settings::screenSize},
        {settings_keys::kDatePrint, camera_settings::datePrint},
        {settings_keys::kSelectedSettingIndex, camera_settings::selectedSettingIndex},
        {"key_EffectEditView_selectedRowIndex", [] { return camera_settings::listPosition("key_EffectEditView_selectedRowIndex"); }},
    };
    for (const auto& [key, read] : readers)
        for (const Position& c : positions) {
            SCOPED_TRACE(std::string(key) + " = " + shown(c.stored));
            UserDefaults::standard().set(key, c.stored);
            EXPECT_EQ(read(), c.expected);
        }
}

TEST(CameraSettingsTest, StrengthsReadFiniteNumbersElseTheirDefault)
{
    struct Strength {
        const char* key;
        std::function<double()> read;
        double fallback;
    };
    // The fallbacks differ by key, so each reader is listed with its own: 0.4 for film grain, 0.3
    // for bloom and beauty, and 0.0 for glitter and film burn.
    const Strength strengths[] = {
        {settings_keys::kFilmGrain, camera_settings::filmGrain, 0.4},
        {settings_keys::kBloomEffect, camera_settings::bloomEffect, 0.3},
        {settings_keys::kSelfieBeauty, camera_settings::selfieBeauty, 0.3},
        {settings_keys::kGlitterEffect, camera_settings::glitterEffect, 0.0},
        {settings_keys::kFilmBurn, camera_settings::filmBurn, 0.0},
    };
    struct Case {
        std::optional<Value> stored;
        std::optional<double> expected; // none: the key's default
    };
    // Any finite number is taken as stored, with no upper limit at 1: the integer 3 reads as 3.0.
    // NaN and infinity are numbers too, but they count as unusable, like a string or a Boolean.
    const Case cases[] = {{Value(0.25), 0.25},
                          {Value(3), 3.0},
                          {Value("x"), std::nullopt},
                          {Value(std::nan("")), std::nullopt},
                          {Value(HUGE_VAL), std::nullopt},
                          {Value(true), std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Strength& s : strengths)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.key) + " = " + shown(c.stored));
            UserDefaults::standard().set(s.key, c.stored);
            // For a stored "x" under film grain, expected is empty, so the reader has to answer
            // 0.4.
            EXPECT_EQ(s.read(), c.expected.value_or(s.fallback));
            // storedStrength leaves the fallback out: for the same "x" it gives an empty optional,
            // so a caller can see that nothing usable is stored.
            EXPECT_EQ(camera_settings::storedStrength(s.key), c.expected);
        }
}

TEST(CameraSettingsTest, EveryReaderOfTheListAnswersForAnEmptyStore)
{
    // What each camera and capture key reads before the camera screen wrote anything.
    const std::map<std::string, Value, std::less<>> expected{
        {"key_option_outputMode", Value()}, {"key_datePrintKey", Value(0)},     {"key_autoSave", Value(true)},
        {"key_randomEffect", Value(false)},  {"key_hdMode", Value(false)},        {"key_filterFileName", Value("Nature.png")},
        {"key_screenSize", Value(0)},        {"key_autoFocus", Value(false)},     {"key_gridLayout", Value(false)},
        {"key_cameraDevice", Value()},       {"key_filmgrain", Value(0.4)},       {"key_bloomEffect", Value(0.3)},
        {"key_glitterEffect", Value(0.0)},   {"key_selfieBeauty", Value(0.3)},    {"key_FilmBurn", Value(0.0)},
        {"key_longPressVideo", Value(false)}, {"key_selfieFlip", Value(false)},   {"key_location", Value(false)},
        {"key_filterIndex", Value(0)},       {"key_filterOpacity", Value(0.7)},   {"selectedSettingIndex", Value(0)},
    };
    std::size_t readers = 0;
    for (const settings_keys::Entry& e : settings_keys::all()) {
        // Entries without a reader have nothing to compare and are left out of the count.
        if (!e.read)
            continue;
        ++readers;
        SCOPED_TRACE(std::string(e.key));
        const auto it = expected.find(e.key);
        // Stops the test at a reader missing from the table, before the iterator is dereferenced
        // below.
        ASSERT_NE(it, expected.end());
        EXPECT_EQ(e.read(), it->second);
    }
    // The loop catches a reader that the table lacks; the equal counts catch the reverse, a key in
    // the table whose reader has gone from the list.
    EXPECT_EQ(readers, expected.size());
}
