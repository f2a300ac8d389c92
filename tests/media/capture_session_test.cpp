// Capture sessions: presets, inputs and outputs, running state, frame delivery with late frames
// dropped, connections, audio, depth and face metadata, and the synchroniser.

#include "capture_test_support.h"

#include "MovieTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <condition_variable>

namespace kiplo::media {
namespace {

using testing::CaptureEnv;
using testing::RunningCamera;

// Looks a video camera up in the set of the CaptureEnv that the test has built, so the tests
// construct their env before they call this.
std::shared_ptr<CaptureDevice> camera(DeviceType type, DevicePosition pos)
{
    return CaptureDevice::defaultDevice(type, MediaType::video, pos);
}

TEST(CaptureSessionConfig, PresetsFollowTheCamera)
{
    CaptureEnv env("front,back");
    auto back = camera(DeviceType::wideAngle, DevicePosition::back);
    auto front = camera(DeviceType::wideAngle, DevicePosition::front);

    // With no input there is no camera to ask, so the answer comes from the whole set: the back
    // camera's 4K is enough. The next test runs the same question with only the front camera and
    // gets the opposite answer.
    CaptureSession none;
    EXPECT_TRUE(none.canSetSessionPreset(SessionPreset::hd4K3840x2160)) << "no camera yet: one of the set has 4K";

    // One session and one camera run through all rows, so each preset has to replace the format
    // the previous row left. The `high` row comes straight after 4K, so its 1920x1080 cannot be a
    // leftover of the hd1920x1080 row.
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(back)));
    struct Case {
        SessionPreset preset;
        Dimensions format;
    };
    for (const Case& c : std::vector<Case>{{SessionPreset::photo, {1920, 1440}},
                                           {SessionPreset::cif352x288, {352, 288}},
                                           {SessionPreset::vga640x480, {640, 480}},
                                           {SessionPreset::hd1280x720, {1280, 720}},
                                           {SessionPreset::hd1920x1080, {1920, 1080}},
                                           {SessionPreset::hd4K3840x2160, {3840, 2160}},
                                           {SessionPreset::high, {1920, 1080}}}) {
        ASSERT_TRUE(s.canSetSessionPreset(c.preset)) << presetName(c.preset);
        // No configuration is open here, so the preset reaches the camera before this call returns
        // and the format can be read straight after it.
        s.setSessionPreset(c.preset);
        EXPECT_EQ(s.sessionPreset(), c.preset);
        EXPECT_EQ(back->activeFormat().dimensions, c.format) << presetName(c.preset);
    }

    CaptureSession f;
    f.addInput(CaptureDeviceInput::create(front));
    EXPECT_FALSE(f.canSetSessionPreset(SessionPreset::hd4K3840x2160)) << "the front camera has no 4K";
    // Setting a preset that canSetSessionPreset refuses must leave the session on another one.
    // Only that is checked, not which preset it keeps.
    f.setSessionPreset(SessionPreset::hd4K3840x2160);
    EXPECT_NE(f.sessionPreset(), SessionPreset::hd4K3840x2160);
}

TEST(CaptureSessionConfig, WithoutACameraAFixedSizeNeedsACameraOfTheSetThatOffersIt)
{
    CaptureEnv env("front");
    CaptureSession none;
    EXPECT_FALSE(none.canSetSessionPreset(SessionPreset::hd4K3840x2160)) << "the front camera has no 4K";
    none.setSessionPreset(SessionPreset::hd4K3840x2160);
    EXPECT_NE(none.sessionPreset(), SessionPreset::hd4K3840x2160);
    // These must stay allowed without an input, which shows that the refusal above concerns the 4K
    // size and not the missing camera.
    for (SessionPreset p : {SessionPreset::hd1920x1080, SessionPreset::photo, SessionPreset::high, SessionPreset::inputPriority})
        EXPECT_TRUE(none.canSetSessionPreset(p)) << presetName(p);
}

