// The portrait capture: the request built for the press (connection, codec, depth and matte), a
// shot on the synthetic depth camera reaching the portrait editor with its matte and leaving its
// data for the editor's save, a shot without a matte taking the chain, and each way a shot can
// end (a capture error, a matte that does not encode, data that does not decode).
#include "capture/PortraitCapture.h"
#include "gpu/Context.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/SyntheticCamera.h"
#include "media/metadata/PortraitMatteData.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <mutex>

#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using Press = StillCaptureController::PressState;

namespace {

// What a portrait shot handed on, kept where a late callback can still write.
struct Seen {
    // Guards the lists that the routes fill, since a route can run on another thread while the
    // test reads.
    std::mutex mutex;
    std::vector<media::PhotoSettings> requests;
    std::vector<std::pair<gpu::PlatformImage, QImage>> presented; // photo, matte as shown
    std::vector<std::pair<gpu::PlatformImage, Press>> chained;     // original, press
    // Filled together with chained, so the same index in both belongs to the same shot.
    std::vector<QSize> chainedImageSizes;
    int indicatorRestored = 0;
    int completions = 0;
    // Returns a copy of one field made under the lock, so the caller can go through it while later
    // callbacks still add to the original.
    template <class T>
    T get(T Seen::*field)
    {
        std::lock_guard lock(mutex);
        return this->*field;
    }
};

// Builds the routes that record what they are handed. Each one holds the shared pointer by value,
// so a callback arriving after the test has ended still writes to a live object.
PortraitRoutes routesInto(const std::shared_ptr<Seen>& seen)
{
    PortraitRoutes routes;
    routes.chain = [seen](const gpu::Image& image, const gpu::PlatformImage& original, const Press& press) {
        // Rendering is done before the lock is taken, which keeps a slow step from blocking
        // readers. The size is taken from the rendered image, so it reflects any turn.
        const QSize size = gpu::Context::create()->renderQImage(image).size();
        std::lock_guard lock(seen->mutex);
        seen->chained.emplace_back(original, press);
        seen->chainedImageSizes.push_back(size);
    };
    routes.present = [seen](const gpu::PlatformImage& photo, const gpu::Image& matte) {
        // The matte is kept as rendered pixels, so the tests can check its turn and not just its
        // presence.
        const QImage shown = gpu::Context::create()->renderQImage(matte);
        std::lock_guard lock(seen->mutex);
        seen->presented.emplace_back(photo, shown);
    };
    routes.restoreModeIndicator = [seen] {
        std::lock_guard lock(seen->mutex);
        ++seen->indicatorRestored;
    };
    return routes;
}

// A session on the synthetic depth camera of that position, and a portrait capture object on its
// photo output (requests recorded; taken by the output too when `real`).
struct PortraitRig {
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    media::CaptureSession session;
    std::shared_ptr<media::PhotoOutput> photo = media::PhotoOutput::create();
    // Read through pressState when a shot is made, so a test can change the press after the rig is
    // built.
    Press press;
    std::shared_ptr<PortraitCaptureClass13> portrait;

    PortraitRig(const std::string& caps, media::DeviceType type, media::DevicePosition position, bool real)
    {
        // The synthetic camera has to be set up before the device is looked up below, because the
        // lookup should find the device these capabilities describe.
        media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse(caps));
        session.beginConfiguration();
        // This 640 × 480 preset is the reason the upright photos below measure 480 × 640.
        session.setSessionPreset(media::SessionPreset::vga640x480);
        session.addInput(media::CaptureDeviceInput::create(media::CaptureDevice::defaultDevice(type, media::MediaType::video, position)));
        session.addOutput(photo);
        session.commitConfiguration();
        session.startRunning();
        // Raw position numbers: 2 for the front camera, 1 for the back.
        press.cameraPosition = position == media::DevicePosition::front ? 2 : 1;
        PortraitCaptureClass13::Parts parts;
        parts.photoOutput = [output = photo] { return output; };
        // Captures the rig itself, so the rig must stay in place and alive while the portrait
        // object can still ask for the press.
        parts.pressState = [this] { return press; };
        parts.routes = routesInto(seen);
        // Stands between the portrait object and the output. Each request is recorded, and with
        // real unset it goes no further, so the delegate hears nothing and the shot stays in
        // progress.
        parts.capture = [seen = seen, real](const std::shared_ptr<media::PhotoOutput>& output, const media::PhotoSettings& settings,
                                            std::shared_ptr<media::PhotoCaptureDelegate> delegate) {
            {
                std::lock_guard lock(seen->mutex);
                seen->requests.push_back(settings);
            }
            // Called after the inner block has released the lock, so a callback that comes during
            // the call can take the same mutex without a deadlock.
            if (real)
                output->capturePhoto(settings, std::move(delegate));
        };
        portrait = std::make_shared<PortraitCaptureClass13>(std::move(parts));
    }
    ~PortraitRig() { session.stopRunning(); }

