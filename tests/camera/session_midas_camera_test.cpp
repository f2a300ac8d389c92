// The capture-session wrapper: preset fallback, camera choice and replacement, start and stop,
// the data outputs at 24 frames per second, and the configuration closures.

#include "camera/session/MidasCamera.h"
#include "camera_test_support.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <algorithm>

namespace kiplo {
namespace {

using namespace media;
using camera::testing::CameraEnv;
using camera::testing::FrameCounter;
using camera::testing::GlobalQueueHold;

std::shared_ptr<SampleBufferDelegate> ignoreBuffers()
{
    return SampleBufferDelegate::make([](CaptureOutput&, const SampleBuffer&, CaptureConnection&) {});
}

// Compares by address, so an equal but separate object is not found. T is deduced from both
// arguments and has to be the same in each.
template <class T>
bool holds(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Taking the base type lets a photo or video output convert to shared_ptr<CaptureOutput> at the
// call; passed straight to holds(), its own type would clash with the list's in deduction.
bool holdsOutput(const CaptureSession& session, const std::shared_ptr<CaptureOutput>& output)
{
    return holds(session.outputs(), output);
}

// The lookup gives the same object the wrapper uses for that camera while the environment stands,
// so a setting made on it is met inside configureDevice().
std::shared_ptr<CaptureDevice> device(DeviceType type, DevicePosition position)
{
    return CaptureDevice::defaultDevice(type, MediaType::video, position);
}

TEST(MidasCameraConstruction, TakesThePresetOrFallsBackTo1920x1080WithALine)
{
    struct Case {
        const char* caps;
        SessionPreset preset;
        SessionPreset saved;
        // Whether the fallback line is logged; the check runs both ways, so the rows with false
        // also fail on a stray line.
        bool line;
    };
    // 4K fails with the front camera alone and holds once a back camera is present, even though
    // the wrapper is made for the front: the preset is judged before a camera is chosen. Photo and
    // VGA pass with the front camera alone.
    const Case cases[] = {
        {"front", SessionPreset::hd4K3840x2160, SessionPreset::hd1920x1080, true}, // no camera offers 4K
        {"front,back", SessionPreset::hd4K3840x2160, SessionPreset::hd4K3840x2160, false},
        {"front", SessionPreset::photo, SessionPreset::photo, false},
        {"front", SessionPreset::vga640x480, SessionPreset::vga640x480, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caps) + " " + presetName(c.preset));
        CameraEnv env(c.caps);
        // The environment and the log capture must both exist before the wrapper, since its
        // constructor tries the preset and writes the line.
        kiplo::testing::LogCapture log;
        MidasCamera camera(c.preset, DevicePosition::front, MidasCamera::Configurator::empty());
        EXPECT_EQ(camera.savedPreset, c.saved);
        EXPECT_EQ(camera.captureSession->sessionPreset(), c.saved);
        EXPECT_EQ(log.contains("⚠️ [MidasCamera] Cannot set preset 3840x2160, using default"), c.line);
        EXPECT_EQ(camera.cameraPosition, DevicePosition::front);
        EXPECT_EQ(camera.photoOutput, nullptr);
        EXPECT_EQ(camera.videoDeviceInput, nullptr);
        EXPECT_TRUE(camera.captureSession->inputs().empty());
        EXPECT_TRUE(camera.photoCaptureDelegateHandlers.empty());
        EXPECT_FALSE(camera.isDepthDataDeliverySupported()) << "no photo output before configureDevice";
        EXPECT_EQ(camera.depthDataOutput(), nullptr);
    }
}

TEST(MidasCameraConstruction, TheFallbackPresetReachesTheCamera)
{
    CameraEnv env("front");
    MidasCamera camera(SessionPreset::hd4K3840x2160, DevicePosition::front);
    ASSERT_TRUE(camera.configureDevice(DevicePosition::front, {}));
    // The 4K request became 1920x1080 in the constructor, and the camera added afterwards is set
    // to that and not to the request.
    EXPECT_EQ(camera.videoDevice()->activeFormat().dimensions, (Dimensions{1920, 1080}));
}

TEST(MidasCameraDevice, ChoosesTheFirstCameraOfTheTypesAtThePosition)
{
    struct Case {
        const char* caps;
        DevicePosition position;
        std::vector<DeviceType> types;
        const char* device; // nullptr: noDeviceFound
    };
    // An empty type list means the wide camera. In the third row both types are present and the
    // order of the request picks the ultra-wide. The last two rows have cameras, but of the wrong
    // side or type, and none is taken in their place.
    const Case cases[] = {
        {"front,back,tele,ultrawide", DevicePosition::back, {}, "synthetic:back:wide"},
        {"front,back,tele,ultrawide", DevicePosition::back, {DeviceType::telephoto}, "synthetic:back:tele"},
        {"back,ultrawide", DevicePosition::back, {DeviceType::ultraWide, DeviceType::wideAngle}, "synthetic:back:ultrawide"},
        {"front,back", DevicePosition::front, {}, "synthetic:front:wide"},
        {"back,tele", DevicePosition::front, {}, nullptr},
        {"front,back", DevicePosition::back, {DeviceType::telephoto}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caps) + (c.device ? c.device : " none"));
        CameraEnv env(c.caps);
        MidasCamera camera(SessionPreset::photo, DevicePosition::back);
        // The wrapper is made for the back in every row, so the fourth row also shows that the
        // argument decides and not the constructor's position.
        const auto result = camera.configureDevice(c.position, c.types);
        if (!c.device) {
            ASSERT_FALSE(result);
            EXPECT_EQ(std::get<MidasCamera::Error>(result.error()), MidasCamera::Error::noDeviceFound);
            EXPECT_EQ(describe(result.error()), "noDeviceFound");
            EXPECT_TRUE(camera.captureSession->inputs().empty()) << "the session is not touched";
            EXPECT_EQ(camera.photoOutput, nullptr);
            continue;
        }
        ASSERT_TRUE(result) << describe(result.error());
        ASSERT_NE(camera.videoDevice(), nullptr);
        EXPECT_EQ(camera.videoDevice()->uniqueID(), c.device);
        // Comparing whole lists asks for exactly one input, the wrapper's own, with nothing left
        // over beside it.
        EXPECT_EQ(camera.captureSession->inputs(), std::vector{camera.videoDeviceInput});
        ASSERT_NE(camera.photoOutput, nullptr);
        EXPECT_TRUE(holdsOutput(*camera.captureSession, camera.photoOutput));
        EXPECT_FALSE(camera.captureSession->automaticallyConfiguresApplicationAudioSession());
        EXPECT_EQ(camera.videoDevice()->activeFormat().dimensions, (Dimensions{1920, 1440})) << "the photo preset";
    }
}

TEST(MidasCameraDevice, ACameraTheLayerRefusesIsReportedAndTheSessionIsLeftAlone)
{
    // A movie played as the camera that is gone (a missing picture is no camera at all).
    CameraEnv env("back", "file:" + kiplo::testing::homeDir().toStdString() + "/missing.mov");
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    const auto result = camera.configureDevice(DevicePosition::back, {});
    ASSERT_FALSE(result);
    // The error is a variant: the wrapper's own codes, such as noDeviceFound, or an error passed
    // on from the capture layer. Here the camera is found but cannot be opened, so the second kind
    // is expected.
    const auto* error = std::get_if<CaptureError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, CaptureError::Code::deviceNotAvailable);
    EXPECT_NE(describe(result.error()).find("missing.mov"), std::string::npos) << describe(result.error());
    EXPECT_TRUE(camera.captureSession->inputs().empty());
    EXPECT_TRUE(camera.captureSession->outputs().empty());
    EXPECT_EQ(camera.photoOutput, nullptr);
}