TEST(CaptureSessionConfig, ConnectionsFormInsideAConfigurationAndTheScopeCommitsOnce)
{
    CaptureEnv env("back");
    auto back = camera(DeviceType::wideAngle, DevicePosition::back);
    CaptureSession s;
    auto video = VideoDataOutput::create();
    // Kept in a variable because the same input object is added, removed and added again further
    // down.
    auto input = CaptureDeviceInput::create(back);
    {
        ConfigurationScope configuration(s);
        // The output goes in before the camera, so the connection has to be formed by addInput and
        // not by addOutput.
        s.addOutput(video);
        EXPECT_FALSE(video->connection(MediaType::video)) << "no camera yet";
        s.addInput(input);
        ASSERT_TRUE(video->connection(MediaType::video)) << "the connection is there before the commit";
        s.setSessionPreset(SessionPreset::vga640x480);
        // This only means something while the camera does not start out at 640x480. Inside an open
        // configuration the session holds the preset back, whereas connections change at once.
        EXPECT_NE(back->activeFormat().dimensions, (Dimensions{640, 480})) << "the preset waits for the commit";
        // Commits by hand while the scope is still alive. The scope's destructor must then notice
        // that and not commit a second time.
        configuration.commit();
        EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{640, 480}));
        // Still inside the braces but after the commit, so this preset has to apply at once. If
        // the configuration were still open, the format would stay at 640x480.
        s.setSessionPreset(SessionPreset::hd1280x720);
        EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{1280, 720})) << "committed once: nothing left open";
    } // the end of the scope commits nothing more

    // A configuration left open by the scope would hold this preset back and the camera would
    // still be at 1280x720.
    s.setSessionPreset(SessionPreset::cif352x288);
    EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{352, 288}));
    // A lambda gives the scope an early return to leave by. Nothing in it calls commit, so the
    // change of format can only come from the destructor.
    auto leave = [&] {
        ConfigurationScope configuration(s);
        s.setSessionPreset(SessionPreset::vga640x480);
        // Removing and adding the same input within one configuration ends with the camera still
        // in the session, so the pending 640x480 preset has a camera to apply to at the commit.
        s.removeInput(input);
        EXPECT_FALSE(video->connection(MediaType::video)) << "and it breaks at once too";
        s.addInput(input);
        return; // an early return still commits
    };
    leave();
    // The format was 352x288 before the lambda ran, so 640x480 here proves that leaving the scope
    // committed.
    EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{640, 480}));
    s.setSessionPreset(SessionPreset::hd1920x1080);
    EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{1920, 1080})) << "no configuration left open";
}

TEST(CaptureSessionConfig, AFormatChosenOnTheCameraOutlastsThePreset)
{
    CaptureEnv env("front,back");
    auto back = camera(DeviceType::wideAngle, DevicePosition::back);
    auto front = camera(DeviceType::wideAngle, DevicePosition::front);
    // Returns a copy of the first format with the given size. The sizes asked for below must be
    // among the camera's formats, otherwise the empty format is what gets set.
    auto formatOf = [](const std::shared_ptr<CaptureDevice>& dev, Dimensions size) {
        for (const auto& f : dev->formats())
            if (f.dimensions == size)
                return f;
        return CaptureDeviceFormat{};
    };
    CaptureSession s;
    auto input = CaptureDeviceInput::create(back);
    s.addInput(input);
    {
        // Two choices compete in one configuration: a preset of 1920x1080, then a format of
        // 352x288 set on the camera itself. The later one has to win, both in the reported preset
        // and after the commit.
        ConfigurationScope configuration(s);
        s.setSessionPreset(SessionPreset::hd1920x1080);
        testing::configure(*back, [&] { back->setActiveFormat(formatOf(back, {352, 288})); });
        EXPECT_EQ(s.sessionPreset(), SessionPreset::inputPriority) << "at once, as the platform reports it";
    }
    EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{352, 288})) << "the commit keeps the chosen format";
    // Read before the front camera joins the session, as the value that joining must not change.
    const Dimensions frontFormat = front->activeFormat().dimensions;
    // Guards the check further down: if the front camera already stood at 1920x1080, an unchanged
    // format could not be told from the old preset being applied to it.
    ASSERT_NE(frontFormat, (Dimensions{1920, 1080}));
    s.removeInput(input);
    s.addInput(CaptureDeviceInput::create(front));
    EXPECT_EQ(s.sessionPreset(), SessionPreset::inputPriority);
    EXPECT_EQ(front->activeFormat().dimensions, frontFormat) << "a new camera keeps its own format too";

    // The reverse order on a fresh session: the format is chosen first and the preset second, so
    // the preset wins and the chosen 1280x720 gives way to 640x480.
    CaptureSession t;
    t.addInput(CaptureDeviceInput::create(back));
    {
        ConfigurationScope configuration(t);
        testing::configure(*back, [&] { back->setActiveFormat(formatOf(back, {1280, 720})); });
        t.setSessionPreset(SessionPreset::vga640x480); // set after the choice: the preset wins
    }
    EXPECT_EQ(t.sessionPreset(), SessionPreset::vga640x480);
    EXPECT_EQ(back->activeFormat().dimensions, (Dimensions{640, 480}));
}

TEST(CaptureSessionConfig, DeviceObserversAndErrorHandlersMayCallBackIntoTheSession)
{
    CaptureEnv env("back");
    auto back = camera(DeviceType::wideAngle, DevicePosition::back);
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(back)));
    // Applying a preset changes the camera's format; its observer asks the session about itself.
    std::vector<SessionPreset> seen;
    // The observer runs while the session is applying a preset and calls three of the session's
    // own methods. If the session notified while holding a non-recursive lock that these methods
    // take, the test would hang here.
    auto token = back->observe(DeviceKey::activeFormat, [&] {
        // Records what the session reports during the callback, so the final comparison also shows
        // that the new preset is already in place when the format change is announced.
        seen.push_back(s.sessionPreset());
        EXPECT_FALSE(s.isRunning());
        EXPECT_EQ(s.inputs().size(), 1u);
    });
    s.setSessionPreset(SessionPreset::vga640x480);
    s.beginConfiguration();
    s.setSessionPreset(SessionPreset::cif352x288);
    s.commitConfiguration();
    // Exactly two entries are expected: one from the preset applied directly and one from the
    // preset set inside the configuration. A second notice for either would make the vector longer
    // and fail.
    EXPECT_EQ(seen, (std::vector<SessionPreset>{SessionPreset::vga640x480, SessionPreset::cif352x288}));
}

