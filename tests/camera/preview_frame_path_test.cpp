// The frame path, fed sample buffers as the capture session's outputs feed it: the crop of each
// screen ratio, the reduction to the preview's pixels, the pause and the photo taken from a
// frame, the long exposure, the hand-off to the recorder, sound, the portrait icon, and the film
// of the shared filter settings. A frame path of its own over the loaded screen's preview and
// parts, whose still capture and recording are seen through recording fakes of their interfaces.
#include "camera/ViewController.h"

#include "camera/layout/PreviewControls.h"
#include "camera/manual/CameraModes.h"
#include "camera/preview/FramePath.h"
#include "camera/preview/LiveLook.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraSession.h"
#include "camera/shutter/Shutter.h"
#include "capture/StillCaptureController.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "effects/FilmProcessing.h"
#include "gpu/Context.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/capture/CaptureSession.h"
#include "platform/UserDefaults.h"
#include "ui/util/ViewAlpha.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;

namespace {

// A frame whose red is its column and green its row (a 16-level step each), blue 77, with a
// white 4 × 4 mark in its top left corner.
media::SampleBuffer gradientFrame(int w, int h)
{
    gpu::PixelBuffer b(w, h, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + 4 * x;
            const bool mark = x < 4 && y < 4;
            p[0] = mark ? 255 : 77;
            p[1] = mark ? 255 : uint8_t(std::min(255, y));
            p[2] = mark ? 255 : uint8_t(std::min(255, x));
            p[3] = 255;
        }
    return media::SampleBuffer::video(b, media::MediaTime(0, 600), media::MediaTime(1, 24));
}

QImage rendered(const gpu::Image& image) { return Kiplo_GpuContextHelper::shared().context()->renderQImage(image); }

// The corner of `image` where the white mark is: "tl", "tr", "bl", "br" or "" when none is.
std::string markCorner(const QImage& image)
{
    const int w = image.width(), h = image.height();
    const std::pair<const char*, QPoint> corners[] = {{"tl", {1, 1}}, {"tr", {w - 2, 1}}, {"bl", {1, h - 2}}, {"br", {w - 2, h - 2}}};
    for (const auto& [name, at] : corners)
        if (qGray(image.pixel(at)) > 200)
            return name;
    return "";
}

// The largest difference between colour channels over the picture: 0 for grey.
int colourfulness(const QImage& image)
{
    int most = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb p = image.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
        }
    return most;
}

struct FakeRecorder : LiveRecorder {
    std::atomic<int> video{0}, audio{0}, ends{0};
    std::atomic<bool> recording{false};
    std::atomic<double> factor{0};
    void recordVideo(const media::SampleBuffer& b, double f) override
    {
        (b.mediaType() == media::MediaType::audio ? audio : video)++;
        factor = f;
    }
    void endVideoRecord() override
    {
        ++ends;
        recording = false;
    }
    bool isRecording() const override { return recording; }
};

struct FakeIndicator : RecordingIndicator {
    std::atomic<int> blinks{0}, stops{0};
    void blinkDot() override { ++blinks; }
    void stopTimer() override { ++stops; }
};

// The shutter's frames, kept as they come (the frame queue); the rest goes to the screen's
// shutter.
struct StillFramesSpy final : StillFrames {
    explicit StillFramesSpy(StillFrames& shutter) : shutter(shutter) {}
    bool previewPaused() const override { return shutter.previewPaused(); }
    bool collectingLongExposure() const override { return shutter.collectingLongExposure(); }
    void addLongExposureFrame(const gpu::PixelBuffer& frame) override { shutter.addLongExposureFrame(frame); }
    void takeFrame(const CapturedFrame& captured) override
    {
        std::lock_guard lock(mutex);
        taken.push_back(captured);
    }
    std::vector<CapturedFrame> frames()
    {
        std::lock_guard lock(mutex);
        return taken;
    }
    StillFrames& shutter;
    std::mutex mutex;
    std::vector<CapturedFrame> taken;
};

// The recording's set-ups, counted; its state is the screen's recording's.
struct RecordingSpy final : RecordingTap {
    explicit RecordingSpy(RecordingTap& recording) : recording(recording) {}
    void installShutterLongPress() override {}
    bool shutterHeld() const override { return recording.shutterHeld(); }
    std::shared_ptr<LiveRecorder> recorder() const override { return recording.recorder(); }
    std::shared_ptr<RecordingIndicator> indicator() const override { return recording.indicator(); }
    void setUpVideoRecorder(PreviewDisplay&) override { ++setUps; }
    RecordingTap& recording;
    int setUps = 0;
};

