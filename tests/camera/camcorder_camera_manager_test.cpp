// The camcorder's camera manager: the saved format restored at set-up on each of its paths
// (with every configuration begun committed once), applying a format and its failures, the
// preset and label tables, the video rectangle, zoom and focus, and the sample-buffer dispatch.

#include "camera/camcorder/CameraManager.h"
#include "camcorder_test_support.h"
#include "camera_test_support.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <limits>
#include <thread>

namespace kiplo {
namespace {

using namespace media;
using camera::testing::CameraEnv;
using camera::testing::makeCamera;
using camera::testing::ResolutionNotices;
using kiplo::testing::LogCapture;
using kiplo::testing::pumpEvents;
using kiplo::testing::pumpUntil;

void store(const char* key, const Value& value) { UserDefaults::standard().set(key, value); }

// Width and height are stored as doubles and fps as an integer, the same kinds the manager writes,
// so storedTriple() prints both alike, for example "1920.0 1080.0 30".
void storeTriple(double width, double height, std::int64_t fps)
{
    store(CameraManager::kWidthKey, Value(width));
    store(CameraManager::kHeightKey, Value(height));
    store(CameraManager::kFpsKey, Value(fps));
}

// The three stored keys as the lab prints them; "none" when the width was never written.
std::string storedTriple()
{
    auto& d = UserDefaults::standard();
    // The width stands for the whole triple. Height and fps are dereferenced without a check, so a
    // test that stores a width has to store the other two before calling this.
    if (!d.object(CameraManager::kWidthKey))
        return "none";
    return d.object(CameraManager::kWidthKey)->describe() + " " + d.object(CameraManager::kHeightKey)->describe() + " "
           + d.object(CameraManager::kFpsKey)->describe();
}

// The shortest frame duration gives the highest rate. Rounding keeps an inexact quotient such as
// 28.9999 at 29, where a plain cast would give 28.
int frameRate(const CaptureDevice& device) { return int(std::lround(1.0 / device.activeVideoMinFrameDuration().seconds())); }

// One set-up run: the camera's formats as "WxH@min-max", where the first one listed starts out
// active, the stored triple, and what must hold afterwards. lines are parts of log lines that must
// appear in order, while published and notices are compared whole, so an extra or missing entry
// fails.
struct SetupCase {
    const char* name;
    const char* formats;
    std::optional<std::tuple<double, double, std::int64_t>> stored;
    Dimensions active;                        // the camera's format afterwards
    int fps;                                  // and its frame rate
    std::vector<SessionPreset> published;     // currentResolution assignments
    SessionPreset sessionPreset;              // the session's preset afterwards
    bool selected;                            // selectedFormt set
    std::string storedAfter;                  // the keys afterwards
    std::vector<std::string> lines;           // log lines, in this order (others between)
    std::vector<std::string> notices;         // "resolutionChanged" as posted
};

const std::string kFhd30 = "resolution=FHD fps=30 object=true";
// Posted when set-up ends with nothing selected: the object is still there, but it has no
// resolution or rate.
const std::string kNone = "resolution=none fps=none object=true";

// With nothing stored, set-up looks for 1920x1080 at 30 and otherwise takes the active format at
// the top of its first range. 1-29.97 does not admit 30, so that row runs at 29.97 cut to 29. With
// 1440x1080 active and 1920x1080 limited to 25, the search fails and the active size has no
// preset, so the session's 1920x1080 preset decides and the camera runs at 25. A successful set-up
// posts its notice twice, before and after the start of the session; a failed one posts it once
// and leaves the stored keys as they were.
const SetupCase kSetupCases[] = {
    {"nothing stored: 1920x1080 at 30 applied and stored", "640x480@1-60,1920x1080@1-60", std::nullopt, {1920, 1080}, 30,
     {SessionPreset::hd1920x1080}, SessionPreset::inputPriority, true, "1920.0 1080.0 30",
     {"connection.videoOrientation = .portrait", "저장된 포맷 : FormatInfo(id: ", "notiResolution", "startSession",
      "notiResolution"},
     {kFhd30, kFhd30}},
    {"no 1080p format: the active format at its first range's maximum", "1280x720@1-60,640x480@1-30", std::nullopt,
     {1280, 720}, 60, {SessionPreset::hd1280x720}, SessionPreset::inputPriority, true, "1280.0 720.0 60",
     {"resolution: (1280.0, 720.0), fps: 60)"},
     {"resolution=HD fps=60 object=true", "resolution=HD fps=60 object=true"}},
    {"an active 1440x1080 has no preset: the 1920x1080 preset, nothing selected", "1440x1080@1-30,1920x1080@1-25",
     std::nullopt, {1920, 1080}, 25, {}, SessionPreset::hd1920x1080, false, "none",
     {"대응되는 Preset 없음. (width:1440.0, height:1080.0)",
      "포맷 업데이트 실패: The operation couldn’t be completed. (CameraError error 2.)", "setCurrentDeviceFormat",
      "selectedFormt가 없습니다.", "startSession"},
     {kNone}},
    {"stored 320x240 takes the 352x288 preset and keeps its own format", "320x240@1-30,352x288@1-30,1920x1080@1-30",
     std::tuple{320.0, 240.0, std::int64_t(30)}, {320, 240}, 30, {SessionPreset::cif352x288}, SessionPreset::inputPriority,
     true, "320.0 240.0 30", {"resolution: (320.0, 240.0), fps: 30)"},
     {"resolution=320x240 fps=30 object=true", "resolution=320x240 fps=30 object=true"}},
    {"a triple missing only its fps falls back to the active format", "640x480@1-30,1920x1080@1-30",
     std::tuple{1920.0, 1080.0, std::int64_t(0)}, {640, 480}, 30, {SessionPreset::vga640x480}, SessionPreset::inputPriority,
     true, "640.0 480.0 30", {"resolution: (640.0, 480.0), fps: 30)"},
     {"resolution=VGA fps=30 object=true", "resolution=VGA fps=30 object=true"}},
    {"1-29.97 does not admit 30 in the search: the active format at 29", "1920x1080@1-29.97,1280x720@1-30", std::nullopt,
     {1920, 1080}, 29, {SessionPreset::hd1920x1080}, SessionPreset::inputPriority, true, "1920.0 1080.0 29",
     {"fps: 29)"},
     {"resolution=FHD fps=29 object=true", "resolution=FHD fps=29 object=true"}},
    {"stored 23 with 23.976-30: found, refused after the preset was published", "1920x1080@23.976-30,640x480@1-30",
     std::tuple{1920.0, 1080.0, std::int64_t(23)}, {1920, 1080}, 30, {SessionPreset::hd1920x1080},
     SessionPreset::hd1920x1080, false, "1920.0 1080.0 23",
     {"resolution: (1920.0, 1080.0), fps: 23)", "이 포맷에서 23fps 미지원",
      "포맷 업데이트 실패: The operation couldn’t be completed. (CameraError error 2.)", "selectedFormt가 없습니다.",
      "startSession"},
     {kNone}},
};

// Lines of `log` in this order (any other lines may come between).
bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& wanted)
{
    // at is the next entry still wanted and moves on by one for each matching line. One log line
    // can therefore satisfy one entry, and "notiResolution" listed twice needs two lines. An empty
    // list is met by any log.
    size_t at = 0;
    for (const auto& line : log)
        if (at < wanted.size() && line.find(wanted[at]) != std::string::npos)
            ++at;
    return at == wanted.size();
}

TEST(CamcorderSetup, RestoresTheSavedFormatOnEveryPathWithEveryConfigurationCommittedOnce)
{
    CameraEnv env("back", "synthetic", "none");
    for (const SetupCase& c : kSetupCases) {
        // Plain, and inside a configuration of the caller's: an extra commit would close the
        // caller's, a missing one would leave it open after the caller's commit.
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nested ? " (nested)" : ""));
            // The defaults are shared by all runs, and a successful set-up writes to them, so the
            // keys are cleared or the previous case would decide this one.
            UserDefaults::standard().removeObject(CameraManager::kWidthKey);
            UserDefaults::standard().removeObject(CameraManager::kHeightKey);
            UserDefaults::standard().removeObject(CameraManager::kFpsKey);
            if (c.stored)
                storeTriple(std::get<0>(*c.stored), std::get<1>(*c.stored), std::get<2>(*c.stored));
            auto camera = makeCamera(c.formats);
            CameraManager manager;
            std::vector<SessionPreset> published;
            // The first value delivered is the current one, not an assignment; dropping it leaves
            // in published just what set-up itself assigned.
            auto token = manager.currentResolution.subscribeDropFirst([&](SessionPreset p) { published.push_back(p); });
            ResolutionNotices notices;
            LogCapture log;