TEST(CaptureSessionConfig, InputAndOutputRules)
{
    CaptureEnv env("front,back,depth");
    auto back = camera(DeviceType::wideAngle, DevicePosition::back);
    auto front = camera(DeviceType::wideAngle, DevicePosition::front);
    auto dual = camera(DeviceType::dualWide, DevicePosition::back);
    auto mic = CaptureDevice::defaultDevice(MediaType::audio);

    CaptureSession s;
    // The same input object is offered to both sessions below, because membership belongs to the
    // input and not to the camera behind it.
    auto backIn = CaptureDeviceInput::create(back);
    EXPECT_TRUE(s.addInput(backIn));
    EXPECT_FALSE(s.canAddInput(backIn)) << "same input twice";
    EXPECT_FALSE(s.canAddInput(CaptureDeviceInput::create(front))) << "one camera per session";
    EXPECT_TRUE(s.addInput(CaptureDeviceInput::create(mic)));
    // This session stays empty, so its refusals can only come from the input or output already
    // belonging to `s`, not from a rule about how many it may hold.
    CaptureSession other;
    EXPECT_FALSE(other.canAddInput(backIn)) << "an input belongs to one session";

    auto video = VideoDataOutput::create();
    EXPECT_TRUE(s.addOutput(video));
    EXPECT_FALSE(s.canAddOutput(VideoDataOutput::create())) << "one video data output";
    EXPECT_FALSE(other.canAddOutput(video)) << "an output belongs to one session";
    EXPECT_FALSE(s.canAddOutput(DepthDataOutput::create())) << "the wide camera has no depth";
    ASSERT_TRUE(video->connection(MediaType::video));
    EXPECT_FALSE(video->connection(MediaType::audio));

    // The old camera is removed before the new one is added, since a second camera would be
    // refused while the first is in. The configuration makes the swap one change.
    s.beginConfiguration();
    s.removeInput(backIn);
    s.addInput(CaptureDeviceInput::create(dual));
    s.commitConfiguration();
    auto depth = DepthDataOutput::create();
    // The same kind of output was refused a few lines up. Only the camera has changed since, so
    // acceptance follows the camera in the session.
    EXPECT_TRUE(s.addOutput(depth));
    EXPECT_TRUE(depth->connection(MediaType::depthData));
    // Removal has to undo both things that adding did: the connection to the camera and the claim
    // that kept the other session from taking the output.
    s.removeOutput(video);
    EXPECT_FALSE(video->connection(MediaType::video));
    EXPECT_TRUE(other.canAddOutput(video)) << "free again after removal";
}

TEST(CaptureSessionRun, StartsStopsAndDeliversFramesInOrder)
{
    CaptureEnv env("back");
    // Declared after env, so it is destroyed first, while env still exists.
    RunningCamera cam;
    EXPECT_FALSE(cam.session.isRunning());
    ASSERT_TRUE(cam.start(camera(DeviceType::wideAngle, DevicePosition::back)));
    EXPECT_TRUE(cam.session.isRunning());
    ASSERT_TRUE(cam.waitFrames(6));

    cam.session.stopRunning();
    EXPECT_FALSE(cam.session.isRunning());
    // Stopping does not by itself show that deliveries already queued have run. Waiting for the
    // queue to go idle lets them finish before the frames are copied.
    cam.queue.waitIdle();
    std::vector<SampleBuffer> frames;
    {
        // The collector is filled from the delivery queue, so its frames are copied under its
        // mutex. The checks then work on the copy, which the restart below cannot change.
        std::lock_guard lock(cam.collector.mutex);
        frames = cam.collector.frames;
    }
    ASSERT_GE(frames.size(), 6u);
    // Strictly increasing times rule out reordered frames and also a frame delivered twice.
    // Starting at 1 gives each frame a predecessor.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i].presentationTime().seconds(), frames[i - 1].presentationTime().seconds());
    for (const auto& f : frames) {
        EXPECT_EQ(f.imageBuffer().width(), 640);
        EXPECT_EQ(f.imageBuffer().height(), 480);
        EXPECT_EQ(f.imageBuffer().format(), gpu::PixelFormat::BGRA8);
    }
    // Stopping twice, and starting again, is fine.
    cam.session.stopRunning();
    cam.session.startRunning();
    EXPECT_TRUE(cam.session.isRunning());
    EXPECT_TRUE(cam.waitFrames(2));
}

