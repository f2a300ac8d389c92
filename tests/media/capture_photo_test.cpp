// Still photos: the delegate callback sequence, processed JPEG / uncompressed data, RAW as DNG,
// depth and portrait matte, and the failures a caller must see as errors.

#include "capture_test_support.h"

#include "Slowdown.h"
#include "TestSupport.h"
#include "media/capture/Dng.h"
#include "media/capture/PhotoOutput.h"
#include "media/capture/SystemSound.h"
#include "media/metadata/PortraitMatteData.h"
#include "platform/BackgroundWork.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kiplo::media {
namespace {

using testing::CaptureEnv;

// Records the callbacks of one capture.
class Recorder : public PhotoCaptureDelegate {
public:
    // Pairs a photo with the error delivered beside it. An entry is stored for failed photos too,
    // so a test must look at `error` before it trusts the photo.
    struct Photo {
        CapturePhoto photo;
        std::optional<CaptureError> error;
    };
    // Guards the fields below, which the callbacks write on the output's queue. Tests read them
    // without it once wait() has returned true, which relies on didFinishCapture being the last
    // callback of a capture.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> calls;
    std::vector<Photo> photos;
    std::optional<CaptureError> finishError;
    // The condition behind `cv`, so a capture that ended before wait() was called is not missed.
    // It is never set back, which makes a recorder good for waiting on one capture only.
    bool finished = false;
    // The thread that ran didFinishCapture, kept so a test can tell that delegates are not called
    // on its own thread.
    std::thread::id thread;

    void willBeginCapture(PhotoOutput&, const ResolvedPhotoSettings&) override { add("willBegin"); }
    void willCapturePhoto(PhotoOutput&, const ResolvedPhotoSettings&) override { add("willCapture"); }
    void didCapturePhoto(PhotoOutput&, const ResolvedPhotoSettings&) override { add("didCapture"); }
    // RAW photos are recorded under a name of their own, so the list of calls also proves the
    // order of RAW and processed photo.
    void didFinishProcessingPhoto(PhotoOutput&, const CapturePhoto& p, const std::optional<CaptureError>& e) override
    {
        std::lock_guard lock(m);
        calls.push_back(p.isRawPhoto ? "didFinishProcessing(raw)" : "didFinishProcessing");
        photos.push_back({p, e});
    }
    // The error and the thread are stored under the same lock as `finished`, so whoever wakes from
    // wait() sees them complete.
    void didFinishCapture(PhotoOutput&, const ResolvedPhotoSettings&, const std::optional<CaptureError>& e) override
    {
        std::lock_guard lock(m);
        calls.push_back("didFinishCapture");
        finishError = e;
        finished = true;
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // Gives false when the capture has not ended after 120 seconds, stretched for slow sanitizer
    // builds. The predicate also covers spurious wake-ups.
    bool wait()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(120) * kiplo::testing::sanitizerSlowdown(), [&] { return finished; });
    }

private:
    void add(const char* c)
    {
        std::lock_guard lock(m);
        calls.push_back(c);
    }
};

// A running session with a photo output on the given camera.
struct PhotoRig {
    // Session, output and device live and die together. `photo` and `device` are shared pointers,
    // so a capture under way may outlast the rig.
    CaptureSession session;
    std::shared_ptr<PhotoOutput> photo = PhotoOutput::create();
    std::shared_ptr<CaptureDevice> device;

    // Preset, input and output are set between begin and commit, so the session takes them as one
    // change and starts only when the configuration is complete. With `run` false the session is
    // built but left stopped, for the test of a request to a session that does not run.
    explicit PhotoRig(std::shared_ptr<CaptureDevice> dev, SessionPreset preset = SessionPreset::vga640x480, bool run = true)
        : device(std::move(dev))
    {
        session.beginConfiguration();
        session.setSessionPreset(preset);
        session.addInput(CaptureDeviceInput::create(device));
        session.addOutput(photo);
        session.commitConfiguration();
        if (run)
            session.startRunning();
    }
    // Blocks until the delegate hears didFinishCapture. EXPECT is used because gtest's ASSERT
    // needs a function returning void; after a timeout the recorder is still returned, which is
    // why callers assert the number of photos before indexing them.
    std::shared_ptr<Recorder> shoot(const PhotoSettings& s)
    {
        auto r = std::make_shared<Recorder>();
        photo->capturePhoto(s, r);
        EXPECT_TRUE(r->wait());
        return r;
    }
};

// Decodes to 8-bit BGR and turns the picture by the orientation stored in the file. Data that
// cannot be decoded gives an empty matrix, not an exception.
cv::Mat decode(const std::vector<uint8_t>& data) { return cv::imdecode(data, cv::IMREAD_COLOR); }