            if (nested)
                manager.session->beginConfiguration();
            manager.setupCamera(camera);
            if (nested) {
                EXPECT_TRUE(manager.session->isConfiguring()) << "the caller's configuration is still open";
                manager.session->commitConfiguration();
            }
            EXPECT_FALSE(manager.session->isConfiguring());
            // The start of the session and the notices arrive through the event loop, so both are
            // waited for before anything is compared.
            ASSERT_TRUE(pumpUntil([&] { return manager.session->isRunning() && notices.lines().size() >= c.notices.size(); }))
                << "the capture starts";
            // One more round lets a surplus notice arrive, which the exact comparison of the
            // notices would then catch.
            pumpEvents();

            EXPECT_EQ(manager.currentDevice.value(), camera);
            EXPECT_EQ(camera->activeFormat().dimensions, c.active);
            EXPECT_EQ(frameRate(*camera), c.fps);
            EXPECT_EQ(published, c.published);
            EXPECT_EQ(manager.session->sessionPreset(), c.sessionPreset);
            EXPECT_EQ(manager.selectedFormt().has_value(), c.selected);
            if (c.selected) {
                // The selection has to describe what the camera really runs, not merely what was
                // asked for.
                EXPECT_EQ(manager.selectedFormt()->format, camera->activeFormat());
                EXPECT_EQ(manager.selectedFormt()->fps, c.fps);
            }
            EXPECT_EQ(storedTriple(), c.storedAfter);
            EXPECT_TRUE(inOrder(log.lines(), c.lines));
            EXPECT_EQ(notices.lines(), c.notices);
        }
    }
}

