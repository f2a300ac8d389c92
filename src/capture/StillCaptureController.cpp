#include "capture/StillCaptureController.h"

#include "capture/CaptureOrientation.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/CaptureScreenHooks.h"
#include "capture/ImageConversions.h"
#include "capture/PhotoCaptureTracker.h"
#include "capture/PortraitCapture.h"
#include "capture/SavePreviewActions.h"
#include "capture/SizeText.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "core/usage/UserUsageInfoTracker.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "media/capture/Dng.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace kiplo::capture {

namespace {

constexpr const char* kTakePictureCountKey = "key_takePictureCount";
constexpr const char* kOutputModeKey = settings_keys::kOutputMode;


// The back camera's line for each row of the original's table when the photo came as file data.
const char* backRowLine(DeviceOrientation device)
{
    switch (device) {
    case DeviceOrientation::portrait: return "📸 [photoOutput] 후면 - portrait (right)";
    case DeviceOrientation::portraitUpsideDown: return "📸 [photoOutput] 후면 - portrait upside down (left)";
    case DeviceOrientation::landscapeLeft: return "📸 [photoOutput] 후면 - landscape left (down)";
    case DeviceOrientation::landscapeRight: return "📸 [photoOutput] 후면 - landscape right (up)";
    default: return nullptr;
    }
}

std::string unknownOrientationLine(CameraPosition position, int device)
{
    return std::string(position == CameraPosition::front ? "📸 [photoOutput] 셀카 - unknown orientation: "
                                                         : "📸 [photoOutput] 후면 - unknown orientation: ")
         + std::to_string(device);
}

// The GPU image of a RAW shot's file data; none when it does not decode.
std::optional<gpu::Image> decodeRaw(const QByteArray& data)
{
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    if (const auto dng = media::decodeDng(bytes))
        return gpu::Image::fromBuffer(dng->image, true).unpremultiplied();
    const auto decoded = gpu::decodePhoto(data);
    if (!decoded)
        return std::nullopt;
    return gpu::Image::fromQImage(decoded->bitmap(), true);
}

} // namespace

// The photo output's delegate; the output keeps it until the capture has finished.
class StillCaptureController::Delegate final : public ControllerDelegate {
public:
    using ControllerDelegate::ControllerDelegate;

    void didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                  const std::optional<media::CaptureError>& error) override
    {
        if (const auto c = controller())
            c->photoOutputDidFinishProcessing(
                DeliveredPhoto::from(photo, error, c->isRawRequest(photo.resolvedSettings.uniqueID)));
    }
    void didFinishCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings& settings,
                          const std::optional<media::CaptureError>&) override
    {
        if (const auto c = controller())
            c->photoCaptureFinished(settings.uniqueID);
    }
};

// The delivered pixels: the photo's own buffer, or its file data decoded.
struct StillCaptureController::Pixels {
    gpu::PixelBuffer buffer;
    gpu::PlatformImage decoded;
    std::optional<QByteArray> fileData;
    bool fileDataToAlbum = true;
    // A ProRAW shot's DNG, for the album once the picture's job is kept.
    std::optional<QByteArray> albumData;
    media::PhotoMetadata metadata;
    // Counts the photo as on its way until its road holds it.
    std::shared_ptr<void> onItsWay;
};

StillCaptureController::DeliveredPhoto StillCaptureController::DeliveredPhoto::from(
    const media::CapturePhoto& photo, const std::optional<media::CaptureError>& error, bool keepFileData)
{
    DeliveredPhoto d;
    d.uniqueID = photo.resolvedSettings.uniqueID;
    if (photo.pixelBuffer.format() == gpu::PixelFormat::BGRA8)
        d.pixelBuffer = photo.pixelBuffer;
    d.metadata = photo.metadata;
    d.isRawPhoto = photo.isRawPhoto;
    d.photoCount = photo.photoCount;
    d.expectedPhotoCount = photo.resolvedSettings.expectedPhotoCount;
    if (error) {
        d.error = error->message;
        using Code = media::CaptureError::Code;
        d.takeLater = error->code == Code::sessionNotRunning || error->code == Code::noActiveConnection;
    }
    if (d.pixelBuffer.isNull() || d.isRawPhoto || keepFileData)
        if (const auto data = photo.fileDataRepresentation())
            d.fileData = QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
    return d;
}

StillCaptureController::StillCaptureController(std::shared_ptr<StillCaptureScreen> screen)
    : StillCaptureController(std::move(screen), Parts{})
{
}