TEST(MidasCameraDevice, SwitchingCamerasReplacesTheInputAndKeepsOnePhotoOutput)
{
    CameraEnv env("front,back");
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    // The video output is put in before the switches, so each one has a connection whose
    // orientation and mirroring must be right afterwards.
    camera.enableVideoDataOutput(deliverOnMainQueue(), ignoreBuffers());
    const auto photo = camera.photoOutput;
    const auto back = camera.videoDeviceInput;

    struct Step {
        DevicePosition position;
        const char* device;
        bool mirrored;
    };
    for (const Step& s : {Step{DevicePosition::front, "synthetic:front:wide", true}, Step{DevicePosition::back, "synthetic:back:wide", false}}) {
        SCOPED_TRACE(s.device);
        ASSERT_TRUE(camera.configureDevice(s.position, {}));
        EXPECT_EQ(camera.videoDevice()->uniqueID(), s.device);
        EXPECT_EQ(camera.captureSession->inputs(), std::vector{camera.videoDeviceInput});
        EXPECT_EQ(camera.photoOutput, photo);
        auto connection = camera.videoConnection();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->videoOrientation(), VideoOrientation::landscapeRight);
        EXPECT_EQ(connection->isVideoMirrored(), s.mirrored) << "mirrored exactly for the front camera";
    }
    // The last step is on the same back camera as the start, yet the input differs; holding `back`
    // keeps its address from being reused, which could make a new input look like the old one.
    EXPECT_NE(camera.videoDeviceInput, back) << "a new input every time";
}

