// The manual-exposure camera on the synthetic cameras: its set-up of a new camera, the shutter
// speed and ISO it sets (clamped to the active format, the lock refused, a camera without manual
// controls), and the texts of the current exposure.

#include "camera/manual/MenualCamera.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TestSupport.h"

using namespace kiplo;
using media::DevicePosition;
using media::DeviceType;
using media::MediaTime;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The synthetic set with these capabilities, for the test's length.
struct Cameras {
    // The capability set belongs to the whole process, not to this object, so a test may replace
    // it with further `use` calls. The destructor still clears it once at the end, also when a
    // failed ASSERT leaves the test early.
    explicit Cameras(const std::string& caps) { media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse(caps)); }
    ~Cameras() { media::SyntheticCamera::clearOverride(); }
};

// Answers from the capabilities in force at the moment of the call, so `use` has to come first. A
// device fetched earlier stays in the caller's hands when the set is replaced.
std::shared_ptr<media::CaptureDevice> camera(DevicePosition position, DeviceType type = DeviceType::wideAngle)
{
    return media::CaptureDevice::defaultDevice(type, media::MediaType::video, position);
}

// Counts whole lines that are exactly equal, so a test can tell "once" from "twice";
// `startsWithLine` is for lines whose ending varies.
int count(const kiplo::testing::LogCapture& log, const std::string& line)
{
    // Held in a local so that `begin` and `end` below come from the same container.
    const auto lines = log.lines();
    return int(std::count(lines.begin(), lines.end(), line));
}

// The prefix alone is not enough: something must follow it, so a message that ends without its
// reason does not count.
bool startsWithLine(const kiplo::testing::LogCapture& log, const std::string& prefix)
{
    for (const auto& line : log.lines())
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size())
            return true;
    return false;
}

} // namespace

TEST(ManualCamera, SetupResultsFromRawValues)
{
    // The raw value converts to an optional result. 3 and -1 lie just outside the known values on
    // either side and must give an empty one, not a cast enumerator.
    EXPECT_EQ(makeSetupResult(0), AVCamManualSetupResult::success);
    EXPECT_EQ(makeSetupResult(1), AVCamManualSetupResult::cameraNotAuthorized);
    EXPECT_EQ(makeSetupResult(2), AVCamManualSetupResult::sessionConfigurationFailed);
    EXPECT_FALSE(makeSetupResult(3));
    EXPECT_FALSE(makeSetupResult(-1));
}

// --- on a camera -----------------------------------------------------------------------------------