    // Returns once the session queue is idle, by which time the request has been made. With a real
    // output the photo itself may still be on its way, so those tests go on to wait with
    // pumpUntil().
    void shoot(int deviceOrientation)
    {
        press.deviceOrientation = deviceOrientation;
        portrait->capture();
        portrait->sessionQueue.waitIdle();
    }
    std::shared_ptr<media::CaptureConnection> connection() const { return photo->connection(media::MediaType::video); }
};

// A JPEG with w × h stored pixels and the given Exif orientation. The pixels are not turned: 8 × 6
// with orientation 6 is shown as 6 × 8.
QByteArray orientedJpeg(int w, int h, int exif)
{
    const QByteArray plain = kiplo::testing::jpegBytes(kiplo::testing::testPicture(w, h));
    const auto oriented = media::withExifOrientation(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(plain.constData()), std::size_t(plain.size())), exif);
    // This constructor copies the bytes, so the result does not depend on the local buffer.
    return QByteArray(reinterpret_cast<const char*>(oriented->data()), qsizetype(oriented->size()));
}

// A 4 × 2 matte, white at its top left corner only.
gpu::PixelBuffer cornerMatte()
{
    // Width and height differ and one corner alone is lit, so the result shows both the direction
    // of a turn and a missing one.
    gpu::PixelBuffer matte(4, 2, gpu::PixelFormat::Gray8);
    matte.row(0)[0] = 255;
    return matte;
}

} // namespace

TEST(PortraitCaptureTest, TheRequestFollowsThePressAndWhatTheOutputOffers)
{
    using VO = media::VideoOrientation;
    // The inputs come first, from caps to selfieFlip; the rest is what the connection and the
    // request must show.
    struct Case {
        const char* caps;
        media::DeviceType type;
        media::DevicePosition position;
        int device;
        bool selfieFlip;
        VO orientation;
        bool mirrored; // only a front shot with the selfie flip
        std::optional<media::VideoCodecType> codec;
        bool depth;
    };
    const auto back = media::DevicePosition::back, front = media::DevicePosition::front;
    // Pose 3 gives landscapeLeft, and flat pose 5 counts as landscapeRight. The flip mirrors the
    // front camera but not the back one, even when it is chosen there. HEVC is used where offered,
    // otherwise JPEG. A camera without depth gets a request with neither depth nor matte.
    const std::vector<Case> cases = {
        {"back,depth", media::DeviceType::dualWide, back, 3, false, VO::landscapeLeft, false, media::VideoCodecType::hevc, true},
        {"back,depth", media::DeviceType::dualWide, back, 4, true, VO::landscapeRight, false, media::VideoCodecType::hevc, true},
        {"back,depth", media::DeviceType::dualWide, back, 5, false, VO::landscapeRight, false, media::VideoCodecType::hevc, true},
        {"back,depth", media::DeviceType::dualWide, back, 1, false, VO::portrait, false, media::VideoCodecType::hevc, true},
        {"front,depth", media::DeviceType::trueDepth, front, 3, true, VO::landscapeLeft, true, media::VideoCodecType::hevc, true},
        {"front,depth", media::DeviceType::trueDepth, front, 3, false, VO::landscapeLeft, false, media::VideoCodecType::hevc, true},
        {"back,depth,nohevc", media::DeviceType::dualWide, back, 4, false, VO::landscapeRight, false, media::VideoCodecType::jpeg, true},
        {"back", media::DeviceType::wideAngle, back, 4, false, VO::landscapeRight, false, media::VideoCodecType::hevc, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.caps) + " held " + std::to_string(c.device) + (c.selfieFlip ? " flip" : "");
        PortraitRig rig(c.caps, c.type, c.position, false);
        rig.press.choices.selfieFlip = c.selfieFlip;
        // Starts from the opposite of the expected mirroring, so the check passes only if the
        // capture sets it; a connection left alone would fail in both directions.
        rig.connection()->setVideoMirrored(!c.mirrored);
        kiplo::testing::LogCapture log;
        rig.shoot(c.device);
        EXPECT_EQ(rig.photo->maxPhotoQualityPrioritization(), media::QualityPrioritization::quality) << what;
        EXPECT_EQ(rig.connection()->videoOrientation(), c.orientation) << what;
        EXPECT_EQ(rig.connection()->isVideoMirrored(), c.mirrored) << what;
        const auto requests = rig.seen->get(&Seen::requests);
        // Stops before the first request is read if there is none.
        ASSERT_EQ(requests.size(), 1u) << what;
        const media::PhotoSettings& s = requests[0];
        EXPECT_EQ(s.processedCodec(), c.codec) << what;
        EXPECT_EQ(s.photoQualityPrioritization, media::QualityPrioritization::quality) << what;
        EXPECT_TRUE(s.previewPhotoFormat) << what;
        EXPECT_EQ(s.depthDataDeliveryEnabled, c.depth) << what;
        EXPECT_EQ(s.portraitEffectsMatteDeliveryEnabled, c.depth) << what;
        // The rig records the request without passing it on, so no delegate call can end the shot.
        EXPECT_EQ(rig.portrait->inProgressCount(), 1u) << what;
        // The line must appear exactly twice for a press, and its flag follows whether depth is
        // available.
        const std::string check = std::string("아웃풋 체크 : ") + (c.depth ? "true" : "false");
        const auto lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), check), 2) << what;
    }

    // Without a photo output no request is made.
    PortraitCaptureClass13 none({});
    // All the hooks are empty here. The capture must end quietly and leave nothing in progress.
    none.capture();
    none.sessionQueue.waitIdle();
    EXPECT_EQ(none.inProgressCount(), 0u);
}