StillCaptureController::StillCaptureController(std::shared_ptr<StillCaptureScreen> screen, Parts parts)
    : screen_(std::move(screen)), parts_(std::move(parts))
{
    if (!parts_.enqueue)
        parts_.enqueue = [](const gpu::Image& processed, const gpu::PlatformImage& original, const CaptureSettings& settings,
                            std::function<void()> completion, PhotoHandoff handoff) {
            CaptureProcessingQueue::shared().enqueue(processed, original, settings, std::move(completion),
                                                     std::move(handoff));
        };
    if (!parts_.capture)
        parts_.capture = [](const std::shared_ptr<media::PhotoOutput>& output, const media::PhotoSettings& settings,
                            std::shared_ptr<media::PhotoCaptureDelegate> delegate) {
            output->capturePhoto(settings, std::move(delegate));
        };
}

std::shared_ptr<media::PhotoCaptureDelegate> StillCaptureController::photoDelegate()
{
    if (!delegate_)
        delegate_ = std::make_shared<Delegate>(weak_from_this());
    return delegate_;
}

StillCaptureController::~StillCaptureController() = default;

void StillCaptureController::detach()
{
    lifetime_.end();
    screen_.reset();
}

InPlaceLane& StillCaptureController::lane() { return parts_.lane ? *parts_.lane : InPlaceLane::shared(); }



std::size_t StillCaptureController::photosOnTheirWay() const { return std::size_t(std::max(0, onTheirWay_->load())); }

std::size_t StillCaptureController::pendingRequests() const
{
    const std::size_t delegates = MainQueue::isMainThread() ? captureDelegates_.size() : 0;
    std::lock_guard lock(requestsMutex_);
    return requests_.size() + delegates;
}

std::optional<CameraScreenState> StillCaptureController::cameraScreenState() const
{
    return screen() ? screen()->cameraScreenState() : std::nullopt;
}

StillCaptureController::PressState StillCaptureController::pressState() const
{
    const PressFacts facts = screen() ? screen()->pressFacts() : PressFacts{};
    return pressState(facts.deviceOrientation, facts.cameraPosition);
}

StillCaptureController::PressState StillCaptureController::pressState(int deviceOrientation, int cameraPosition) const
{
    PressState press;
    press.choices = CaptureChoices::current(cameraScreenState());
    press.choices.cameraPosition = cameraPositionFromRaw(cameraPosition) == CameraPosition::front ? "front" : "back";
    press.deviceOrientation = deviceOrientation;
    press.cameraPosition = cameraPosition;
    press.depthMode = screen() && screen()->pressFacts().depthModeOn;
    return press;
}

std::shared_ptr<PortraitCaptureClass> StillCaptureController::makePortraitCapture()
{
    const std::weak_ptr<StillCaptureController> weak = weak_from_this();
    PortraitCaptureClass13::Parts parts;
    parts.photoOutput = [weak]() -> std::shared_ptr<media::PhotoOutput> {
        const auto c = weak.lock();
        return c && c->screen() ? c->screen()->photoOutput() : nullptr;
    };
    // A portrait press: depth mode's road.
    parts.pressState = [weak] {
        const auto c = weak.lock();
        PressState press = c ? c->pressState() : PressState{};
        press.facts.depthMode = true;
        return press;
    };
    parts.routes.chain = [weak](const gpu::Image& image, const gpu::PlatformImage& original, const PressState& press) {
        if (const auto c = weak.lock())
            c->updateTakenOrientation(image, true, original, press);
    };
    parts.routes.restoreModeIndicator = [weak] {
        if (const auto c = weak.lock())
            if (StillCaptureScreen* s = c->guard_.alive() ? c->screen() : nullptr)
                s->restoreModeIndicator();
    };
    parts.capture = parts_.capture;
    return std::make_shared<PortraitCaptureClass13>(std::move(parts));
}

// ---- the press