TEST(ManualCamera, WithoutACameraNothingHappensAndTheTextsAreEmpty)
{
    // Capturing starts before the object exists, so a line logged by its constructor would also
    // fail the final check.
    kiplo::testing::LogCapture log;
    MenualCamera manual;
    EXPECT_EQ(manual.setupResult, AVCamManualSetupResult::success);
    EXPECT_EQ(manual.backgroundRecordingID, MenualCamera::kInvalidBackgroundTask);
    // 250 and 400 are values a camera would accept, so only the absent device can be why nothing
    // happens.
    manual.changeExposerDuration(250);
    manual.setISO(400);
    manual.setExposureMode();
    EXPECT_EQ(manual.exposureDurationText(), "");
    EXPECT_EQ(manual.isoText(), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST(ManualCamera, ANewCameraGetsAutomaticExposureAndFocusAndAnInputTheSessionDoesNotTake)
{
    // This set is replaced by the loop before any camera is looked up; the object is here so that
    // its destructor clears the last override.
    Cameras cameras("front,back,nomanual");
    struct Case {
        const char* caps;
        DevicePosition position;
        bool smooth; // the camera has smooth autofocus
    };
    // The front camera lacks smooth autofocus although it has manual controls, so the second case
    // shows that the preparation hangs on smooth autofocus and not on manual exposure.
    for (const Case c : {Case{"front,back", DevicePosition::back, true}, Case{"front,back", DevicePosition::front, false},
                         Case{"back,nomanual", DevicePosition::back, false}}) {
        SCOPED_TRACE(std::string(c.caps) + (c.position == DevicePosition::front ? " front" : " back"));
        media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse(c.caps));
        kiplo::testing::LogCapture log;
        const auto device = camera(c.position);
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->lockForConfiguration());
        // Starts the device away from the state the set-up should produce: were it already
        // automatic, the checks below would pass without any work being done.
        device->setExposureMode(media::ExposureMode::locked);
        device->setSmoothAutoFocusEnabled(true);
        device->unlockForConfiguration();
        // Read back instead of assumed to be locked, so "unchanged" is judged against whatever
        // mode this camera really took.
        const auto exposureBefore = device->exposureMode();
        const auto focusBefore = device->focusMode();
        auto session = std::make_shared<media::CaptureSession>();

        MenualCamera manual;
        manual.configureDeviceInput(device, session);
        EXPECT_EQ(manual.videoDevice, device);
        EXPECT_EQ(manual.session, session);
        ASSERT_TRUE(manual.videoDeviceInput);
        EXPECT_EQ(manual.videoDeviceInput->device(), device);
        EXPECT_TRUE(session->inputs().empty()) << "the session wrapper adds the inputs";
        // One line for a camera with smooth autofocus, none for the others. The log is new in each
        // round, so the counts do not add up across cases.
        EXPECT_EQ(count(log, "### isSmoothAutoFocusSupported"), c.smooth ? 1 : 0);
        EXPECT_FALSE(device->isSmoothAutoFocusEnabled());
        if (c.smooth) {
            EXPECT_EQ(device->exposureMode(), media::ExposureMode::continuousAutoExposure);
            EXPECT_EQ(device->focusMode(), media::FocusMode::continuousAutoFocus);
        } else {
            EXPECT_EQ(device->exposureMode(), exposureBefore) << "kept";
            EXPECT_EQ(device->focusMode(), focusBefore);
        }
        EXPECT_FALSE(device->isLockedForConfiguration());
    }

    // A refused lock skips the preparation silently; the input is still made.
    media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse("back"));
    kiplo::testing::LogCapture log;
    const auto device = camera(DevicePosition::back);
    ASSERT_TRUE(device->lockForConfiguration());
    // Changed while the lock can still be had; afterwards the locked mode serves as the marker.
    // The back camera went to continuous exposure in the first case above, so finding it still
    // locked shows that the preparation was skipped.
    device->setExposureMode(media::ExposureMode::locked);
    device->unlockForConfiguration();
    device->setConfigurationLockAvailable(false);
    MenualCamera manual;
    manual.configureDeviceInput(device, std::make_shared<media::CaptureSession>());
    EXPECT_EQ(device->exposureMode(), media::ExposureMode::locked);
    EXPECT_TRUE(manual.videoDeviceInput);
    // Unlike the shutter, ISO and exposure-mode calls, which log this line when the lock is
    // refused.
    EXPECT_FALSE(startsWithLine(log, "Could not lock device for configuration: "));
    device->setConfigurationLockAvailable(true);
}

TEST(ManualCamera, ACameraWithoutAnInputMarksTheSetUpFailedAndCommitsNoOneElsesConfiguration)
{
    Cameras cameras("front,back");
    kiplo::testing::LogCapture log;
    MenualCamera manual;
    auto session = std::make_shared<media::CaptureSession>();
    manual.configureDeviceInput(camera(DevicePosition::front), session);
    const auto earlierInput = manual.videoDeviceInput;
    // Without this, the later comparison with the kept input could pass by comparing two null
    // pointers.
    ASSERT_TRUE(earlierInput);

    const auto gone = camera(DevicePosition::back);
    // Disconnected only after it was fetched, so the object is valid and the failure comes when
    // its input is made.
    gone->setConnected(false);
    // Left open on purpose: a stray commit inside `configureDeviceInput` would close it, and
    // `isConfiguring` would then be false.
    session->beginConfiguration(); // someone else's configuration under way
    manual.configureDeviceInput(gone, session);
    EXPECT_TRUE(startsWithLine(log, "Could not create video device input: "));
    EXPECT_EQ(manual.setupResult, AVCamManualSetupResult::sessionConfigurationFailed);
    EXPECT_EQ(manual.videoDeviceInput, earlierInput) << "the previous input kept";
    // After a failure the two fields disagree: `videoDevice` is already the back camera while
    // `videoDeviceInput` still belongs to the front one. Code that uses both must not assume they
    // match.
    EXPECT_EQ(manual.videoDevice, gone);
    EXPECT_TRUE(session->isConfiguring()) << "no commit without a begin of its own";
    session->commitConfiguration();
    gone->setConnected(true);

    // It never goes back to success.
    manual.configureDeviceInput(camera(DevicePosition::front), session);
    // This call has a working camera and still reports the failure, so `setupResult` tells whether
    // any set-up of this object has failed, not how the last one went.
    EXPECT_EQ(manual.setupResult, AVCamManualSetupResult::sessionConfigurationFailed);
}

