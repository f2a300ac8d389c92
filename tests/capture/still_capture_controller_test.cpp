// The still capture without a window: the press (counters, review check, shutter, the branch by
// output mode), each request's own state, the photo callback's roads and its bad deliveries, the
// resume, the long exposure and the in-place save's interface steps. A manual clock runs the
// main queue; the photo output is replaced by recording seams.
#include "capture/PhotoCaptureTracker.h"
#include "capture/PortraitCapture.h"
#include "capture/StillCaptureController.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "core/usage/UserUsageInfoTracker.h"
#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "media/capture/CaptureSession.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/PressedShots.h"
#include "gallery/store/GalleryStore.h"
#include "platform/BackgroundWork.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "simulation/FilmSimulatorModel.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "HostileFiles.h"
#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using Delivered = StillCaptureController::DeliveredPhoto;

namespace {

// The camera screen, recorded.
struct FakeScreen : StillCaptureScreen {
    PressFacts facts;
    std::shared_ptr<media::PhotoOutput> output = media::PhotoOutput::create();
    int takenOrientation = 0;
    bool isRowMode = true;
    bool shutterEnable = false;
    bool liveCaptureStart = false;
    bool hasOverlay = false;
    std::function<void()> overlayFaded;
    std::vector<std::string> calls;
    std::vector<double> reviews;
    // What the screen heard of the library's saves.
    std::vector<bool> outcomes;

    PressFacts pressFacts() const override { return facts; }
    std::shared_ptr<media::PhotoOutput> photoOutput() const override { return output; }
    void notePress(int orientation, bool rowMode) override
    {
        takenOrientation = orientation;
        isRowMode = rowMode;
    }
    void setShutterEnable(bool enabled) override { shutterEnable = enabled; }
    void setLiveCaptureStart(bool running) override { liveCaptureStart = running; }
    void installShakeDetectionView() override { calls.push_back("installShake"); }
    void removeShakeDetectionView() override { calls.push_back("removeShake"); }
    void requestReviewIfNeeded() override { reviews.push_back(MainQueue::now()); }
    void resumePreview() override { calls.push_back("resumePreview"); }
    void restoreModeIndicator() override { calls.push_back("restoreIndicator@" + toFixed(MainQueue::now(), 2)); }
    void hideProcessingOverlay(std::function<void()> afterFade) override
    {
        if (!hasOverlay)
            return;
        calls.push_back("hideOverlay");
        overlayFaded = std::move(afterFade);
    }
    void resetAfterSave() override { calls.push_back("reset"); }
    void photoSaved(bool saved) override { outcomes.push_back(saved); }
    // Photos it was told nothing on disk holds.
    int notKept = 0;
    void photoNotKept() override { ++notKept; }
};

struct Queued {
    gpu::Image processed;
    gpu::PlatformImage original;
    CaptureSettings settings;
};

// What the photo output's and the chain's seams keep. Shared with the seams: one still on a
// worker when a test ends writes here, never into the test's stack.
struct Seams {
    std::mutex mutex;
    std::vector<media::PhotoSettings> requests;
    std::vector<gpu::Image> chainResults; // what the lane's chain rendered
    // With the photo output itself: every delivered photo's file data and type, as delivered.
    bool realCapture = false;
    // When set, requests wait for it before they reach the photo output.
    std::shared_future<void> gate;
    std::vector<std::pair<std::string, QByteArray>> delivered;
};

// Passes the photo output's callbacks on, noting each photo's file data.
class Tap final : public media::PhotoCaptureDelegate {
public:
    Tap(std::shared_ptr<media::PhotoCaptureDelegate> inner, std::shared_ptr<Seams> seams)
        : inner_(std::move(inner)), seams_(std::move(seams))
    {
    }
    void willBeginCapture(media::PhotoOutput& o, const media::ResolvedPhotoSettings& r) override { inner_->willBeginCapture(o, r); }
    void willCapturePhoto(media::PhotoOutput& o, const media::ResolvedPhotoSettings& r) override { inner_->willCapturePhoto(o, r); }
    void didCapturePhoto(media::PhotoOutput& o, const media::ResolvedPhotoSettings& r) override { inner_->didCapturePhoto(o, r); }
    void didFinishProcessingPhoto(media::PhotoOutput& o, const media::CapturePhoto& p,
                                  const std::optional<media::CaptureError>& e) override
    {
        if (const auto data = p.fileDataRepresentation()) {
            std::lock_guard lock(seams_->mutex);
            seams_->delivered.emplace_back(p.fileType, QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size())));
        }
        inner_->didFinishProcessingPhoto(o, p, e);
    }
    void didFinishCapture(media::PhotoOutput& o, const media::ResolvedPhotoSettings& r,
                          const std::optional<media::CaptureError>& e) override
    {
        inner_->didFinishCapture(o, r, e);
    }

private:
    std::shared_ptr<media::PhotoCaptureDelegate> inner_;
    std::shared_ptr<Seams> seams_;
};

struct Fixture {
    std::shared_ptr<ManualScheduler> scheduler = kiplo::testing::useManualScheduler();
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    std::shared_ptr<Seams> seams = std::make_shared<Seams>();
    std::vector<Queued> queued;
    std::unique_ptr<CaptureEffectProcessor> processor;
    std::unique_ptr<InPlaceLane> lane;
    std::shared_ptr<StillCaptureController> controller;

    Fixture()
    {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
        CaptureEffectProcessor::Parts processorParts;
        auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
        depth->state = kiplo::testing::ScriptedDepth::State::loaded;
        processorParts.depthModel = depth;
        processorParts.render = [seams = seams](const gpu::Image& image) {
            {
                std::lock_guard lock(seams->mutex);
                seams->chainResults.push_back(image);
            }
            return Kiplo_GpuContextHelper::shared().uiImage(image);
        };
        processor = std::make_unique<CaptureEffectProcessor>(processorParts);
        lane = std::make_unique<InPlaceLane>(InPlaceLane::Parts{processor.get(), {}, {}});
        StillCaptureController::Parts parts;
        parts.lane = lane.get();
        // The hand-over to the queue runs on the main thread, within the test.
        parts.enqueue = [this](const gpu::Image& processed, const gpu::PlatformImage& original,
                               const CaptureSettings& settings, std::function<void()> completion, PhotoHandoff handoff) {
            queued.push_back({processed, original, settings});
            completion();
            if (handoff.kept)
                handoff.kept();
        };
        parts.capture = [seams = seams](const std::shared_ptr<media::PhotoOutput>& output, const media::PhotoSettings& settings,
                                        std::shared_ptr<media::PhotoCaptureDelegate> delegate) {
            bool real = false;
            std::shared_future<void> gate;
            {
                std::lock_guard lock(seams->mutex);
                seams->requests.push_back(settings);
                real = seams->realCapture;
                gate = seams->gate;
            }
            if (gate.valid())
                gate.wait();
            if (real)
                output->capturePhoto(settings, std::make_shared<Tap>(std::move(delegate), seams));
        };
        controller = std::make_shared<StillCaptureController>(screen, parts);
    }

    std::vector<gpu::Image> chainResults()
    {
        std::lock_guard lock(seams->mutex);
        return seams->chainResults;
    }

    // Runs the main queue (and with it what the workers hand over) until `done` holds.
    bool drain(const std::function<bool()>& done)
    {
        return kiplo::testing::pumpUntil(done, kiplo::testing::kWorkWait);
    }

    // The requests made so far (they reach the photo output on a global queue).
    std::vector<media::PhotoSettings> takenRequests()
    {
        DispatchQueue::global(QoS::defaultQoS).waitIdle();
        std::lock_guard lock(seams->mutex);
        return seams->requests;
    }

    void press(int deviceOrientation = 1)
    {
        screen->facts.deviceOrientation = deviceOrientation;
        screen->shutterEnable = false; // as the shutter handler leaves it
        controller->takePicture();
    }
};

// A delivered picture, wider than high, its top left corner white.
gpu::PixelBuffer deliveredPixels(int w = 8, int h = 6)
{
    gpu::PixelBuffer buffer(w, h, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = buffer.row(y) + 4 * x;
            const bool corner = x == 0 && y == 0;
            p[0] = corner ? 255 : 40;
            p[1] = corner ? 255 : std::uint8_t(20 * x);
            p[2] = corner ? 255 : std::uint8_t(30 * y);
            p[3] = 255;
        }
    return buffer;
}

Delivered delivery(std::int64_t id, gpu::PixelBuffer pixels = deliveredPixels())
{
    Delivered p;
    p.uniqueID = id;
    p.pixelBuffer = std::move(pixels);
    p.metadata.iso = 125;
    p.metadata.exposureDuration = 0.01;
    p.metadata.cameraName = "Back Camera";
    return p;
}

QImage shown(const gpu::Image& image) { return gpu::Context::create()->renderQImage(image); }