void StillCaptureController::takePicture()
{
    StillCaptureScreen* s = screen();
    if (!s)
        return;
    const OwnerGuard owner = guard_;
    const auto reopenShutter = [this] {
        if (StillCaptureScreen* s = screen())
            s->setShutterEnable(true);
    };
    // One exposure at a time: a second press would start a second timer over the same frames.
    if (longExposure_.isCollecting()) {
        log("⚠️ [takePicture] Long exposure running; press ignored");
        return runOnMainAfter(owner, kShutterReopenDelay, reopenShutter);
    }
    // The fix is not awaited: the photo takes the location current when it arrives.
    PhotoMetadataManager::shared().requestSingleLocationUpdate();
    const PressFacts facts = s->pressFacts();
    s->notePress(facts.deviceOrientation, false);
    UserDefaults& defaults = UserDefaults::standard();
    const std::optional<Value> stored = defaults.object(kOutputModeKey);
    log("####### UserDefaults.standard.object(forKey: key_option_outputMode) > " + (stored ? stored->describe() : "1"));
    const std::optional<std::int64_t> mode = camera_settings::outputMode();
    // The shot as it is now, whatever the screen shows when its photo arrives, and its road.
    PressState press = pressState(facts.deviceOrientation, facts.cameraPosition);
    press.depthMode = facts.depthModeOn;
    press.facts = ShotFacts{ShotFacts::Source::shutter, facts.cameraMode, facts.depthModeOn, mode};
    const PhotoRoad road = choosePhotoRoad(press.facts);
    log("📸 [takePicture] Road: " + std::string(describe(road)));
    switch (road) {
    case PhotoRoad::longExposure:
        longExposurePress_ = press;
        longExposure_.begin();
        s->setLiveCaptureStart(true);
        s->installShakeDetectionView();
        runOnMainAfterHoldingEnd(owner, facts.liveCaptureTime,
                                 [this, exposure = ++longExposureNumber_] { longExposureDue(exposure); },
                                 kLongExposureUnderWay);
        break;
    case PhotoRoad::portrait:
        // Without a portrait capture object no photo is taken.
        if (PortraitCaptureClass* portrait = s->portraitCapture())
            portrait->capture();
        break;
    case PhotoRoad::raw:
        log("####### takePicture_raw");
        s->notePress(facts.deviceOrientation, true);
        press.isRowMode = true;
        takePictureRAW(press);
        break;
    case PhotoRoad::none:
        log("⚠️ [takePicture] Output mode " + std::to_string(mode.value_or(-1)) + " takes no photo");
        break;
    default:
        log("isFrameCapture");
        requestPhotoCapture(press, mode);
        break;
    }
    // The press is on its road (its entry on its way to disk) before anything else of it is done.
    // The counters: the usage tracker, the films' captures, the review prompt's count.
    if (!defaults.object(kTakePictureCountKey))
        defaults.set(kTakePictureCountKey, Value(std::int64_t(0)));
    UserUsageInfoTracker::shared().incrementCaptureCount();
    PhotoCaptureTracker& tracker = PhotoCaptureTracker::shared();
    tracker.incrementTotalCaptureCount();
    const std::string film = FilterSettings::shared().filterName();
    tracker.recordCapture(film);
    log("===== 전체 촬영 횟수 : " + std::to_string(tracker.totalCaptureCount()));
    log("===== " + film);
    log(std::to_string(tracker.captureCount(film)));
    const std::int64_t taken = defaults.optionalInteger(kTakePictureCountKey).value_or(0) + 1;
    defaults.set(kTakePictureCountKey, Value(taken));
    log("takeCount > " + std::to_string(taken));
    runOnMainAfter(owner, kReviewCheckDelay, [this] {
        if (StillCaptureScreen* s = screen())
            s->requestReviewIfNeeded();
    });
    runOnMainAfter(owner, kShutterReopenDelay, reopenShutter);
}

void StillCaptureController::requestPhotoCapture()
{
    const std::optional<std::int64_t> mode = camera_settings::outputMode();
    PressState press = pressState();
    press.facts.outputMode = mode;
    requestPhotoCapture(press, mode);
}

void StillCaptureController::requestPhotoCapture(const PressState& press, std::optional<std::int64_t> outputMode)
{
    media::PhotoSettings settings;
    settings.highResolutionPhotoEnabled = true;
    using Q = media::QualityPrioritization;
    if (!outputMode || *outputMode == kOutputPhoto)
        settings.photoQualityPrioritization = Q::balanced;
    else if (*outputMode == kOutputRaw)
        settings.photoQualityPrioritization = Q::quality;
    else if (*outputMode == kOutputMidsize)
        settings.photoQualityPrioritization = Q::speed;
    if (press.depthMode)
        settings.photoQualityPrioritization = Q::quality;
    const std::shared_ptr<media::PhotoOutput> output = screen() ? screen()->photoOutput() : nullptr;
    // Without a session wrapper nothing is taken.
    if (!output)
        return;
    request(output, std::move(settings), press, photoDelegate());
}

void StillCaptureController::request(const std::shared_ptr<media::PhotoOutput>& output, media::PhotoSettings settings,
                                     PressState press, std::shared_ptr<media::PhotoCaptureDelegate> delegate, bool onWorker)
{
    // The photo is of this moment, however long the output takes to get to it; where the camera
    // can take it again from the moment, the press is kept on disk before anything else.
    settings.moment = output->freezeMoment(settings);
    press.takenAt = QDateTime::currentDateTime();
    if (settings.moment.isRemakable()) {
        press.shot = QUuid::createUuid();
        PressedShots::shared().keep({press.shot, shotJson(press, settings)});
    }
    {
        std::lock_guard lock(requestsMutex_);
        requests_[settings.uniqueID()] = press;
    }
    if (!onWorker)
        return parts_.capture(output, settings, std::move(delegate));
    // The interface thread never waits for the photo output.
    DispatchQueue::global(QoS::defaultQoS).async(
        [capture = parts_.capture, output, settings, delegate = std::move(delegate)] { capture(output, settings, delegate); });
}