TEST(PortraitCaptureTest, AShotWithItsMatteOpensTheEditorAndIsKeptForItsSave)
{
    // Work for the main queue now runs when the test pumps it, which is why the wait below is
    // needed for the editor to be reached.
    kiplo::testing::useManualScheduler();
    PortraitRig rig("back,depth", media::DeviceType::dualWide, media::DevicePosition::back, true);
    rig.shoot(1); // held upright
    // Waits for both the editor call and the end of the shot, as the checks below need both and
    // neither implies the other.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !rig.seen->get(&Seen::presented).empty() && rig.portrait->inProgressCount() == 0; }));
    const auto presented = rig.seen->get(&Seen::presented);
    ASSERT_EQ(presented.size(), 1u);
    const auto& [photo, matte] = presented[0];
    // The orientation is up and the size is already 480 × 640, so the turn is in the pixels and
    // not left to a tag.
    EXPECT_EQ(photo.orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(photo.pixelSize(), QSize(480, 640)) << "upright";
    ASSERT_FALSE(matte.isNull());
    EXPECT_LT(matte.width(), matte.height()) << "the matte turned as the photo";
    // Compares the two aspect ratios by cross-multiplying, which avoids rounding. A 240 × 320
    // matte would pass against 480 × 640, as both products are 153600.
    EXPECT_EQ(matte.width() * photo.pixelSize().height(), matte.height() * photo.pixelSize().width());
    EXPECT_TRUE(rig.seen->get(&Seen::chained).empty());
    EXPECT_EQ(rig.seen->get(&Seen::indicatorRestored), 1);

    // What the editor's save of the original reads: the shot's settings and data, no location.
    const auto settings = lastPortraitPhotoSettings();
    ASSERT_TRUE(settings);
    // The matching id ties the kept settings to this very request.
    EXPECT_EQ(settings->uniqueID(), rig.seen->get(&Seen::requests).at(0).uniqueID());
    EXPECT_EQ(settings->processedFileType(), "public.jpeg");
    const auto data = lastPortraitPhotoData();
    ASSERT_TRUE(data);
    const auto stored = media::readPortraitMatte(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data->constData()), std::size_t(data->size())));
    ASSERT_TRUE(stored) << "the file data carries the matte";
    // Width and height are swapped on purpose: the matte in the file lies as the camera delivered
    // it, while the presented one has had its quarter turn.
    EXPECT_EQ(QSize(stored->height(), stored->width()), matte.size()) << "as delivered, before the turn";
    EXPECT_FALSE(lastPortraitPhotoLocation());
}