// A running session on the synthetic camera of these capabilities; its photo output is the fake
// screen's, and with `real` the fixture's requests reach it.
struct CameraRig {
    media::CaptureSession session;
    std::shared_ptr<media::PhotoOutput> photo = media::PhotoOutput::create();

    CameraRig(Fixture& f, const std::string& caps, media::DevicePosition position = media::DevicePosition::back, bool real = true)
    {
        media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse(caps));
        session.beginConfiguration();
        session.setSessionPreset(media::SessionPreset::vga640x480);
        session.addInput(media::CaptureDeviceInput::create(
            media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video, position)));
        session.addOutput(photo);
        session.commitConfiguration();
        session.startRunning();
        f.screen->output = photo;
        f.screen->facts.cameraPosition = position == media::DevicePosition::front ? 2 : 1;
        std::lock_guard lock(f.seams->mutex);
        f.seams->realCapture = real;
    }
    ~CameraRig() { session.stopRunning(); }
    std::shared_ptr<media::CaptureConnection> connection() const { return photo->connection(media::MediaType::video); }
};

// The files of the product album, by their extension.
std::map<QString, std::vector<QString>> albumFiles()
{
    std::map<QString, std::vector<QString>> files;
    auto& library = media::PhotoLibrary::shared();
    if (const auto album = library.fetchAlbum("KIPLO"))
        for (const auto& asset : library.fetchAssets(album->localIdentifier))
            files[QFileInfo(asset.filePath).suffix()].push_back(asset.filePath);
    return files;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether an album file holds the camera's TIFF or DNG data as given, every byte in place, with
// only its date appended (the header pointing at the dated directories).
bool keepsInPlace(const QByteArray& stored, const QByteArray& given)
{
    return stored.size() > given.size() && stored.left(4) == given.left(4)
        && stored.mid(8, given.size() - 8) == given.mid(8);
}

std::size_t countOf(const std::map<QString, std::vector<QString>>& files, const char* suffix)
{
    const auto it = files.find(suffix);
    return it == files.end() ? 0 : it->second.size();
}

std::int64_t storedInteger(const char* key) { return UserDefaults::standard().optionalInteger(key).value_or(-1); }

} // namespace

TEST(StillCaptureControllerTest, APressCountsSchedulesItsReviewAndReopensTheShutter)
{
    Fixture f;
    kiplo::testing::LogCapture log;
    ASSERT_FALSE(UserDefaults::standard().object("key_takePictureCount"));
    f.press(1);
    EXPECT_EQ(storedInteger("key_takePictureCount"), 1) << "created as 0, then counted";
    EXPECT_EQ(PhotoCaptureTracker::shared().totalCaptureCount(), 1);
    EXPECT_EQ(PhotoCaptureTracker::shared().captureCount("Nature.png"), 1);
    EXPECT_EQ(UserUsageInfoTracker::shared().captureCount(), 1);
    EXPECT_EQ(f.screen->takenOrientation, 1);
    EXPECT_FALSE(f.screen->isRowMode);
    for (const char* line : {"📍 [requestSingleLocationUpdate] Requesting location update", "===== 전체 촬영 횟수 : 1",
                             "takeCount > 1", "####### UserDefaults.standard.object(forKey: key_option_outputMode) > 1",
                             "isFrameCapture"})
        EXPECT_TRUE(log.contains(line)) << line;
    {
        // The press takes its road (its entry on its way to disk) before the counters are written.
        const auto lines = log.lines();
        const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
        EXPECT_LT(at("isFrameCapture"), at("===== 전체 촬영 횟수 : 1"));
        EXPECT_LT(at("isFrameCapture"), at("takeCount > 1"));
    }

    kiplo::testing::advance(0.19);
    EXPECT_FALSE(f.screen->shutterEnable);
    kiplo::testing::advance(0.01);
    EXPECT_TRUE(f.screen->shutterEnable) << "0.2 s after the press";

    // A second press 0.3 s after the first is counted and captured too.
    kiplo::testing::advance(0.1);
    f.press(3);
    EXPECT_EQ(storedInteger("key_takePictureCount"), 2);
    EXPECT_EQ(f.screen->takenOrientation, 3);
    kiplo::testing::advance(1.0);
    EXPECT_EQ(f.screen->reviews, (std::vector<double>{1.0, 1.3})) << "1.0 s after each press";
    const auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].uniqueID(), requests[1].uniqueID());
    EXPECT_EQ(f.controller->pendingRequests(), 2u);

    // A count that is not an integer starts again from 0; one that is goes on.
    for (const auto& [stored, next] : std::vector<std::pair<Value, std::int64_t>>{{Value("abc"), 1}, {Value(41), 42}}) {
        UserDefaults::standard().set("key_takePictureCount", stored);
        f.press();
        EXPECT_EQ(storedInteger("key_takePictureCount"), next) << stored.describe();
    }
}

TEST(StillCaptureControllerTest, TheOutputModeChoosesTheCaptureAndItsPrioritisation)
{
    using Q = media::QualityPrioritization;
    struct Case {
        const char* what;
        std::optional<Value> stored;
        bool depth;
        bool captured;
        Q prioritisation;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, true, Q::balanced, "isFrameCapture"},
        {"text \"1\"", Value("1"), false, true, Q::balanced, "isFrameCapture"},
        {"1.5", Value(1.5), false, true, Q::balanced, "isFrameCapture"},
        {"photo", Value(1), false, true, Q::balanced, "isFrameCapture"},
        {"midsize", Value(2), false, true, Q::speed, "isFrameCapture"},
        {"2.0", Value(2.0), false, true, Q::speed, "isFrameCapture"},
        {"depth mode without a portrait object", Value(2), true, false, Q::balanced,
         "####### UserDefaults.standard.object(forKey: key_option_outputMode) > 2"},
        {"7", Value(7), false, false, Q::balanced, "⚠️ [takePicture] Output mode 7 takes no photo"},
    };
    for (const auto& c : cases) {
        Fixture f;
        kiplo::testing::LogCapture log;
        UserDefaults::standard().set("key_option_outputMode", c.stored ? std::optional<Value>(*c.stored) : std::nullopt);
        f.screen->facts.depthModeOn = c.depth;
        f.press();
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        const auto requests = f.takenRequests();
        ASSERT_EQ(requests.size(), c.captured ? 1u : 0u) << c.what;
        if (c.captured) {
            EXPECT_TRUE(requests[0].highResolutionPhotoEnabled) << c.what;
            EXPECT_EQ(requests[0].photoQualityPrioritization, c.prioritisation) << c.what;
        }
        kiplo::testing::advance(0.2);
        EXPECT_TRUE(f.screen->shutterEnable) << c.what << ": reopened whatever the branch";
    }

    // Without a session wrapper nothing is asked for.
    Fixture f;
    f.screen->output = nullptr;
    f.press();
    EXPECT_TRUE(f.takenRequests().empty());
    EXPECT_EQ(f.controller->pendingRequests(), 0u);
}

TEST(StillCaptureControllerTest, EachPhotoIsFinishedWithTheStateOfItsOwnPress)
{
    Fixture f;
    f.press(1); // portrait, "Nature.png"
    kiplo::testing::advance(0.3);
    FilterSettings::shared().setFilterName("KD Gold 200.jpg");
    f.press(4); // landscape right
    // In the order of the presses (the output is called on a worker each, in either order).
    auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 2u);
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.uniqueID() < b.uniqueID(); });
    // The later shot arrives first.
    const gpu::PixelBuffer firstPixels = deliveredPixels(), secondPixels = deliveredPixels();
    f.controller->photoOutputDidFinishProcessing(delivery(requests[1].uniqueID(), secondPixels));
    f.controller->photoOutputDidFinishProcessing(delivery(requests[0].uniqueID(), firstPixels));
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 2; }));
    EXPECT_EQ(f.controller->pendingRequests(), 0u) << "each entry left with its photo";

    // Each entry is known by its delivered pixels (never copied), whichever the queue took first.
    const auto holding = [&](const gpu::PixelBuffer& pixels) -> const Queued* {
        for (const Queued& q : f.queued)
            if (q.original.bitmap().constBits() == pixels.data())
                return &q;
        return nullptr;
    };
    const Queued* firstEntry = holding(firstPixels);
    const Queued* secondEntry = holding(secondPixels);
    ASSERT_TRUE(firstEntry && secondEntry && firstEntry != secondEntry) << "the delivered pixels, not copies";
    const Queued& first = *firstEntry;
    const Queued& second = *secondEntry;
    EXPECT_EQ(first.original.orientation(), gpu::ImageOrientation::right);
    EXPECT_EQ(first.original.pixelSize(), QSize(6, 8));
    EXPECT_EQ(first.settings.filmFilterName, "Nature.png");
    EXPECT_EQ(second.original.orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(second.original.pixelSize(), QSize(8, 6));
    EXPECT_EQ(second.settings.filmFilterName, "KD Gold 200.jpg");
    for (const Queued* q : {&first, &second}) {
        // The processed image is the original turned upright, as the queue makes it again.
        EXPECT_EQ(shown(q->processed), shown(gpu::imageFromPlatformImage(q->original, true)));
        EXPECT_EQ(q->settings.iso, 125.0f) << "the photo's own facts";
        EXPECT_EQ(q->settings.cameraName, "Back Camera");
    }
}