void StillCaptureController::longExposureDue(std::uint64_t exposure)
{
    if (exposure != longExposureNumber_ || !longExposure_.isCollecting())
        return;
    // A camera that draws a whole frame more slowly than the exposure lasts (a loaded computer,
    // the previous photo still being finished) has given nothing yet: the press is not lost.
    const bool waits = longExposure_.endWithFirstFrame([owner = guard_, this, exposure] {
        runOnMainHoldingEnd(owner, [this, exposure] { finishLongExposure(exposure); }, kLongExposureUnderWay);
    });
    if (!waits)
        return finishLongExposure();
    log("⏳ [finishLongExposure] No frame yet; the exposure ends with the camera's first frame");
    runOnMainAfterHoldingEnd(guard_, kLongestFrameWait, [this, exposure] { finishLongExposure(exposure); },
                             kLongExposureUnderWay);
}

void StillCaptureController::finishLongExposure(std::uint64_t exposure)
{
    if (exposure == longExposureNumber_ && longExposure_.isCollecting())
        finishLongExposure();
}

void StillCaptureController::finishLongExposure()
{
    StillCaptureScreen* s = screen();
    if (s)
        s->removeShakeDetectionView();
    LongExposure::Frames frames = longExposure_.finish();
    if (s)
        s->setLiveCaptureStart(false);
    PressState press = longExposurePress_.value_or(pressState());
    press.facts.cameraMode = 2;
    longExposurePress_.reset();
    const std::optional<ExposureFacts> facts = ExposureFacts::current(cameraScreenState());
    const PhotoRoad road = choosePhotoRoad(press.facts);
    for (auto& after : std::exchange(afterLongExposure_, {}))
        after();
    // The mean of the unstyled frames, turned like a photo of the press's pose; on its road (its
    // entry on its way to disk) before a quit meanwhile ends the process.
    DispatchQueue::global(QoS::userInitiated).async([owner = guard_, this, frames, press, road, facts] {
        gpu::Image image;
        if (const auto mean = frames.mean())
            image = previewFrameUpright(gpu::Image::fromBuffer(*mean, true), cameraPositionFromRaw(press.cameraPosition),
                                        press.deviceOrientation);
        runOnMainHoldingEnd(owner, [this, road, press, facts, image] {
            if (image.isEmpty()) {
                log("⚠️ [finishLongExposure] No frame came during the exposure; nothing is saved");
                return photoNotKept();
            }
            sendDown(road, image, std::nullopt, press, facts);
        }, kLongExposureUnderWay);
    });
}

void StillCaptureController::afterLongExposure(std::function<void()> fn)
{
    if (!longExposure_.isCollecting())
        return fn();
    afterLongExposure_.push_back(std::move(fn));
}

void StillCaptureController::takeFrame(const gpu::Image& upright, std::optional<gpu::PlatformImage> original,
                                       int deviceOrientation, int cameraPosition)
{
    MainQueue::async([weak = weak_from_this(), upright, original = std::move(original), deviceOrientation, cameraPosition] {
        const auto self = weak.lock();
        if (!self)
            return;
        PressState press = self->pressState(deviceOrientation, cameraPosition);
        press.facts.source = ShotFacts::Source::frame;
        self->sendDown(choosePhotoRoad(press.facts), upright, original, press, std::nullopt);
    });
}

// ---- the photo output

bool StillCaptureController::isRawRequest(std::int64_t uniqueID) const
{
    std::lock_guard lock(requestsMutex_);
    const auto it = requests_.find(uniqueID);
    return it != requests_.end() && it->second.isRowMode;
}

std::optional<StillCaptureController::PressState> StillCaptureController::takeRequest(std::int64_t uniqueID, bool last)
{
    std::lock_guard lock(requestsMutex_);
    const auto it = requests_.find(uniqueID);
    if (it == requests_.end())
        return std::nullopt;
    PressState press = it->second;
    if (last)
        requests_.erase(it);
    return press;
}

void StillCaptureController::photoCaptureFinished(std::int64_t uniqueID)
{
    std::lock_guard lock(requestsMutex_);
    requests_.erase(uniqueID);
}