TEST(PortraitCaptureTest, AShotWithoutAMatteTakesTheChainWithTheFilm)
{
    kiplo::testing::useManualScheduler();
    // No depth among the capabilities, so the output delivers no matte.
    PortraitRig rig("back", media::DeviceType::wideAngle, media::DevicePosition::back, true);
    // Starts before the shot, so that the lines logged during it are caught.
    kiplo::testing::LogCapture log;
    rig.shoot(1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !rig.seen->get(&Seen::chained).empty() && rig.portrait->inProgressCount() == 0; }));
    const auto chained = rig.seen->get(&Seen::chained);
    // The original and the image given to the chain are both checked for size, because each takes
    // its turn by a separate path.
    EXPECT_EQ(chained[0].first.pixelSize(), QSize(480, 640)) << "the original shown upright";
    EXPECT_EQ(chained[0].second.deviceOrientation, 1) << "with its own press";
    EXPECT_EQ(rig.seen->get(&Seen::chainedImageSizes), std::vector<QSize>{QSize(480, 640)});
    EXPECT_TRUE(rig.seen->get(&Seen::presented).empty());
    // A shot that goes to the chain must leave no data for the editor's save, so an earlier
    // portrait cannot be taken for this one.
    EXPECT_FALSE(lastPortraitPhotoData());
    for (const char* line : {"portraitEffectsMatte is nil", "No MatteData resource"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// Drives PhotoCaptureProcessor directly with made-up deliveries, since a session on the synthetic
// camera would not produce these failures on demand.
TEST(PortraitCaptureTest, EachWayAShotCanEnd)
{
    // At most one of presented and chained is set in a row; the failing shots have neither. A null
    // line means that no log text is checked.
    struct Case {
        const char* what;
        std::optional<QByteArray> data;
        bool matte;
        bool matteEncodes;
        std::optional<std::string> processingError, captureError;
        bool presented, chained;
        const char* line;
    };
    // Its stored orientation, 6, matches the one given in the delivery below, so photo and matte
    // turn alike.
    const QByteArray jpeg = orientedJpeg(8, 6, 6);
    // A missing matte and one that does not encode end the same way: the photo still goes to the
    // chain. A capture error, missing file data and data that does not decode reach neither route,
    // even though a matte was delivered.
    const std::vector<Case> cases = {
        {"with a matte", jpeg, true, true, {}, {}, true, false, nullptr},
        {"a matte that does not encode", jpeg, true, false, {}, {}, false, true, "No MatteData resource"},
        {"no matte", jpeg, false, true, {}, {}, false, true, "No MatteData resource"},
        {"a capture error", jpeg, true, true, "The camera delivered no photo.", "The camera delivered no photo.", false, false,
         "Error capturing photo: The camera delivered no photo."},
        {"no file data", std::nullopt, true, true, {}, {}, false, false, "No photo data resource"},
        {"data that does not decode", QByteArray("not a photo"), true, true, {}, {}, false, false, "⚠️ [PhotoCaptureProcessor] "},
    };
    for (const auto& c : cases) {
        kiplo::testing::useManualScheduler();
        // Each row has its own record, so the counts below belong to a single shot.
        auto seen = std::make_shared<Seen>();
        PortraitRoutes routes = routesInto(seen);
        // Replaces the encoder with one that returns nothing, which makes the failure happen
        // without needing a broken matte.
        if (!c.matteEncodes)
            routes.encodeMatte = [](const QImage&) { return std::optional<QByteArray>(); };
        Press press;
        press.deviceOrientation = 1;
        auto processor = std::make_shared<PhotoCaptureProcessor>(media::PhotoSettings(), press, routes, nullptr,
                                                                 [seen](PhotoCaptureProcessor&) { ++seen->completions; });
        kiplo::testing::LogCapture log;
        PortraitDelivery delivery;
        delivery.fileData = c.data;
        if (c.matte)
            delivery.matte = cornerMatte();
        delivery.exifOrientation = 6;
        delivery.error = c.processingError;
        // Processing is reported first and the end of the capture second. The routes are checked
        // after the main queue has run, because work may still be waiting there.
        processor->didFinishProcessing(delivery);
        processor->didFinishCapture(c.captureError);
        kiplo::testing::runMainQueue();
        const auto presented = seen->get(&Seen::presented);
        EXPECT_EQ(presented.size(), c.presented ? 1u : 0u) << c.what;
        EXPECT_EQ(seen->get(&Seen::chained).size(), c.chained ? 1u : 0u) << c.what;
        // Failing shots must complete too, and once only; otherwise a shot would stay in progress
        // or be removed twice.
        EXPECT_EQ(seen->completions, 1) << c.what << ": the shot leaves once";
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.what;
        }
        if (c.presented) {
            // Turned by orientation 6 (a quarter turn clockwise): the corner moves to the top right.
            const QImage& matte = presented[0].second;
            // A quarter turn makes the 4 × 2 matte 2 × 4. The size is asserted first, so the pixel
            // reads below stay inside the image.
            ASSERT_EQ(matte.size(), QSize(2, 4)) << c.what;
            // Turning clockwise moves a pixel from (x, y) to (height - 1 - y, x), so the lit
            // corner (0, 0) lands at (1, 0). A turn the other way would put it at the bottom left.
            EXPECT_EQ(qGray(matte.pixel(1, 0)), 255) << c.what;
            EXPECT_EQ(qGray(matte.pixel(0, 0)), 0) << c.what;
            EXPECT_EQ(presented[0].first.pixelSize(), QSize(6, 8)) << "the photo upright";
            // The kept data is the delivered file byte for byte, with its orientation tag, and not
            // a new encoding of the turned photo.
            EXPECT_EQ(lastPortraitPhotoData(), jpeg);
        }
    }
}
