// The capture record: what it freezes, from where, and its JSON form.
#include "capture/CaptureSettings.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "lens/LensSimulatorModel.h"
#include "media/capture/PhotoOutput.h"
#include "platform/UserDefaults.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "capture_test_support.h"

using namespace kiplo;

namespace {

// Builds capture records from known choices and checks what they hold, then takes records through
// JSON and back. The choices live in process-wide models and in UserDefaults, so a test sets what
// it checks before it builds the record. A record comes from a location alone, from a location and
// a camera screen, or from choices frozen earlier with a location and the delivered photo's facts.
// The JSON tests edit a plain record's text to show what is refused.
Location seoulFix()
{
    Location l;
    l.coordinate = {37.5665, 126.978};
    l.altitude = 38.2;
    l.timestamp = 1715922200.5;
    return l;
}

// The user's choices as the models hold them.
void chooseLook()
{
    FilterSettings::shared().setFilterName("KD Ektar 100.jpg");
    FilterSettings::shared().setFilterOpacity(0.55);
    auto& lens = LensSimulatorModel::shared();
    lens.effectIndex = 4;
    lens.intensity = 0.8f;
    auto& film = FilmSimulatorModel::shared();
    film.filmSimulator_GrainStrength = 0.4;
    film.filmSimulator_Beauty = 0.2;
    film.filmSimulator_Burn = 0.1;
    // The print choice goes in through its stored key and loadSettings brings it into the model,
    // so the write must come first.
    UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, Value(7));
    PrintSimulatorModel::shared().loadSettings();
    kiplo::testing::pumpEvents();
}

} // namespace

TEST(CaptureSettingsTest, WithoutACameraScreenTheRecordIsFromTheBackCameraUncroppedWithoutFacts)
{
    chooseLook();
    camera_settings::locationTaggingSetting().set(true);
    // Starts after chooseLook and before the constructor: the check below compares the whole list
    // of lines, so a line logged while the choices are set must not land in it.
    kiplo::testing::LogCapture logs;
    const CaptureSettings s(seoulFix());

    EXPECT_EQ(s.filmFilterName, "KD Ektar 100.jpg");
    // The opacity is a float and 0.55 has no exact binary form, hence the tolerant compare; radius
    // and bloom are not set by chooseLook and must be exactly 0.
    EXPECT_FLOAT_EQ(s.filmOpacity, 0.55f);
    EXPECT_EQ(s.filmRadius, 0.0f);
    EXPECT_EQ(s.filmBloom, 0.0f);
    EXPECT_EQ(s.lensEffectIndex, 4);
    EXPECT_FLOAT_EQ(s.lensIntensity, 0.8f);
    EXPECT_DOUBLE_EQ(s.filmGrainStrength, 0.4);
    EXPECT_DOUBLE_EQ(s.filmBeauty, 0.2);
    EXPECT_DOUBLE_EQ(s.filmBurn, 0.1);
    EXPECT_EQ(s.printEffectIndex, 7);
    EXPECT_EQ(s.cameraPosition, "back");
    EXPECT_EQ(s.screenSize, 0);
    EXPECT_FALSE(s.iso || s.exposureDuration || s.lensAperture || s.exposureTargetBias || s.cameraName);
    ASSERT_TRUE(s.location);
    // secsTo is signed, so the absolute value bounds the stamp on both sides of now.
    EXPECT_LT(std::abs(s.timestamp.secsTo(QDateTime::currentDateTime())), 5);
    // The position never reaches the log.
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"📍 [CaptureSettings] Location received"}));
}