TEST(MidasCameraDevice, ASessionThatCannotTakeTheNewCameraKeepsWhatItHasAndClosesItsConfiguration)
{
    CameraEnv env("front,back");
    for (const bool configuredBefore : {false, true}) {
        SCOPED_TRACE(configuredBefore ? "after a camera" : "first camera");
        MidasCamera camera(SessionPreset::photo, DevicePosition::back);
        auto& session = *camera.captureSession;
        std::shared_ptr<CaptureDeviceInput> own;
        std::shared_ptr<PhotoOutput> photo;
        // The second pass starts from a configured wrapper, so the fields have old values that
        // could be lost; in the first pass own and photo stay null and the fields must still be
        // null afterwards.
        if (configuredBefore) {
            ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
            own = camera.videoDeviceInput;
            photo = camera.photoOutput;
            session.removeInput(own);
        }
        // Another camera got into the session behind the wrapper's back.
        auto foreign = CaptureDeviceInput::create(device(DeviceType::wideAngle, DevicePosition::front));
        // With this input in place the session has no room for the wrapper's camera, which is what
        // makes configureDevice() fail at adding and not at finding.
        ASSERT_TRUE(session.addInput(foreign));

        const auto result = camera.configureDevice(DevicePosition::back, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(std::get<MidasCamera::Error>(result.error()), MidasCamera::Error::cannotAddInput);
        EXPECT_EQ(session.inputs(), std::vector{foreign}) << "nothing lost, nothing added";
        EXPECT_EQ(camera.videoDeviceInput, own);
        EXPECT_EQ(camera.photoOutput, photo);

        // The configuration was committed: a change now takes effect at once.
        session.setSessionPreset(SessionPreset::vga640x480);
        // The new size shows on the foreign camera at once if no configuration is open; one left
        // open by the failure would hold the preset back.
        EXPECT_EQ(foreign->device()->activeFormat().dimensions, (Dimensions{640, 480}));
    }
}

TEST(MidasCameraDevice, TheDeviceClosureRunsUnderTheLockAndARefusedLockIsOnlyLogged)
{
    CameraEnv env("back");
    for (const bool lockAvailable : {true, false}) {
        SCOPED_TRACE(lockAvailable ? "lock available" : "lock refused");
        int calls = 0;
        bool locked = false;
        MidasCamera::Configurator configurator = MidasCamera::Configurator::empty();
        // The lock is read inside the closure, the one moment it should be held. The locals are
        // captured by reference, which works because the closure runs during configureDevice().
        configurator.videoDeviceConfigurator = [&](MidasCamera&, CaptureDevice& d) {
            ++calls;
            locked = d.isLockedForConfiguration();
        };
        MidasCamera camera(SessionPreset::photo, DevicePosition::back, configurator);
        auto back = device(DeviceType::wideAngle, DevicePosition::back);
        // Set on the device the wrapper will look up; the refusal is lifted again right after the
        // call, so it covers configureDevice() and nothing else.
        back->setConfigurationLockAvailable(lockAvailable);
        kiplo::testing::LogCapture log;
        EXPECT_TRUE(camera.configureDevice(DevicePosition::back, {})) << "a refused lock is not an error";
        back->setConfigurationLockAvailable(true);
        EXPECT_EQ(camera.videoDevice(), back);
        EXPECT_EQ(calls, lockAvailable ? 1 : 0);
        // With the lock refused the closure does not run at all, so locked keeps its initial false
        // and calls stays 0.
        EXPECT_EQ(locked, lockAvailable);
        EXPECT_FALSE(back->isLockedForConfiguration()) << "unlocked again";
        EXPECT_EQ(log.contains("⚠️ [MidasCamera] Failed to configure device: The device could not be locked for configuration."),
                  !lockAvailable);
    }
}

TEST(MidasCameraRun, StopWhileStoppedKeepsTheInputsAndARunningStopRemovesThemAndKeepsTheOutputs)
{
    CameraEnv env("back");
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    camera.enableAudioDataOutput(deliverOnMainQueue(), ignoreBuffers());
    ASSERT_EQ(camera.captureSession->inputs().size(), 2u);

    camera.stop();
    EXPECT_EQ(camera.captureSession->inputs().size(), 2u) << "not running: nothing to stop";

    const auto outputs = camera.captureSession->outputs();
    // Starts the session directly, since camera.start() returns before the session runs and the
    // next line needs it running.
    camera.captureSession->startRunning();
    ASSERT_TRUE(camera.isRunning());
    camera.stop();
    EXPECT_FALSE(camera.isRunning());
    EXPECT_TRUE(camera.captureSession->inputs().empty());
    EXPECT_EQ(camera.captureSession->outputs(), outputs);
}

TEST(MidasCameraRun, StartRunsInTheBackgroundAndAWaitingStartIsCalledOffByStopOrRelease)
{
    CameraEnv env("back");
    // The wrapper lives in a shared_ptr so a case can drop it while its start waits. EXPECT is
    // used inside because ASSERT returns without a value, which a lambda returning the camera does
    // not allow.
    auto makeCamera = [] {
        auto camera = std::make_shared<MidasCamera>(SessionPreset::photo, DevicePosition::back);
        EXPECT_TRUE(camera->configureDevice(DevicePosition::back, {}));
        return camera;
    };
    {
        auto camera = makeCamera();
        camera->start();
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); }));
        camera->start(); // running: nothing to do
        camera->stop();
        EXPECT_FALSE(camera->isRunning());
    }
    {
        auto camera = makeCamera();
        // Holds the global queue so the queued start cannot begin until release(); without it the
        // background could win the race and the stop would meet a running session.
        GlobalQueueHold hold;
        camera->start();
        EXPECT_FALSE(camera->isRunning()) << "start returns before the session runs";
        camera->stop();
        hold.release();
        // Waiting for the queue to empty gives a start that was not called off the chance to run;
        // checking straight after release() could pass too early.
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        EXPECT_FALSE(camera->isRunning()) << "the start waiting when stop ran never runs";
        EXPECT_EQ(camera->captureSession->inputs().size(), 1u) << "a stop of a stopped session keeps its inputs";
    }
    {
        auto camera = makeCamera();
        const auto session = camera->captureSession; // someone else still holds the session
        GlobalQueueHold hold;
        camera->start();
        camera.reset();
        hold.release();
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        EXPECT_FALSE(session->isRunning()) << "the start of a wrapper that is gone never runs";
    }
    {
        auto camera = makeCamera();
        // A weak_ptr watches the session without owning it, so it expires only if neither the
        // dropped wrapper nor the queued start still holds on.
        std::weak_ptr<CaptureSession> session = camera->captureSession;
        GlobalQueueHold hold;
        camera->start();
        camera.reset();
        hold.release();
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        EXPECT_TRUE(session.expired()) << "a waiting start keeps nothing alive";
    }
}