void StillCaptureController::silenceShutterSound()
{
    // An audible shutter guards against covert photos: the click plays in every locale.
}

void StillCaptureController::photoOutputDidFinishProcessing(DeliveredPhoto photo)
{
    log("photoOutput didFinishProcessingPhoto");
    const std::optional<PressState> press = takeRequest(photo.uniqueID, photo.photoCount >= photo.expectedPhotoCount);
    finishDelivered(std::move(photo), press);
}

void StillCaptureController::finishDelivered(DeliveredPhoto photo, std::optional<PressState> press)
{
    // A press that gives no photo: the screen says so, unless its shot waits for the next start.
    const auto lost = [this, &press, takeLater = photo.takeLater] {
        if (!(takeLater && press && !press->shot.isNull() && !press->retaken))
            photoNotKept();
    };
    if (photo.error) {
        log("⚠️ [photoOutput] The capture reported an error: " + *photo.error);
        if (press && photo.pixelBuffer.isNull() && !photo.fileData)
            dropShot(*press, photo.takeLater);
    }
    auto pixels = std::make_shared<Pixels>();
    ++*onTheirWay_;
    pixels->onItsWay = std::shared_ptr<void>(nullptr, [count = onTheirWay_](void*) { --*count; });
    pixels->metadata = photo.metadata;
    pixels->fileData = std::move(photo.fileData);
    pixels->fileDataToAlbum = photo.fileDataToAlbum;
    pixels->albumData = std::move(photo.albumData);
    if (!photo.pixelBuffer.isNull()) {
        pixels->buffer = std::move(photo.pixelBuffer);
    } else {
        log("photo.pixelBuffer == nil");
        if (!pixels->fileData || pixels->fileData->isEmpty()) {
            log("Failed to retrieve image data from AVCapturePhoto");
            return lost();
        }
        // The one road of photos from outside: data cut short or not a photo is refused whole.
        auto decoded = gpu::decodePhoto(*pixels->fileData);
        if (!decoded) {
            log("Failed to capturedImage image data from AVCapturePhoto");
            log("⚠️ [photoOutput] " + describe(decoded.error()));
            return lost();
        }
        pixels->decoded = std::move(*decoded);
    }
    if (press)
        return finishPhoto(std::move(pixels), *press);
    log("⚠️ [photoOutput] No request waits for photo " + std::to_string(photo.uniqueID)
        + "; it is finished with the camera screen's state now");
    MainQueue::async([self = shared_from_this(), pixels] { self->finishPhoto(pixels, self->pressState()); });
}

void StillCaptureController::finishPhoto(std::shared_ptr<Pixels> pixels, PressState press)
{
    const CameraPosition position = cameraPositionFromRaw(press.cameraPosition);
    const DeviceOrientation device = deviceOrientationFromRaw(press.deviceOrientation);
    const std::optional<gpu::ImageOrientation> tag = originalOrientation(position, device);
    std::optional<gpu::PlatformImage> original;
    gpu::Image image;
    bool upright = false; // the GPU image shows the original upright already
    if (!pixels->buffer.isNull()) {
        // The delivered pixels themselves, tagged; nothing is copied.
        image = gpu::Image::fromBuffer(pixels->buffer, true);
        const gpu::PlatformImage wrapped = wrapPixelBuffer(pixels->buffer, tag.value_or(gpu::ImageOrientation::up));
        if (wrapped.isNull()) {
            log("⚠️ [photoOutput] Failed to convert pixel buffer to UIImage for original storage");
        } else {
            original = wrapped;
            log("📸 [photoOutput] Captured original image from pixel buffer with rotation: " + sizeText(wrapped.size()));
        }
        if (!tag && position == CameraPosition::front)
            log(unknownOrientationLine(position, press.deviceOrientation));
    } else {
        const gpu::PlatformImage& decoded = pixels->decoded;
        image = gpu::Image::fromQImage(decoded.bitmap(), true);
        log("📸 [photoOutput] Image orientation: " + std::to_string(gpu::rawValue(decoded.orientation()))
            + ", deviceOrientation: " + std::to_string(press.deviceOrientation));
        log("📸 [photoOutput] Camera position: " + std::to_string(press.cameraPosition));
        log((position == CameraPosition::front ? "📸 [photoOutput] 셀카 모드 - deviceOrientation: "
                                               : "📸 [photoOutput] 후면 카메라 모드 - deviceOrientation: ")
            + std::to_string(press.deviceOrientation));
        if (position == CameraPosition::back)
            if (const char* line = backRowLine(device))
                log(line);
        if (tag) {
            original = gpu::PlatformImage(decoded.bitmap(), decoded.scale(), *tag);
        } else {
            log(unknownOrientationLine(position, press.deviceOrientation));
            original = decoded;
            // The photo as its file shows it, so it matches its original.
            image = image.oriented(gpu::exifValue(decoded.orientation()));
            upright = true;
        }
        log("📸 [photoOutput] Captured original image with rotation: " + sizeText(original->size()));
    }
    ShotFacts delivered = press.facts;
    delivered.original = original.has_value();
    const PhotoRoad road = choosePhotoRoad(delivered);
    // A RAW shot: its file data goes to the library as it is, once the in-place job of its
    // picture is kept (a kill between them never leaves a DNG in the album without its gallery
    // record); the picture is developed from it.
    std::optional<QByteArray> albumData = pixels->albumData;
    if (road == PhotoRoad::raw && pixels->fileData && pixels->fileDataToAlbum) {
        albumData = *pixels->fileData;
        if (const auto raw = decodeRaw(*pixels->fileData))
            image = *raw;
    }
    // The GPU image turned by the delivered photo's table.
    const GpuImageTurn turn = gpuImageTurn(position, device, press.deviceOrientation);
    log(turn.line);
    if (turn.orientation && !upright)
        image = image.oriented(int(*turn.orientation));
    const ExposureFacts facts = ExposureFacts::fromPhoto(pixels->metadata);
    log(road == PhotoRoad::queue ? "📸 [photoOutput] Using CaptureProcessingQueue for background processing"
                                 : "📸 [photoOutput] Using legacy processing (RAW mode or no original image)");
    // The photo is handed on even when the screen has gone meanwhile; only the resume needs it.
    MainQueue::async([self = shared_from_this(), road, image, original, press, facts, albumData,
                      onItsWay = pixels->onItsWay]() mutable {
        self->sendDown(road, image, original, press, facts, std::move(albumData));
        onItsWay.reset();
    });
}