TEST(CapturePhotoOutput, ProcessedPhotoInCallbackOrderAsJpeg)
{
    CaptureEnv env("back");
    auto sounds = std::make_shared<RecordingSoundSink>();
    // Set before the first shot, so the shutter clicks are recorded and can be counted at the end,
    // one for each of the two codecs.
    SystemSound::setSink(sounds);
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    rig.photo->connection(MediaType::video)->setVideoOrientation(VideoOrientation::portrait);
    // Asking for HEVC also has to end in a JPEG file: both rounds expect the file type
    // public.jpeg.
    for (VideoCodecType codec : {VideoCodecType::jpeg, VideoCodecType::hevc}) {
        auto r = rig.shoot(PhotoSettings::withCodec(codec));
        EXPECT_EQ(r->calls, (std::vector<std::string>{"willBegin", "willCapture", "didCapture", "didFinishProcessing", "didFinishCapture"}));
        ASSERT_EQ(r->photos.size(), 1u);
        const auto& p = r->photos[0];
        ASSERT_FALSE(p.error);
        EXPECT_FALSE(r->finishError);
        EXPECT_NE(r->thread, std::this_thread::get_id()) << "delegates run on the output's queue";
        EXPECT_EQ(p.photo.fileType, "public.jpeg");
        // In EXIF, orientation 6 asks the viewer for a quarter turn clockwise. The pixel buffer
        // itself is not turned, hence its width of 640 on the next line.
        EXPECT_EQ(p.photo.metadata.orientation, 6u) << "portrait connection";
        EXPECT_EQ(p.photo.pixelBuffer.width(), 640);
        const auto data = p.photo.fileDataRepresentation();
        ASSERT_TRUE(data);
        // Stored as the sensor sees it, shown upright by the orientation the file carries.
        const cv::Mat stored = cv::imdecode(*data, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.cols, 640);
        EXPECT_EQ(stored.rows, 480);
        // decode() honours the orientation that the read above ignored, so the stored 640×480
        // comes out as 480×640.
        const cv::Mat shown = decode(*data);
        EXPECT_EQ(shown.cols, 480);
        EXPECT_EQ(shown.rows, 640);
        EXPECT_FALSE(readPortraitMatte(*data)) << "no matte asked for";
        EXPECT_EQ(p.photo.resolvedSettings.photoDimensions, (Dimensions{640, 480}));
    }
    // Every photo is heard, in every locale.
    EXPECT_EQ(sounds->played(), (std::vector<std::string>{"shutter_click.wav", "shutter_click.wav"}));
}

// A photo still rendering when its output is let go is finished, and the process (whose exit
// tears down what rendering reads) knows to wait for it.
TEST(CapturePhotoOutput, APhotoInFlightIsFinishedAndHeldAgainstTheProcessEnd)
{
    CaptureEnv env("back");
    // Stops the capture at its first callback. The output's queue blocks on `gate` for as long as
    // the test holds it, which keeps the photo in flight for certain instead of by timing.
    class Held : public Recorder {
    public:
        std::mutex gate;
        void willBeginCapture(PhotoOutput& o, const ResolvedPhotoSettings& s) override
        {
            std::lock_guard wait(gate); // held by the test until it lets the capture go on
            Recorder::willBeginCapture(o, s);
        }
    };
    auto rig = std::make_unique<PhotoRig>(CaptureDevice::defaultDevice(MediaType::video));
    auto r = std::make_shared<Held>();
    // Has to be taken before capturePhoto, or the capture could pass the gate before the test
    // looks at the background work.
    std::unique_lock hold(r->gate);
    // A baseline, so that work left over from elsewhere in the process does not spoil the count.
    const int before = BackgroundWork::inProgress();
    rig->photo->capturePhoto(PhotoSettings::withCodec(VideoCodecType::jpeg), r);
    // The count is read right after capturePhoto returns, so the work must be registered in that
    // call and not only once the queue gets to it.
    EXPECT_EQ(BackgroundWork::inProgress(), before + 1);
    // The gate is still closed, so the wait must run out and report that the process is not idle.
    EXPECT_FALSE(BackgroundWork::waitUntilIdle(0.05));
    std::weak_ptr<PhotoOutput> output = rig->photo;
    // Lets go of the session and of the rig's hold on the output while the capture is blocked.
    // This must not wait for the capture: the gate opens only on the next line, so waiting here
    // would deadlock.
    rig.reset();
    hold.unlock();
    // Idle is expected only after the photo is done, and the checks below then show that it was
    // finished properly and not dropped.
    EXPECT_TRUE(BackgroundWork::waitUntilIdle(60 * kiplo::testing::sanitizerSlowdown()));
    ASSERT_TRUE(r->wait());
    EXPECT_EQ(r->calls.back(), "didFinishCapture");
    EXPECT_FALSE(r->finishError);
    ASSERT_EQ(r->photos.size(), 1u);
    EXPECT_FALSE(r->photos[0].error);
}

TEST(CapturePhotoOutput, HevcIsListedUnlessTheCameraLacksIt)
{
    // HEVC is there unless "nohevc" takes it away, and JPEG stays in both cases.
    for (const auto& [caps, listed] : std::vector<std::pair<std::string, bool>>{{"back", true}, {"back,nohevc", false}}) {
        CaptureEnv env(caps);
        PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
        const auto codecs = rig.photo->availablePhotoCodecTypes();
        // Counting instead of searching also catches a codec that is listed twice.
        EXPECT_EQ(std::count(codecs.begin(), codecs.end(), VideoCodecType::hevc), listed ? 1 : 0) << caps;
        EXPECT_EQ(std::count(codecs.begin(), codecs.end(), VideoCodecType::jpeg), 1) << caps;
    }
}