TEST(MidasCameraVideo, InstallsABgraOutputThatDropsLateFramesAndHoldsTheCameraAt24FramesPerSecond)
{
    CameraEnv env("back");
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    camera.enableVideoDataOutput(deliverOnMainQueue(), ignoreBuffers());
    EXPECT_EQ(camera.videoDataOutput, nullptr) << "no camera yet: nothing happens";
    EXPECT_TRUE(camera.captureSession->outputs().empty());

    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    const auto back = camera.videoDevice();
    // Pinned down first so that 1/24 below is known to be a change: 1/30 s is about 33.3 ms a
    // frame, 1/24 s about 41.7 ms.
    ASSERT_EQ(back->activeVideoMinFrameDuration(), MediaTime(1, 30)) << "the format's default before";
    DispatchQueue frames("camera.test.frames");
    FrameCounter counter;
    camera.enableVideoDataOutput(deliverOn(frames), counter.delegate());
    const auto first = camera.videoDataOutput;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(holdsOutput(*camera.captureSession, first));
    EXPECT_TRUE(first->alwaysDiscardsLateVideoFrames());
    EXPECT_EQ(first->videoPixelFormat(), pixelformat::BGRA32);
    EXPECT_EQ(back->activeVideoMinFrameDuration(), MediaTime(1, 24));
    // Minimum and maximum are equal, which fixes the rate; with the minimum alone the camera could
    // still run slower than 24.
    EXPECT_EQ(back->activeVideoMaxFrameDuration(), MediaTime(1, 24));
    ASSERT_NE(camera.videoConnection(), nullptr);
    EXPECT_EQ(camera.videoConnection()->videoOrientation(), VideoOrientation::landscapeRight);
    EXPECT_FALSE(camera.videoConnection()->isVideoMirrored());

    // Frames reach the delegate on its queue, as the camera delivers them.
    camera.start();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return counter.frames >= 3; }));
    camera.stop();
    // stop() ends the session, but a buffer handed over earlier may still be on its way through
    // the delegate's queue; let it drain before reading the counter.
    frames.waitIdle();
    {
        std::lock_guard lock(counter.mutex);
        EXPECT_EQ(counter.firstSize, (Dimensions{1920, 1440}));
    }

    // A second call replaces the output.
    camera.enableVideoDataOutput(deliverOnMainQueue(), ignoreBuffers());
    EXPECT_NE(camera.videoDataOutput, first);
    EXPECT_FALSE(holdsOutput(*camera.captureSession, first));
    EXPECT_TRUE(holdsOutput(*camera.captureSession, camera.videoDataOutput));

    // Unlike the audio counterpart below, this clears the field as well as the session's list, so
    // the photo output is all that remains.
    camera.disableVideoDataOutput();
    EXPECT_EQ(camera.videoDataOutput, nullptr);
    EXPECT_EQ(camera.videoConnection(), nullptr);
    EXPECT_EQ(camera.captureSession->outputs(), std::vector<std::shared_ptr<CaptureOutput>>{camera.photoOutput});
}