void StillCaptureController::sendDown(PhotoRoad road, const gpu::Image& image, std::optional<gpu::PlatformImage> original,
                                      PressState press, std::optional<ExposureFacts> facts,
                                      std::optional<QByteArray> albumData)
{
    log("📸 [StillCapture] Road: " + std::string(describe(road)));
    if (road == PhotoRoad::queue && original) {
        // The processed image is the original turned upright, as the queue makes it again for a
        // task it recovers.
        const std::optional<Location> location = PhotoMetadataManager::shared().currentLocation.value();
        // Where the user was stays out of the log.
        log(location ? "📍 [photoOutput] Location available from PhotoMetadataManager"
                     : "⚠️ [photoOutput] No location available from PhotoMetadataManager");
        const CaptureSettings settings(press.choices, location, facts, press.takenAt);
        return parts_.enqueue(
            image, *original, settings,
            [self = shared_from_this()] {
                if (self->guard_.alive())
                    self->resumeAfterCapture();
            },
            [&] {
                // One notice per photo, whichever comes.
                const auto told = std::make_shared<bool>(false);
                PhotoHandoff handoff{press.shot, releaseShot(press), press.retaken, notKeptTold(told),
                                     copyWaitsTold(told)};
                // A press that could not be kept on disk is tried again as its photo is.
                if (!press.shot.isNull())
                    handoff.triesForRoom = [id = press.shot] { PressedShots::shared().keepAgain(id); };
                return handoff;
            }());
    }
    // The effect chain with the film and the in-place save (RAW shots, long exposures, frames,
    // portrait shots without a matte, photos without an original).
    chain(image, true, std::move(original), press, facts, std::move(albumData));
}

// ---- both roads

void StillCaptureController::resumeAfterCapture()
{
    log("📸 [photoOutput] Task enqueued, resuming UI");
    const OwnerGuard owner = guard_;
    runOnMain(owner, [this] {
        if (StillCaptureScreen* s = screen()) {
            s->setShutterEnable(true);
            s->resumePreview();
        }
    });
    runOnMainAfter(owner, kIndicatorDelay, [this] {
        if (StillCaptureScreen* s = screen())
            s->restoreModeIndicator();
    });
}

void StillCaptureController::updateTakenOrientation(const gpu::Image& image, bool withFilter,
                                                    std::optional<gpu::PlatformImage> original,
                                                    std::optional<PressState> press, std::optional<ExposureFacts> facts,
                                                    std::function<void(const InPlaceLane::Outcome&)> finished)
{
    chain(image, withFilter, std::move(original), std::move(press), facts, std::nullopt, std::move(finished));
}