class FramePathTest : public CameraScreenTest {
protected:
    void SetUp() override
    {
        load();
        kiplo::testing::runMainQueue();
        still = std::make_unique<StillFramesSpy>(screen().parts().shutter);
        recording = std::make_unique<RecordingSpy>(screen().parts().longPressRecording);
        path = std::make_shared<FramePath>(
            screen().outlets(),
            FramePath::Peers{screen().parts().session, screen().parts().previewControls, *still, *recording}, screen().owner());
        path->attachView(screen().filterView);
        path->updatePreviewPixelSize();
    }
    void TearDown() override
    {
        screen().parts().session.videoQueue.waitIdle();
        path->attachView(nullptr);
    }
    // Hands `buffer` to the frame path as the outputs do: video on the frame queue, sound on the
    // main thread.
    void deliver(const media::SampleBuffer& buffer)
    {
        if (buffer.mediaType() == media::MediaType::audio)
            return path->captureOutput(buffer);
        screen().parts().session.videoQueue.async([p = path, buffer] { p->captureOutput(buffer); });
        screen().parts().session.videoQueue.waitIdle();
    }
    // Hands a frame over and returns what the preview then holds (empty: nothing new).
    gpu::Image showFrame(const media::SampleBuffer& frame)
    {
        screen().filterView->setImage({});
        deliver(frame);
        return previewImage();
    }
    std::vector<CapturedFrame> takenFrames() { return still->frames(); }

    std::unique_ptr<StillFramesSpy> still;
    std::unique_ptr<RecordingSpy> recording;
    std::shared_ptr<FramePath> path;
};

} // namespace

TEST_F(FramePathTest, EachScreenRatioCropsTheFrameFromItsOwnOrigin)
{
    struct Case {
        int screenSize;
        int width, height; // of 160 × 120
        int firstColumn, firstRow;
    };
    const Case cases[] = {
        {0, 160, 120, 0, 0}, {1, 160, 90, 0, 15}, {2, 120, 120, 20, 0}, {3, 160, 107, 0, 7}, {7, 160, 120, 0, 0}, {-1, 160, 120, 0, 0},
    };
    FilterSettings::shared().setFilterOpacity(0); // the frame's own values
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenSize);
        screen().parts().previewControls.screenSize = c.screenSize;
        const gpu::Image shown = showFrame(gradientFrame(160, 120));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.pixelWidth(), c.width);
        EXPECT_EQ(shown.pixelHeight(), c.height);
        const QImage pixels = rendered(shown);
        EXPECT_EQ(qRed(pixels.pixel(5, 5)), c.firstColumn + 5);
        EXPECT_EQ(qGreen(pixels.pixel(5, 5)), c.firstRow + 5);
        // The recorder's look crops alike.
        const gpu::Image look = screen().parts().framePath.applyLiveLook(*screen().parts().framePath.makePreviewTexture(gradientFrame(160, 120).imageBuffer()));
        EXPECT_EQ(look.pixelWidth(), c.width);
        EXPECT_EQ(look.pixelHeight(), c.height);
    }
}

TEST_F(FramePathTest, ACameraSizedFrameReachesThePreviewReducedToTheViewsPixels)
{
    ASSERT_EQ(screen().filterView->size(), QSize(480, 358));
    struct Case {
        int screenSize;
        int width, height;
    };
    for (const Case c : {Case{0, 480, 360}, Case{1, 636, 358}, Case{2, 480, 480}}) {
        SCOPED_TRACE(c.screenSize);
        screen().parts().previewControls.screenSize = c.screenSize;
        const gpu::Image shown = showFrame(videoFrame(1920, 1440));
        EXPECT_EQ(shown.pixelWidth(), c.width);
        EXPECT_EQ(shown.pixelHeight(), c.height);
    }
}