TEST(ManualCamera, AShutterSpeedKeepsTheIsoInsideTheFormatAndTheTimeInsideItsRange)
{
    Cameras cameras("front,back");
    const auto device = camera(DevicePosition::back);
    MenualCamera manual;
    manual.configureDeviceInput(device, std::make_shared<media::CaptureSession>());
    const media::CaptureDeviceFormat format = device->activeFormat();
    ASSERT_TRUE(device->lockForConfiguration());
    device->setExposureModeCustom(MediaTime(1, 30), 640);
    device->unlockForConfiguration();

    struct Case {
        double x;
        MediaTime expected;
    };
    // `x` is the denominator of the exposure time in seconds. 62.5 loses its fraction and gives
    // 1/62, not 1/63; 100000 asks for 1/100000 s and 0.25 for 1/0.25 = 4 s, both of which end at
    // the format's limits.
    const Case cases[] = {
        {62.5, MediaTime(1, 62)},
        {250, MediaTime(1, 250)},
        {100000, format.minExposureDuration}, // shorter than the format allows
        {0.25, format.maxExposureDuration},   // 4 s, longer than it allows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        kiplo::testing::LogCapture log;
        manual.changeExposerDuration(c.x);
        EXPECT_EQ(count(log, "### changeExposerDuration true"), 1);
        EXPECT_EQ(device->exposureMode(), media::ExposureMode::custom);
        EXPECT_EQ(device->exposureDuration(), c.expected);
        EXPECT_FLOAT_EQ(device->ISO(), 640) << "the ISO kept";
        // The device lock must be given back after every change, also when the time was clamped.
        EXPECT_FALSE(device->isLockedForConfiguration());
    }
    // Depends on the order of the cases: the last one, 0.25, left the device at the format's
    // longest exposure, and this is the text for that time.
    EXPECT_EQ(manual.exposureDurationText(), "1/1s");
    // Also the starting point for the loop below, which expects 1/250 to survive each bad value.
    manual.changeExposerDuration(250);
    EXPECT_EQ(manual.exposureDurationText(), "1/250s");
    EXPECT_EQ(manual.isoText(), "ISO 640");

    // Shutter values that are not a positive number change nothing.
    for (const double x : {0.0, -4.0, kNaN, kInf}) {
        // Zero and infinity have no usable reciprocal as an exposure time, a negative value would
        // give a negative time, and NaN fails every comparison, so a plain range check can miss
        // it.
        manual.changeExposerDuration(x);
        EXPECT_EQ(device->exposureDuration(), MediaTime(1, 250)) << x;
    }

    // The ISO a shutter speed keeps is first brought inside the format's range.
    const std::pair<float, float> isos[] = {{3000, 2000}, {10, 25}, {640, 640}, {2000, 2000}, {25, 25}};
    // Tested on the function itself with a range of 25 to 2000: 3000 comes down to 2000, 10 goes
    // up to 25, and both limits are themselves allowed.
    for (const auto& [current, kept] : isos)
        EXPECT_FLOAT_EQ(manual_exposure::isoWithinFormat(current, 25, 2000), kept) << current;
}