TEST(CaptureSessionRun, FramesComeAtTheAskedRate)
{
    CaptureEnv env("back");
    std::vector<double> times; // outlives the camera that writes it
    std::mutex m;
    RunningCamera cam;
    auto dev = camera(DeviceType::wideAngle, DevicePosition::back);
    ASSERT_TRUE(cam.start(dev, SessionPreset::cif352x288));
    testing::configure(*dev, [&] {
        // Setting the shortest and the longest frame duration to the same 1/24 s leaves the camera
        // no room to vary its rate.
        dev->setActiveVideoMinFrameDuration(MediaTime(1, 24));
        dev->setActiveVideoMaxFrameDuration(MediaTime(1, 24));
    });
    // Installed after the rate was set on a camera that is already running, so an early frame may
    // still belong to the old rate. The loop below therefore starts at 2 and leaves the first
    // interval unjudged.
    cam.output->setSampleBufferDelegate(SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer& b, CaptureConnection&) {
                                            std::lock_guard lock(m);
                                            times.push_back(b.presentationTime().seconds());
                                        }),
                                        deliverOn(cam.queue));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        std::lock_guard lock(m);
        return times.size() >= 10;
    }));
    cam.session.stopRunning();
    cam.queue.waitIdle();
    std::lock_guard lock(m);
    // Frame times lie on the 1/24 s grid: consecutive frames one duration apart, frames the
    // camera could not make in time simply missing (whole durations), never in between.
    for (size_t i = 2; i < times.size(); ++i) {
        // Turns a gap into a number of frame durations. A gap of 1/12 s gives 2, one frame
        // missing, and passes; a gap of 1/30 s gives 0.8 and fails. The lower bound is needed
        // because a repeated time gives 0, which is also a whole number.
        const double frames = (times[i] - times[i - 1]) * 24;
        EXPECT_GE(frames, 1 - 1e-6);
        EXPECT_NEAR(frames, std::round(frames), 1e-6);
    }
}

TEST(CaptureSessionRun, SlowDelegateGetsLateFramesDropped)
{
    CaptureEnv env("back");
    // The delegate captures this state by reference, so it is declared before the camera and
    // outlives it.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> delivered{0}, dropNotices{0};
    std::vector<double> times;
    RunningCamera cam;
    auto letGo = [&] {
        {
            // The flag changes under the mutex the delegate waits with. Without the lock, the
            // change and the notification could fall between the delegate's check and its sleep,
            // and it would never wake.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
    };
    // Whatever happens below, the held delegate is let go before the camera stops.
    struct Guard {
        std::function<void()> fn;
        // Runs on a failed ASSERT too, since that returns from the test. The guard is declared
        // after the camera and so is destroyed before it. Letting go a second time does no harm,
        // as the flag is already true.
        ~Guard() { fn(); }
    } guard{letGo};
    cam.output->setSampleBufferDelegate(
        SampleBufferDelegate::make(
            [&](CaptureOutput&, const SampleBuffer& b, CaptureConnection&) {
                std::unique_lock lock(m);
                // Recorded before the wait, so times[0] is the frame being held and times[1] the
                // first one delivered after the release.
                times.push_back(b.presentationTime().seconds());
                ++delivered;
                // The wait gives up the mutex while it blocks, which is what lets letGo take it.
                // Once the flag is true, later frames pass straight through.
                cv.wait(lock, [&] { return release; }); // busy until the test lets go
            },
            [&](CaptureOutput&, MediaTime, CaptureConnection&) { ++dropNotices; }),
        deliverOn(cam.queue));
    // The test depends on this default: the drops it waits for happen only if late frames are
    // discarded.
    ASSERT_TRUE(cam.output->alwaysDiscardsLateVideoFrames());
    auto dev = camera(DeviceType::wideAngle, DevicePosition::back);
    auto input = CaptureDeviceInput::create(dev);
    cam.session.setSessionPreset(SessionPreset::cif352x288);
    cam.session.addInput(input);
    cam.session.addOutput(cam.output);
    cam.session.startRunning();

    // While the first frame is held, the following ones are dropped, not queued. (The first may
    // reach the delegate after the drops have begun: it is on its way meanwhile.)
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return cam.output->droppedFrameCount() >= 5 && delivered >= 1; }));
    // Still one after at least five drops: no later frame has reached the delegate while it holds
    // the first.
    EXPECT_EQ(delivered.load(), 1);
    letGo();
    // The notices are awaited only now, because they are delivered on the same queue that the held
    // delegate was blocking. The session's own count could be read earlier.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return delivered >= 3 && dropNotices >= 5; }));
    cam.session.stopRunning();
    cam.queue.waitIdle();
    std::lock_guard lock(m);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]);
    // Five frames at 30 a second take 5/30 s, about 0.167 s, so the frame after the held one must
    // be at least that much later. times[1] exists because three deliveries were awaited above.
    EXPECT_GE(times[1] - times[0], 5.0 / 30 - 1e-6) << "the frames in between were dropped";
}