TEST(CapturePhotoOutput, EachShotHasItsOwnSensorNoise)
{
    CaptureEnv env("back,raw");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    const auto format = rig.photo->availableRawPhotoPixelFormatTypes().front();
    // Each shot gets newly made settings, because an output refuses settings that were already
    // used.
    const auto first = rig.shoot(PhotoSettings::withRawPixelFormat(format));
    const auto second = rig.shoot(PhotoSettings::withRawPixelFormat(format));
    ASSERT_EQ(first->photos.size(), 1u);
    ASSERT_EQ(second->photos.size(), 1u);
    // The same scene, never the same bytes: two presses are two photos.
    EXPECT_NE(*first->photos[0].photo.fileDataRepresentation(), *second->photos[0].photo.fileDataRepresentation());
    // The noise changes single pixels but hardly the average: over the whole picture the two shots
    // may differ by one level of brightness at most.
    const auto a = testing::channelMeans(first->photos[0].photo.pixelBuffer), b = testing::channelMeans(second->photos[0].photo.pixelBuffer);
    EXPECT_NEAR(a.luma(), b.luma(), 1);
}

// A large photo needs the switch on the output and the one in the request. The request asks for it
// both times; only the output's switch changes between the two shots, taking the width from 1920
// to 4032.
TEST(CapturePhotoOutput, HighResolutionNeedsBothSwitches)
{
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video), SessionPreset::photo);
    PhotoSettings s;
    s.highResolutionPhotoEnabled = true;
    // The size is a box to fit into, not the result: a 4:3 picture in 512×512 comes out as 512
    // wide and 512 × 3 / 4 = 384 high.
    s.previewPhotoFormat = PhotoSettings::PreviewFormat{pixelformat::BGRA32, 512, 512};
    auto low = rig.shoot(s);
    ASSERT_EQ(low->photos.size(), 1u);
    EXPECT_EQ(low->photos[0].photo.pixelBuffer.width(), 1920) << "the output's switch is off";
    EXPECT_EQ(low->photos[0].photo.previewPixelBuffer.width(), 512);
    EXPECT_EQ(low->photos[0].photo.previewPixelBuffer.height(), 384);

    rig.photo->setHighResolutionCaptureEnabled(true);
    // from() carries the options over into settings that count as unused; passing `s` a second
    // time would be refused.
    auto high = rig.shoot(PhotoSettings::from(s));
    ASSERT_EQ(high->photos.size(), 1u);
    EXPECT_EQ(high->photos[0].photo.pixelBuffer.width(), 4032);
    EXPECT_EQ(high->photos[0].photo.pixelBuffer.height(), 3024);
}

TEST(CapturePhotoOutput, UncompressedPhotoHasDecodableFileData)
{
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    auto r = rig.shoot(PhotoSettings::withPixelFormat(pixelformat::BGRA32));
    ASSERT_EQ(r->photos.size(), 1u);
    ASSERT_FALSE(r->photos[0].error);
    const CapturePhoto& photo = r->photos[0].photo;
    EXPECT_EQ(photo.fileType, "public.tiff");
    const auto data = photo.fileDataRepresentation();
    ASSERT_TRUE(data);
    // Every pixel as delivered, its channels in their places.
    const cv::Mat read = decode(*data);
    ASSERT_EQ(read.cols, 640);
    ASSERT_EQ(read.rows, photo.pixelBuffer.height());
    // The loop below steps four bytes per pixel with blue first, which holds only for this format.
    ASSERT_EQ(photo.pixelBuffer.format(), gpu::PixelFormat::BGRA8);
    // Mismatches are counted so that a wrong picture gives one failure instead of one per channel.
    // OpenCV's BGR order matches the first three bytes of BGRA, so the same index c serves both
    // sides; the alpha byte is left out.
    int differing = 0;
    for (int y = 0; y < read.rows; ++y)
        for (int x = 0; x < read.cols; ++x)
            for (int c = 0; c < 3; ++c)
                differing += read.at<cv::Vec3b>(y, x)[c] != photo.pixelBuffer.row(y)[x * 4 + c];
    // Not one byte may differ, which a lossy file format could not promise.
    EXPECT_EQ(differing, 0);
}

