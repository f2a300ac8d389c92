// Where the cameras come from: the settings key for the synthetic set, a video file played as the
// camera (also across restarts), the fallback when the computer has no camera, and a recording
// from the synthetic camera and microphone into a movie that reads back.

#include "capture_test_support.h"

#include "Slowdown.h"
#include "TestSupport.h"
#include "media/capture/PhotoOutput.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/QtBackends.h"
#include "media/capture/detail/SyntheticBackends.h"
#include "media/capture/detail/SyntheticScene.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>

namespace kiplo::media {
namespace {

using testing::CaptureEnv;
using testing::channelMeans;

TEST(CaptureSources, SyntheticCapabilitiesFromTheSettings)
{
    UserDefaults::standard().set("kiplo.synthetic.caps", Value(std::string("back,tele")));
    CaptureEnv env(""); // no environment override
    EXPECT_TRUE(CaptureDevice::defaultDevice(DeviceType::telephoto, MediaType::video, DevicePosition::back));
    EXPECT_FALSE(CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::front));
    UserDefaults::standard().removeObject("kiplo.synthetic.caps");
}

// Notes how a capture ended.
struct Done : PhotoCaptureDelegate {
    std::atomic<bool> finished{false};
    std::optional<CaptureError> error;
    void didFinishCapture(PhotoOutput&, const ResolvedPhotoSettings&, const std::optional<CaptureError>& e) override
    {
        error = e;
        finished = true;
    }
};

TEST(CaptureSources, CapabilitiesParseAndPrint)
{
    using C = SyntheticCamera::Capabilities;
    struct Case {
        std::string text;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{{"front,back", "front,back"},
                                           {" Back , TELE,depth ", "back,tele,depth"},
                                           {"proraw", "raw,proraw"},
                                           {"back, NoManual", "back,nomanual"},
                                           {"back,nohevc", "back,nohevc"},
                                           {"ultrawide,unknown,,front", "front,ultrawide"},
                                           {"", ""}})
        EXPECT_EQ(C::parse(c.text).toString(), c.printed) << c.text;
    EXPECT_EQ(C{}.toString(), "front,back") << "the default set";
}

TEST(CaptureSources, ChosenInProcessWhateverTheEnvironmentSays)
{
    CaptureEnv env("", "file:/nowhere/picture.png");
    EXPECT_EQ(CaptureDevice::defaultDevice(MediaType::video), nullptr) << "a missing picture: no camera";
    SyntheticCamera::Capabilities caps;
    caps.front = false;
    caps.depth = true;
    SyntheticCamera::use(caps);
    EXPECT_TRUE(SyntheticCamera::isInUse());
    EXPECT_EQ(SyntheticCamera::capabilities(), caps);
    EXPECT_TRUE(CaptureDevice::defaultDevice(DeviceType::dualWide, MediaType::video, DevicePosition::back));
    EXPECT_FALSE(CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::front));
    SyntheticCamera::clearOverride();
    EXPECT_EQ(CaptureDevice::defaultDevice(MediaType::video), nullptr) << "back to the file";

    const auto frame = SyntheticCamera::renderScene({320, 240}, DevicePosition::front);
    ASSERT_EQ(frame.width(), 320);
    const auto m = channelMeans(frame);
    EXPECT_GT(m.luma(), 60);
    EXPECT_LT(m.luma(), 220);
}

TEST(CaptureSources, SyntheticFormatListsParseOrNameTheFaultyItem)
{
    using F = SyntheticCamera::FormatItem;
    const auto good = SyntheticCamera::parseFormats(" 320x240@1-30 , 1920 x 1080 @ 23.976 - 30,320x240@1-30");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (std::vector<F>{{{320, 240}, 1, 30}, {{1920, 1080}, 23.976, 30}, {{320, 240}, 1, 30}}));

    for (const std::string bad : {"", "320x240", "320x240@30", "240@1-30", "0x240@1-30", "320x16385@1-30", "320x240@0-30",
                                  "320x240@30-1", "320x240@1-nan", "320x240@1-inf", "320x240@1-1001", "axb@1-30",
                                  "320x240@1-30,", "320x240@1-30x", "-320x240@1-30"}) {
        const auto parsed = SyntheticCamera::parseFormats(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_NE(parsed.error().find("is not WxH@min-max"), std::string::npos) << parsed.error();
    }
    EXPECT_NE(SyntheticCamera::parseFormats("640x480@1-30,640x480@x-30").error().find("\"640x480@x-30\""), std::string::npos);
}