TEST(CaptureSettingsTest, TheCameraScreenGivesPositionRatioAndItsDevicesFacts)
{
    struct Case {
        int position;
        int screenSize;
        bool device;
        const char* expectedPosition;
    };
    // Position 2 gives "front", while 1 and also 0 give "back". The last row pairs position 2 with
    // the synthetic back camera, which shows that the position comes from the screen and not from
    // its device.
    const Case cases[] = {
        {2, 3, false, "front"},
        {1, 1, true, "back"},
        {0, 2, true, "back"},
        {2, 0, true, "front"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.screenSize) + (c.device ? " device" : ""));
        auto device = c.device ? kiplo::testing::syntheticBackCamera() : nullptr;
        if (c.device) {
            ASSERT_TRUE(device);
        }
        const CaptureSettings s(std::nullopt, kiplo::testing::cameraScreen(c.position, c.screenSize, device));
        EXPECT_EQ(s.cameraPosition, c.expectedPosition);
        EXPECT_EQ(s.screenSize, c.screenSize);
        if (!c.device) {
            EXPECT_FALSE(s.iso || s.exposureDuration || s.lensAperture || s.exposureTargetBias || s.cameraName);
            continue;
        }
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(s.iso && s.exposureDuration && s.lensAperture && s.exposureTargetBias && s.cameraName);
        EXPECT_EQ(*s.iso, device->ISO());
        EXPECT_EQ(*s.exposureDuration, device->exposureDuration());
        EXPECT_EQ(*s.lensAperture, device->lensAperture());
        EXPECT_EQ(*s.exposureTargetBias, device->exposureTargetBias());
        EXPECT_EQ(*s.cameraName, device->localizedName());
    }
}

TEST(CaptureSettingsTest, ChoicesFrozenAtThePressIgnoreLaterChangesAndTheDeliveredPhotosFactsWin)
{
    chooseLook();
    camera_settings::selfieFlipSetting().set(1);
    camera_settings::locationTaggingSetting().set(true);
    // The snapshot is taken with the flip and the tagging on and with a device that has exposure
    // facts of its own, so the checks can tell frozen choices from later ones and the photo's
    // facts from the device's.
    const auto frozen = capture::CaptureChoices::current(kiplo::testing::cameraScreen(2, 2, kiplo::testing::syntheticBackCamera()));

    // Everything changes while the photo is on its way.
    FilterSettings::shared().setFilterName("Pelro.jpg");
    LensSimulatorModel::shared().effectIndex = 9;
    FilmSimulatorModel::shared().filmSimulator_Burn = 0.9;
    PrintSimulatorModel::shared().selectedEffectIndex = 2;
    camera_settings::selfieFlipSetting().set(0);
    camera_settings::locationTaggingSetting().set(false);

    media::PhotoMetadata delivered;
    delivered.iso = 250;
    delivered.exposureDuration = 1.0 / 120;
    delivered.aperture = 2.2f;
    delivered.exposureBias = std::numeric_limits<float>::quiet_NaN();
    delivered.cameraName = "Front Camera";
    const CaptureSettings s(frozen, seoulFix(), capture::ExposureFacts::fromPhoto(delivered));

    EXPECT_EQ(s.filmFilterName, "KD Ektar 100.jpg");
    EXPECT_EQ(s.lensEffectIndex, 4);
    EXPECT_DOUBLE_EQ(s.filmBurn, 0.1);
    EXPECT_EQ(s.printEffectIndex, 7);
    EXPECT_EQ(s.cameraPosition, "front");
    EXPECT_EQ(s.screenSize, 2);
    EXPECT_TRUE(s.selfieFlip);
    EXPECT_TRUE(s.location) << "the switch was on at the press";
    EXPECT_EQ(s.iso, 250.0f);
    ASSERT_TRUE(s.exposureDuration);
    // The duration is kept as a time value rather than a plain double, so 1/120 s, about 0.008333,
    // is compared to within a nanosecond.
    EXPECT_NEAR(s.exposureDuration->seconds(), 1.0 / 120, 1e-9);
    EXPECT_EQ(s.lensAperture, 2.2f);
    // The delivered bias was NaN. The field stays empty, and the bias of the screen's device does
    // not fill the gap.
    EXPECT_FALSE(s.exposureTargetBias) << "a fact that is not a number is left out";
    EXPECT_EQ(s.cameraName, "Front Camera");
}

TEST(CaptureSettingsTest, WithLocationTaggingOffAtThePressTheRecordCarriesNoLocation)
{
    struct Case {
        std::optional<Value> stored;
        bool kept;
    };
    // Only a stored boolean true keeps the location; an absent key and the text "yes" count as
    // off.
    const Case cases[] = {{std::nullopt, false}, {Value("yes"), false}, {Value(false), false}, {Value(true), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->describe() : "absent");
        if (c.stored)
            UserDefaults::standard().set(camera_settings::kLocationKey, *c.stored);
        else
            UserDefaults::standard().removeObject(camera_settings::kLocationKey);
        kiplo::testing::LogCapture logs;
        const CaptureSettings s(seoulFix());
        EXPECT_EQ(s.location.has_value(), c.kept);
        EXPECT_TRUE(logs.contains(c.kept ? "Location received" : "No location received"));
    }
}