// One exposure yields two photos. The callbacks before processing come once, then the RAW is
// delivered ahead of the processed photo, so index 0 is the DNG and index 1 the JPEG.
TEST(CapturePhotoOutput, RawPlusProcessedGivesDngFirst)
{
    CaptureEnv env("back,raw");
    auto sounds = std::make_shared<RecordingSoundSink>();
    SystemSound::setSink(sounds);
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    const auto formats = rig.photo->availableRawPhotoPixelFormatTypes();
    ASSERT_FALSE(formats.empty());
    EXPECT_TRUE(PhotoOutput::isBayerRAWPixelFormat(formats[0]));
    EXPECT_FALSE(rig.photo->isAppleProRAWSupported());
    auto r = rig.shoot(PhotoSettings::withRawPixelFormat(formats[0], VideoCodecType::jpeg));
    EXPECT_EQ(r->calls, (std::vector<std::string>{"willBegin", "willCapture", "didCapture", "didFinishProcessing(raw)",
                                                  "didFinishProcessing", "didFinishCapture"}));
    ASSERT_EQ(r->photos.size(), 2u);
    const auto& raw = r->photos[0].photo;
    const auto& processed = r->photos[1].photo;
    // Counts both files of the request, the RAW and the processed one, and is known from the RAW's
    // own settings.
    EXPECT_EQ(raw.resolvedSettings.expectedPhotoCount, 2);
    EXPECT_EQ(raw.fileType, "com.adobe.raw-image");
    ASSERT_TRUE(raw.fileDataRepresentation());
    std::string why;
    // `why` receives the reason for a refusal and is printed when the assertion fails.
    auto dng = decodeDng(*raw.fileDataRepresentation(), &why);
    ASSERT_TRUE(dng) << why;
    ASSERT_EQ(dng->image.width(), processed.pixelBuffer.width());
    EXPECT_EQ(raw.pixelBuffer.width(), processed.pixelBuffer.width()) << "RAW photos carry their developed picture";
    // Developed with its as-shot neutral, the RAW looks like the processed photo.
    const auto a = testing::channelMeans(dng->image), b = testing::channelMeans(processed.pixelBuffer);
    // The two pictures take different paths, one through the DNG file and its development, so the
    // channel means may differ by up to 3 levels.
    EXPECT_NEAR(a.r, b.r, 3);
    EXPECT_NEAR(a.g, b.g, 3);
    EXPECT_NEAR(a.b, b.b, 3);
    EXPECT_GT(dng->info.iso, 0);
    EXPECT_EQ(sounds->count(SystemSound::shutterClick()), 1) << "one click for the one exposure of both photos";
}

TEST(CapturePhotoOutput, ProRawWhereTheCameraHasIt)
{
    CaptureEnv env("back,proraw");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    ASSERT_TRUE(rig.photo->isAppleProRAWSupported());
    // Being supported is not enough: until ProRAW is enabled on the output, the first RAW format
    // offered is not a ProRAW one.
    EXPECT_FALSE(PhotoOutput::isAppleProRAWPixelFormat(rig.photo->availableRawPhotoPixelFormatTypes().front()));
    rig.photo->setAppleProRAWEnabled(true);
    // Read again because enabling ProRAW changes the list; the format looked up before would be of
    // the other kind.
    const auto f = rig.photo->availableRawPhotoPixelFormatTypes().front();
    EXPECT_TRUE(PhotoOutput::isAppleProRAWPixelFormat(f));
    auto r = rig.shoot(PhotoSettings::withRawPixelFormat(f, VideoCodecType::hevc));
    // As with plain RAW, the RAW photo is first and the processed one second, although the codec
    // asked for is HEVC here.
    ASSERT_EQ(r->photos.size(), 2u);
    EXPECT_TRUE(r->photos[0].photo.isRawPhoto);
    EXPECT_FALSE(r->photos[1].photo.isRawPhoto);
}

// A request that cannot be served still runs to its end, so a caller waiting for didFinishCapture
// is never left hanging. The error arrives twice, with the photo and with the end of the capture.
TEST(CapturePhotoOutput, RequestsThatCannotBeServedEndWithErrors)
{
    // `running` decides whether the rig starts its session, and `settings` makes new settings for
    // the row, as used ones would fail for a reason of their own.
    struct Case {
        const char* what;
        std::string caps;
        bool running;
        std::function<PhotoSettings(PhotoRig&)> settings;
        CaptureError::Code code;
    };
    // Rows that test the request run a live session, and the row with the stopped session sends
    // default settings, so that each error code has one cause.
    const std::vector<Case> cases = {
        {"RAW on a camera without RAW", "back", true,
         [](PhotoRig&) { return PhotoSettings::withRawPixelFormat(pixelformat::bayerRGGB14); }, CaptureError::Code::unsupportedSettings},
        {"session not running", "back", false, [](PhotoRig&) { return PhotoSettings(); }, CaptureError::Code::sessionNotRunning},
        {"depth not enabled on the output", "back,depth", true,
         [](PhotoRig&) {
             PhotoSettings s;
             s.depthDataDeliveryEnabled = true;
             return s;
         },
         CaptureError::Code::unsupportedSettings},
        {"unknown pixel format", "back", true, [](PhotoRig&) { return PhotoSettings::withPixelFormat(pixelformat::YUV420f); },
         CaptureError::Code::unsupportedSettings},
    };
    // One sink for the whole table: a click in any of the rows would show up in the check after
    // the loop.
    auto sounds = std::make_shared<RecordingSoundSink>();
    SystemSound::setSink(sounds);
    for (const auto& c : cases) {
        CaptureEnv env(c.caps);
        PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video), SessionPreset::vga640x480, c.running);
        auto r = rig.shoot(c.settings(rig));
        // The three callbacks about the exposure are missing, as none takes place; exactly one
        // photo callback remains to carry the error.
        EXPECT_EQ(r->calls, (std::vector<std::string>{"didFinishProcessing", "didFinishCapture"})) << c.what;
        ASSERT_TRUE(r->finishError) << c.what;
        EXPECT_EQ(r->finishError->code, c.code) << c.what;
        ASSERT_EQ(r->photos.size(), 1u);
        EXPECT_TRUE(r->photos[0].error) << c.what;
        // A failed photo must give no file data at all, so a caller cannot store an empty or
        // partial file by mistake.
        EXPECT_FALSE(r->photos[0].photo.fileDataRepresentation()) << c.what;
    }
    EXPECT_TRUE(sounds->played().empty()) << "no photo was taken";
}