// Sets KIPLO_SYNTHETIC_FORMATS for one test.
class FormatsEnv {
public:
    explicit FormatsEnv(const char* list) : formats_(std::in_place, SyntheticCamera::formatsVariable, list)
    {
        resetCaptureDevices();
    }
    ~FormatsEnv()
    {
        formats_.reset();
        resetCaptureDevices();
    }

private:
    std::optional<kiplo::testing::ScopedEnv> formats_;
};

TEST(CaptureSources, SyntheticFormatsFromTheEnvironmentReplaceTheCamerasFormats)
{
    CaptureEnv env("front,back,tele");
    {
        FormatsEnv formats("1440x1080@1-30,1920x1080@23.976-30,1440x1080@1-30");
        for (const auto& dev : allCaptureDevices()) {
            if (!dev->hasMediaType(MediaType::video))
                continue;
            SCOPED_TRACE(dev->uniqueID());
            const auto& list = dev->formats();
            ASSERT_EQ(list.size(), 3u);
            EXPECT_EQ(list[0].dimensions, (Dimensions{1440, 1080}));
            EXPECT_EQ(list[1].dimensions, (Dimensions{1920, 1080}));
            EXPECT_EQ(list[1].videoSupportedFrameRateRanges, (std::vector<FrameRateRange>{{23.976, 30}}));
            EXPECT_FALSE(list[0] == list[2]) << "equal items stay distinct formats";
            EXPECT_EQ(dev->activeFormat(), list[0]) << "the first listed is active";
            EXPECT_EQ(dev->activeVideoMinFrameDuration(), MediaTime(1, 30));
        }
        auto back = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
        CaptureSession s;
        s.addInput(CaptureDeviceInput::create(back));
        EXPECT_FALSE(s.canSetSessionPreset(SessionPreset::vga640x480));
        EXPECT_TRUE(s.canSetSessionPreset(SessionPreset::hd1920x1080));
    }
    {
        kiplo::testing::LogCapture log;
        FormatsEnv formats("1440x1080@1-30,junk");
        auto back = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
        EXPECT_EQ(back->formats().size(), 6u) << "a malformed list leaves the built-in formats";
        EXPECT_TRUE(log.contains("⚠️ [Capture] KIPLO_SYNTHETIC_FORMATS ignored: \"junk\" is not WxH@min-max"));
    }
}

TEST(CaptureSources, SyntheticFramesComeAtTheActiveFormatsSizeAndRate)
{
    CaptureEnv env("back");
    FormatsEnv formats("320x240@1-30,480x270@10-15");
    auto dev = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(dev, SessionPreset::inputPriority));
    EXPECT_EQ(cam.freshFrame().imageBuffer().width(), 320);
    testing::configure(*dev, [&] {
        dev->setActiveFormat(dev->formats()[1]);
        dev->setActiveVideoMinFrameDuration(MediaTime(1, 12));
        dev->setActiveVideoMaxFrameDuration(MediaTime(1, 12));
    });
    const SampleBuffer first = cam.freshFrame();
    ASSERT_TRUE(cam.waitFrames(4));
    const SampleBuffer later = cam.collector.last();
    cam.session.stopRunning();
    EXPECT_EQ(first.imageBuffer().width(), 480);
    EXPECT_EQ(first.imageBuffer().height(), 270);
    // Frames lie on the 1/12 s grid (a frame the camera could not make in time is missing).
    const double frames = (later.presentationTime().seconds() - first.presentationTime().seconds()) * 12;
    EXPECT_GE(frames, 4 - 1e-6);
    EXPECT_NEAR(frames, std::round(frames), 1e-6);
}