TEST(CaptureSettingsTest, JsonReadsBackEqual)
{
    chooseLook();
    camera_settings::locationTaggingSetting().set(true);
    const auto screen = kiplo::testing::cameraScreen(2, 3, kiplo::testing::syntheticBackCamera());
    Location odd = seoulFix();
    // JSON has no NaN and a NaN is unequal to itself, so the equality below holds only while
    // writing, reading and comparing agree on how a missing number is treated.
    odd.verticalAccuracy = std::numeric_limits<double>::quiet_NaN();
    odd.course = -1;
    for (const std::optional<Location>& where : {std::optional<Location>(seoulFix()), std::optional<Location>(odd),
                                                 std::optional<Location>()}) {
        const CaptureSettings s(where, screen);
        const auto back = CaptureSettings::fromJson(s.toJson());
        ASSERT_TRUE(back) << s.toJson();
        EXPECT_TRUE(*back == s) << s.toJson() << "\n" << back->toJson();
        EXPECT_EQ(back->toJson(), s.toJson());
    }
    // A record of the bare one-call form, facts absent.
    const CaptureSettings bare(std::nullopt);
    EXPECT_TRUE(*CaptureSettings::fromJson(bare.toJson()) == bare);
}

TEST(CaptureSettingsTest, TextThatIsNotARecordGivesNone)
{
    const CaptureSettings s(std::nullopt);
    auto json = s.toJson();
    // The last entry relies on compact output and on a screen ratio of 0, which a record without a
    // camera screen has. The text it looks for is 14 characters long; were it not found, replace
    // would throw instead of leaving a valid record in the list.
    const std::string bad[] = {
        "",
        "[]",
        "{}",
        "{\"filmFilterName\": 3}",
        json.substr(0, json.size() / 2),
        // A field of another kind.
        std::string(json).replace(json.find("\"screenSize\":0"), 14, "\"screenSize\":\"0\""),
    };
    for (const auto& text : bad)
        EXPECT_FALSE(CaptureSettings::fromJson(text)) << text;
}

TEST(CaptureSettingsTest, ANumberPastItsFieldsRangeRefusesTheRecordAndOneWithinItSurvives)
{
    const nlohmann::json base = nlohmann::json::parse(CaptureSettings(std::nullopt).toJson());
    struct Case {
        const char* field;
        nlohmann::json value;
        bool reads;
    };
    // The largest float is about 3.4028e38, so 3.4e38 fits and 3.5e38 does not. 1e-45 is below the
    // normal floats but rounds to the smallest subnormal, about 1.4e-45, and not to zero. Whole
    // numbers end at 9223372036854775807, the signed 64-bit maximum; one more is refused. The
    // std::uint64_t casts make the JSON values unsigned, so they reach the reader unwrapped.
    const Case cases[] = {
        {"iso", 3.5e38, false},
        {"iso", -3.5e38, false},
        {"lensAperture", 1e39, false},
        {"exposureTargetBias", -1e300, false},
        {"filmOpacity", 1e300, false},
        {"lensIntensity", 4e38, false},
        {"screenSize", std::uint64_t(18446744073709551615ULL), false},
        {"printEffectIndex", std::uint64_t(9223372036854775808ULL), false},
        {"iso", 1e30, true},
        {"iso", 3.4e38, true},
        {"filmOpacity", -3.4e38, true},
        {"iso", 1e-45, true},
        {"screenSize", std::uint64_t(9223372036854775807ULL), true},
        {"filmBurn", 1e300, true}, // a double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
        nlohmann::json record = base;
        record[c.field] = c.value;
        const auto read = CaptureSettings::fromJson(record.dump());
        ASSERT_EQ(read.has_value(), c.reads);
        if (!read)
            continue;
        const auto again = CaptureSettings::fromJson(read->toJson());
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *read) << read->toJson() << "\n" << again->toJson();
        // nlohmann writes an infinity or a NaN as null, so a value that overflowed on reading
        // would show up here.
        EXPECT_FALSE(nlohmann::json::parse(read->toJson())[c.field].is_null());
    }
}