// What the path asks of a camera that draws its frames: the preview's pixels through the ratio's
// crop, whole frames for a photo and the movie's size while the shutter is held. A frame drawn
// reduced before such a moment is shown, not kept.
TEST_F(FramePathTest, TheCameraDrawsWhatThePreviewShowsAndWholeFramesForWhatIsKept)
{
    ASSERT_EQ(screen().filterView->size(), QSize(480, 358));
    const media::Dimensions full{1920, 1440};
    struct Case {
        int screenSize;
        media::Dimensions needed;
    };
    for (const Case c : {Case{0, {480, 360}}, Case{1, {637, 478}}, Case{2, {640, 480}}, Case{3, {537, 403}}}) {
        screen().parts().previewControls.screenSize = c.screenSize;
        EXPECT_EQ(path->neededFrameSize(full), c.needed) << c.screenSize;
    }
    screen().parts().previewControls.screenSize = 0;
    path->setPreviewPixelSize(0, 0);
    EXPECT_EQ(path->neededFrameSize(full), full) << "no preview size: whole frames";
    path->updatePreviewPixelSize();

    // A photo asked for: whole frames until one is taken, which a reduced frame is not.
    const auto reduced = [](int w, int h) {
        return media::SampleBuffer::video(videoFrame(w, h).imageBuffer(), media::MediaTime(0, 600), media::MediaTime(1, 24),
                                          w / 1920.0);
    };
    screen().parts().session.deviceOrientation = 4;
    path->requestFrameCapture();
    EXPECT_EQ(path->neededFrameSize(full), full);
    EXPECT_FALSE(showFrame(reduced(480, 360)).isEmpty()) << "shown";
    EXPECT_TRUE(takenFrames().empty());
    EXPECT_TRUE(path->isPhotoTakeFrame.isSet());
    EXPECT_FALSE(showFrame(videoFrame(1920, 1440)).isEmpty());
    ASSERT_EQ(takenFrames().size(), 1u);
    EXPECT_EQ(takenFrames()[0].original->size(), QSizeF(1920, 1440));
    EXPECT_EQ(path->neededFrameSize(full), (media::Dimensions{480, 360}));

    // The shutter held: the movie's size, which a reduced frame does not reach.
    camera_settings::longPressVideoSetting() = 1;
    screen().parts().longPressRecording.isShutterButtonLongPressed = true;
    EXPECT_EQ(path->neededFrameSize(full), full);
    EXPECT_EQ(path->neededFrameSize({4032, 3024}), (media::Dimensions{1920, 1440}));
    auto recorder = std::make_shared<FakeRecorder>();
    screen().parts().longPressRecording.videoRecorder.set(recorder);
    screen().parts().longPressRecording.videoRecordView.set(std::make_shared<FakeIndicator>());
    deliver(reduced(480, 360));
    EXPECT_EQ(recorder->video, 0);
    deliver(videoFrame(1920, 1440));
    EXPECT_EQ(recorder->video, 1);
    screen().parts().longPressRecording.isShutterButtonLongPressed = false;
}

TEST_F(FramePathTest, PausedFramesAreDroppedExceptTheOneTakenAsAPhoto)
{
    screen().parts().shutter.isPreviewEffectPaused = true;
    EXPECT_TRUE(showFrame(videoFrame()).isEmpty());
    screen().parts().session.deviceOrientation = 1;
    path->requestFrameCapture();
    EXPECT_FALSE(showFrame(videoFrame()).isEmpty()) << "taken and shown";
    EXPECT_EQ(takenFrames().size(), 1u);
    EXPECT_FALSE(path->isPhotoTakeFrame.isSet());
    EXPECT_TRUE(showFrame(videoFrame()).isEmpty()) << "paused again";
    EXPECT_EQ(takenFrames().size(), 1u);
    EXPECT_TRUE(path->capturedOriginalImage.get().has_value());
    EXPECT_TRUE(log.contains("📸 [ViewController_Render] Captured original image from frame: (120.0, 160.0)"));
}