TEST(CaptureSources, WithoutACameraTheSyntheticSetStandsIn)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this computer has a camera";
    CaptureEnv env("front,back", "");
    auto cam = CaptureDevice::defaultDevice(MediaType::video);
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->isSynthetic());
}

// The Qt camera path end to end. Without a camera, Qt's GStreamer backend plays a test pattern
// for an empty camera description, so the path can run here: made from a background queue, it
// delivers BGRA frames at the format's size and takes photos from them.
TEST(CaptureSources, QtCameraPathDeliversFramesAndPhotos)
{
    auto dev = detail::qtCameraDevice(QCameraDevice());
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->activeFormat().dimensions, (Dimensions{640, 480}));
    testing::FrameCollector frames;
    DispatchQueue frameQueue("capture.test.qtframes");
    DispatchQueue background("capture.test.qtcamera");
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    auto photo = PhotoOutput::create();
    ASSERT_TRUE(s.addOutput(photo));
    auto video = VideoDataOutput::create();
    video->setSampleBufferDelegate(frames.delegate(), deliverOn(frameQueue));
    ASSERT_TRUE(s.addOutput(video));

    background.async([&] { s.startRunning(); });
    background.waitIdle();
    EXPECT_TRUE(s.isRunning());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return frames.count >= 3; }))
        << "frames: " << frames.count.load() << " (GStreamer's test source missing?)";
    const auto f = frames.last();
    EXPECT_EQ(f.imageBuffer().width(), 640);
    EXPECT_EQ(f.imageBuffer().height(), 480);
    EXPECT_EQ(f.imageBuffer().format(), gpu::PixelFormat::BGRA8);

    testing::configure(*dev, [&] { dev->setVideoZoomFactor(2); });
    auto done = std::make_shared<Done>();
    photo->capturePhoto(PhotoSettings(), done);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done->finished.load(); }));
    EXPECT_FALSE(done->error);

    kiplo::testing::HangGuard guard("Stopping the Qt camera", std::chrono::seconds(60));
    background.async([&] { s.stopRunning(); });
    background.waitIdle();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(s.isRunning());
    s.startRunning(); // and on the GUI thread
    s.stopRunning();
    EXPECT_FALSE(s.isRunning());
    frameQueue.waitIdle();
}

// Qt hands each frame over on the GUI thread and ends the stream for good when the hand-over
// takes longer than 300 ms: frames are converted and delivered elsewhere, however slow that is.
// The deliveries turn slow once the stream runs (Qt's own start-up hand-shake with the GUI thread
// is not what is tried here), and a stop waits for the delivery under way.
TEST(CaptureSources, QtCameraKeepsStreamingWhileDeliveryIsSlow)
{
    auto dev = detail::qtCameraDevice(QCameraDevice());
    ASSERT_TRUE(dev);
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    auto video = VideoDataOutput::create();
    std::atomic<int> count{0};
    std::atomic<bool> onGuiThread{false}, delivering{false}, stopped{false}, afterStop{false};
    video->setSampleBufferDelegate(
        SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer&, CaptureConnection&) {
            delivering = true;
            if (stopped)
                afterStop = true;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                onGuiThread = true;
            if (count > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ++count;
            delivering = false;
        }),
        [](std::function<void()> fn) { fn(); }); // on the delivering thread itself
    ASSERT_TRUE(s.addOutput(video));

    s.startRunning();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return count >= 1; }))
        << "no frame: the Qt camera did not start (GStreamer's test source missing?)";
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return count >= 3 && delivering; })) << "frames: " << count.load();
    EXPECT_FALSE(onGuiThread);
    kiplo::testing::HangGuard guard("Stopping the Qt camera", std::chrono::seconds(60));
    s.stopRunning(); // in the middle of the fourth delivery
    stopped = true;
    EXPECT_FALSE(delivering) << "the stop returned during a delivery";
    const int atStop = count;
    EXPECT_GE(atStop, 4);
    kiplo::testing::pumpEvents(); // Qt's camera is gone: nothing more can come
    EXPECT_FALSE(afterStop) << "a frame delivered after the session stopped";
    EXPECT_EQ(count.load(), atStop);
}