TEST(CamcorderSetup, UnusableStoredValuesFindNothingAndTheActiveFormatIsUsed)
{
    CameraEnv env("back", "synthetic", "none");
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A string, negative numbers, a huge value, NaN, infinity and a bool. Height and fps are
    // stored as valid values, so the width alone makes the triple unusable.
    const std::vector<Value> bad = {Value(std::string("1920")), Value(-1920.0), Value(std::int64_t(-1)), Value(1e300),
                                    Value(nan), Value(inf), Value(true)};
    for (const auto& width : bad) {
        SCOPED_TRACE(width.describe());
        store(CameraManager::kWidthKey, width);
        store(CameraManager::kHeightKey, Value(1080.0));
        store(CameraManager::kFpsKey, Value(std::int64_t(30)));
        auto camera = makeCamera("640x480@1-30,1920x1080@1-30");
        CameraManager manager;
        manager.setupCamera(camera);
        // The camera does offer 1920x1080 at 30, yet the active 640x480 is used. The 1080p default
        // belongs to the case of nothing stored; a triple that is stored but matches no format
        // goes straight to the active one.
        EXPECT_EQ(camera->activeFormat().dimensions, (Dimensions{640, 480}));
        ASSERT_TRUE(manager.selectedFormt());
        EXPECT_EQ(manager.selectedFormt()->resolution, QSizeF(640, 480));
    }
    // Integers and whole doubles read alike; a fraction is cut off.
    store(CameraManager::kWidthKey, Value(std::int64_t(1920)));
    // 1080.7 is read as 1080 and so finds the 1920x1080 format. The fps key still holds 30 from
    // the loop above.
    store(CameraManager::kHeightKey, Value(1080.7));
    auto camera = makeCamera("640x480@1-30,1920x1080@1-30");
    CameraManager manager;
    manager.setupCamera(camera);
    EXPECT_EQ(camera->activeFormat().dimensions, (Dimensions{1920, 1080}));
}