TEST(StillCaptureControllerTest, TheQueueTakingThePhotoResumesTheScreen)
{
    Fixture f;
    f.screen->facts.deviceOrientation = 1;
    f.controller->requestPhotoCapture();
    const auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 1u);
    kiplo::testing::LogCapture log;
    f.controller->photoOutputDidFinishProcessing(delivery(requests[0].uniqueID()));
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 1; }));
    EXPECT_TRUE(f.screen->shutterEnable);
    EXPECT_EQ(f.screen->calls, std::vector<std::string>{"resumePreview"});
    kiplo::testing::advance(0.5);
    EXPECT_EQ(f.screen->calls, (std::vector<std::string>{"resumePreview", "restoreIndicator@0.50"}));
    for (const char* line : {"photoOutput didFinishProcessingPhoto",
                             "📸 [photoOutput] Captured original image from pixel buffer with rotation: (6.0, 8.0)",
                             "📸 [photoOutput] 후면 MTIImage - 1", "📸 [photoOutput] Using CaptureProcessingQueue for background processing",
                             "⚠️ [photoOutput] No location available from PhotoMetadataManager",
                             "📸 [photoOutput] Task enqueued, resuming UI"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST(StillCaptureControllerTest, DeliveriesWithoutUsablePixelsAreDroppedWithTheirEntry)
{
    const QByteArray jpeg = kiplo::testing::jpegBytes(kiplo::testing::testPicture(8, 6));
    struct Case {
        const char* what;
        std::optional<QByteArray> data;
        std::optional<std::string> error;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"a failed capture", std::nullopt, "The capture session is not running.", "Failed to retrieve image data from AVCapturePhoto"},
        {"empty file data", QByteArray(), std::nullopt, "Failed to retrieve image data from AVCapturePhoto"},
        {"data that does not decode", QByteArray("not a picture"), std::nullopt,
         "Failed to capturedImage image data from AVCapturePhoto"},
        {"data cut short", jpeg.left(40), std::nullopt, "Failed to capturedImage image data from AVCapturePhoto"},
    };
    for (const auto& c : cases) {
        Fixture f;
        kiplo::testing::LogCapture log;
        f.controller->requestPhotoCapture();
        const auto requests = f.takenRequests();
        ASSERT_EQ(requests.size(), 1u);
        Delivered photo;
        photo.uniqueID = requests[0].uniqueID();
        photo.fileData = c.data;
        photo.error = c.error;
        f.controller->photoOutputDidFinishProcessing(photo);
        kiplo::testing::runMainQueue();
        EXPECT_TRUE(log.contains("photo.pixelBuffer == nil")) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        EXPECT_EQ(f.controller->pendingRequests(), 0u) << c.what;
        EXPECT_TRUE(f.queued.empty()) << c.what;
        EXPECT_TRUE(f.lane->isIdle()) << c.what;
        EXPECT_EQ(f.screen->notKept, 1) << c.what << ": the screen says the photo is not kept";
    }
}

TEST(StillCaptureControllerTest, DataCutShortIsRefusedWithItsReason)
{
    Fixture f;
    kiplo::testing::LogCapture log;
    Delivered photo;
    photo.uniqueID = 4242;
    const QByteArray whole = kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48));
    photo.fileData = whole.left(whole.size() * 2 / 3);
    f.controller->photoOutputDidFinishProcessing(photo);
    kiplo::testing::runMainQueue();
    EXPECT_TRUE(log.contains("⚠️ [photoOutput] The photo is incomplete")) << "not a half-grey photo";
    EXPECT_TRUE(f.queued.empty());
}

TEST(StillCaptureControllerTest, FileDataIsDecodedAndAPhotoWithoutRequestTakesTheStateOfNow)
{
    Fixture f;
    kiplo::testing::LogCapture log;
    f.screen->facts.deviceOrientation = 1;
    f.controller->requestPhotoCapture();
    const auto requests = f.takenRequests();
    Delivered fromData;
    fromData.uniqueID = requests.at(0).uniqueID();
    fromData.fileData = kiplo::testing::jpegBytes(kiplo::testing::testPicture(8, 6));
    f.controller->photoOutputDidFinishProcessing(fromData);
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 1; }));
    EXPECT_EQ(f.queued[0].original.orientation(), gpu::ImageOrientation::right);
    EXPECT_EQ(shown(f.queued[0].processed), shown(gpu::imageFromPlatformImage(f.queued[0].original, true)));
    for (const char* line : {"photo.pixelBuffer == nil", "📸 [photoOutput] 후면 카메라 모드 - deviceOrientation: 1",
                             "📸 [photoOutput] 후면 - portrait (right)"})
        EXPECT_TRUE(log.contains(line)) << line;

    // No entry: the screen as it is at delivery, with one line.
    f.screen->facts.deviceOrientation = 2;
    f.controller->photoOutputDidFinishProcessing(delivery(987654));
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 2; }));
    EXPECT_EQ(f.queued[1].original.orientation(), gpu::ImageOrientation::left);
    EXPECT_TRUE(log.contains("⚠️ [photoOutput] No request waits for photo 987654; it is finished with the camera screen's state now"));
}

TEST(StillCaptureControllerTest, APhotoArrivingAfterTheScreenWentIsStillKept)
{
    Fixture f;
    f.controller->requestPhotoCapture();
    const auto requests = f.takenRequests();
    f.controller->detach();
    f.controller->photoOutputDidFinishProcessing(delivery(requests.at(0).uniqueID()));
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 1; })) << "the photo is queued all the same";
    kiplo::testing::advance(1);
    EXPECT_TRUE(f.screen->calls.empty()) << "nothing reaches the screen that went";
    EXPECT_FALSE(f.screen->shutterEnable);
    f.controller->takePicture();
    EXPECT_TRUE(f.takenRequests().size() == 1) << "no press without a screen";
}

TEST(StillCaptureControllerTest, ALongExposureAveragesItsFramesAndIsTurnedLikeAPhoto)
{
    Fixture f;
    kiplo::testing::LogCapture log;
    // A neutral look, so the photo shows the frames' mean itself.
    FilterSettings::shared().setFilterOpacity(0);
    FilmSimulatorModel::shared().filmSimulator_GrainStrength = 0.0;
    FilmSimulatorModel::shared().filmSimulator_Beauty = 0.0;
    FilmSimulatorModel::shared().filmSimulator_Burn = 0.0;
    f.screen->facts.cameraMode = 2;
    f.screen->facts.liveCaptureTime = 1.0;
    f.press(1); // portrait
    EXPECT_TRUE(f.screen->liveCaptureStart);
    EXPECT_EQ(f.screen->calls, std::vector<std::string>{"installShake"});
    EXPECT_TRUE(f.takenRequests().empty()) << "no photo output request";

    // A second press while it runs is ignored and not counted.
    kiplo::testing::advance(0.3);
    f.press(1);
    EXPECT_TRUE(log.contains("⚠️ [takePicture] Long exposure running; press ignored"));
    EXPECT_EQ(storedInteger("key_takePictureCount"), 1);
    EXPECT_EQ(PhotoCaptureTracker::shared().totalCaptureCount(), 1);
    kiplo::testing::advance(0.2);
    EXPECT_TRUE(f.screen->shutterEnable);

    // The frame path adds the camera's frames as they come: black, then white.
    for (std::uint8_t level : {std::uint8_t(0), std::uint8_t(255)}) {
        gpu::PixelBuffer frame(8, 6, gpu::PixelFormat::BGRA8);
        std::fill(frame.data(), frame.data() + frame.stride() * 6, level);
        f.controller->longExposure().add(frame);
    }
    kiplo::testing::advance(0.5); // 1.0 s after the press
    EXPECT_FALSE(f.screen->liveCaptureStart);
    EXPECT_EQ(f.screen->calls, (std::vector<std::string>{"installShake", "removeShake"}));
    ASSERT_TRUE(f.drain([&] { return !f.chainResults().empty() && f.lane->isIdle(); }));
    const QImage photo = shown(f.chainResults().back());
    EXPECT_EQ(photo.size(), QSize(6, 8)) << "turned like a portrait photo";
    const int level = qRed(photo.pixel(3, 4));
    EXPECT_TRUE(level == 127 || level == 128) << level;
    EXPECT_EQ(kiplo::testing::galleryRecords().size(), 1u);
    EXPECT_TRUE(log.contains("📸 [photoOutput] 후면 MTIImage - 1"));
    EXPECT_TRUE(log.contains("withFilter == true"));
}