// A GUI thread held past Qt's hand-over wait ends the Qt camera's stream; the camera is started
// again and frames come back.
TEST(CaptureSources, QtCameraStartsAgainWhenItsStreamEnds)
{
    auto dev = detail::qtCameraDevice(QCameraDevice());
    ASSERT_TRUE(dev);
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    auto video = VideoDataOutput::create();
    std::atomic<int> count{0};
    video->setSampleBufferDelegate(
        SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer&, CaptureConnection&) { ++count; }),
        [](std::function<void()> fn) { fn(); });
    ASSERT_TRUE(s.addOutput(video));
    s.startRunning();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return count >= 3; }))
        << "no frame: the Qt camera did not start (GStreamer's test source missing?)";
    // Held well past the hand-over's wait, a few times over.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        kiplo::testing::pumpEvents();
    }
    const int held = count;
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return count >= held + 5; })) << "frames after the hold: " << count - held;
    s.stopRunning();
}

// A 4:3 H.264 clip `width` pixels wide of `frames` frames at `fps`; `paint` gives pixel x of frame
// i as blue, green, red.
using ClipPainter = std::function<std::array<uint8_t, 3>(int i, int x)>;

std::string writeClip(const QString& path, int width, int frames, int fps, const ClipPainter& paint)
{
    const int height = width * 3 / 4;
    VideoWriter w(path.toStdString(), ContainerType::Mpeg4);
    VideoSettings vs;
    vs.codec = VideoCodec::H264;
    vs.width = width;
    vs.height = height;
    vs.frameRate = fps;
    w.setVideoSettings(vs);
    if (!w.startWriting())
        return w.error();
    w.startSession(MediaTime::zero());
    for (int i = 0; i < frames; ++i) {
        gpu::PixelBuffer f(width, height, gpu::PixelFormat::BGRA8);
        for (int x = 0; x < width; ++x) {
            const auto bgr = paint(i, x);
            for (int y = 0; y < height; ++y) {
                uint8_t* p = f.row(y) + x * 4;
                std::copy(bgr.begin(), bgr.end(), p);
                p[3] = 255;
            }
        }
        w.appendVideo(f, MediaTime(i, fps));
    }
    return w.finishWritingAndWait() ? std::string() : w.error();
}

// A second of red turning blue halfway.
std::string writeClip(const QString& path)
{
    return writeClip(path, 64, 30, 30, [](int i, int) {
        return i < 15 ? std::array<uint8_t, 3>{30, 60, 220} : std::array<uint8_t, 3>{220, 60, 30};
    });
}

TEST(CaptureSources, VideoFilePlaysAsTheCamera)
{
    const QString path = kiplo::testing::homeDir() + "/clip.mp4";
    ASSERT_EQ(writeClip(path), "");
    CaptureEnv env("", "file:" + path.toStdString());
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video), SessionPreset::cif352x288));
    bool sawRed = false, sawBlue = false;
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        const auto f = cam.collector.last();
        if (f.hasImage()) {
            const auto m = channelMeans(f.imageBuffer());
            sawRed = sawRed || m.r > m.b + 80;
            sawBlue = sawBlue || m.b > m.r + 80;
        }
        return sawRed && sawBlue;
    })) << "the camera shows the clip's frames as they change";
}