TEST(MidasCameraVideo, ARefusedLockLeavesTheFrameRateAndKeepsTheOutput)
{
    CameraEnv env("back");
    int connections = 0;
    // Starts from the default closures and replaces one, so the rest of the set-up still runs as
    // usual while connection calls are counted.
    MidasCamera::Configurator configurator = MidasCamera::Configurator::defaultConfigurator();
    configurator.videoConnectionConfigurator = [&](MidasCamera&, CaptureConnection&) { ++connections; };
    MidasCamera camera(SessionPreset::photo, DevicePosition::back, configurator);
    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    EXPECT_EQ(connections, 0) << "no video output yet";
    const auto back = camera.videoDevice();
    // The lock is refused after configureDevice() succeeded, so the refusal hits just the frame
    // rate step of enableVideoDataOutput().
    back->setConfigurationLockAvailable(false);
    kiplo::testing::LogCapture log;
    camera.enableVideoDataOutput(deliverOnMainQueue(), ignoreBuffers());
    back->setConfigurationLockAvailable(true);
    EXPECT_TRUE(log.contains("⚠️ [MidasCamera] Failed to set FPS: The device could not be locked for configuration."));
    ASSERT_NE(camera.videoDataOutput, nullptr);
    EXPECT_TRUE(holdsOutput(*camera.captureSession, camera.videoDataOutput));
    EXPECT_EQ(back->activeVideoMinFrameDuration(), MediaTime(1, 30)) << "the device keeps its settings";
    EXPECT_EQ(connections, 1) << "the connection is still configured";

    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    EXPECT_EQ(connections, 2) << "a new camera configures the existing output's connection";
}