TEST(CamcorderSetup, WiresTheCameraTheMicrophoneAndTheOutputsOnEveryRun)
{
    CameraEnv env("front,back", "synthetic", "silence");
    store(CameraManager::kStabilizationKey, Value(std::int64_t(1)));
    CameraManager manager;
    auto front = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::front);
    auto back = makeCamera("1920x1080@1-30");
    // Returning to the back camera after the front one shows that mirroring is switched off again
    // and that repeated set-ups replace inputs instead of adding them.
    for (const auto& camera : {back, front, back}) {
        SCOPED_TRACE(camera->uniqueID());
        manager.setupCamera(camera);
        const auto inputs = manager.session->inputs();
        ASSERT_EQ(inputs.size(), 2u) << "the camera and the microphone, the earlier ones removed";
        // The camera comes first and the microphone second; the checks below rely on that order.
        EXPECT_EQ(inputs[0]->device(), camera);
        EXPECT_EQ(manager.videoDeviceInput, inputs[0]);
        EXPECT_TRUE(inputs[1]->device()->hasMediaType(MediaType::audio));
        EXPECT_EQ(manager.session->outputs().size(), 2u) << "the outputs stay attached";
        auto connection = manager.videoOutput.value()->connection(MediaType::video);
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->videoOrientation(), VideoOrientation::portrait);
        // Mirroring follows the camera just set up, so it is on for the front camera and off for
        // the back one before and after it.
        EXPECT_EQ(connection->isVideoMirrored(), camera == front);
        // The synthetic front camera's photo format (1920x1440) takes standard stabilisation too.
        EXPECT_EQ(connection->preferredVideoStabilizationMode(), VideoStabilizationMode::standard);
    }

    // A camera whose input cannot be made leaves the session without one.
    auto gone = makeCamera("1920x1080@1-30");
    // Disconnecting the camera makes the creation of its input fail. Set-up still records it as
    // the current device and goes on to start the session, but videeDeviceInput becomes null
    // instead of keeping the previous camera's input.
    gone->setConnected(false);
    LogCapture log;
    manager.setupCamera(gone);
    EXPECT_EQ(manager.videoDeviceInput, nullptr);
    EXPECT_EQ(manager.currentDevice.value(), gone);
    EXPECT_TRUE(log.contains("videoDeviceInput 없음"));
    EXPECT_TRUE(log.contains("startSession"));
}

TEST(CamcorderSetup, WithoutABackCameraItStopsAfterCommitting)
{
    CameraEnv env("front", "synthetic", "none");
    CameraManager manager;
    LogCapture log;
    // Passing null asks for the default back camera, and this environment has just a front one.
    manager.setupCamera(nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"setupCamera device nil", "해당 유형의 카메라 장치가 없습니다"}));
    // Set-up has begun a configuration by the time it gives up, so the early return has to commit
    // it; otherwise the session would stay in configuration.
    EXPECT_FALSE(manager.session->isConfiguring());
    EXPECT_EQ(manager.currentDevice.value(), nullptr);
    EXPECT_TRUE(manager.session->inputs().empty());
}

TEST(CamcorderSetup, StabilizationModeReadsKnownRawValuesOnly)
{
    struct Case {
        Value stored;
        VideoStabilizationMode mode;
    };
    // Known raw values map to their modes and the rest to off. 7 and -2 are unknown numbers, the
    // string "1" is not parsed, and 2.5 is not cut to 2, unlike a stored height, where the
    // fraction is dropped.
    const Case cases[] = {{Value(std::int64_t(1)), VideoStabilizationMode::standard},
                          {Value(std::int64_t(-1)), VideoStabilizationMode::automatic},
                          {Value(std::int64_t(3)), VideoStabilizationMode::cinematicExtended},
                          {Value(std::int64_t(7)), VideoStabilizationMode::off},
                          {Value(std::int64_t(-2)), VideoStabilizationMode::off},
                          {Value(std::string("1")), VideoStabilizationMode::off},
                          {Value(2.5), VideoStabilizationMode::off}};
    CameraManager manager;
    EXPECT_EQ(manager.stabilizationMode(), VideoStabilizationMode::off) << "nothing stored";
    for (const auto& c : cases) {
        store(CameraManager::kStabilizationKey, c.stored);
        EXPECT_EQ(manager.stabilizationMode(), c.mode) << c.stored.describe();
    }
}

