// The camera's switches: what each key's stored value reads as.
#include "core/settings/CameraSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace kiplo;

namespace {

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
        if (c.stored)
            UserDefaults::standard().set(c.setting->key, *c.stored);
        else
            UserDefaults::standard().removeObject(c.setting->key);
        EXPECT_EQ(c.setting->read(), c.expected);
    }
}

TEST(CameraSettingsTest, RegisteredDefaultsAnswerForAnEmptyKeyAndWritesGoThroughTheBinding)
{
    UserDefaults::standard().registerDefaults({{camera_settings::kAutoSaveKey, Value(false)}});
    EXPECT_FALSE(camera_settings::autoSave());

    camera_settings::locationTaggingSetting().set(true);
    EXPECT_EQ(UserDefaults::standard().optionalBool(camera_settings::kLocationKey), true);
    EXPECT_TRUE(camera_settings::locationTagging());

    camera_settings::selfieFlipSetting().set(1);
    EXPECT_TRUE(camera_settings::selfieFlip());
}