void StillCaptureController::chain(const gpu::Image& image, bool withFilter, std::optional<gpu::PlatformImage> original,
                                   std::optional<PressState> press, std::optional<ExposureFacts> facts,
                                   std::optional<QByteArray> albumData,
                                   std::function<void(const InPlaceLane::Outcome&)> finished)
{
    const PressState shot = press ? *press : pressState();
    log("frontFlip >> " + toText(shot.choices.selfieFlip));
    // The mirror itself is the chain's first step, from the shot's record.
    if (shot.choices.selfieFlip && cameraPositionFromRaw(shot.cameraPosition) == CameraPosition::front)
        log("self.takenOrientation >> " + std::to_string(shot.deviceOrientation));
    CaptureSettings record(shot.choices, PhotoMetadataManager::shared().currentLocation.value(),
                           facts ? facts : ExposureFacts::current(cameraScreenState()), shot.takenAt);
    InPlaceLane::Hooks hooks = laneHooks();
    hooks.kept = releaseShot(shot);
    // A caller that hears how the photo ended (the portrait editor's Save) says so itself.
    if (finished)
        hooks.notKept = nullptr;
    hooks.finished = std::move(finished);
    lane().enqueueChain({image, std::move(original), std::move(record), withFilter, shot.isRowMode,
                         shot.deviceOrientation, shot.shot, std::move(albumData), shot.retaken},
                        std::move(hooks));
}

InPlaceLane::Hooks StillCaptureController::laneHooks()
{
    const OwnerGuard owner = guard_;
    InPlaceLane::Hooks hooks;
    hooks.willSave = owner.guard([this] { interfaceStepsOfSave(); });
    hooks.openSavePreview = [this, owner](const std::optional<gpu::PlatformImage>& original, const gpu::PlatformImage& image,
                                          const CaptureSettings& record, std::function<void()> ended, const QUuid& press) {
        return owner.alive() && openSavePreview(original, image, std::move(ended), record, press);
    };
    // The library's report on the JPEG fades the overlay and reaches the screen; a photo whose
    // refusal the screen heard of is not reported again as kept nowhere.
    const auto told = std::make_shared<bool>(false);
    hooks.librarySaveDone = owner.guard([this, told](bool saved) { librarySaveDone(saved, told); });
    hooks.notKept = notKeptTold(told);
    hooks.cameraScreen = [this, owner]() -> std::optional<CameraScreenState> {
        return owner.alive() ? cameraScreenState() : std::nullopt;
    };
    return hooks;
}

bool StillCaptureController::openSavePreview(const std::optional<gpu::PlatformImage>& original,
                                             const gpu::PlatformImage& image, std::function<void()> ended,
                                             std::optional<CaptureSettings> record, QUuid press)
{
    if (StillCaptureScreen* s = screen()) {
        s->pauseCamera();
        s->setVolumeShutterBlock(true);
        s->hideProcessingOverlay(guard_.guard([this] { resetAfterSave(); }));
        s->resumePreview();
    }
    log("📸 [SavePreview] Opening with original: "
        + (original ? "Available " + sizeText(original->size()) : std::string("nil")));
    // The save preview is the camera screen's to show (its hook).
    if (camera_hooks::presentSavePreview(original, gpu::imageFromPlatformImage(image, true),
                                         savePreviewActions(std::move(ended), std::move(record), press)))
        return true;
    // Nothing can show it: the camera goes on (no screen closes to resume it; the pause's stop
    // may not have run yet) and the photo stays in the gallery.
    if (StillCaptureScreen* s = screen())
        s->resetCameraWhenStopped();
    savePreviewClosed();
    return false;
}

SavePreviewActions StillCaptureController::savePreviewActions(std::function<void()> ended,
                                                              std::optional<CaptureSettings> record, QUuid press)
{
    SavePreviewActions actions = SavePreviewActions::direct(record, press);
    const std::weak_ptr<StillCaptureController> weak = weak_from_this();
    if (!ended)
        ended = [] {};
    // The in-place save with the photo's own original; without the controller, the lane alone.
    // Once the in-place save holds the photo (its own entry), the preview's entry may go.
    actions.processResultImage = [weak, direct = actions.processResultImage, ended, record](
                                     const gpu::PlatformImage& photo, const std::optional<gpu::PlatformImage>& original,
                                     SavePreviewActions::Done done) {
        const auto self = weak.lock();
        if (!self) {
            direct(photo, original, std::move(done));
            return ended();
        }
        self->processResultImage(photo, original, record, [done](const InPlaceLane::Outcome& outcome) {
            done(SavePreviewActions::inPlaceFailure(outcome));
        });
        ended();
    };
    // The preview's own JPEG through the library writer, as the in-place save's.
    actions.savePhotoToAlbum = [weak, direct = actions.savePhotoToAlbum, record, press](QByteArray jpeg,
                                                                                        SavePreviewActions::Done done) {
        const auto self = weak.lock();
        if (!self)
            return direct(std::move(jpeg), std::move(done));
        const media::PhotoOrigin origin = SavePreviewActions::albumOrigin(record);
        self->performPhotoSave(std::move(jpeg), origin.location, [done](bool saved) {
            if (saved)
                return done(std::nullopt);
            using Status = media::PhotoAuthorizationStatus;
            const Status status = media::PhotoLibrary::authorizationStatus();
            done(std::string(status == Status::denied || status == Status::restricted
                                 ? "Photo library access denied"
                                 : "The photo could not be added to the photo library"));
        }, origin.creationDate ? std::optional(PhotoLibraryWriter::nextPhotoMoment(origin.creationDate)) : std::nullopt,
                              press);
    };
    actions.closed = [weak, ended] {
        ended();
        if (const auto self = weak.lock())
            if (self->guard_.alive())
                self->savePreviewClosed();
    };
    return actions;
}

