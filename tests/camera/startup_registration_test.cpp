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

std::vector<std::string> keysOf(const std::vector<std::pair<std::string, Value>>& table)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : table)
        keys.push_back(key);
    return keys;
}

} // namespace

TEST_F(Registration, AnEmptyStoreGetsEveryValueInTheTablesOrder)
{
    const auto camera = media::CaptureDevice::defaultDevice(media::MediaType::video);
    ASSERT_TRUE(camera);
    const auto table = cameraScreenDefaults();
    EXPECT_EQ(keysOf(table), (std::vector<std::string>{"key_option_outputMode", "key_datePrintKey", "key_autoSave", "key_randomEffect",
                                                       "key_hdMode", "key_filterFileName", "key_screenSize", "key_autoFocus",
                                                       "key_gridLayout", "key_cameraDevice", "key_filmgrain", "key_bloomEffect",
                                                       "key_glitterEffect", "key_selfieBeauty", "key_FilmBurn"}));

    load();
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.optionalInteger("key_option_outputMode"), 1);
    EXPECT_EQ(d.optionalInteger("key_datePrintKey"), 0);
    EXPECT_EQ(d.optionalBool("key_autoSave"), true);
    EXPECT_EQ(d.optionalBool("key_randomEffect"), true);
    EXPECT_EQ(d.optionalBool("key_hdMode"), true);
    EXPECT_EQ(d.string("key_filterFileName"), "Nature.png");
    EXPECT_EQ(d.optionalInteger("key_screenSize"), 0);
    EXPECT_EQ(d.optionalBool("key_autoFocus"), true);
    EXPECT_EQ(d.optionalBool("key_gridLayout"), false);
    EXPECT_EQ(d.string("key_cameraDevice"), camera->uniqueID());
    EXPECT_EQ(d.optionalDouble("key_filmgrain"), 0.4);
    EXPECT_EQ(d.optionalDouble("key_bloomEffect"), 0.3);
    EXPECT_EQ(d.optionalDouble("key_glitterEffect"), 0.0);
    EXPECT_EQ(d.optionalDouble("key_selfieBeauty"), 0.3);
    EXPECT_EQ(d.optionalDouble("key_FilmBurn"), 0.0);
    for (const auto& [key, value] : table)
        EXPECT_TRUE(d.storedValues().contains(key)) << key << " is written, not only registered";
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