TEST_F(FramePathTest, APhotoFromAFrameIsTurnedByTheDeviceOrientationAndMirroredAtTheFront)
{
    struct Case {
        int orientation, position;
        const char* corner; // where the frame's top left ends up
        bool swapped;
    };
    const Case cases[] = {
        {1, 1, "tr", true},  // EXIF 6: turned a quarter clockwise
        {2, 1, "bl", true},  // EXIF 8: a quarter counter-clockwise
        {3, 1, "br", false}, // EXIF 3: half a turn
        {4, 1, "tl", false}, // as it is
        {5, 1, "tl", false},
        {0, 1, "tl", false},
        {2, 2, "br", true},  // front, upside down: EXIF 8 and the mirror
        {4, 2, "tr", false}, // front: the mirror alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + "/" + std::to_string(c.position));
        log.clear();
        screen().parts().session.deviceOrientation = c.orientation;
        screen().parts().session.cameraPosition = c.position;
        path->requestFrameCapture();
        screen().parts().session.deviceOrientation = 1; // turned again before the frame came
        screen().parts().session.cameraPosition = 1;
        deliver(gradientFrame(64, 48));
        const auto taken = takenFrames();
        ASSERT_FALSE(taken.empty());
        const CapturedFrame& frame = taken.back();
        EXPECT_EQ(frame.deviceOrientation, c.orientation);
        EXPECT_EQ(frame.cameraPosition, c.position);
        EXPECT_EQ(frame.frame.pixelWidth(), 64) << "the unprocessed frame as it came";
        ASSERT_TRUE(frame.original);
        const QImage original = frame.original->uprightBitmap();
        EXPECT_EQ(original.size(), c.swapped ? QSize(48, 64) : QSize(64, 48));
        EXPECT_EQ(markCorner(original), c.corner);
        EXPECT_EQ(log.contains("📸 [ViewController_Render] Applied front camera mirroring"), c.position == 2);
        EXPECT_TRUE(log.contains("📸 [ViewController_Render] Applying rotation for deviceOrientation: " + std::to_string(c.orientation)));
    }
}

TEST_F(FramePathTest, ARunningLongExposureFreezesThePreview)
{
    struct Case {
        int mode;
        bool started, shown;
    };
    for (const Case c : {Case{2, true, false}, Case{2, false, true}, Case{0, true, true}, Case{1, true, true}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.started ? " started" : ""));
        log.clear();
        screen().parts().cameraModes.cameraMode = c.mode;
        screen().parts().cameraModes.liveCaptureStart = c.started;
        EXPECT_EQ(!showFrame(videoFrame()).isEmpty(), c.shown);
        EXPECT_EQ(log.contains("longExposure capture"), !c.shown);
    }
}

TEST_F(FramePathTest, ALongExposureCollectsTheCamerasFramesBeforeAnyLook)
{
    // A black and white film on the preview: the exposure keeps the frames' own colours.
    FilterSettings::shared().setFilterName("KD TMax 100.jpg");
    FilterSettings::shared().setFilterOpacity(1);
    auto& exposure = screen().parts().shutter.stillCapture().longExposure();
    screen().parts().cameraModes.cameraMode = 1;
    screen().parts().cameraModes.liveCaptureStart = true;
    exposure.begin();
    deliver(gradientFrame(64, 48));
    EXPECT_EQ(exposure.finish().count(), 0) << "only in long-exposure mode";

    screen().parts().cameraModes.cameraMode = 2;
    exposure.begin();
    for (int i = 0; i < 3; ++i)
        deliver(gradientFrame(64, 48));
    const auto frames = exposure.finish();
    EXPECT_EQ(frames.count(), 3);
    const auto mean = frames.mean();
    ASSERT_TRUE(mean);
    const QImage picture = rendered(gpu::Image::fromBuffer(*mean, true));
    EXPECT_EQ(picture.size(), QSize(64, 48)) << "the camera's frame, uncropped and unturned";
    EXPECT_EQ(QColor(picture.pixel(40, 20)), QColor(40, 20, 77)) << "the frame's colours, no film";
}