TEST(CapturePhotoOutput, SettingsCannotBeReused)
{
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    PhotoSettings s;
    // The first use succeeds and the second use of the same object fails, although nothing in it
    // was changed in between. A copy made by from() is accepted again.
    EXPECT_FALSE(rig.shoot(s)->finishError);
    auto again = rig.shoot(s);
    ASSERT_TRUE(again->finishError);
    EXPECT_EQ(again->finishError->code, CaptureError::Code::unsupportedSettings);
    EXPECT_FALSE(rig.shoot(PhotoSettings::from(s))->finishError);
}

TEST(CapturePhotoOutput, DepthAndPortraitMatteOnDepthCameras)
{
    CaptureEnv env("back,depth");
    {
        // Depth belongs to the dual-wide camera even when the capability is on. On the wide camera
        // the switch is ignored, so reading it back is the way to notice. The block ends this rig
        // before the next one is built.
        PhotoRig wide(CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back));
        EXPECT_FALSE(wide.photo->isDepthDataDeliverySupported());
        wide.photo->setDepthDataDeliveryEnabled(true);
        EXPECT_FALSE(wide.photo->isDepthDataDeliveryEnabled());
    }
    PhotoRig rig(CaptureDevice::defaultDevice(DeviceType::dualWide, MediaType::video, DevicePosition::back));
    ASSERT_TRUE(rig.photo->isDepthDataDeliverySupported());
    ASSERT_TRUE(rig.photo->isPortraitEffectsMatteDeliverySupported());
    // Delivery needs the output's switches and the request's flags together; the output has to be
    // switched on before the request is made.
    rig.photo->setDepthDataDeliveryEnabled(true);
    rig.photo->setPortraitEffectsMatteDeliveryEnabled(true);
    PhotoSettings s = PhotoSettings::withCodec(VideoCodecType::hevc);
    s.depthDataDeliveryEnabled = true;
    s.portraitEffectsMatteDeliveryEnabled = true;
    auto r = rig.shoot(s);
    ASSERT_EQ(r->photos.size(), 1u);
    const auto& p = r->photos[0].photo;
    ASSERT_TRUE(p.depthData);
    EXPECT_EQ(p.depthData->depthDataMap.format(), gpu::PixelFormat::GrayF32);
    ASSERT_TRUE(p.portraitEffectsMatte);
    // The matte holds one byte per pixel, 255 for a person and 0 for none. It is 320 wide, so the
    // probe at 0.39 of the width reads column int(124.8) = 124, in the row three quarters of the
    // way down.
    const auto& matte = p.portraitEffectsMatte->mattingImage;
    EXPECT_EQ(matte.width(), 320);
    // The people stand in the middle; the sky above them is not a person.
    EXPECT_EQ(matte.row(matte.height() * 3 / 4)[int(matte.width() * 0.39)], 255);
    // Column 160 of 320, two rows below the top edge: the same middle of the picture, but above
    // the people.
    EXPECT_EQ(matte.row(2)[matte.width() / 2], 0);

    // The JPEG keeps the matte as delivered, unless asked not to.
    const auto stored = readPortraitMatte(*p.fileDataRepresentation());
    ASSERT_TRUE(stored) << describe(stored.error());
    // The sizes have to agree before the rows are compared, or memcmp would read beyond the
    // shorter one.
    ASSERT_EQ(stored->width(), matte.width());
    ASSERT_EQ(stored->height(), matte.height());
    // Every seventh row is enough of a sample. Rows are compared separately and only for the
    // matte's width, so any padding at the end of a row does not count.
    for (int y = 0; y < matte.height(); y += 7)
        ASSERT_EQ(std::memcmp(stored->row(y), matte.row(y), size_t(matte.width())), 0) << "row " << y;
    PhotoSettings bare = PhotoSettings::from(s);
    // Only the embedding is switched off. The matte must still arrive with the photo object, while
    // the file has to report noMatte instead of some read failure.
    bare.embedsPortraitEffectsMatteInPhoto = false;
    auto without = rig.shoot(bare);
    ASSERT_EQ(without->photos.size(), 1u);
    EXPECT_TRUE(without->photos[0].photo.portraitEffectsMatte);
    EXPECT_EQ(readPortraitMatte(*without->photos[0].photo.fileDataRepresentation()).error(), MatteReadError::noMatte);
}