TEST(CaptureSessionRun, ConnectionTurnsAndMirrorsFrames)
{
    CaptureEnv env("back");
    RunningCamera cam;
    ASSERT_TRUE(cam.start(camera(DeviceType::wideAngle, DevicePosition::back)));
    auto conn = cam.output->connection(MediaType::video);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->videoOrientation(), VideoOrientation::landscapeRight);
    conn->setVideoOrientation(VideoOrientation::portrait);
    conn->setVideoMirrored(true);
    conn->setPreferredVideoStabilizationMode(VideoStabilizationMode::standard);
    EXPECT_EQ(conn->activeVideoStabilizationMode(), VideoStabilizationMode::standard);
    // A fresh frame is needed because those collected earlier may have been made before the
    // connection was changed.
    auto frame = cam.freshFrame();
    EXPECT_EQ(frame.imageBuffer().width(), 480);
    EXPECT_EQ(frame.imageBuffer().height(), 640);
    // A clockwise quarter turn followed by a mirror swaps rows and columns, which is what EXIF
    // orientation 5 stands for.
    EXPECT_EQ(conn->exifOrientation(), 5u);

    // Pure function check of the turn: a marked corner lands where it should.
    gpu::PixelBuffer src(4, 2, gpu::PixelFormat::BGRA8);
    src.row(0)[0] = 200; // top-left, blue channel
    // A connection built on its own, outside a session, so apply can be tested on a tiny buffer
    // without a camera.
    CaptureConnection c(MediaType::video);
    c.setVideoOrientation(VideoOrientation::portrait);
    auto out = c.apply(src);
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 4);
    // The 4x2 source becomes 2 wide and 4 high. Its pixel at x 0, y 0 moves to x = 2 - 1 - 0 = 1
    // in row 0, and at four bytes a pixel its blue byte is at offset 4.
    EXPECT_EQ(out.row(0)[1 * 4], 200) << "clockwise: the top-left goes to the top-right";
    c.setVideoMirrored(true);
    // Mirroring comes after the turn: the marked pixel goes from x 1 to x 0 of the two-pixel row.
    EXPECT_EQ(c.apply(src).row(0)[0], 200);
    c.setVideoOrientation(static_cast<VideoOrientation>(9)); // ignored
    EXPECT_EQ(c.videoOrientation(), VideoOrientation::portrait);
}

TEST(CaptureSessionRun, ExposureBiasAndTorchBrightenThePicture)
{
    CaptureEnv env("back");
    RunningCamera cam;
    auto dev = camera(DeviceType::wideAngle, DevicePosition::back);
    ASSERT_TRUE(cam.start(dev));
    double previous = -1;
    for (float bias : {-2.0f, 0.0f, 2.0f}) {
        // Each step raises the bias by two stops, and the next frame must be at least ten levels
        // brighter than the last. Starting `previous` at -1 also makes the darkest picture reach
        // more than 9.
        testing::configure(*dev, [&] { dev->setExposureTargetBias(bias); });
        const double luma = testing::channelMeans(cam.freshFrame().imageBuffer()).luma();
        EXPECT_GT(luma, previous + 10) << "bias " << bias;
        previous = luma;
    }
    // The bias is still +2 here, so an offset near zero means it is measured against the biased
    // target. Against the unbiased one it would be about two stops.
    EXPECT_NEAR(dev->exposureTargetOffset(), 0, 0.05) << "automatic exposure settles on the target";

    // Back to no bias, so that the torch is compared at normal exposure and not in an already
    // bright picture.
    testing::configure(*dev, [&] { dev->setExposureTargetBias(0); });
    // The frames sway as a hand-held camera's do, so a small region's brightness moves by several
    // levels between two frames: the torch is judged on the whole picture and on the nearer
    // person, whom it lights more (about +5.5 and +9 levels, against less than ±1 of sway).
    const RectF nearPerson{0.3, 0.33, 0.2, 0.5};
    // Takes both means from the same frame, so the sway between frames cannot come between the two
    // figures.
    auto measure = [&] {
        const SampleBuffer frame = cam.freshFrame();
        return std::pair{testing::channelMeans(frame.imageBuffer()).luma(),
                         testing::channelMeans(frame.imageBuffer(), nearPerson).luma()};
    };
    const auto [offAll, offNear] = measure();
    testing::configure(*dev, [&] { dev->setTorchMode(TorchMode::on); });
    const auto [onAll, onNear] = measure();
    // Both thresholds sit below the expected gains of 5.5 and 9 levels but well above the sway of
    // one level.
    EXPECT_GT(onAll, offAll + 3);
    EXPECT_GT(onNear, offNear + 5);
}

TEST(CaptureSessionRun, TheMeterWaversWhileTheAutomaticExposureStays)
{
    CaptureEnv env("back");
    RunningCamera cam;
    auto dev = camera(DeviceType::wideAngle, DevicePosition::back);
    ASSERT_TRUE(cam.start(dev));
    ASSERT_TRUE(cam.waitFrames(2));
    // Read once frames have arrived and compared exactly at the end: the meter's reading may move,
    // but the automatic exposure must not follow it.
    const float iso = dev->ISO();
    const MediaTime duration = dev->exposureDuration();
    // The waver is slowest at its turns, and a loaded machine skips frames: the test waits
    // for the changes (within a few of the waver's rounds), not for a number of frames.
    std::atomic<int> changes{0};
    auto token = dev->observe(DeviceKey::exposureTargetOffset, [&] { ++changes; });
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return changes.load() >= 5; })) << "heard as the scene meters";
    EXPECT_NEAR(dev->exposureTargetOffset(), 0, 0.025) << "a few hundredths of a stop";
    EXPECT_EQ(dev->ISO(), iso);
    EXPECT_EQ(dev->exposureDuration(), duration);

    // The automatic white balance likewise, by a few kelvin.
    std::atomic<int> balanced{0};
    auto gains = dev->observe(DeviceKey::deviceWhiteBalanceGains, [&] { ++balanced; });
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return balanced.load() >= 5; })) << "heard as the balance follows";
    // The gains are turned back into a temperature, so the limit can be given in kelvin: 4970 to
    // 5030 passes.
    EXPECT_NEAR(dev->temperatureAndTintValues(dev->deviceWhiteBalanceGains()).temperature, 5000, 30);
}