void StillCaptureController::savePreviewClosed()
{
    if (StillCaptureScreen* s = screen())
        s->setVolumeShutterBlock(false);
}

void StillCaptureController::interfaceStepsOfSave()
{
    StillCaptureScreen* s = screen();
    if (!s)
        return;
    const OwnerGuard owner = guard_;
    // With an overlay on screen: faded out, then the screen reset. Without one nothing here.
    s->hideProcessingOverlay(owner.guard([this] { resetAfterSave(); }));
    // The mode indicator back a moment later.
    runOnMainAfter(owner, kIndicatorDelay, [this] {
        if (StillCaptureScreen* s = screen())
            s->restoreModeIndicator();
    });
}

void StillCaptureController::processResultImage(const gpu::PlatformImage& image, std::optional<gpu::PlatformImage> original,
                                                std::optional<CaptureSettings> record,
                                                std::function<void(const InPlaceLane::Outcome&)> finished)
{
    interfaceStepsOfSave();
    InPlaceLane::Hooks hooks = laneHooks();
    hooks.willSave = nullptr;
    hooks.openSavePreview = nullptr;
    // The save preview hears how its Save ended and says so itself.
    if (finished)
        hooks.notKept = nullptr;
    hooks.finished = std::move(finished);
    lane().enqueueSave(image, std::move(original), std::move(record), true, std::move(hooks));
}

void StillCaptureController::performPhotoSave(QByteArray data, std::optional<Location> location,
                                              std::function<void(bool)> done, std::optional<QDateTime> taken,
                                              QUuid press)
{
    const OwnerGuard owner = guard_;
    InPlaceLane::performPhotoSave(
        std::move(data), std::move(location),
        [this, owner, done](bool saved) {
            if (owner.alive())
                librarySaveDone(saved, std::make_shared<bool>(false));
            if (done)
                done(saved);
        },
        std::move(taken), PhotoLibraryWriter::pairKey(press));
}

void StillCaptureController::librarySaveDone(bool saved, const std::shared_ptr<bool>& told)
{
    StillCaptureScreen* s = screen();
    if (!s)
        return;
    s->hideProcessingOverlay(guard_.guard([this] { resetAfterSave(); }));
    // One notice per photo, however many of its copies (a RAW shot's picture and DNG) fail.
    if (!saved && std::exchange(*told, true))
        return;
    s->photoSaved(saved);
}

std::function<void()> StillCaptureController::notKeptTold(std::shared_ptr<bool> told)
{
    return [weak = weak_from_this(), told = std::move(told)] {
        const auto self = weak.lock();
        if (!self || std::exchange(*told, true))
            return;
        self->photoNotKept();
    };
}

std::function<void()> StillCaptureController::copyWaitsTold(std::shared_ptr<bool> told)
{
    return [weak = weak_from_this(), told = std::move(told)] {
        const auto self = weak.lock();
        if (!self || std::exchange(*told, true))
            return;
        runOnMain(self->guard_, [self] {
            log("⚠️ [StillCapture] A pressed photo's album copy waits in memory for room; the screen is told");
            if (StillCaptureScreen* s = self->screen())
                s->photoSaved(false);
        });
    };
}

void StillCaptureController::photoNotKept()
{
    if (!MainQueue::isMainThread())
        return runOnMain(guard_, [this] { photoNotKept(); });
    log("⚠️ [StillCapture] Nothing on disk holds a pressed photo; the screen is told");
    if (StillCaptureScreen* s = guard_.alive() ? screen() : nullptr)
        s->photoNotKept();
}

void StillCaptureController::resetAfterSave()
{
    if (StillCaptureScreen* s = screen())
        s->resetAfterSave();
}

} // namespace kiplo::capture