TEST(CaptureDng, RoundTripsLinearValuesAndTags)
{
    // Linear light as floats, four per pixel. The loop below fills red, green and blue from the
    // table and leaves the fourth float alone.
    gpu::PixelBuffer lin(3, 2, gpu::PixelFormat::RGBA32F);
    const float values[2][3][3] = {{{0.0f, 0.25f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.1f, 0.2f, 0.3f}},
                                   {{0.5f, 0.5f, 0.5f}, {0.05f, 0.0f, 0.9f}, {0.7f, 0.3f, 0.0f}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<float*>(lin.row(y))[x * 4 + c] = values[y][x][c];
    DngInfo info;
    info.orientation = 6;
    info.iso = 400;
    info.exposureTime = 1.0f / 125;
    // Gains of 1 keep white balance out of the picture, so the decoded values depend on the table
    // and the sRGB curve alone.
    info.asShotGains = {1.0f, 1.0f, 1.0f};
    const auto data = encodeDng(lin, info);
    ASSERT_GT(data.size(), 36u);
    const auto dng = decodeDng(data);
    ASSERT_TRUE(dng);
    EXPECT_EQ(dng->info.orientation, 6);
    EXPECT_FLOAT_EQ(dng->info.iso, 400);
    EXPECT_NEAR(dng->info.exposureTime, 1.0 / 125, 1e-6);
    EXPECT_EQ(dng->info.make, "Kiplo");
    // White stays white, black stays black, mid grey encodes to sRGB 188.
    EXPECT_EQ(dng->image.row(0)[4 + 0], 255);
    // Byte 2 of a BGRA pixel is red, and the first pixel's red is 0.0.
    EXPECT_EQ(dng->image.row(0)[2], 0);
    // The first pixel of the second row is 0.5 in linear light: 1.055 × 0.5^(1/2.4) − 0.055 is
    // about 0.735, times 255 about 187.5.
    EXPECT_NEAR(dng->image.row(1)[0], 188, 1);
}

// An independent TIFF reader sees a well-formed file with the DNG tags.
TEST(CaptureDng, ExivReadsTheTags)
{
    // Only the size matters here; the test reads tags and never looks at the pixels.
    gpu::PixelBuffer lin(16, 12, gpu::PixelFormat::RGBA32F);
    DngInfo info;
    info.orientation = 3;
    info.iso = 200;
    info.asShotGains = {2.0f, 1.0f, 1.6f};
    const auto data = encodeDng(lin, info);
    try {
        // Exiv2 reads from the given memory, so `data` is declared outside the try block and
        // outlives the image.
        auto image = Exiv2::ImageFactory::open(data.data(), long(data.size()));
        ASSERT_TRUE(image.get());
        image->readMetadata();
        const auto& exif = image->exifData();
        auto get = [&](const char* key) { return exif.findKey(Exiv2::ExifKey(key)); };
        // findKey gives end() for a tag that is absent, which must not be dereferenced, so this is
        // asserted before the value is read.
        ASSERT_NE(get("Exif.Image.DNGVersion"), exif.end());
        EXPECT_EQ(get("Exif.Image.DNGVersion")->toString(), "1 4 0 0");
        EXPECT_EQ(get("Exif.Image.ImageWidth")->toLong(), 16);
        EXPECT_EQ(get("Exif.Image.PhotometricInterpretation")->toLong(), 34892);
        EXPECT_EQ(get("Exif.Image.Orientation")->toLong(), 3);
        ASSERT_NE(get("Exif.Image.AsShotNeutral"), exif.end());
        // The neutral colour is the reciprocal of the gains: a red gain of 2.0 is written as 1 /
        // 2.0 = 0.5.
        EXPECT_NEAR(get("Exif.Image.AsShotNeutral")->toFloat(0), 0.5, 1e-4);
        // A 3×3 matrix, stored as nine rationals.
        EXPECT_EQ(get("Exif.Image.ColorMatrix1")->count(), 9);
    } catch (const Exiv2::AnyError& e) {
        FAIL() << e.what();
    }
}

TEST(CaptureDng, CorruptFilesAreRefused)
{
    gpu::PixelBuffer lin(8, 8, gpu::PixelFormat::RGBA32F);
    const auto good = encodeDng(lin, DngInfo{});
    // Builds the damaged bytes on demand, so that rows can start from the one good file without
    // changing it.
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
    };
    // Bytes 4 to 7 of a TIFF header give the position of the first directory. Filling three of
    // them with 0xFF makes it at least 16,777,215 in either byte order, far behind the end of an
    // 8×8 picture. The truncated row loses the last 10 bytes, and "header only" keeps the 8-byte
    // header and 4 bytes more.
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<uint8_t>{}; }},
        {"JPEG bytes", [] { return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0}; }},
        {"truncated image", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 10); }},
        {"IFD offset past the end", [&] {
             auto d = good;
             d[4] = 0xFF;
             d[5] = 0xFF;
             d[6] = 0xFF;
             return d;
         }},
        {"header only", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 12); }},
    };
    for (const auto& c : cases) {
        // Declared anew for each row, so a reason left by an earlier row cannot stand in for a
        // missing one.
        std::string why;
        EXPECT_FALSE(decodeDng(c.make(), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // Encoding reports a buffer without pixels by returning no bytes, which callers have to check
    // for.
    EXPECT_TRUE(encodeDng(gpu::PixelBuffer(), DngInfo{}).empty());
}

} // namespace
} // namespace kiplo::media