TEST(CaptureSessionRun, CustomExposureMovesTheTargetOffset)
{
    CaptureEnv env("back");
    RunningCamera cam;
    auto dev = camera(DeviceType::wideAngle, DevicePosition::back);
    ASSERT_TRUE(cam.start(dev));
    int changes = 0;
    auto token = dev->observe(DeviceKey::exposureTargetOffset, [&] { ++changes; });
    // One stop over the automatic exposure (ISO 100 at 1/100 s is the scene's exposure).
    testing::configure(*dev, [&] { dev->setExposureModeCustom(MediaTime(1, 50), 100); });
    // The offset is read only after frames have been made with the new exposure.
    ASSERT_TRUE(cam.waitFrames(2));
    // Doubling the duration from 1/100 s to 1/50 s at an unchanged ISO 100 doubles the light, and
    // log2(2) is one stop.
    EXPECT_NEAR(dev->exposureTargetOffset(), 1.0, 0.05);
    EXPECT_GE(changes, 1);
    testing::configure(*dev, [&] { dev->setExposureMode(ExposureMode::continuousAutoExposure); });
    ASSERT_TRUE(cam.waitFrames(2));
    EXPECT_NEAR(dev->exposureTargetOffset(), 0.0, 0.05);
}

TEST(CaptureSessionRun, MissingSourceReportsARuntimeError)
{
    // A video played as the camera, gone by the time the session starts (a picture is decoded
    // once, when the camera is found, and cannot go).
    const QString path = kiplo::testing::homeDir() + "/gone.mov";
    // The file has to exist while the camera is found and its input created. It is removed only
    // afterwards, so the failure comes from starting and not from looking up the device.
    kiplo::testing::writeShortMovie(path);
    CaptureEnv env("", "file:" + path.toStdString());
    CaptureSession s;
    auto dev = CaptureDevice::defaultDevice(MediaType::video);
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    std::optional<CaptureError> seen;
    auto token = s.onRuntimeError([&](const CaptureError& e) { seen = e; });
    ASSERT_TRUE(QFile::remove(path));
    // The error is checked right after this call without pumping events, so the handler must have
    // run before startRunning returns.
    s.startRunning();
    EXPECT_FALSE(s.isRunning());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->code, CaptureError::Code::deviceNotAvailable);
    EXPECT_TRUE(s.lastRuntimeError());

    // A handler may stop or restart the session it hears from.
    int calls = 0;
    // The first call restarts the session, which fails again and brings the second call; that one
    // only stops it. Without the test for the first call, each failure would start another attempt
    // without end.
    auto again = s.onRuntimeError([&](const CaptureError&) {
        if (++calls == 1)
            s.startRunning(); // fails again: heard once more
        s.stopRunning();
    });
    s.startRunning();
    // Read directly after startRunning, so both calls must have happened by the time it returns.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(s.isRunning());
}

TEST(CaptureSessionRun, SwitchingCamerasWhileRunningKeepsFramesComing)
{
    CaptureEnv env("front,back");
    RunningCamera cam;
    ASSERT_TRUE(cam.start(camera(DeviceType::wideAngle, DevicePosition::back)));
    ASSERT_TRUE(cam.waitFrames(2));
    // The whole swap is one configuration on a running session, and the old camera leaves first
    // because a session takes only one.
    cam.session.beginConfiguration();
    cam.session.removeInput(cam.session.inputs().front());
    cam.session.addInput(CaptureDeviceInput::create(camera(DeviceType::wideAngle, DevicePosition::front)));
    // A size other than the 640x480 delivered so far makes a frame from the new setup
    // recognisable: its width is 352.
    cam.session.setSessionPreset(SessionPreset::cif352x288);
    cam.session.commitConfiguration();
    EXPECT_TRUE(cam.session.isRunning());
    auto frame = cam.freshFrame();
    EXPECT_EQ(frame.imageBuffer().width(), 352);
}