// Starts each test from a camera that is already set up. env is declared first, so it exists
// before the camera and the manager are made and is destroyed after them.
class CamcorderApplyFormat : public ::testing::Test {
protected:
    CameraEnv env{"back", "synthetic", "none"};
    std::shared_ptr<CaptureDevice> camera = makeCamera("1920x1080@1-29.97,640x480@1-60");
    CameraManager manager;

    // Nothing is stored and 1-29.97 does not admit 30, so set-up selects the active 1920x1080 at
    // 29 and saves "1920.0 1080.0 29". The tests below compare the stored keys with that triple.
    void SetUp() override { manager.setupCamera(camera); }
    // The format index and the resolution are given separately, so a test can pair a real format
    // with a size it does not have, such as 700x480.
    FormatInfo info(int formatIndex, QSizeF resolution, int fps)
    {
        FormatInfo i;
        i.format = camera->formats()[size_t(formatIndex)];
        i.resolution = resolution;
        i.fps = fps;
        return i;
    }
};

TEST_F(CamcorderApplyFormat, FailuresAreLoggedCommittedAndLeaveTheSelectionAlone)
{
    const auto before = manager.selectedFormt();
    ASSERT_TRUE(before);
    auto other = makeCamera("640x480@1-60");
    // Size and rate are the same as this camera's own 640x480 format; the format belonging to
    // another camera is the one thing that can make it fail.
    FormatInfo foreign = info(1, {640, 480}, 30);
    foreign.format = other->formats()[0];
    struct Case {
        const char* name;
        FormatInfo info;
        bool lockAvailable;
        bool withInput;
        CameraError error;
        std::string line;
    };
    // Each row breaks one condition, and the expected line tells which check stopped it. 700x480
    // maps to no preset, while 3840x2160 does have one but the session refuses it. 30 lies just
    // above the 29.97 limit, and 0 lies below the range.
    const Case cases[] = {
        {"no video input", info(1, {640, 480}, 30), true, false, CameraError::deviceNotFound, "videoDeviceInput 없음"},
        {"a format of another camera", foreign, true, true, CameraError::configurationError, "Unsupported format for this device"},
        {"a size without a preset", info(1, {700, 480}, 30), true, true, CameraError::configurationError,
         "대응되는 Preset 없음. (width:700.0, height:480.0)"},
        {"a preset the session cannot take", info(1, {3840, 2160}, 30), true, true, CameraError::configurationError,
         "sessionPreset 설정 실패: 3840x2160"},
        {"30 in a 1-29.97 range", info(0, {1920, 1080}, 30), true, true, CameraError::configurationError, "이 포맷에서 30fps 미지원"},
        {"0 fps", info(1, {640, 480}, 0), true, true, CameraError::configurationError, "이 포맷에서 0fps 미지원"},
        {"a camera locked out", info(1, {640, 480}, 30), false, true, CameraError::configurationError,
         "Format setting failed: The device could not be locked for configuration."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->setConfigurationLockAvailable(c.lockAvailable);
        // The input is taken away for the call and put back afterwards, so that the remaining rows
        // have one.
        const auto input = manager.videoDeviceInput;
        if (!c.withInput)
            manager.videoDeviceInput = nullptr;
        LogCapture log;
        const auto result = manager.applyFormat(c.info, false);
        // Input and lock are restored before the first assertion, so the checks and the next row
        // start from a working camera.
        manager.videoDeviceInput = input;
        camera->setConfigurationLockAvailable(true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_FALSE(manager.session->isConfiguring());
        EXPECT_EQ(manager.selectedFormt(), before);
        // Saving was asked for by passing false, so the unchanged keys show that a failed format
        // is never written.
        EXPECT_EQ(storedTriple(), "1920.0 1080.0 29");
    }
}

TEST_F(CamcorderApplyFormat, SavesOnlyWhenAskedAndAnnouncesEachTime)
{
    ResolutionNotices notices;
    struct Case {
        std::optional<bool> keepUnsaved;
        int fps;
        std::string stored;
    };
    // Leaving the flag out acts like true: the format is applied and the keys keep the triple from
    // set-up. With false, the keys change to the 48 fps format. The rates differ, so a value left
    // over from the row before cannot pass.
    for (const Case& c : {Case{std::nullopt, 24, "1920.0 1080.0 29"}, Case{true, 25, "1920.0 1080.0 29"},
                          Case{false, 48, "640.0 480.0 48"}}) {
        const FormatInfo vga = info(1, {640, 480}, c.fps);
        ASSERT_TRUE(manager.applyFormat(vga, c.keepUnsaved));
        EXPECT_EQ(manager.selectedFormt(), vga);
        EXPECT_EQ(camera->activeFormat().dimensions, (Dimensions{640, 480}));
        EXPECT_EQ(frameRate(*camera), c.fps);
        // The longest frame duration is 1/fps as well, the same as the shortest, so the camera
        // runs at a fixed rate instead of varying within its range.
        EXPECT_EQ(camera->activeVideoMaxFrameDuration(), MediaTime(1, c.fps));
        EXPECT_EQ(storedTriple(), c.stored);
    }
    pumpUntil([&] { return notices.lines().size() >= 3; });
    EXPECT_EQ(notices.lines().back(), "resolution=VGA fps=48 object=true");

    // A missing session is not treated as an error. The call reports success, and the selection
    // staying at 48 shows that it returned before changing anything.
    manager.session = nullptr;
    EXPECT_TRUE(manager.applyFormat(info(0, {1920, 1080}, 30), false)) << "without a session nothing happens";
    EXPECT_EQ(manager.selectedFormt()->fps, 48);
}

TEST_F(CamcorderApplyFormat, CurrentDeviceFormatIsReappliedSavedAndALockedCameraFails)
{
    // Applied without saving, so the stored keys still hold the triple from set-up when
    // setCurrentDeviceFormat() runs; finding 50 in them afterwards shows that this call did the
    // saving.
    ASSERT_TRUE(manager.applyFormat(info(1, {640, 480}, 50), true));
    LogCapture log;
    ASSERT_TRUE(manager.setCurrentDeviceFormat());
    EXPECT_EQ(storedTriple(), "640.0 480.0 50");
    camera->setConfigurationLockAvailable(false);
    const auto failed = manager.setCurrentDeviceFormat();
    ASSERT_FALSE(failed);
    // The device's own lock error comes back here, whereas applyFormat() turns the same failure
    // into CameraError::configurationError.
    EXPECT_EQ(failed.error().code, CaptureError::Code::configurationLockFailed);
    EXPECT_TRUE(log.contains("디바이스 포맷 설정 실패: The device could not be locked for configuration."));
    // Without a device there is nothing to reapply: the call logs that and still returns success.
    manager.currentDevice = nullptr;
    EXPECT_TRUE(manager.setCurrentDeviceFormat());
    EXPECT_TRUE(log.contains("currentDevice가 없습니다."));
}

TEST(CamcorderTables, PresetsLabelsAndFormatEquality)
{
    struct PresetCase {
        QSizeF size;
        std::optional<SessionPreset> preset;
    };
    // The sizes are matched exactly, width before height. 320x240 borrows the 352x288 preset, yet
    // 352x288 itself has none, and neither does the portrait 1080x1920.
    for (const auto& c : {PresetCase{{320, 240}, SessionPreset::cif352x288}, PresetCase{{352, 288}, std::nullopt},
                          PresetCase{{640, 480}, SessionPreset::vga640x480}, PresetCase{{1280, 720}, SessionPreset::hd1280x720},
                          PresetCase{{1920, 1080}, SessionPreset::hd1920x1080},
                          PresetCase{{3840, 2160}, SessionPreset::hd4K3840x2160}, PresetCase{{1440, 1080}, std::nullopt},
                          PresetCase{{1080, 1920}, std::nullopt}})
        EXPECT_EQ(sessionPresetForResolution(c.size), c.preset) << c.size.width() << "x" << c.size.height();

    struct LabelCase {
        Dimensions size;
        const char* label;
    };
    // Sizes without a short name fall back to "WxH", as 1440x1080 and 352x288 do.
    for (const auto& c : {LabelCase{{640, 480}, "VGA"}, LabelCase{{1280, 720}, "HD"}, LabelCase{{1920, 1080}, "FHD"},
                          LabelCase{{3840, 2160}, "4K"}, LabelCase{{1440, 1080}, "1440x1080"}, LabelCase{{352, 288}, "352x288"}}) {
        CaptureDeviceFormat f;
        f.dimensions = c.size;
        EXPECT_EQ(resolutionLabel(f), c.label);
    }

    // Two formats with the same size and range, so that swapping one for the other below tests the
    // comparison of the formats themselves and not of their sizes.
    auto camera = makeCamera("640x480@1-30,640x480@1-30");
    FormatInfo a;
    a.format = camera->formats()[0];
    a.resolution = {640, 480};
    a.fps = 30;
    // A copy keeps the identifier, which is part of the comparison, so the two are equal until it
    // is replaced.
    FormatInfo b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b) << "a new identifier";
    // Each change is made to a fresh copy of a, so exactly one field differs at a time and every
    // one of them has to count.
    for (auto change : std::vector<std::function<void(FormatInfo&)>>{[&](FormatInfo& i) { i.format = camera->formats()[1]; },
                                                                     [](FormatInfo& i) { i.resolution = {640, 481}; },
                                                                     [](FormatInfo& i) { i.fps = 29; }}) {
        FormatInfo c = a;
        change(c);
        EXPECT_NE(a, c);
    }
    // The number in the text is the error's own: deviceNotFound is 0, and the failed formats in
    // the set-up table show 2.
    EXPECT_EQ(describe(CameraError::deviceNotFound), "The operation couldn’t be completed. (CameraError error 0.)");
}

TEST(CamcorderGeometry, VideoRectFitsThePortraitPictureIntoTheFrame)
{
    CameraEnv env("back", "synthetic", "none");
    CameraManager manager;
    const RectF phone{0, 0, 390, 844};
    EXPECT_EQ(manager.videoRect(phone), phone) << "no camera: unchanged";
    manager.currentDevice = makeCamera("1920x1080@1-30");
    struct Case {
        RectF frame, result;
    };
    // The 1920x1080 picture stands upright as 1080x1920. In 390x844 the width limits it: the
    // height is 390 * 16 / 9 = 693.33 and the top margin (844 - 693.33) / 2 = 75.33. In 800x400
    // the height limits it: the width is 400 * 9 / 16 = 225 and x = 10 + (800 - 225) / 2 = 297.5.
    // An empty frame must give zeros, since a NaN would fail the comparison.
    for (const Case& c : {Case{phone, {0, 75.33333, 390, 693.33333}}, Case{{10, 20, 800, 400}, {297.5, 20, 225, 400}},
                          Case{{0, 0, 0, 0}, {0, 0, 0, 0}}}) {
        const RectF r = manager.videoRect(c.frame);
        EXPECT_NEAR(r.x, c.result.x, 1e-4);
        EXPECT_NEAR(r.y, c.result.y, 1e-4);
        EXPECT_NEAR(r.width, c.result.width, 1e-4);
        EXPECT_NEAR(r.height, c.result.height, 1e-4);
    }
}

TEST(CamcorderGeometry, ZoomIsClampedAndFocusTakesOnlyPointsOfTheUnitSquare)
{
    CameraManager manager;
    manager.setZoom(2); // no camera: nothing
    manager.focus({0.5, 0.5});
    auto camera = makeCamera("1920x1080@1-30");
    manager.currentDevice = camera;

    struct ZoomCase {
        double factor;
        float zoom;
    };
    // 0.5 is raised to 1 and 20 is lowered to 8. NaN and minus infinity come while the zoom is at
    // 8 and must leave it there; minus infinity does not go to the lower limit.
    for (const auto& c : {ZoomCase{0.5, 1}, ZoomCase{3, 3}, ZoomCase{20, 8}, ZoomCase{std::nan(""), 8},
                          ZoomCase{-std::numeric_limits<double>::infinity(), 8}}) {
        manager.setZoom(c.factor);
        EXPECT_EQ(camera->videoZoomFactor(), c.zoom) << c.factor;
    }

    // With the focus mode locked beforehand, a point that was wrongly accepted would show up as a
    // change of mode as well as of position.
    camera->lockForConfiguration();
    camera->setFocusMode(FocusMode::locked);
    camera->unlockForConfiguration();
    // One point beyond the right edge, one above the top and one that is NaN, which has to be
    // refused although it compares as neither too small nor too large.
    for (const PointF p : {PointF{1.2, 0.5}, PointF{0.5, -0.1}, PointF{std::nan(""), 0.5}}) {
        manager.focus(p);
        EXPECT_EQ(camera->focusPointOfInterest(), (PointF{0.5, 0.5})) << p.x << "," << p.y;
        EXPECT_EQ(camera->focusMode(), FocusMode::locked);
    }
    // The edges belong to the square, so a corner is accepted, and taking a point switches the
    // camera to continuous autofocus.
    manager.focus({1.0, 0.0});
    EXPECT_EQ(camera->focusPointOfInterest(), (PointF{1.0, 0.0}));
    EXPECT_EQ(camera->focusMode(), FocusMode::continuousAutoFocus);

    LogCapture log;
    // Without the lock both calls log and change nothing: the zoom stays at 8 and the focus point
    // at the corner set above.
    camera->setConfigurationLockAvailable(false);
    manager.setZoom(2);
    manager.focus({0.25, 0.25});
    EXPECT_EQ(camera->videoZoomFactor(), 8);
    EXPECT_EQ(camera->focusPointOfInterest(), (PointF{1.0, 0.0}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Failed to zoom: The device could not be locked for configuration.",
                                                     "Failed to focus: The device could not be locked for configuration."}));
}

