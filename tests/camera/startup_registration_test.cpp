// The settings' defaults the camera screen writes when it loads: every value into an empty
// store, nothing over a stored value of any kind, the camera's identifier only with a camera.
#include "camera/ViewController.h"
#include "camera/startup/CameraDefaults.h"

#include "media/capture/CaptureDevice.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;

namespace {

using Registration = CameraScreenTest;

} // namespace

TEST_F(Registration, AnEmptyStoreGetsEveryValueInTheTablesOrder)
{
    const auto camera = media::CaptureDevice::defaultDevice(media::MediaType::video);
    ASSERT_TRUE(camera);
    // Key for key and kind for kind: integers, Booleans and doubles stay what they are.
    const std::vector<std::pair<std::string, Value>> expected{
        {"key_option_outputMode", Value(1)},   {"key_datePrintKey", Value(0)},
        {"key_autoSave", Value(true)},         {"key_randomEffect", Value(true)},
        {"key_hdMode", Value(true)},           {"key_filterFileName", Value("Nature.png")},
        {"key_screenSize", Value(0)},          {"key_autoFocus", Value(true)},
        {"key_gridLayout", Value(false)},      {"key_cameraDevice", Value(camera->uniqueID())},
        {"key_filmgrain", Value(0.4)},         {"key_bloomEffect", Value(0.3)},
        {"key_glitterEffect", Value(0.0)},     {"key_selfieBeauty", Value(0.3)},
        {"key_FilmBurn", Value(0.0)},
    };
    EXPECT_EQ(cameraScreenDefaults(), expected);

    load();
    const Dict stored = UserDefaults::standard().storedValues();
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(stored.contains(key)) << key << " is written, not only registered";
        EXPECT_EQ(stored.at(key), value) << key;
    }
    for (const char* unset : {"key_location", "key_longPressVideo", "key_selfieFlip"})
        EXPECT_FALSE(stored.contains(unset)) << unset;
}

TEST_F(Registration, StoredValuesOfAnyKindStayAndOtherRegisteredDefaultsDoNotStandIn)
{
    auto& d = UserDefaults::standard();
    d.set("key_screenSize", Value(2));
    d.set("key_autoFocus", Value("abc"));
    d.set("key_filterFileName", Value(7));
    d.set("key_cameraDevice", Value("an older camera"));
    // Another part registers its own default for a key; the screen's value is still written.
    d.registerDefaults({{"key_autoSave", Value(false)}, {"key_filmgrain", Value(0.9)}});

    registerCameraScreenDefaults();
    EXPECT_EQ(d.optionalInteger("key_screenSize"), 2);
    EXPECT_EQ(d.string("key_autoFocus"), "abc");
    EXPECT_EQ(d.optionalInteger("key_filterFileName"), 7);
    EXPECT_EQ(d.string("key_cameraDevice"), "an older camera");
    EXPECT_EQ(d.optionalBool("key_autoSave"), true);
    EXPECT_EQ(d.optionalDouble("key_filmgrain"), 0.4);
    // Again at the next load: nothing changes.
    const Dict before = d.storedValues();
    registerCameraScreenDefaults();
    EXPECT_EQ(d.storedValues(), before);
}

TEST(RegistrationWithoutCamera, NoVideoDeviceStoresNoCameraIdentifier)
{
    CameraEnv none("depth");
    ASSERT_FALSE(media::CaptureDevice::defaultDevice(media::MediaType::video)) << "no camera in this set";
    registerCameraScreenDefaults();
    EXPECT_FALSE(UserDefaults::standard().contains("key_cameraDevice"));
    EXPECT_EQ(UserDefaults::standard().optionalInteger("key_option_outputMode"), 1) << "the rest is written";
}