TEST(CaptureSessionRun, MicrophoneDeliversStereoFloatAt48k)
{
    CaptureEnv env("back");
    // The variable is set after env was built, so the devices have to be reset afterwards for the
    // microphone to be found with the tone as its source.
    qputenv("KIPLO_MICROPHONE", "tone");
    resetCaptureDevices();
    // The queue, the mutex and the vector are declared before the session, so they outlive it and
    // its deliveries.
    DispatchQueue queue("capture.test.audio");
    std::mutex m;
    std::vector<SampleBuffer> buffers;
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(CaptureDevice::defaultDevice(MediaType::audio))));
    auto audio = AudioDataOutput::create();
    audio->setSampleBufferDelegate(SampleBufferDelegate::make([&](CaptureOutput& o, const SampleBuffer& b, CaptureConnection& c) {
                                       EXPECT_EQ(&o, audio.get());
                                       EXPECT_EQ(c.mediaType(), MediaType::audio);
                                       std::lock_guard lock(m);
                                       buffers.push_back(b);
                                   }),
                                   deliverOn(queue));
    ASSERT_TRUE(s.addOutput(audio));
    s.startRunning();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        std::lock_guard lock(m);
        return buffers.size() >= 3;
    }));
    s.stopRunning();
    // Deliveries still on the queue append to the vector, so they are let through before it is
    // walked by index.
    queue.waitIdle();
    std::lock_guard lock(m);
    double peak = 0;
    for (size_t i = 0; i < buffers.size(); ++i) {
        const auto* a = buffers[i].audioBuffer();
        ASSERT_TRUE(a);
        EXPECT_EQ(buffers[i].mediaType(), MediaType::audio);
        EXPECT_EQ(a->sampleRate, 48000);
        EXPECT_EQ(a->channels, 2);
        EXPECT_FALSE(a->floats.empty());
        for (float v : a->floats)
            peak = std::max(peak, double(std::abs(v)));
        if (i > 0) { // contiguous: each buffer starts where the previous ended
            // If the previous buffer began at 2.00 s and lasted 0.01 s, this one must begin at
            // 2.01 s. One sample at 48 kHz lasts about 21 microseconds, so the tolerance of one
            // microsecond does not hide even a single lost sample.
            EXPECT_NEAR(a->time.seconds(), buffers[i - 1].presentationTime().seconds() + buffers[i - 1].duration().seconds(), 1e-6);
        }
    }
    // The peak is taken over all samples of both channels, so buffers of silence with the right
    // format would still fail.
    EXPECT_GT(peak, 0.05) << "the tone is audible";
}

TEST(CaptureSessionRun, FaceMetadataOnlyWhereTheCameraSeesFaces)
{
    CaptureEnv env("back");
    DispatchQueue queue("capture.test.meta");
    RunningCamera cam;
    auto meta = MetadataOutput::create();
    EXPECT_TRUE(meta->availableMetadataObjectTypes().empty()) << "not in a session yet";
    ASSERT_TRUE(cam.start(camera(DeviceType::wideAngle, DevicePosition::back)));
    ASSERT_TRUE(cam.session.addOutput(meta));
    ASSERT_EQ(meta->availableMetadataObjectTypes(), std::vector<MetadataObjectType>{MetadataObjectType::face});
    // Keeps only the latest list, since the checks look at one delivery. The counter is atomic so
    // that the wait below can read it without the mutex.
    struct Sink : MetadataObjectsDelegate {
        std::mutex m;
        std::vector<MetadataObject> last;
        std::atomic<int> calls{0};
        void didOutputMetadataObjects(MetadataOutput&, const std::vector<MetadataObject>& objects, CaptureConnection&) override
        {
            std::lock_guard lock(m);
            last = objects;
            ++calls;
        }
    };
    auto sink = std::make_shared<Sink>();
    meta->setDelegate(sink, deliverOn(queue));
    // Asked for only after the output has joined a session with a camera, because before that no
    // type is available to choose.
    ASSERT_TRUE(meta->setMetadataObjectTypes({MetadataObjectType::face}));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return sink->calls >= 2; }));
    cam.session.stopRunning();
    queue.waitIdle();
    std::lock_guard lock(sink->m);
    ASSERT_EQ(sink->last.size(), 2u);
    for (const auto& f : sink->last) {
        // Bounds are fractions of the frame, not pixels: a face must be wider than a twentieth of
        // the picture and lie within it from left to right.
        EXPECT_GT(f.bounds.width, 0.05);
        EXPECT_GE(f.bounds.x, 0.0);
        EXPECT_LE(f.bounds.x + f.bounds.width, 1.0);
    }
    // Two faces in one delivery need different identifiers, or they could not be followed
    // separately.
    EXPECT_NE(sink->last[0].faceID, sink->last[1].faceID);
}