// In a process of its own: a long exposure pressed, then at once the application quits. The camera
// gives frames while the exposure collects them (the quit stops it only after that), no event
// loop runs any more and the process's last step runs. Says whether the camera ran to the
// exposure's end and how many in-place entries keep a photo once that step has returned.
[[noreturn]] void quitDuringALongExposure()
{
    Fixture f;
    f.screen->facts.cameraMode = 2;
    f.screen->facts.liveCaptureTime = 0.5;
    f.press();
    std::atomic<bool> stoppedAfter{false};
    f.controller->afterLongExposure([&] { stoppedAfter = !f.controller->longExposure().isCollecting(); });
    std::thread camera([&] {
        gpu::PixelBuffer frame(8, 6, gpu::PixelFormat::BGRA8);
        std::fill(frame.data(), frame.data() + frame.stride() * 6, std::uint8_t(200));
        while (f.controller->longExposure().isCollecting()) {
            f.controller->longExposure().add(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the camera's pace
        }
    });
    MainQueue::setScheduler(nullptr);
    const int status = BackgroundWork::finishProcess(8, 60);
    camera.join();
    int kept = 0;
    const QDir entries(InPlaceLane::defaultRecoveryFolder());
    for (const QString& entry : entries.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        kept += QFileInfo(entries.filePath(entry + "/job.json")).isFile();
    std::fprintf(stderr, "the camera ran to the exposure's end: %s; photos kept: %d\n", stoppedAfter ? "yes" : "no", kept);
    std::fflush(stderr);
    std::_Exit(status);
}

TEST(StillCaptureControllerDeathTest, ALongExposureUnderWayAtAQuitTakesItsFramesAndIsKeptBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitDuringALongExposure(), ::testing::ExitedWithCode(8),
                "the camera ran to the exposure's end: yes; photos kept: 1\n");
}

// A camera slower than the exposure: the press right after an exposure, while its photo is still
// finished, gets no frame by its end. It ends with the camera's first frame, so both presses are
// saved; a camera that gives nothing at all ends it after the longest wait, the shutter free.
TEST(StillCaptureControllerTest, ALongExposureThatHasNoFrameByItsEndEndsWithTheCamerasFirstFrame)
{
    Fixture f;
    kiplo::testing::LogCapture log;
    f.screen->facts.cameraMode = 2;
    f.screen->facts.liveCaptureTime = 0.8;
    const auto addFrame = [&] {
        gpu::PixelBuffer frame(8, 6, gpu::PixelFormat::BGRA8);
        std::fill(frame.data(), frame.data() + frame.stride() * 6, std::uint8_t(200));
        f.controller->longExposure().add(frame);
    };
    f.press();
    addFrame();
    kiplo::testing::advance(0.8);
    ASSERT_FALSE(f.screen->liveCaptureStart);

    // The second press as soon as the first exposure ends; its frame comes well after its end.
    f.press();
    ASSERT_TRUE(f.screen->liveCaptureStart);
    kiplo::testing::advance(1.5);
    EXPECT_TRUE(f.screen->liveCaptureStart) << "still waiting for a frame";
    EXPECT_TRUE(log.contains("⏳ [finishLongExposure] No frame yet; the exposure ends with the camera's first frame"));
    addFrame();
    ASSERT_TRUE(f.drain([&] { return kiplo::testing::galleryRecords().size() == 2 && f.lane->isIdle(); }))
        << kiplo::testing::galleryRecords().size() << " of 2 presses saved";
    EXPECT_FALSE(f.screen->liveCaptureStart);
    EXPECT_FALSE(log.contains("No frame came during the exposure"));

    // A camera that never gives a frame: the exposure ends after the longest wait, and the next
    // press starts one.
    f.press();
    kiplo::testing::advance(0.8 + StillCaptureController::kLongestFrameWait - 0.1);
    EXPECT_TRUE(f.screen->liveCaptureStart);
    kiplo::testing::advance(0.2);
    EXPECT_FALSE(f.screen->liveCaptureStart);
    EXPECT_TRUE(f.drain([&] { return log.contains("⚠️ [finishLongExposure] No frame came during the exposure; nothing is saved"); }));
    f.press();
    EXPECT_TRUE(f.screen->liveCaptureStart);
    EXPECT_EQ(storedInteger("key_takePictureCount"), 4);
}

TEST(StillCaptureControllerTest, TheInPlaceSaveFadesAShownOverlayAndRestoresTheIndicator)
{
    for (bool overlay : {false, true}) {
        Fixture f;
        const double start = MainQueue::now();
        const size_t recordsBefore = kiplo::testing::galleryRecords().size();
        f.screen->hasOverlay = overlay;
        f.controller->processResultImage(gpu::PlatformImage(kiplo::testing::testPicture(8, 6)));
        if (overlay) {
            EXPECT_EQ(f.screen->calls, std::vector<std::string>{"hideOverlay"});
            f.screen->overlayFaded();
            EXPECT_EQ(f.screen->calls, (std::vector<std::string>{"hideOverlay", "reset"}));
        } else {
            EXPECT_TRUE(f.screen->calls.empty()) << "nothing to fade, nothing reset";
        }
        kiplo::testing::advance(0.5);
        EXPECT_EQ(f.screen->calls.back(), "restoreIndicator@" + toFixed(start + 0.5, 2));
        ASSERT_TRUE(f.drain([&] {
            return f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle() && !f.screen->outcomes.empty();
        }));
        EXPECT_EQ(kiplo::testing::galleryRecords().size(), recordsBefore + 1);
        // The library's JPEG went to the writer; the screen heard its outcome once.
        EXPECT_EQ(f.screen->outcomes, std::vector<bool>{true});
    }
}

TEST(StillCaptureControllerTest, FileDataGoesIntoTheAlbumAsItIsAndTheOverlayFadesAfterTheReport)
{
    Fixture f;
    f.screen->hasOverlay = true;
    const QByteArray data = kiplo::testing::jpegBytes(kiplo::testing::testPicture(8, 6, 5));
    f.controller->performPhotoSave(data);
    EXPECT_TRUE(f.screen->calls.empty()) << "not before the library has reported";
    ASSERT_TRUE(f.drain([&] { return PhotoLibraryWriter::shared().isIdle() && !f.screen->calls.empty(); }));
    EXPECT_EQ(f.screen->calls, std::vector<std::string>{"hideOverlay"});
    f.screen->overlayFaded();
    EXPECT_EQ(f.screen->calls.back(), "reset");
    EXPECT_EQ(f.screen->outcomes, std::vector<bool>{true});
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album) << "the album is made for the first save";
    const auto assets = library.fetchAssets(album->localIdentifier);
    ASSERT_EQ(assets.size(), 1u);
    QFile stored(assets[0].filePath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(kiplo::testing::asGiven(stored.readAll()), kiplo::testing::asGiven(data));
}

// The camera screen's portrait capture object, counting its shots.
struct CountingPortrait : PortraitCaptureClass {
    int shots = 0;
    void capture() override { ++shots; }
};

struct PortraitScreen : FakeScreen {
    CountingPortrait portrait;
    PortraitCaptureClass* portraitCapture() const override { return const_cast<CountingPortrait*>(&portrait); }
};

// The kinds of press of the road tests.
enum class PressKind { plain, raw, longExposure, frame, portrait, frameWithoutOriginal };

// One press of `kind` on the fixture's controller over `screen`, its photo delivered.
void pressAndDeliver(Fixture& f, FakeScreen& screen, PressKind kind)
{
    switch (kind) {
    case PressKind::plain:
    case PressKind::raw: {
        UserDefaults::standard().set("key_option_outputMode", Value(kind == PressKind::raw ? 0 : 1));
        f.press();
        const auto requests = f.takenRequests();
        ASSERT_EQ(requests.size(), 1u);
        Delivered photo = delivery(requests[0].uniqueID());
        if (kind == PressKind::raw) {
            photo.isRawPhoto = true;
            photo.fileData = kiplo::testing::jpegBytes(kiplo::testing::testPicture(8, 6));
        }
        f.controller->photoOutputDidFinishProcessing(photo);
        break;
    }
    case PressKind::longExposure:
        screen.facts.cameraMode = 2;
        screen.facts.liveCaptureTime = 1;
        f.press();
        f.controller->longExposure().add(deliveredPixels());
        kiplo::testing::advance(1.0);
        break;
    case PressKind::frame:
    case PressKind::frameWithoutOriginal: {
        const gpu::Image frame = gpu::Image::fromBuffer(deliveredPixels(), true);
        std::optional<gpu::PlatformImage> original;
        if (kind == PressKind::frame)
            original = gpu::PlatformImage(kiplo::testing::testPicture(8, 6));
        f.controller->takeFrame(frame, original, 1, 1);
        break;
    }
    case PressKind::portrait:
        screen.facts.depthModeOn = true;
        f.press();
        break;
    }
}

// Each kind of press takes its road (as logged), and every library save of the camera's roads
// goes through the library writer alone: with the library's access denied, each is refused once
// by the writer, and the screen hears the photo's failure once, however many of its copies were
// refused (the queue's road saves on its own).
TEST(StillCaptureRoadTest, EachKindOfPressTakesOneRoadWithOneAccessCheckAndOneOutcomeToTheScreen)
{
    using Kind = PressKind;
    struct Case {
        const char* name;
        Kind kind;
        const char* road;
        std::size_t librarySaves; // refused by the writer
        std::size_t queued;
        std::size_t heard() const { return std::min<std::size_t>(librarySaves, 1); } // by the screen
    };
    const Case cases[] = {
        {"plain", Kind::plain, "queue", 0, 1},
        {"RAW", Kind::raw, "raw", 2, 0}, // its file data as it is, and its developed JPEG
        {"long exposure", Kind::longExposure, "longExposure", 1, 0},
        {"frame", Kind::frame, "frame", 1, 0},
        {"frame without an original", Kind::frameWithoutOriginal, "frame", 1, 0},
        {"portrait", Kind::portrait, "portrait", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto portraitScreen = std::make_shared<PortraitScreen>();
        if (c.kind == Kind::portrait) {
            // The same controller over a screen with a portrait capture object.
            StillCaptureController::Parts parts;
            parts.lane = f.lane.get();
            parts.enqueue = [&f](const gpu::Image& processed, const gpu::PlatformImage& original,
                                 const CaptureSettings& settings, std::function<void()> completion, PhotoHandoff) {
                f.queued.push_back({processed, original, settings});
                completion();
            };
            parts.capture = [](const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings&,
                               std::shared_ptr<media::PhotoCaptureDelegate>) { ADD_FAILURE() << "no photo request"; };
            f.controller->detach();
            f.controller = std::make_shared<StillCaptureController>(portraitScreen, parts);
        }
        FakeScreen& screen = c.kind == Kind::portrait ? *portraitScreen : *f.screen;
        kiplo::testing::LogCapture log;
        UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(true));
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        pressAndDeliver(f, screen, c.kind);
        const std::string refused = "Error occurred while saving photo to photo library: Photo library access denied";
        const auto refusals = [&] {
            const auto lines = log.lines();
            return std::size_t(std::count(lines.begin(), lines.end(), refused));
        };
        ASSERT_TRUE(f.drain([&] {
            return f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle() && screen.outcomes.size() == c.heard()
                && refusals() == c.librarySaves && f.queued.size() == c.queued;
        })) << screen.outcomes.size() << " outcomes, " << refusals() << " refusals";
        EXPECT_EQ(screen.outcomes, std::vector<bool>(c.heard(), false));
        EXPECT_EQ(screen.notKept, 0) << "the gallery holds it";
        // The press's road, and the delivered photo's (the portrait's comes with its matte).
        const bool pressed = c.kind != Kind::frame && c.kind != Kind::frameWithoutOriginal;
        EXPECT_EQ(log.contains(std::string("📸 [takePicture] Road: ") + c.road), pressed);
        EXPECT_EQ(log.contains(std::string("📸 [StillCapture] Road: ") + c.road), c.kind != Kind::portrait);
        if (c.kind == Kind::portrait) {
            EXPECT_EQ(portraitScreen->portrait.shots, 1) << "the portrait capture object takes the shot";
            EXPECT_TRUE(f.takenRequests().empty());
        }
        f.controller->detach();
    }
}

// A home where nothing can keep a photo (a disk gone read-only: no entry, no gallery record):
// every road of a press reaches the screen, once, as kept nowhere; or, where the library refused
// it and the screen heard that already, not a second time.
TEST(StillCaptureRoadTest, APressNothingCanKeepReachesTheScreenOnce)
{
    using Kind = PressKind;
    struct Case {
        const char* name;
        Kind kind;
        bool autoSave;
        int libraryRefusals; // heard by the screen
        int notKept;
    };
    const Case cases[] = {
        {"RAW", Kind::raw, false, 0, 1},
        {"long exposure", Kind::longExposure, false, 0, 1},
        {"frame", Kind::frame, false, 0, 1},
        {"frame without an original", Kind::frameWithoutOriginal, false, 0, 1},
        {"frame, the library refusing it", Kind::frame, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Neither the lane's entries nor the gallery can be made.
        ASSERT_TRUE(kiplo::testing::writeBytes(InPlaceLane::defaultRecoveryFolder(), "in the entries' place"));
        ASSERT_TRUE(QDir().mkpath(GalleryStore::defaultPath()));
        UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(c.autoSave));
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        pressAndDeliver(f, *f.screen, c.kind);
        const auto refusals = [&] { return int(std::count(f.screen->outcomes.begin(), f.screen->outcomes.end(), false)); };
        ASSERT_TRUE(f.drain([&] {
            return f.lane->isIdle() && f.screen->notKept + refusals() >= 1 && refusals() >= c.libraryRefusals;
        }));
        kiplo::testing::runMainQueue();
        EXPECT_EQ(f.screen->notKept, c.notKept);
        EXPECT_GE(refusals(), c.libraryRefusals);
        f.controller->detach();
    }
}

// The post-capture queue's word that nothing on disk holds a photo reaches the screen once,
// however often it comes; a press that gives no photo is said the same way.
TEST(StillCaptureRoadTest, AQueuedPhotoKeptNowhereAndAPressThatGaveNothingReachTheScreen)
{
    Fixture f;
    StillCaptureController::Parts parts;
    parts.lane = f.lane.get();
    int told = 0;
    parts.enqueue = [&](const gpu::Image&, const gpu::PlatformImage&, const CaptureSettings&, std::function<void()> completion,
                        PhotoHandoff handoff) {
        completion();
        ASSERT_TRUE(handoff.notKept);
        handoff.notKept();
        handoff.notKept();
        ++told;
    };
    parts.capture = [](const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings&,
                       std::shared_ptr<media::PhotoCaptureDelegate>) {};
    f.controller->detach();
    f.controller = std::make_shared<StillCaptureController>(f.screen, parts);
    f.press();
    f.controller->photoOutputDidFinishProcessing(delivery(4711));
    ASSERT_TRUE(f.drain([&] { return told == 1; }));
    kiplo::testing::runMainQueue();
    EXPECT_EQ(f.screen->notKept, 1);

    // A long exposure that no frame reached saves nothing.
    f.screen->facts.cameraMode = 2;
    f.screen->facts.liveCaptureTime = 1;
    f.press();
    kiplo::testing::advance(1.0 + StillCaptureController::kLongestFrameWait);
    ASSERT_TRUE(f.drain([&] { return f.screen->notKept == 2; }));
    f.controller->detach();
}

// A queued photo whose album copy waits in memory for room: the screen says "Save failed" once,
// however often the word comes, and a photo already told of is not told again as kept nowhere.
TEST(StillCaptureRoadTest, AQueuedPhotosAlbumCopyWaitingForRoomReachesTheScreenOnce)
{
    struct Case {
        const char* name;
        bool thenKeptNowhere;
    };
    for (const Case& c : {Case{"the copy waits", false}, Case{"the copy waits, then nothing holds the photo", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        StillCaptureController::Parts parts;
        parts.lane = f.lane.get();
        int handed = 0;
        parts.enqueue = [&](const gpu::Image&, const gpu::PlatformImage&, const CaptureSettings&,
                            std::function<void()> completion, PhotoHandoff handoff) {
            completion();
            ASSERT_TRUE(handoff.copyWaits);
            handoff.copyWaits();
            handoff.copyWaits();
            if (c.thenKeptNowhere)
                handoff.notKept();
            ++handed;
        };
        parts.capture = [](const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings&,
                           std::shared_ptr<media::PhotoCaptureDelegate>) {};
        f.controller->detach();
        f.controller = std::make_shared<StillCaptureController>(f.screen, parts);
        kiplo::testing::LogCapture log;
        f.press();
        f.controller->photoOutputDidFinishProcessing(delivery(4712));
        ASSERT_TRUE(f.drain([&] { return handed == 1 && !f.screen->outcomes.empty(); }));
        kiplo::testing::runMainQueue();
        EXPECT_EQ(f.screen->outcomes, std::vector<bool>{false});
        EXPECT_EQ(f.screen->notKept, 0);
        EXPECT_TRUE(log.contains("⚠️ [StillCapture] A pressed photo's album copy waits in memory for room; the screen is told"));
        f.controller->detach();
    }
}

TEST(LongExposureTest, TheMeanOfTheFramesOfOneExposure)
{
    LongExposure exposure;
    gpu::PixelBuffer black(4, 2, gpu::PixelFormat::BGRA8), white(4, 2, gpu::PixelFormat::BGRA8);
    std::fill(white.data(), white.data() + white.stride() * 2, 255);
    exposure.add(white);
    EXPECT_EQ(exposure.finish().count(), 0) << "frames before the exposure are not part of it";

    exposure.begin();
    exposure.add(black);
    exposure.add(white);
    exposure.add(gpu::PixelBuffer(8, 8, gpu::PixelFormat::BGRA8)); // another size: left out
    exposure.add(gpu::PixelBuffer(4, 2, gpu::PixelFormat::Gray8)); // another format: left out
    EXPECT_TRUE(exposure.isCollecting());
    const LongExposure::Frames frames = exposure.finish();
    EXPECT_FALSE(exposure.isCollecting());
    exposure.add(white); // after the end: not counted
    EXPECT_EQ(frames.count(), 2);
    const auto mean = frames.mean();
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->width(), 4);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(mean->row(1)[c] == 127 || mean->row(1)[c] == 128) << int(mean->row(1)[c]);
    EXPECT_EQ(mean->row(1)[3], 255) << "opaque";

    exposure.begin();
    EXPECT_FALSE(exposure.finish().mean()) << "no frame came";
}

// ---- RAW shots

TEST(StillCaptureRawTest, TwoRawPressesGiveTwoDngsAndTwoStyledPhotosWithoutTheQueue)
{
    Fixture f;
    CameraRig rig(f, "back,raw");
    kiplo::testing::LogCapture log;
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    f.press(1);
    EXPECT_TRUE(f.screen->isRowMode);
    // The camera takes the first before the second press turns its connection.
    ASSERT_TRUE(f.drain([&] {
        std::lock_guard lock(f.seams->mutex);
        return f.seams->delivered.size() == 1;
    }));
    kiplo::testing::advance(0.3);
    f.press(4);
    const auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        ASSERT_TRUE(r.rawPhotoPixelFormatType());
        EXPECT_TRUE(media::PhotoOutput::isBayerRAWPixelFormat(*r.rawPhotoPixelFormatType()));
        EXPECT_FALSE(r.hasProcessedPhoto());
        EXPECT_FALSE(r.highResolutionPhotoEnabled);
        EXPECT_FALSE(r.autoStillImageStabilizationEnabled);
        ASSERT_TRUE(r.previewPhotoFormat);
        EXPECT_EQ(r.previewPhotoFormat->width, 512);
        EXPECT_EQ(r.previewPhotoFormat->height, 512);
    }
    ASSERT_TRUE(f.drain([&] {
        return f.chainResults().size() == 2 && f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle()
            && countOf(albumFiles(), "dng") == 2 && countOf(albumFiles(), "jpg") == 2;
    }));
    EXPECT_TRUE(f.queued.empty()) << "RAW shots never take the queue";
    EXPECT_EQ(f.controller->pendingRequests(), 0u);

    // The album holds the DNGs byte for byte as the camera gave them, with their dates appended.
    std::vector<QByteArray> delivered, stored;
    {
        std::lock_guard lock(f.seams->mutex);
        for (const auto& [type, data] : f.seams->delivered)
            if (type == "com.adobe.raw-image")
                delivered.push_back(data);
    }
    const auto files = albumFiles();
    for (const QString& path : files.at("dng"))
        stored.push_back(fileBytes(path));
    ASSERT_EQ(stored.size(), delivered.size());
    for (const QByteArray& given : delivered)
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const QByteArray& file) { return keepsInPlace(file, given); }),
                  1);

    // Each styled photo is its own press's: upright for the portrait hold, wide for the other.
    std::vector<QSize> sizes;
    for (const auto& image : f.chainResults())
        sizes.push_back(shown(image).size());
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(480, 640), QSize(640, 480)}));
    // Each kept with its own developed picture as its original.
    const auto records = kiplo::testing::galleryRecords();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records)
        EXPECT_TRUE(record->originalFileName());
    for (const char* line : {"####### takePicture_raw", "### APPLE RAW 지원 : false", "self.deviceOrientation : 1",
                             "cameraPosition : 1", "📸 [photoOutput] Using legacy processing (RAW mode or no original image)"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST(StillCaptureRawTest, ARawShotKeepsItsDngWhenANormalPressFollowsAtOnce)
{
    Fixture f;
    CameraRig rig(f, "back,raw");
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    f.press();
    kiplo::testing::advance(0.2);
    UserDefaults::standard().set("key_option_outputMode", Value(1));
    f.press();
    EXPECT_FALSE(f.screen->isRowMode) << "the screen's flag follows the last press";
    ASSERT_TRUE(f.drain([&] {
        return f.queued.size() == 1 && f.chainResults().size() == 1 && f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle()
            && countOf(albumFiles(), "dng") == 1;
    }));
    EXPECT_EQ(countOf(albumFiles(), "dng"), 1u) << "the RAW shot's DNG";
    EXPECT_EQ(f.queued.size(), 1u) << "the normal shot took the queue";
}

TEST(StillCaptureRawTest, WithoutRawFormatsAnUncompressedPhotoIsSavedAsTiff)
{
    {
        // No session wrapper: the two lines, nothing taken.
        Fixture f;
        f.screen->output = nullptr;
        kiplo::testing::LogCapture log;
        UserDefaults::standard().set("key_option_outputMode", Value(0));
        f.press();
        EXPECT_TRUE(log.contains("### APPLE RAW 지원 : nil"));
        EXPECT_TRUE(log.contains("RAW 포맷 없음 : []"));
        EXPECT_TRUE(f.takenRequests().empty());
    }
    Fixture f;
    CameraRig rig(f, "back");
    kiplo::testing::LogCapture log;
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    f.press();
    EXPECT_TRUE(log.contains("RAW 포맷 없음 : []"));
    const auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].processedPixelFormat(), media::pixelformat::BGRA32);
    EXPECT_FALSE(requests[0].rawPhotoPixelFormatType());
    ASSERT_TRUE(f.drain([&] {
        return f.chainResults().size() == 1 && f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle()
            && countOf(albumFiles(), "tif") == 1 && countOf(albumFiles(), "jpg") == 1;
    }));
    QByteArray delivered;
    {
        std::lock_guard lock(f.seams->mutex);
        ASSERT_EQ(f.seams->delivered.size(), 1u);
        EXPECT_EQ(f.seams->delivered[0].first, "public.tiff");
        delivered = f.seams->delivered[0].second;
    }
    const auto files = albumFiles();
    EXPECT_TRUE(keepsInPlace(fileBytes(files.at("tif").front()), delivered)) << "the camera's data as it is, dated";
    EXPECT_TRUE(f.queued.empty());
}