// The clip's source on its own, its stream time given: every start of the camera begins the
// stream time at 0 again, and the clip goes on from the frame it stopped at, at its own pace
// however long the runs before it were, never waiting for the stream to catch up with it.
TEST(CaptureSources, AVideoFileKeepsItsPaceAcrossRestarts)
{
    const QString path = kiplo::testing::homeDir() + "/clip.mp4";
    ASSERT_EQ(writeClip(path), ""); // 30 frames a second, looping every second
    detail::SyntheticScene scene(detail::SceneKind::picture, 1.0);
    const auto source = detail::videoFileSource(path.toStdString());
    // Each file frame decoded is a new picture of the scene.
    const auto decoded = [&] { return double(scene.stillPictureVersion().value_or(0)); };
    constexpr double kTick = 1.0 / 24; // the camera's frame interval, off the clip's
    constexpr int kPromptTicks = 3; // a restart shows new file frames this far into the stream
    const double runs[] = {2.5, 6, 0.2, 4.5, 3}; // seconds, each from a new start
    double played = 0;
    for (const double run : runs) {
        const double before = decoded();
        const int ticks = int(run / kTick);
        for (int k = 0; k <= ticks; ++k) {
            ASSERT_TRUE(source(scene, k * kTick));
            if (k == kPromptTicks && played > 0) {
                EXPECT_GT(decoded(), before) << "the clip stood still when started again for " << run << " s, "
                                             << played << " s played before";
            }
        }
        played += ticks * kTick;
        // One file frame at the start, then one every thirtieth of a second played.
        EXPECT_NEAR(decoded(), 1 + played * 30, 2) << "after a run of " << run << " s, " << played << " s played";
    }
}

// The clip frame a camera frame shows: the lit one of the clip's stripes.
int litStripe(const gpu::PixelBuffer& frame, int stripes)
{
    int lit = 0;
    double most = -1;
    for (int s = 0; s < stripes; ++s) {
        const double luma = channelMeans(frame, {(s + 0.25) / stripes, 0.4, 0.5 / stripes, 0.2}).luma();
        if (luma > most) {
            most = luma;
            lit = s;
        }
    }
    return lit;
}

// A clip as the camera stopped while another screen shows and started again, a few times: its
// frames come at once and the clip moves on from the frame it stopped at, with the stream.
TEST(CaptureSources, AVideoFileCameraIsLiveAgainAfterEveryRestart)
{
    constexpr int kStripes = 16, kFps = 12; // frame i lights stripe i
    const QString path = kiplo::testing::homeDir() + "/stripes.mp4";
    ASSERT_EQ(writeClip(path, 128, kStripes, kFps,
                        [](int i, int x) {
                            const uint8_t v = x * kStripes / 128 == i ? 235 : 16;
                            return std::array<uint8_t, 3>{v, v, v};
                        }),
              "");
    CaptureEnv env("", "file:" + path.toStdString());
    struct Shown {
        double pts = 0;
        int stripe = -1;
    };
    std::mutex mutex;
    std::vector<Shown> shown;
    const auto since = [&](size_t from) {
        std::lock_guard lock(mutex);
        return std::vector<Shown>(shown.begin() + std::ptrdiff_t(std::min(from, shown.size())), shown.end());
    };
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return shown.size();
    };
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video)));
    cam.output->setSampleBufferDelegate(
        SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer& b, CaptureConnection&) {
            if (!b.hasImage())
                return;
            const Shown s{b.presentationTime().seconds(), litStripe(b.imageBuffer(), kStripes)};
            std::lock_guard lock(mutex);
            shown.push_back(s);
        }),
        deliverOn(cam.queue));

    for (int restart = 1; restart <= 3; ++restart) {
        // Plays through half the clip.
        const size_t from = count();
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
            const auto frames = since(from);
            int changes = 0;
            for (size_t i = 1; i < frames.size(); ++i)
                changes += frames[i].stripe != frames[i - 1].stripe;
            return changes >= kStripes / 2;
        })) << "before restart " << restart;
        cam.session.stopRunning();
        cam.queue.waitIdle();
        const Shown last = since(0).back();
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // another screen shows
        const size_t restarted = count();
        cam.session.startRunning();

        // Frames come, and a few clip frames into the stream the clip has moved on.
        Shown first, later;
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
            const auto frames = since(restarted);
            if (frames.empty())
                return false;
            first = frames.front();
            const auto it = std::find_if(frames.begin(), frames.end(),
                                         [&](const Shown& s) { return s.pts >= first.pts + 4.0 / kFps; });
            if (it == frames.end())
                return false;
            later = *it;
            return true;
        })) << "no frames after restart " << restart;
        EXPECT_GT(first.pts, last.pts);
        const int step = (first.stripe - last.stripe + kStripes) % kStripes;
        EXPECT_LE(step, 2) << "restart " << restart << ": stopped at clip frame " << last.stripe
                           << ", went on at " << first.stripe;
        EXPECT_NE(later.stripe, first.stripe) << "restart " << restart << ": the clip stands still at frame "
                                              << first.stripe;
    }
    cam.session.stopRunning();
    cam.queue.waitIdle();
    const auto all = since(0);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_GT(all[i].pts, all[i - 1].pts) << "frame " << i;
}