TEST(MidasCameraAudio, TheMicrophoneInputComesOnceAndTheOutputEveryTime)
{
    struct Case {
        const char* microphone;
        bool input;
    };
    for (const Case& c : {Case{"silence", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.microphone);
        CameraEnv env("back", "synthetic", c.microphone);
        MidasCamera camera(SessionPreset::photo, DevicePosition::back);
        camera.enableAudioDataOutput(deliverOnMainQueue(), ignoreBuffers());
        EXPECT_EQ(camera.audioDataOutput, nullptr) << "no camera yet: nothing happens";
        EXPECT_EQ(camera.audioDeviceInput, nullptr);

        ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
        camera.enableAudioDataOutput(deliverOnMainQueue(), ignoreBuffers());
        EXPECT_EQ(camera.audioDeviceInput != nullptr, c.input);
        const auto input = camera.audioDeviceInput;
        const auto first = camera.audioDataOutput;
        ASSERT_NE(first, nullptr) << "the output comes with or without a microphone";
        EXPECT_TRUE(holdsOutput(*camera.captureSession, first));
        // An output without a microphone has nothing to feed it, so it is in the session but has
        // no connection.
        EXPECT_EQ(camera.audioConnection() != nullptr, c.input);
        if (c.input) {
            EXPECT_EQ(camera.audioDevice()->uniqueID(), "synthetic:microphone");
        }

        camera.enableAudioDataOutput(deliverOnMainQueue(), ignoreBuffers());
        EXPECT_EQ(camera.audioDeviceInput, input) << "the same microphone input";
        // Camera plus microphone is 2 and camera alone 1; a microphone added again by the second
        // call would make 3.
        EXPECT_EQ(camera.captureSession->inputs().size(), c.input ? 2u : 1u);
        EXPECT_NE(camera.audioDataOutput, first);
        EXPECT_FALSE(holdsOutput(*camera.captureSession, first));

        const auto second = camera.audioDataOutput;
        // Removes the output from the session and leaves the field set, so a non-null
        // audioDataOutput does not tell whether sound is delivered; ask the session's outputs.
        camera.disableAudioDataOutput();
        EXPECT_FALSE(holdsOutput(*camera.captureSession, second));
        EXPECT_EQ(camera.audioDataOutput, second) << "the field keeps the removed output";
    }
}

TEST(MidasCameraDepth, DepthSupportFollowsThePhotoOutputAndTheUntypedSlot)
{
    CameraEnv env("back,depth");
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    EXPECT_FALSE(camera.isDepthDataDeliverySupported());
    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {}));
    EXPECT_FALSE(camera.isDepthDataDeliverySupported()) << "the wide camera has no depth";
    // Support follows the camera now in the session, so the same wrapper goes from false to true
    // when the dual wide camera replaces the wide one.
    ASSERT_TRUE(camera.configureDevice(DevicePosition::back, {DeviceType::dualWide}));
    EXPECT_TRUE(camera.isDepthDataDeliverySupported());

    EXPECT_EQ(camera.depthDataOutput(), nullptr);
    EXPECT_EQ(camera.depthConnection(), nullptr);
    // The slot takes values of different types and depthDataOutput() checks on the way out: a
    // string gives null, as the unset slot does.
    camera._depthDataOutput = std::string("not an output");
    EXPECT_EQ(camera.depthDataOutput(), nullptr);
    auto depth = DepthDataOutput::create();
    // The output has to be in the session to get a connection; filling the slot alone would give
    // depthConnection() nothing to find.
    ASSERT_TRUE(camera.captureSession->addOutput(depth));
    camera._depthDataOutput = depth;
    EXPECT_EQ(camera.depthDataOutput(), depth);
    EXPECT_NE(camera.depthConnection(), nullptr);
    EXPECT_EQ(camera.metadataConnection(), nullptr) << "no metadata output";
}

} // namespace
} // namespace kiplo