TEST_F(FramePathTest, HoldingTheShutterFeedsTheRecorderOnceItAndItsIndicatorExist)
{
    const int& setUps = recording->setUps;
    camera_settings::longPressVideoSetting() = 1;
    screen().parts().longPressRecording.isShutterButtonLongPressed = true;

    // No recorder yet: one set-up waits however many frames come, and the frames are shown.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(showFrame(videoFrame()).isEmpty());
    kiplo::testing::runMainQueue();
    EXPECT_EQ(setUps, 1);
    EXPECT_FALSE(showFrame(videoFrame()).isEmpty());
    kiplo::testing::runMainQueue();
    EXPECT_EQ(setUps, 2) << "the next frame after a set-up that made nothing asks again";

    // With both: every buffer goes to the recorder, the indicator blinks, the preview is left
    // to the recorder.
    auto recorder = std::make_shared<FakeRecorder>();
    auto indicator = std::make_shared<FakeIndicator>();
    screen().parts().longPressRecording.videoRecorder.set(recorder);
    screen().parts().longPressRecording.videoRecordView.set(indicator);
    EXPECT_TRUE(showFrame(videoFrame()).isEmpty());
    deliver(soundBuffer());
    EXPECT_EQ(recorder->video, 1);
    EXPECT_EQ(recorder->audio, 1);
    EXPECT_EQ(indicator->blinks, 2);
    // The recorded height is 1920 × the ratio's factor.
    struct Factor {
        int screenSize;
        double factor;
    };
    for (const Factor f : {Factor{0, 0.75}, Factor{1, 0.5625}, Factor{2, 1.0}, Factor{3, 2.0 / 3.0}, Factor{7, 0.75}}) {
        screen().parts().previewControls.screenSize = f.screenSize;
        deliver(soundBuffer());
        EXPECT_DOUBLE_EQ(recorder->factor, f.factor) << f.screenSize;
    }
    recorder->video = 1;
    recorder->audio = 1;

    // Released while recording: the next buffer ends the recording and is shown.
    recorder->recording = true;
    screen().parts().longPressRecording.isShutterButtonLongPressed = false;
    EXPECT_FALSE(showFrame(videoFrame()).isEmpty());
    EXPECT_EQ(indicator->stops, 1);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_FALSE(showFrame(videoFrame()).isEmpty());
    EXPECT_EQ(recorder->ends, 1) << "no second end";

    // Long-press video off (only the integer 1 is on): holding records nothing.
    for (const Value& v : {Value(true), Value(0), Value("1")}) {
        UserDefaults::standard().set("key_longPressVideo", v);
        screen().parts().longPressRecording.isShutterButtonLongPressed = true;
        EXPECT_FALSE(showFrame(videoFrame()).isEmpty());
    }
    EXPECT_EQ(recorder->video, 1);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(setUps, 2);
}

TEST_F(FramePathTest, SoundOnlyReachesTheRecordingStep)
{
    EXPECT_TRUE(showFrame(soundBuffer()).isEmpty());
    kiplo::testing::runMainQueue();
    EXPECT_FALSE(log.contains("Failed to create preview texture"));
    // A video buffer without a picture, or with one that cannot be wrapped.
    EXPECT_TRUE(showFrame(media::SampleBuffer::video({}, {}, {})).isEmpty());
    EXPECT_FALSE(log.contains("Failed to create preview texture"));
    EXPECT_TRUE(showFrame(media::SampleBuffer::video(gpu::PixelBuffer(8, 8, gpu::PixelFormat::GrayF32), {}, {})).isEmpty());
    EXPECT_TRUE(log.contains("Failed to create preview texture"));
    EXPECT_FALSE(showFrame(videoFrame()).isEmpty()) << "the next frame goes through";
}

TEST_F(FramePathTest, ThePortraitIconFollowsFacesOnlyInDepthMode)
{
    setAlpha(screen().outlets().portrait_icon, 1);
    deliver(videoFrame());
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0) << "depth mode off: transparent after a frame";

    // Depth mode: every fifth frame looks for faces on a small grey copy.
    screen().parts().session.enableDepthMap = true;
    const auto people = videoFrame(1280, 960);
    gpu::PixelBuffer grey(1280, 960, gpu::PixelFormat::BGRA8);
    std::fill(grey.data(), grey.data() + grey.stride() * 960, uint8_t(128));
    const auto empty = media::SampleBuffer::video(grey, {}, {});
    for (int i = 0; i < 4; ++i)
        deliver(people);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0) << "not yet the fifth";
    deliver(people);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 1.0) << "the scene's people";
    for (int i = 0; i < 5; ++i)
        deliver(empty);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0) << "no face";
    EXPECT_EQ(path->frameCounter, 10u);
}