TEST(StillCaptureRawTest, ProRawIsSwitchedOnOnceAndItsDelegatesLeaveWhenDone)
{
    Fixture f;
    CameraRig rig(f, "back,proraw");
    kiplo::testing::LogCapture log;
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    EXPECT_FALSE(rig.photo->isAppleProRAWEnabled());
    f.press(1);
    EXPECT_TRUE(rig.photo->isAppleProRAWEnabled());
    EXPECT_TRUE(rig.photo->isHighResolutionCaptureEnabled());
    EXPECT_EQ(rig.photo->maxPhotoQualityPrioritization(), media::QualityPrioritization::quality);
    EXPECT_EQ(f.controller->captureDelegateCount(), 1u) << "kept while its capture runs";
    EXPECT_EQ(f.controller->pendingRequests(), 1u);
    ASSERT_TRUE(f.drain([&] {
        return f.chainResults().size() == 1 && f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle()
            && countOf(albumFiles(), "dng") == 1 && countOf(albumFiles(), "jpg") == 1;
    }));
    EXPECT_EQ(f.controller->captureDelegateCount(), 0u) << "gone once its capture finished";
    EXPECT_EQ(shown(f.chainResults()[0]).size(), QSize(480, 640)) << "the processed photo, turned for the press";

    // A second shot finds ProRAW still on.
    kiplo::testing::advance(0.3);
    f.press(1);
    const auto requests = f.takenRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        ASSERT_TRUE(r.rawPhotoPixelFormatType());
        EXPECT_TRUE(media::PhotoOutput::isAppleProRAWPixelFormat(*r.rawPhotoPixelFormatType()));
        EXPECT_EQ(r.processedCodec(), media::VideoCodecType::hevc);
    }
    ASSERT_TRUE(f.drain([&] { return f.controller->captureDelegateCount() == 0 && f.chainResults().size() == 2 && f.lane->isIdle(); }));
    EXPECT_TRUE(f.queued.empty());
    EXPECT_EQ(kiplo::testing::galleryRecords().size(), 2u);
    for (const char* line : {"### APPLE RAW 지원 : true", "photoOutput called", "isRawPhoto 저장", "didFinishProcessingPhoto 일반 이미지"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// The connection turned so that the DNG's orientation is the delivered photo's own (the
// original's tag), and mirrored exactly when the selfie flip mirrors a front photo.
TEST(StillCaptureRawTest, TheRawConnectionFollowsThePressOnEachBranch)
{
    using VO = media::VideoOrientation;
    struct Case {
        const char* caps;
        media::DevicePosition position;
        int device;
        bool selfieFlip, mirroredBefore;
        VO orientation;
        bool mirroredAfter;
        uint32_t exif;
        const char* line;
    };
    const auto back = media::DevicePosition::back, front = media::DevicePosition::front;
    const std::vector<Case> cases = {
        {"back,raw", back, 3, true, true, VO::landscapeLeft, false, 3, nullptr},
        {"back,raw", back, 4, false, false, VO::landscapeRight, false, 1, nullptr},
        {"back,raw", back, 1, false, true, VO::portrait, false, 6, nullptr},
        {"front,raw", front, 3, false, true, VO::landscapeLeft, false, 1, "!!!!!!!!!!!!!!! left"},
        {"front,raw", front, 4, false, false, VO::landscapeRight, false, 3, "!!!!!!!!!!!!!!! right"},
        {"front,raw", front, 4, true, false, VO::landscapeRight, true, 4, "!!!!!!!!!!!!!!! right"},
        {"front,raw", front, 2, true, false, VO::portraitUpsideDown, true, 7, "!!!!!!!!!!!!!!! down"},
        {"back,proraw", back, 3, true, true, VO::landscapeLeft, false, 3, nullptr},
        {"back,proraw", back, 2, false, true, VO::portraitUpsideDown, false, 8, nullptr},
        {"front,proraw", front, 3, true, false, VO::landscapeLeft, true, 2, "self.deviceOrientation cameraPosition == .front : 3"},
        {"front,proraw", front, 1, false, true, VO::portrait, false, 6, "!!!!!!!!!!!!!!! up"},
        {"front,proraw", front, 4, false, true, VO::landscapeRight, false, 3, nullptr},
        {"front,proraw", front, 4, true, false, VO::landscapeRight, true, 4, nullptr},
    };
    for (const auto& c : cases) {
        Fixture f;
        CameraRig rig(f, c.caps, c.position, false);
        rig.connection()->setVideoMirrored(c.mirroredBefore);
        kiplo::testing::LogCapture log;
        UserDefaults::standard().set("key_option_outputMode", Value(0));
        UserDefaults::standard().set("key_selfieFlip", Value(c.selfieFlip ? 1 : 0));
        f.press(c.device);
        const std::string what = std::string(c.caps) + " held " + std::to_string(c.device) + (c.selfieFlip ? " flip" : "");
        EXPECT_EQ(rig.connection()->videoOrientation(), c.orientation) << what;
        EXPECT_EQ(rig.connection()->isVideoMirrored(), c.mirroredAfter) << what;
        EXPECT_EQ(rig.connection()->exifOrientation(), c.exif) << what;
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << what;
        }
    }
}

TEST(StillCaptureRawTest, TheRawFormatIsTheFirstOfItsKind)
{
    const std::uint32_t pro = media::pixelformat::appleProRAW, rggb = media::pixelformat::bayerRGGB14,
                        grbg = media::pixelformat::bayerGRBG14;
    struct Case {
        std::vector<std::uint32_t> available;
        bool proRaw;
        std::optional<std::uint32_t> format;
    };
    const std::vector<Case> cases = {
        {{pro, rggb}, true, pro},     {{rggb, pro}, true, pro},  {{pro, rggb, grbg}, false, rggb},
        {{grbg, rggb}, false, grbg},  {{rggb}, true, std::nullopt}, {{pro}, false, std::nullopt},
        {{}, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StillCaptureController::rawFormat(c.available, c.proRaw), c.format)
            << c.available.size() << " formats, ProRAW " << c.proRaw;
}

namespace {

std::size_t pressedEntries()
{
    QStringList names = QDir(PressedShots::defaultFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.removeAll("Unreadable");
    return std::size_t(names.size());
}

} // namespace

// A press is on disk before the camera gets to it: a camera stopped with photos still asked for
// (a quit) leaves their entries, and the next start takes each again from its moment, once.
TEST(StillCaptureControllerTest, PressedPhotosOutliveAStoppedCameraAndAStartTakesThemAgain)
{
    Fixture f;
    const HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    auto rig = std::make_unique<CameraRig>(f, "back");
    // The requests reach the photo output only once the camera has stopped, as with a quit
    // during a burst; the first goes through before.
    f.press();
    ASSERT_TRUE(f.drain([&] { return f.queued.size() == 1; }));
    std::promise<void> open;
    {
        std::lock_guard lock(f.seams->mutex);
        f.seams->gate = open.get_future().share();
    }
    constexpr std::size_t kPresses = 6;
    for (std::size_t i = 1; i < kPresses; ++i)
        f.press();
    rig->session.stopRunning();
    open.set_value();
    // Each photo the camera gave before it stopped reaches its road.
    ASSERT_TRUE(f.drain([&] {
        std::lock_guard lock(f.seams->mutex);
        return f.controller->pendingRequests() == 0 && rig->photo->capturesInProgress() == 0
            && f.queued.size() == f.seams->delivered.size();
    }));
    PressedShots::shared().flush();
    const std::size_t left = pressedEntries();
    EXPECT_EQ(f.queued.size(), 1u);
    EXPECT_EQ(left, kPresses - 1) << "every press is a photo on its road or an entry on disk";

    // One of them was being handed to the queue as the run ended: its entry's folder was made,
    // its record never written. It holds nothing of the photo, which is taken again.
    const QString someShot = QDir(PressedShots::defaultFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    ASSERT_FALSE(someShot.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QDir(CaptureProcessingQueue::defaultRecoveryFolder()).filePath("000000000000001-000000-" + someShot)));

    // The next start, with the camera running again.
    rig = std::make_unique<CameraRig>(f, "back");
    kiplo::testing::LogCapture log;
    StillCaptureController::retakeLeftShots();
    ASSERT_TRUE(f.drain([&] {
        PressedShots::shared().flush();
        return pressedEntries() == 0 && CaptureProcessingQueue::shared().isIdle()
            && kiplo::testing::galleryRecords().size() == left;
    })) << pressedEntries() << " entries, queue idle " << CaptureProcessingQueue::shared().isIdle() << ", "
        << kiplo::testing::galleryRecords().size() << " records of " << left << [&] {
               std::string text;
               for (const auto& line : log.lines())
                   if (line.find("Capture") != std::string::npos || line.find("Shot") != std::string::npos
                       || line.find("photoOutput") != std::string::npos)
                       text += "\n" + line;
               return text;
           }();
    kiplo::testing::settle();
    EXPECT_EQ(kiplo::testing::galleryRecords().size(), left) << "each left photo once";
}

// A RAW press cut before its road held it (its request still asked for, as a run ended during the
// shot's development) is taken again by the next start: its DNG and its styled photo in the
// album, its gallery record, nothing set aside.
TEST(StillCaptureRawTest, ARawPressCutBeforeItsRoadIsTakenAgainByTheNextStart)
{
    Fixture f;
    const HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    auto rig = std::make_unique<CameraRig>(f, "back,raw");
    // The camera stops as the run ends, before it gets to the request.
    rig->session.stopRunning();
    f.press();
    ASSERT_TRUE(f.screen->isRowMode);
    ASSERT_TRUE(f.drain([&] { return f.controller->pendingRequests() == 0 && rig->photo->capturesInProgress() == 0; }));
    PressedShots::shared().flush();
    ASSERT_EQ(pressedEntries(), 1u) << "the press is kept for the next start";
    EXPECT_TRUE(albumFiles().empty());

    rig = std::make_unique<CameraRig>(f, "back,raw");
    kiplo::testing::LogCapture log;
    StillCaptureController::retakeLeftShots();
    ASSERT_TRUE(f.drain([&] {
        PressedShots::shared().flush();
        return pressedEntries() == 0 && InPlaceLane::shared().isIdle() && PhotoLibraryWriter::shared().isIdle()
            && kiplo::testing::galleryRecords().size() == 1 && countOf(albumFiles(), "dng") == 1
            && countOf(albumFiles(), "jpg") == 1;
    })) << pressedEntries() << " entries, " << kiplo::testing::galleryRecords().size() << " records, "
        << countOf(albumFiles(), "dng") << " DNGs" << (log.contains("cannot be recovered") ? ", set aside" : "");
    EXPECT_FALSE(QDir(PressedShots::defaultFolder()).exists("Unreadable"));
    EXPECT_FALSE(log.contains("cannot be recovered"));
}

namespace {

// A press whose run ended after the gallery had saved its record but before its road's entry was
// whole (on a busy disk the record can come first): the next start takes it again, and its
// photo has still one record, in the album one JPEG (and with RAW one DNG).
void takeAgainAPressWhoseRecordWasSaved(bool raw)
{
    Fixture f;
    const HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    UserDefaults::standard().set("key_option_outputMode", Value(raw ? 0 : 1));
    const std::string caps = raw ? "back,raw" : "back";
    auto rig = std::make_unique<CameraRig>(f, caps);
    rig->session.stopRunning();
    f.press();
    ASSERT_TRUE(f.drain([&] { return f.controller->pendingRequests() == 0 && rig->photo->capturesInProgress() == 0; }));
    PressedShots::shared().flush();
    QStringList shots = QDir(PressedShots::defaultFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    shots.removeAll("Unreadable");
    ASSERT_EQ(shots.size(), 1);
    const QUuid id(shots[0]);
    ASSERT_FALSE(id.isNull());
    // The record the ended run saved under the shot's id.
    std::optional<bool> saved;
    InPlaceLane::saveToGalleryDatabase(gpu::PlatformImage(kiplo::testing::testPicture(64, 48, 3)), std::nullopt,
                                       CaptureSettings(CaptureChoices{}, std::nullopt, std::nullopt), {},
                                       [&](bool ok) { saved = ok; }, id);
    ASSERT_TRUE(f.drain([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);

    rig = std::make_unique<CameraRig>(f, caps);
    StillCaptureController::retakeLeftShots();
    ASSERT_TRUE(f.drain([&] {
        PressedShots::shared().flush();
        return pressedEntries() == 0 && InPlaceLane::shared().isIdle() && CaptureProcessingQueue::shared().isIdle()
            && PhotoLibraryWriter::shared().isIdle() && countOf(albumFiles(), "jpg") == 1
            && countOf(albumFiles(), "dng") == (raw ? 1u : 0u);
    })) << pressedEntries() << " entries, " << countOf(albumFiles(), "jpg") << " JPEGs";
    kiplo::testing::settle();
    const auto records = kiplo::testing::galleryRecords();
    EXPECT_EQ(records.size(), 1u) << "the record is never made twice";
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](const auto& photo) { return photo->id() == id; }), 1);
}

} // namespace

TEST(StillCaptureControllerTest, APressTakenAgainWhoseRecordAnEndedRunSavedKeepsOneRecord)
{
    takeAgainAPressWhoseRecordWasSaved(false);
}

TEST(StillCaptureRawTest, ARawPressTakenAgainWhoseRecordAnEndedRunSavedKeepsOneRecord)
{
    takeAgainAPressWhoseRecordWasSaved(true);
}

// A left entry that is not a shot is set aside, never taken and never deleted.
TEST(StillCaptureControllerTest, ALeftShotThatCannotBeReadIsSetAside)
{
    Fixture f;
    const HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    const QString entry = QDir(PressedShots::defaultFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(QDir().mkpath(entry));
    QFile file(QDir(entry).filePath("shot.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200000, '['));
    file.close();
    kiplo::testing::LogCapture log;
    StillCaptureController::retakeLeftShots();
    const QString aside = "Unreadable/" + QFileInfo(entry).fileName();
    // Set aside, then said so.
    ASSERT_TRUE(f.drain([&] { return QDir(PressedShots::defaultFolder()).exists(aside) && log.contains("cannot be recovered"); }));
    EXPECT_FALSE(QFileInfo::exists(entry));
}

// A press the disk had no room for (a file in its folder's place, as a full disk refuses its
// description) is written again as its queued photo is tried again for room, once there is room
// for the press, and released once the photo is kept.
TEST(StillCaptureControllerTest, APressTheDiskHadNoRoomForIsKeptAtItsPhotosNextTryForRoom)
{
    Fixture f;
    // The post-capture queue itself, with room for neither its entries nor the gallery's records.
    CaptureProcessingQueue::Parts queueParts = kiplo::testing::partsWithoutRoomForEntries(5.0);
    queueParts.effectProcessor = f.processor.get();
    auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
    depth->state = kiplo::testing::ScriptedDepth::State::loaded;
    queueParts.depthModel = depth;
    CaptureProcessingQueue queue(queueParts);
    StillCaptureController::Parts parts;
    parts.lane = f.lane.get();
    parts.enqueue = [&queue](const gpu::Image& processed, const gpu::PlatformImage& original, const CaptureSettings& settings,
                             std::function<void()> completion, PhotoHandoff handoff) {
        queue.enqueue(processed, original, settings, std::move(completion), std::move(handoff));
    };
    f.controller->detach();
    f.controller = std::make_shared<StillCaptureController>(f.screen, parts);
    CameraRig rig(f, "back");
    ASSERT_TRUE(GalleryStore::open());
    kiplo::testing::setGalleryFull(true);
    const QString shotsFolder = PressedShots::defaultFolder();
    ASSERT_TRUE(kiplo::testing::writeBytes(shotsFolder, "no room"));
    kiplo::testing::LogCapture log;
    const auto tries = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("stays in memory and is tried again") != std::string::npos; });
    };

    f.press();
    ASSERT_TRUE(f.drain([&] { return queue.waitingForRoom() == 1; }));
    PressedShots::shared().flush();
    EXPECT_TRUE(log.contains("could not be kept at its press"));
    EXPECT_EQ(PressedShots::shared().unwritten(), 1u);
    // Room for the press (not for the photo's entry or record): the photo's next try keeps it.
    ASSERT_TRUE(QFile::remove(shotsFolder));
    kiplo::testing::advance(5.0);
    ASSERT_TRUE(f.drain([&] {
        PressedShots::shared().flush();
        return pressedEntries() == 1 && tries() == 2;
    })) << pressedEntries() << " pressed entries, " << tries() << " tries";
    EXPECT_TRUE(log.contains("kept as pressed now, as its photo is tried again for room"));
    EXPECT_EQ(PressedShots::shared().unwritten(), 0u);
    // Room for the record too: the photo is kept, and its press released.
    kiplo::testing::setGalleryFull(false);
    kiplo::testing::advance(5.0);
    ASSERT_TRUE(f.drain([&] {
        PressedShots::shared().flush();
        return pressedEntries() == 0 && queue.isIdle() && queue.waitingForRoom() == 0;
    }));
    EXPECT_EQ(kiplo::testing::galleryRecords().size(), 1u);
    f.controller->detach();
}

namespace {

// Where a press the disk had no room for stands as the process ends.
enum class AtTheEnd { roomForThePress, noRoom, noRoomButARoadsEntry };

// In a process of its own: a press whose description the disk had no room for (a file in its
// folder's place) and whose photo no road kept. The process ends with room for it again, or
// without, with or without a road's whole entry of the photo on disk. Ends with the end's status
// when the end did what it should: the press kept for the next start, or the photo named as lost
// exactly when nothing on disk holds it; 9 otherwise.
[[noreturn]] void endWithAPressTheDiskHadNoRoomFor(AtTheEnd at)
{
    // A home of its own, inside the one the process running the cases handed down.
    const QString caseHome = Paths::documents() + "/case-" + QString::number(int(at));
    const kiplo::testing::ScopedEnv home("KIPLO_HOME", caseHome.toUtf8().constData()),
        pictures("KIPLO_PICTURES", (caseHome + "/Pictures").toUtf8().constData());
    resetSharedInstances();
    const QString folder = PressedShots::defaultFolder();
    PressedShots& shots = PressedShots::shared();
    const QUuid id = QUuid::createUuid();
    const std::string idText = id.toString(QUuid::WithoutBraces).toStdString();
    bool right = QDir().mkpath(QFileInfo(folder).absolutePath()) && kiplo::testing::writeBytes(folder, "no room");
    shots.keep({id, std::string(1000, ' ')});
    shots.flush();
    right = right && shots.unwritten() == 1;
    if (at == AtTheEnd::roomForThePress)
        right = right && QFile::remove(folder);
    if (at == AtTheEnd::noRoomButARoadsEntry) {
        const QString entry = QDir(CaptureProcessingQueue::defaultRecoveryFolder())
                                  .filePath("000000000000001-000000-" + QString::fromStdString(idText));
        right = right && QDir().mkpath(entry) && kiplo::testing::writeBytes(QDir(entry).filePath("record.json"), "{}");
    }
    kiplo::testing::LogCapture log;
    const int status = BackgroundWork::finishProcess(5, 60);
    const bool named = log.contains("❌ [PressedShots] Photo " + idText + " is lost: its press could not be kept");
    switch (at) {
    case AtTheEnd::roomForThePress:
        right = right && shots.waits(id) && !named && log.contains("kept as pressed as the process ends");
        break;
    case AtTheEnd::noRoom:
        right = right && named;
        break;
    case AtTheEnd::noRoomButARoadsEntry:
        right = right && !named && log.contains("what its road wrote holds it");
        break;
    }
    std::_Exit(right ? status : 9);
}

} // namespace

TEST(PressedShotsDeathTest, APressTheDiskHadNoRoomForIsKeptAsTheProcessEndsOrItsPhotoNamedAsLost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const AtTheEnd at : {AtTheEnd::roomForThePress, AtTheEnd::noRoom, AtTheEnd::noRoomButARoadsEntry}) {
        SCOPED_TRACE(int(at));
        EXPECT_EXIT(endWithAPressTheDiskHadNoRoomFor(at), ::testing::ExitedWithCode(5), "");
    }
}