// A picture with people in it: the faces are found in the frames, not known in advance.
TEST(CaptureSources, FacesInAPictureCameraAreDetected)
{
    if (!QFile::exists("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"))
        GTEST_SKIP() << "opencv-data is not installed";
    detail::SyntheticScene scene(detail::SceneKind::outdoor, 1.0);
    detail::DeviceState st;
    st.iso = 100;
    st.exposureDuration = MediaTime(1, 100);
    st.gains = whitebalance::gainsForTemperatureAndTint({detail::SyntheticScene::kIlluminantTemperature, 0});
    const auto still = scene.renderStill(st, {800, 600}, false, false);
    QImage img(still.image.data(), 800, 600, int(still.image.stride()), QImage::Format_ARGB32);
    const QString path = kiplo::testing::homeDir() + "/people.png";
    ASSERT_TRUE(img.save(path));

    CaptureEnv env("", "file:" + path.toStdString());
    DispatchQueue queue("capture.test.picturefaces");
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video)));
    auto meta = MetadataOutput::create();
    ASSERT_TRUE(cam.session.addOutput(meta));
    ASSERT_TRUE(meta->setMetadataObjectTypes({MetadataObjectType::face}));
    struct Sink : MetadataObjectsDelegate {
        std::atomic<size_t> most{0};
        void didOutputMetadataObjects(MetadataOutput&, const std::vector<MetadataObject>& objects, CaptureConnection&) override
        {
            most = std::max(most.load(), objects.size());
        }
    };
    auto sink = std::make_shared<Sink>();
    meta->setDelegate(sink, deliverOn(queue));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return sink->most >= 2; }));
    cam.session.stopRunning();
    queue.waitIdle();
}

// A photo as camera under unchanged controls is delivered again, not rendered anew, while the
// automatic white balance wavers; a change of zoom or exposure renders it anew.
TEST(CaptureSources, AStillPictureIsDeliveredAgainUntilItsControlsChange)
{
    const QString path = kiplo::testing::homeDir() + "/still.png";
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 200 / 640, 90, y * 200 / 480));
    ASSERT_TRUE(picture.save(path));
    CaptureEnv env("", "file:" + path.toStdString());
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video)));
    const auto sameAsBefore = [&] {
        const SampleBuffer first = cam.freshFrame();
        EXPECT_TRUE(cam.waitFrames(4));
        return first.imageBuffer().sharesMemoryWith(cam.collector.last().imageBuffer());
    };
    EXPECT_TRUE(sameAsBefore()) << "an unchanged picture is the same frame";
    const double plain = channelMeans(cam.collector.last().imageBuffer()).luma();

    testing::configure(*cam.device, [&] { cam.device->setExposureTargetBias(1.0f); });
    ASSERT_TRUE(kiplo::testing::pumpUntil(
        [&] { return channelMeans(cam.freshFrame().imageBuffer()).luma() > plain + 10; }))
        << "a brighter exposure renders the picture anew";
    EXPECT_TRUE(sameAsBefore());

    const SampleBuffer wide = cam.collector.last();
    testing::configure(*cam.device, [&] { cam.device->setVideoZoomFactor(2.0f); });
    EXPECT_FALSE(cam.freshFrame().imageBuffer().sharesMemoryWith(wide.imageBuffer())) << "a zoom renders it anew";
}