TEST_F(FramePathTest, EveryTenthSynchronisedCollectionShowsWhetherItHoldsFaces)
{
    // Collections of a real synchroniser over the depth camera, with and without the face output.
    CameraEnv depth("back,depth");
    auto collect = [](bool faces) {
        DispatchQueue queue("test.collections");
        media::CaptureSession session;
        session.beginConfiguration();
        session.setSessionPreset(media::SessionPreset::vga640x480);
        session.addInput(media::CaptureDeviceInput::create(
            media::CaptureDevice::defaultDevice(media::DeviceType::dualWide, media::MediaType::video, media::DevicePosition::back)));
        session.addInput(media::CaptureDeviceInput::create(media::CaptureDevice::defaultDevice(media::MediaType::audio)));
        FramePath::SynchronizedOutputs outputs{media::VideoDataOutput::create(), media::AudioDataOutput::create(),
                                               media::MetadataOutput::create()};
        std::vector<std::shared_ptr<media::CaptureOutput>> all{outputs.video, outputs.audio};
        session.addOutput(outputs.video);
        session.addOutput(outputs.audio);
        if (faces) {
            session.addOutput(outputs.metadata);
            all.push_back(outputs.metadata);
        }
        session.commitConfiguration();
        if (faces)
            outputs.metadata->setMetadataObjectTypes({media::MetadataObjectType::face});
        auto sync = media::OutputSynchronizer::create(all);
        struct Sink : media::OutputSynchronizerDelegate {
            std::mutex m;
            std::vector<media::SynchronizedDataCollection> got;
            void didOutput(media::OutputSynchronizer&, const media::SynchronizedDataCollection& c) override
            {
                std::lock_guard lock(m);
                got.push_back(c);
            }
        };
        auto sink = std::make_shared<Sink>();
        sync->setDelegate(sink, media::deliverOn(queue));
        session.startRunning();
        kiplo::testing::pumpUntil([&] {
            std::lock_guard lock(sink->m);
            return sink->got.size() >= 10;
        });
        session.stopRunning();
        queue.waitIdle();
        std::lock_guard lock(sink->m);
        return std::make_pair(sink->got, outputs);
    };
    const auto [withFaces, facesOutputs] = collect(true);
    const auto [without, plainOutputs] = collect(false);
    ASSERT_GE(withFaces.size(), 10u);
    ASSERT_GE(without.size(), 10u);

    FramePath& frames = *path;
    screen().parts().session.enableDepthMap = true;
    setAlpha(screen().outlets().portrait_icon, 0);
    for (int i = 0; i < 9; ++i)
        frames.dataOutputSynchronizer(withFaces[size_t(i)], facesOutputs);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0) << "only every tenth collection is looked at";
    screen().filterView->setImage({});
    frames.dataOutputSynchronizer(withFaces[9], facesOutputs);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 1.0);
    EXPECT_FALSE(previewImage().isEmpty()) << "the collection's frame is shown";
    for (int i = 0; i < 10; ++i)
        frames.dataOutputSynchronizer(without[size_t(i)], facesOutputs);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0);

    screen().parts().session.enableDepthMap = false;
    setAlpha(screen().outlets().portrait_icon, 1);
    frames.dataOutputSynchronizer(withFaces[0], facesOutputs);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(alpha(screen().outlets().portrait_icon), 0.0) << "depth mode off: every collection hides it";
}

TEST_F(FramePathTest, TheNextFrameWearsTheFilmOfTheSharedSettings)
{
    auto& film = FilterSettings::shared();
    film.setFilterName("KD TMax 100.jpg");
    film.setFilterOpacity(1);
    EXPECT_LE(colourfulness(rendered(showFrame(videoFrame()))), 3) << "black and white";
    film.setFilterName("Nature.png");
    EXPECT_GT(colourfulness(rendered(showFrame(videoFrame()))), 60) << "natural colour";

    // Not a number: the default strength 0.7.
    UserDefaults::standard().set("key_filterOpacity", Value("strong"));
    EXPECT_FLOAT_EQ(preview::FilmChoice::current().opacity, 0.7f);
}

TEST_F(FramePathTest, AFilmWithoutATableKeepsThePreviousLookAndIsReportedOnce)
{
    const std::string line = "⚠️ [ViewController] no lookup table named \"Missing.jpg\": the previous look stays";
    auto& film = FilterSettings::shared();
    film.setFilterOpacity(1);
    // None loaded yet: the frame unlooked.
    film.setFilterName("Missing.jpg");
    const QImage unlooked = rendered(showFrame(gradientFrame(64, 48)));
    EXPECT_EQ(unlooked.pixelColor(40, 30), QColor(40, 30, 77));
    // A table, then the bad name again: the table stays.
    film.setFilterName("KD TMax 100.jpg");
    deliver(gradientFrame(64, 48));
    film.setFilterName("Missing.jpg");
    EXPECT_LE(colourfulness(rendered(showFrame(videoFrame()))), 3) << "the black-and-white table stays";
    EXPECT_EQ(FilmProcessing::cachedLutName(), "KD TMax 100.jpg");
    deliver(videoFrame());
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2) << "once for each time the name was chosen";
}