TEST(ManualCamera, AnIsoIsClampedToTheFormatAndKeepsTheExposureTime)
{
    Cameras cameras("front,back");
    const auto device = camera(DevicePosition::front); // ISO 25 to 2304
    MenualCamera manual;
    manual.configureDeviceInput(device, std::make_shared<media::CaptureSession>());
    // Gives the exposure time a known value first, so each round can show that setting the ISO
    // left it at 1/125.
    manual.changeExposerDuration(125);
    // The request is a plain int and may be negative: -5 and 1 both end at the lower limit of 25,
    // while 4000 ends at this camera's 2304.
    for (const auto& [asked, set] : std::vector<std::pair<int, float>>{{4000, 2304}, {400, 400}, {1, 25}, {-5, 25}}) {
        manual.setISO(asked);
        EXPECT_FLOAT_EQ(device->ISO(), set) << asked;
        EXPECT_EQ(device->exposureDuration(), MediaTime(1, 125)) << "the exposure time kept";
        EXPECT_EQ(device->exposureMode(), media::ExposureMode::custom);
    }
    ASSERT_TRUE(device->lockForConfiguration());
    // Set on the device directly because `setISO` is only given whole numbers here. The text drops
    // the fraction, so 99.9 reads as 99 and not 100.
    device->setExposureModeCustom(MediaTime::invalid(), 99.9f);
    device->unlockForConfiguration();
    EXPECT_EQ(manual.isoText(), "ISO 99");

    manual.setExposureMode();
    EXPECT_EQ(device->exposureMode(), media::ExposureMode::continuousAutoExposure);
}

TEST(ManualCamera, ARefusedLockOrACameraWithoutManualExposureChangesNothing)
{
    Cameras cameras("back");
    const auto device = camera(DevicePosition::back);
    MenualCamera manual;
    manual.configureDeviceInput(device, std::make_shared<media::CaptureSession>());
    // Set while the lock is available, to values other than the 60 and 100 asked for later, so a
    // change that slipped through would show.
    manual.changeExposerDuration(500);
    manual.setISO(800);
    const MediaTime duration = device->exposureDuration();
    const float iso = device->ISO();

    device->setConfigurationLockAvailable(false);
    {
        kiplo::testing::LogCapture log;
        manual.changeExposerDuration(60);
        manual.setISO(100);
        manual.setExposureMode();
        int refused = 0;
        // 41 is the length of the prefix with its trailing space, so a line counts only if a
        // reason follows. Each comparison adds 0 or 1, and the total must match the three calls
        // above.
        for (const auto& line : log.lines())
            refused += line.rfind("Could not lock device for configuration: ", 0) == 0 && line.size() > 41;
        EXPECT_EQ(refused, 3) << "one line each, with the reason";
        EXPECT_EQ(device->exposureDuration(), duration);
        EXPECT_FLOAT_EQ(device->ISO(), iso);
        // The refused `setExposureMode` would have returned the camera to automatic, so custom
        // mode still standing covers that third call.
        EXPECT_EQ(device->exposureMode(), media::ExposureMode::custom);
    }
    device->setConfigurationLockAvailable(true);

    media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse("back,nomanual"));
    const auto automatic = camera(DevicePosition::back);
    kiplo::testing::LogCapture log;
    // The same object moves on to a camera without manual controls, so nothing remembered from the
    // earlier one may let the calls through.
    manual.configureDeviceInput(automatic, std::make_shared<media::CaptureSession>());
    // Read after the set-up, so only the two calls below can account for a difference.
    const MediaTime before = automatic->exposureDuration();
    manual.changeExposerDuration(60);
    manual.setISO(1600);
    // The shutter call logs whether the camera takes custom exposure: `false` here, `true` for the
    // cameras with manual controls.
    EXPECT_EQ(count(log, "### changeExposerDuration false"), 1);
    EXPECT_EQ(automatic->exposureMode(), media::ExposureMode::continuousAutoExposure);
    EXPECT_EQ(automatic->exposureDuration(), before);
    EXPECT_FALSE(automatic->isLockedForConfiguration());
}