// A drawn camera draws each frame no larger than its output needs, the format's shape kept, and
// says by how much it reduced it; the output's needs are read as the connection turns them.
TEST(CaptureSources, FramesAreDrawnNoLargerThanTheirOutputNeeds)
{
    CaptureEnv env("back");
    testing::RunningCamera cam;
    ASSERT_TRUE(cam.start(CaptureDevice::defaultDevice(MediaType::video))); // 640 × 480
    struct Case {
        Dimensions needed;
        int width, height;
        double scale;
    };
    const Case cases[] = {
        {{}, 640, 480, 1},          {{200, 100}, 200, 150, 0.3125}, {{100, 300}, 400, 300, 0.625},
        {{640, 10}, 640, 480, 1},   {{1000, 1000}, 640, 480, 1},    {{1, 1}, 2, 2, 2.0 / 640},
    };
    for (const Case& c : cases) {
        cam.collector.setNeeded(c.needed);
        const SampleBuffer frame = cam.freshFrame();
        ASSERT_TRUE(frame.hasImage());
        EXPECT_EQ(frame.imageBuffer().width(), c.width) << c.needed.width << "x" << c.needed.height;
        EXPECT_EQ(frame.imageBuffer().height(), c.height) << c.needed.width << "x" << c.needed.height;
        EXPECT_DOUBLE_EQ(frame.frameScale(), c.scale) << c.needed.width << "x" << c.needed.height;
    }

    // Held in portrait the frames arrive upright: the need is the upright picture's.
    cam.output->connection(MediaType::video)->setVideoOrientation(VideoOrientation::portrait);
    cam.collector.setNeeded({150, 200});
    const SampleBuffer upright = cam.freshFrame();
    EXPECT_EQ(upright.imageBuffer().width(), 150);
    EXPECT_EQ(upright.imageBuffer().height(), 200);
    EXPECT_DOUBLE_EQ(upright.frameScale(), 200.0 / 640);
}

TEST(CaptureSources, CorruptVideoFileGivesNoFramesAndNoCrash)
{
    const QString path = kiplo::testing::homeDir() + "/broken.mov";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a movie at all");
    f.close();
    CaptureEnv env("", "file:" + path.toStdString());
    auto dev = CaptureDevice::defaultDevice(MediaType::video);
    CaptureSession s;
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    auto photo = PhotoOutput::create();
    ASSERT_TRUE(s.addOutput(photo));
    s.startRunning();
    auto done = std::make_shared<Done>();
    photo->capturePhoto(PhotoSettings(), done);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done->finished.load(); }));
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->error->code, CaptureError::Code::deviceNotAvailable);
}