TEST(CamcorderFrames, BuffersGoToTheCallbackOfTheirKindOffTheMainThread)
{
    CameraEnv env("back", "synthetic", "silence");
    CameraManager manager;
    // The handlers run on capture threads while the test thread reads the same counters, so each
    // access takes this lock.
    std::mutex mutex;
    std::vector<Dimensions> videoSizes;
    int audioBuffers = 0, wrongKind = 0, onMain = 0;
    manager.setVideoDataHandler([&](const SampleBuffer& b) {
        // Wrong kinds and main-thread calls are counted here and checked at the end, which keeps
        // assertions off the capture threads.
        std::lock_guard lock(mutex);
        wrongKind += b.mediaType() != MediaType::video;
        onMain += MainQueue::isMainThread();
        videoSizes.push_back({b.imageBuffer().width(), b.imageBuffer().height()});
    });
    manager.setAudioDataHandler([&](const SampleBuffer& b) {
        std::lock_guard lock(mutex);
        wrongKind += b.mediaType() != MediaType::audio;
        onMain += MainQueue::isMainThread();
        ++audioBuffers;
    });
    manager.setupCamera(makeCamera("640x480@1-30", DevicePosition::back, true));
    // Pumping goes on until both kinds have arrived three times. The lock is taken inside the
    // condition and released between polls, so the handlers can get in.
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return videoSizes.size() >= 3 && audioBuffers >= 3;
    }));
    manager.setVideoDataHandler(nullptr); // dropped from now on
    manager.setAudioDataHandler(nullptr);
    // A buffer already on its way may still be inside a handler that refers to the locals above;
    // the pause gives it time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager.session->stopRunning();
    std::lock_guard lock(mutex);
    EXPECT_EQ(wrongKind, 0);
    EXPECT_EQ(onMain, 0);
    // The camera delivers 640x480, and the portrait orientation of the connection swaps the sides
    // to 480x640.
    EXPECT_EQ(videoSizes.front(), (Dimensions{480, 640})) << "portrait BGRA frames";
}

TEST(CamcorderFrames, TheDelegateSortsByTheOutputThatDelivered)
{
    CameraManager manager;
    int video = 0, audio = 0;
    manager.setVideoDataHandler([&](const SampleBuffer&) { ++video; });
    manager.setAudioDataHandler([&](const SampleBuffer&) { ++audio; });
    // Neither output is attached to the manager's session, so the sorting has to go by the kind of
    // output and not by comparison with the manager's own.
    auto audioOutput = AudioDataOutput::create();
    auto videoOutput = VideoDataOutput::create();
    manager.captureOutput(*audioOutput, SampleBuffer()); // a video-typed buffer from the audio output
    manager.captureOutput(*videoOutput, SampleBuffer());
    // Two video deliveries against one audio delivery make the totals differ, so handlers that
    // were swapped could not pass.
    manager.captureOutput(*videoOutput, SampleBuffer());
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(video, 2);
}

} // namespace
} // namespace kiplo