namespace kiplo::media {
namespace {

// Brighter exposure for the camera, under its lock.
void exposeAt(CaptureDevice& device, double seconds, float iso)
{
    // ASSERT leaves this helper only, and the calling test goes on. If the lock fails, the
    // exposure stays as it was.
    ASSERT_TRUE(device.lockForConfiguration());
    // The time scale counts microseconds, so 1/400 s is stored as 2500 and 1/25 s as 40000 without
    // rounding.
    device.setExposureModeCustom(MediaTime::fromSeconds(seconds, 1000000), iso);
    device.unlockForConfiguration();
}

TEST(CapturePhotoMoment, APhotoIsOfTheMomentItWasAskedForAndItsCameraMakesItAgainLater)
{
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    // The dark moment gets 1/400 s at ISO 100, the later setting 1/25 s at ISO 400: 16 times the
    // time and 4 times the sensitivity, so 64 times the exposure. That makes the two photos
    // impossible to confuse.
    exposeAt(*rig.device, 1.0 / 400, 100);
    PhotoSettings dark;
    // The moment is frozen for these settings and then stored in them; from here on the camera's
    // controls no longer matter to this request.
    dark.moment = rig.photo->freezeMoment(dark);
    ASSERT_FALSE(dark.moment.isNull());
    EXPECT_TRUE(dark.moment.isRemakable()) << "the synthetic camera draws its picture";
    // The controls change before the output gets to the photo: it is still the darker moment's.
    exposeAt(*rig.device, 1.0 / 25, 400);
    // Taken after the controls were raised, but with the frozen moment; the next shot has no
    // moment and shows the camera as it is now.
    const auto asked = rig.shoot(dark);
    const auto now = rig.shoot(PhotoSettings());
    ASSERT_EQ(asked->photos.size(), 1u);
    ASSERT_EQ(now->photos.size(), 1u);
    const double darkLuma = testing::channelMeans(asked->photos[0].photo.pixelBuffer).luma();
    const double brightLuma = testing::channelMeans(now->photos[0].photo.pixelBuffer).luma();
    // The gap must be more than 30 levels of mean brightness, far more than noise could make.
    EXPECT_LT(darkLuma + 30, brightLuma);
    EXPECT_FLOAT_EQ(asked->photos[0].photo.metadata.iso, 100);

    // A later run: the moment's JSON alone, an output without a session.
    const auto moment = StillMoment::fromJson(dark.moment.json());
    // Settings and moment are written and read as two separate texts, so the moment has to be put
    // back into the settings by hand before the photo is made.
    const auto settings = PhotoSettings::fromJson(dark.json());
    ASSERT_TRUE(moment && settings);
    PhotoSettings again = *settings;
    again.moment = *moment;
    // Has no session and no input. The camera is found through the moment, which works here
    // because the environment with that camera is still in place.
    auto lone = PhotoOutput::create();
    auto remade = std::make_shared<Recorder>();
    lone->remakePhoto(again, remade);
    ASSERT_TRUE(remade->wait());
    ASSERT_EQ(remade->photos.size(), 1u);
    ASSERT_FALSE(remade->photos[0].error) << remade->photos[0].error->message;
    const CapturePhoto& photo = remade->photos[0].photo;
    EXPECT_EQ(photo.pixelBuffer.width(), asked->photos[0].photo.pixelBuffer.width());
    // Brightness is compared within 1.5 levels, not the bytes, and against the dark photo: the
    // camera's present bright setting must have no influence.
    EXPECT_NEAR(testing::channelMeans(photo.pixelBuffer).luma(), darkLuma, 1.5);
    EXPECT_EQ(photo.metadata.orientation, asked->photos[0].photo.metadata.orientation);
}

// What a later run reads back of each kind of request is what was asked, its preview's
// four-character pixel format included.
TEST(CapturePhotoMoment, SettingsOfEveryKindReadBackAsAsked)
{
    // Four kinds of request: default settings, RAW alone, ProRAW with a processed photo, and
    // uncompressed. Two of them carry a preview, one with a size of 0×0, which has to survive as
    // well.
    PhotoSettings jpeg;
    PhotoSettings raw = PhotoSettings::withRawPixelFormat(pixelformat::bayerRGGB14);
    raw.previewPhotoFormat = PhotoSettings::PreviewFormat{pixelformat::BGRA32, 512, 512};
    PhotoSettings proRaw = PhotoSettings::withRawPixelFormat(pixelformat::appleProRAW, VideoCodecType::jpeg);
    proRaw.previewPhotoFormat = PhotoSettings::PreviewFormat{pixelformat::BGRA32, 0, 0};
    PhotoSettings tiff = PhotoSettings::withPixelFormat(pixelformat::BGRA32);
    for (const PhotoSettings* asked : {&jpeg, &raw, &proRaw, &tiff}) {
        const auto read = PhotoSettings::fromJson(asked->json());
        ASSERT_TRUE(read) << asked->json();
        // Writing the result again and comparing the texts covers whatever json() stores. The
        // comparisons after it look at the fields themselves and would notice one that json()
        // leaves out.
        EXPECT_EQ(read->json(), asked->json());
        EXPECT_EQ(read->rawPhotoPixelFormatType(), asked->rawPhotoPixelFormatType());
        EXPECT_EQ(read->previewPhotoFormat.has_value(), asked->previewPhotoFormat.has_value());
        if (read->previewPhotoFormat) {
            EXPECT_EQ(read->previewPhotoFormat->pixelFormat, pixelformat::BGRA32);
        }
    }
    // The rest of the text is the same for the three rows, so only the preview differs: a height
    // of 32769, one more than 2 to the 15th; a format of 4294967296, which is 2 to the 32nd and
    // would wrap to 0 in 32 bits; and a negative format.
    for (const char* side : {"[1111970369,512,32769]", "[4294967296,512,512]", "[-1,512,512]"})
        EXPECT_FALSE(PhotoSettings::fromJson(std::string("{\"highResolution\":false,\"quality\":2,\"depth\":false,"
                                                         "\"matte\":false,\"embedsMatte\":true,\"codec\":1,\"preview\":")
                                             + side + "}"))
            << side;
}

TEST(CapturePhotoMoment, AMomentThatIsNotOneIsRefusedAndOneWithoutItsCameraGetsAnError)
{
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    PhotoSettings s;
    s.moment = rig.photo->freezeMoment(s);
    const std::string good = s.moment.json();
    ASSERT_TRUE(StillMoment::fromJson(good));
    // Swaps the first match in the good text. The check for npos matters: if a key were renamed,
    // the text would stay good and the row would no longer test what it names.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Most replacements slip a bad value in front and hand the old one to a key "x", which keeps
    // the JSON well formed: "iso":100 turns into "iso":"a","x":100. The refusal then has to come
    // from checking the values. The 100000 nested brackets must be turned down without using up
    // the stack.
    for (const std::string& bad : {std::string(), std::string("[]"), std::string(100000, '[') + std::string(100000, ']'),
                                   replaced("\"iso\":", "\"iso\":\"a\",\"x\":"), replaced("\"zoom\":", "\"zoom\":-5,\"x\":"),
                                   replaced("\"held\":", "\"held\":9,\"x\":"), replaced("\"device\":", "\"x\":"),
                                   replaced("\"still\":[", "\"still\":[99999999,")})
        EXPECT_FALSE(StillMoment::fromJson(bad)) << bad.substr(0, 80);
    // Valid JSON with most keys missing is refused as a whole; no defaults are filled in.
    EXPECT_FALSE(PhotoSettings::fromJson("{\"quality\":2}"));

    // A camera this run does not have.
    auto moment = StillMoment::fromJson(replaced("\"device\":\"", "\"device\":\"gone-"));
    // An unknown camera is no error in the text. The moment reads back well, and the loss shows
    // only when the photo is to be made.
    ASSERT_TRUE(moment);
    PhotoSettings again;
    again.moment = *moment;
    auto lone = PhotoOutput::create();
    auto r = std::make_shared<Recorder>();
    lone->remakePhoto(again, r);
    ASSERT_TRUE(r->wait());
    ASSERT_TRUE(r->finishError);
    // The failure comes through the delegate like that of a normal capture, with a code that tells
    // a missing camera from unusable settings.
    EXPECT_EQ(r->finishError->code, CaptureError::Code::deviceNotAvailable);
}

// In a process of its own: once the process's end has begun, photos of an earlier run asked to be
// made again are left to the next start (their moments stay on disk) instead of holding the end
// while they render. Ends with the end's status, 9 when one of them was made all the same.
[[noreturn]] void endWithPhotosToMakeAgain()
{
    // The environment and the rig serve only to freeze a moment and get its two JSON texts; the
    // photos are then asked of an output without a session, as a later run would do.
    CaptureEnv env("back");
    PhotoRig rig(CaptureDevice::defaultDevice(MediaType::video));
    PhotoSettings s;
    s.moment = rig.photo->freezeMoment(s);
    const std::string momentJson = s.moment.json(), settingsJson = s.json();
    auto lone = PhotoOutput::create();
    // Shared by the three requests. Nobody waits on it; all that counts is whether a photo was
    // delivered.
    auto remade = std::make_shared<Recorder>();
    // Asked from a worker as the end begins, which it holds until they are asked for.
    std::thread asker([&, token = BackgroundWork::begin()]() mutable {
        // The requests must come after the end has begun, so the worker waits for that sign. Its
        // token was taken while the lambda was created on the main thread, so the hold exists
        // before finishProcess is called.
        while (!BackgroundWork::ending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < 3; ++i) {
            PhotoSettings again = *PhotoSettings::fromJson(settingsJson);
            again.moment = *StillMoment::fromJson(momentJson);
            lone->remakePhoto(again, remade);
        }
        // Replacing the token with an empty one gives up the hold, so the end can go on; the
        // lambda is mutable for this.
        token = BackgroundWork::Token();
    });
    // The 5 is the status the death test expects back, provided no photo was made.
    const int status = BackgroundWork::finishProcess(5, 60);
    // The worker uses this function's locals by reference, so it has to be done before they are
    // read or the process goes.
    asker.join();
    // Taken because joining the worker says nothing about the output's queue, which might still be
    // delivering to the recorder.
    std::lock_guard lock(remade->m);
    // Ends the process at once, without destructors or exit handlers, so nothing after this point
    // can change the status. 9 is distinct from 5 and marks a photo that was made after all.
    std::_Exit(remade->photos.empty() ? status : 9);
}

TEST(CapturePhotoMomentDeathTest, PhotosToMakeAgainAreLeftToTheNextStartOnceTheProcessEnds)
{
    // In this style gtest starts the test binary anew for the child instead of going on from a
    // plain fork, which suits code that runs threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only for status 5: a photo made during the end gives 9, and a crash is no regular
    // exit.
    EXPECT_EXIT(endWithPhotosToMakeAgain(), ::testing::ExitedWithCode(5), "");
}

} // namespace
} // namespace kiplo::media