// The camera screen's recorder path: frames and sound from the session into an HEVC movie.
TEST(CaptureSources, RecordingFromTheSyntheticCameraReadsBack)
{
    CaptureEnv env("back");
    const std::string path = (kiplo::testing::homeDir() + "/recording.mov").toStdString();
    VideoWriter writer(path, ContainerType::QuickTimeMovie);
    VideoSettings vs;
    vs.codec = VideoCodec::Hevc;
    vs.width = 352;
    vs.height = 288;
    vs.frameRate = 24;
    ASSERT_TRUE(writer.setVideoSettings(vs));
    ASSERT_TRUE(writer.setAudioSettings({48000, 2, 320000}));
    ASSERT_TRUE(writer.startWriting()) << writer.error();

    DispatchQueue videoQueue("capture.test.rec.video"), audioQueue("capture.test.rec.audio");
    std::mutex m;
    std::optional<MediaTime> first;
    MediaTime lastAppended;
    std::atomic<int> frames{0};
    CaptureSession s;
    auto cam = CaptureDevice::defaultDevice(MediaType::video);
    s.beginConfiguration();
    s.setSessionPreset(SessionPreset::cif352x288);
    s.addInput(CaptureDeviceInput::create(cam));
    s.addInput(CaptureDeviceInput::create(CaptureDevice::defaultDevice(MediaType::audio)));
    auto video = VideoDataOutput::create();
    auto audio = AudioDataOutput::create();
    s.addOutput(video);
    s.addOutput(audio);
    s.commitConfiguration();
    testing::configure(*cam, [&] { cam->setActiveVideoMinFrameDuration(MediaTime(1, 24)); });

    const int wanted = 48; // two seconds
    video->setSampleBufferDelegate(SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer& b, CaptureConnection&) {
                                       std::lock_guard lock(m);
                                       if (frames >= wanted)
                                           return;
                                       if (!first) {
                                           first = b.presentationTime();
                                           writer.startSession(*first);
                                       }
                                       if (writer.appendVideo(b.imageBuffer(), b.presentationTime())) {
                                           lastAppended = b.presentationTime();
                                           ++frames;
                                       }
                                   }),
                                   deliverOn(videoQueue));
    audio->setSampleBufferDelegate(SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer& b, CaptureConnection&) {
                                       std::lock_guard lock(m);
                                       if (first && frames < wanted)
                                           writer.appendAudio(*b.audioBuffer());
                                   }),
                                   deliverOn(audioQueue));
    s.startRunning();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return frames >= wanted; }, kiplo::testing::kWorkWait));
    s.stopRunning();
    videoQueue.waitIdle();
    audioQueue.waitIdle();
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.info().naturalSize, (VideoSize{352, 288}));
    EXPECT_TRUE(reader.info().hasAudio);
    // The movie lasts from the first to the last frame recorded (two seconds when the camera
    // kept its rate) plus the last frame's duration; the sound may run a little past it, by as
    // much as its delivery lags behind the pictures' (longer in a slowed build).
    const double span = lastAppended.seconds() - first->seconds() + 1.0 / 24;
    EXPECT_GE(reader.info().duration.seconds(), span - 0.05);
    EXPECT_LE(reader.info().duration.seconds(), span + 0.25 * kiplo::testing::sanitizerSlowdown());
    int decoded = 0;
    while (reader.nextFrame())
        ++decoded;
    EXPECT_EQ(decoded, wanted);
}

} // namespace
// A large photo as camera shows a reduced decode first; a still taken at once waits for the
// whole picture: its finest detail (columns one pixel wide) is there.
TEST(CaptureSources, AStillOfALargePhotoCameraHasThePhotosFullDetail)
{
    QImage stripes(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            row[x] = x % 2 ? qRgb(30, 30, 30) : qRgb(220, 220, 220);
    }
    const QString path = kiplo::testing::homeDir() + "/stripes.jpg";
    ASSERT_TRUE(stripes.save(path, "JPEG", 98));
    CaptureEnv env("", "file:" + path.toStdString());
    auto dev = CaptureDevice::defaultDevice(MediaType::video);
    ASSERT_TRUE(dev);
    CaptureSession s;
    s.setSessionPreset(SessionPreset::photo);
    ASSERT_TRUE(s.addInput(CaptureDeviceInput::create(dev)));
    auto photo = PhotoOutput::create();
    photo->setHighResolutionCaptureEnabled(true);
    ASSERT_TRUE(s.addOutput(photo));
    s.startRunning();
    struct Kept : Done {
        gpu::PixelBuffer pixels;
        void didFinishProcessingPhoto(PhotoOutput&, const CapturePhoto& p, const std::optional<CaptureError>&) override
        {
            pixels = p.pixelBuffer;
        }
    };
    auto done = std::make_shared<Kept>();
    PhotoSettings settings;
    settings.highResolutionPhotoEnabled = true;
    photo->capturePhoto(settings, done);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done->finished.load(); }));
    ASSERT_FALSE(done->error) << done->error->message;
    const gpu::PixelBuffer& still = done->pixels;
    ASSERT_EQ(still.width(), 4032);
    // Neighbouring columns in the middle differ as the photo's do (a halved decode blurs them
    // into one grey).
    double difference = 0;
    int n = 0;
    for (int y = still.height() / 2 - 20; y < still.height() / 2 + 20; ++y) {
        const uint8_t* row = still.row(y);
        for (int x = still.width() / 2 - 200; x < still.width() / 2 + 200; ++x, ++n)
            difference += std::abs(int(row[x * 4 + 1]) - int(row[(x + 1) * 4 + 1]));
    }
    EXPECT_GT(difference / n, 80) << "the still is the whole photo's";
    s.stopRunning();
}

} // namespace kiplo::media