TEST(CaptureSessionRun, SynchronizerDeliversVideoDepthFacesAndSoundTogether)
{
    CaptureEnv env("back,depth");
    DispatchQueue queue("capture.test.sync");
    // Counts frames that reach the video output's own delegate, which has to stay at zero once the
    // synchroniser has taken over.
    std::atomic<int> direct{0};
    CaptureSession s;
    auto dual = camera(DeviceType::dualWide, DevicePosition::back);
    s.beginConfiguration();
    s.setSessionPreset(SessionPreset::vga640x480);
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dual)));
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(CaptureDevice::defaultDevice(MediaType::audio))));
    auto video = VideoDataOutput::create();
    auto audio = AudioDataOutput::create();
    auto depth = DepthDataOutput::create();
    auto meta = MetadataOutput::create();
    for (std::shared_ptr<CaptureOutput> o : {std::shared_ptr<CaptureOutput>(video), std::shared_ptr<CaptureOutput>(audio),
                                             std::shared_ptr<CaptureOutput>(depth), std::shared_ptr<CaptureOutput>(meta)})
        ASSERT_TRUE(s.addOutput(o));
    s.commitConfiguration();
    ASSERT_TRUE(meta->setMetadataObjectTypes({MetadataObjectType::face}));
    ASSERT_TRUE(depth->connection(MediaType::depthData));
    depth->connection(MediaType::depthData)->setEnabled(true);

    // Own delegates are bypassed once the outputs are synchronised.
    video->setSampleBufferDelegate(SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer&, CaptureConnection&) { ++direct; }),
                                   deliverOn(queue));
    auto sync = OutputSynchronizer::create({video, audio, depth, meta});
    struct Sink : OutputSynchronizerDelegate {
        std::mutex m;
        std::vector<std::shared_ptr<SynchronizedDataCollection>> got;
        void didOutput(OutputSynchronizer&, const SynchronizedDataCollection& c) override
        {
            std::lock_guard lock(m);
            // Copied, because the checks run after the session has stopped and the reference is
            // only handed over for this call.
            got.push_back(std::make_shared<SynchronizedDataCollection>(c));
        }
        // A preview half the frames' size: the frames come reduced, depth and faces whole.
        Dimensions neededFrameSize(Dimensions) override { return {320, 240}; }
    };
    auto sink = std::make_shared<Sink>();
    sync->setDelegate(sink, deliverOn(queue));
    s.startRunning();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        std::lock_guard lock(sink->m);
        return sink->got.size() >= 8;
    }));
    s.stopRunning();
    queue.waitIdle();
    EXPECT_EQ(direct.load(), 0);
    std::lock_guard lock(sink->m);
    size_t audioBuffers = 0;
    for (const auto& c : sink->got) {
        const auto* v = c->sampleBufferData(*video);
        ASSERT_TRUE(v);
        // The collection carries the video frame's time, so the timestamp must match it exactly,
        // without a tolerance.
        EXPECT_EQ(v->sampleBuffer.presentationTime(), c->timestamp());
        EXPECT_EQ(v->sampleBuffer.imageBuffer().width(), 320);
        // The ratio of delivered to full width: 320 / 640 = 0.5.
        EXPECT_DOUBLE_EQ(v->sampleBuffer.frameScale(), 0.5);
        const auto* d = c->depthData(*depth);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->depthData.depthDataMap.format(), gpu::PixelFormat::GrayF32);
        // This is the depth map's own width, not a reduction: the next test gets 320 as well
        // without asking for smaller frames.
        EXPECT_EQ(d->depthData.depthDataMap.width(), 320);
        const auto* f = c->metadataObjectData(*meta);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->metadataObjects.size(), 2u);
        // Summed over all collections, because a single one is not required to carry sound. Video,
        // depth and faces are required in each.
        audioBuffers += c->sampleBuffers(*audio).size();
    }
    EXPECT_GT(audioBuffers, 0u);
}

TEST(CaptureSessionRun, DepthOutputDeliversOnItsOwn)
{
    CaptureEnv env("back,depth");
    DispatchQueue queue("capture.test.depth");
    struct Sink : DepthDataDelegate {
        std::mutex m;
        std::vector<DepthData> got;
        std::vector<double> times;
        void didOutputDepthData(DepthDataOutput&, const DepthData& d, MediaTime t, CaptureConnection& c) override
        {
            EXPECT_EQ(c.mediaType(), MediaType::depthData);
            std::lock_guard lock(m);
            got.push_back(d);
            times.push_back(t.seconds());
        }
    };
    auto sink = std::make_shared<Sink>();
    RunningCamera cam;
    ASSERT_TRUE(cam.start(camera(DeviceType::dualWide, DevicePosition::back)));
    auto depth = DepthDataOutput::create();
    // Switched off before the output joins the session, and the flag on each delivered map must
    // agree.
    depth->setFilteringEnabled(false);
    depth->setDelegate(sink, deliverOn(queue));
    // Added while the camera is already running and outside a configuration, so depth has to start
    // flowing without a restart.
    ASSERT_TRUE(cam.session.addOutput(depth));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        std::lock_guard lock(sink->m);
        return sink->got.size() >= 3;
    }));
    cam.session.stopRunning();
    queue.waitIdle();
    std::lock_guard lock(sink->m);
    for (size_t i = 0; i < sink->got.size(); ++i) {
        EXPECT_EQ(sink->got[i].depthDataMap.width(), 320);
        EXPECT_EQ(sink->got[i].depthDataMap.height(), 240);
        EXPECT_FALSE(sink->got[i].isDepthDataFiltered);
        if (i > 0) {
            // Strictly increasing times show that no depth map came twice or out of order.
            EXPECT_GT(sink->times[i], sink->times[i - 1]);
        }
    }
}

} // namespace
} // namespace kiplo::media
