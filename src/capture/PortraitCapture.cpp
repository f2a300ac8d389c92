/*
 * Takes a portrait shot from the press to either the portrait editor or the effect chain.
 * capture() reads the press, sets up the output on the session queue and registers one processor
 * per request, which stays in the map until it reports that it is done. The processor first
 * receives the photo with its matte, then the end of the capture; the second step relies on what
 * the first one stored. A shot with a usable matte publishes its data in a mutex-guarded shared
 * record and opens the editor, while one without goes to the chain.
 */
#include "capture/PortraitCapture.h"

#include "capture/CaptureOrientation.h"
#include "capture/CaptureScreenHooks.h"
#include "capture/PhotoRoad.h"
#include "gpu/PhotoReader.h"
#include "media/metadata/PortraitMatteData.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "ui/util/UtilClass.h"

#include <QImage>

#include <algorithm>

namespace kiplo::capture {

namespace {

// One record for the whole process, holding the last shot that got as far as the editor.
// didFinishCapture writes the four values under a single lock, so they change together.
struct PortraitShared {
    std::mutex mutex;
    std::optional<media::PhotoSettings> settings;
    std::optional<QByteArray> data;
    std::optional<Location> location;
    std::optional<QDateTime> taken;
};

PortraitShared& portraitShared()
{
    static SharedInstance<PortraitShared> shared;
    return shared.get();
}

// The copy is made while the lock is held, so the caller owns what it gets. Each getter locks on
// its own, so a shot finishing between two calls can change what the second one returns.
template <class T>
T read(T PortraitShared::*field)
{
    auto& s = portraitShared();
    std::lock_guard lock(s.mutex);
    return s.*field;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

} // namespace

// ---- the portrait editor and the shared values

void presentPortraitEditor(const gpu::PlatformImage& photo, const gpu::Image& matte)
{
    camera_hooks::presentPortraitEditor(photo, matte);
}

// Empty until a first portrait shot reaches the editor; a later shot that fails or takes the chain
// leaves the values as they were.
std::optional<media::PhotoSettings> lastPortraitPhotoSettings() { return read(&PortraitShared::settings); }
std::optional<QByteArray> lastPortraitPhotoData() { return read(&PortraitShared::data); }
std::optional<Location> lastPortraitPhotoLocation() { return read(&PortraitShared::location); }
std::optional<QDateTime> lastPortraitPhotoTaken() { return read(&PortraitShared::taken); }

// ---- one shot

PortraitDelivery PortraitDelivery::from(const media::CapturePhoto& photo, const std::optional<media::CaptureError>& error)
{
    PortraitDelivery d;
    // This constructor of QByteArray copies the bytes, so the delivery does not depend on the
    // lifetime of the photo's own buffer.
    if (const auto data = photo.fileDataRepresentation())
        d.fileData = QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
    // Without a matte the image stays null, which didFinishProcessing takes as the sign to use the
    // chain.
    if (photo.portraitEffectsMatte)
        d.matte = photo.portraitEffectsMatte->mattingImage;
    d.exifOrientation = int(photo.metadata.orientation);
    if (error)
        d.error = error->message;
    return d;
}

PhotoCaptureProcessor::PhotoCaptureProcessor(media::PhotoSettings requested, StillCaptureController::PressState press,
                                             PortraitRoutes routes, std::function<void()> willCapture,
                                             std::function<void(PhotoCaptureProcessor&)> completion)
    : requestedPhotoSettings(std::move(requested)), willCapturePhotoAnimation(std::move(willCapture)),
      completionHandler(std::move(completion)), press_(std::move(press)), routes_(std::move(routes))
{
}

void PhotoCaptureProcessor::willBeginCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&)
{
    log("willBeginCaptureFor");
}

void PhotoCaptureProcessor::willCapturePhoto(media::PhotoOutput&, const media::ResolvedPhotoSettings&)
{
    log("willCapturePhotoFor");
    if (willCapturePhotoAnimation)
        willCapturePhotoAnimation();
}

void PhotoCaptureProcessor::didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                                     const std::optional<media::CaptureError>& error)
{
    didFinishProcessing(PortraitDelivery::from(photo, error));
}

void PhotoCaptureProcessor::didFinishCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&,
                                             const std::optional<media::CaptureError>& error)
{
    didFinishCapture(error ? std::optional<std::string>(error->message) : std::nullopt);
}

// Stores the file data before it looks at the matte, because toChain() decodes the photo from
// there. On an error nothing is stored, so didFinishCapture later finds no photo data and only
// completes the request.
void PhotoCaptureProcessor::didFinishProcessing(const PortraitDelivery& photo)
{
    log("portraitEffectsMatte");
    if (photo.error)
        return log("Error capturing photo: " + *photo.error);
    photoData = photo.fileData;
    // The format must be Gray8 because the QImage below reads the buffer as one byte per pixel,
    // with the matte's own stride.
    if (photo.matte.isNull() || photo.matte.format() != gpu::PixelFormat::Gray8)
        return toChain("portraitEffectsMatte is nil");
    // The matte turned as the photo is shown, kept as grey PNG data.
    const QImage delivered(photo.matte.data(), photo.matte.width(), photo.matte.height(), qsizetype(photo.matte.stride()),
                           QImage::Format_Grayscale8);
    // An EXIF value that maps to no orientation counts as upright. The QImage above only wraps the
    // matte's memory, hence the copy() before it is turned.
    const auto orientation = gpu::orientationFromExif(photo.exifOrientation).value_or(gpu::ImageOrientation::up);
    // Turned exactly as the photo is (its rotation; a front camera's mirror is not undone).
    const QImage upright =
        UtilClass::shared().normalizedOrientation(gpu::PlatformImage(delivered.copy(), 1.0, orientation)).bitmap();
    // A route may supply its own encoder; otherwise the matte becomes grey PNG data. Either can
    // come back empty, which the check below handles.
    portraitEffectsMatteData = routes_.encodeMatte ? routes_.encodeMatte(upright) : media::greyPngData(upright);
    // A matte that does not encode does not cost the photo: it is finished like one without.
    if (!portraitEffectsMatteData)
        toChain("⚠️ [PhotoCaptureProcessor] The portrait matte did not encode; the photo goes on without it");
}

// Finishes the photo without the editor. It is reached from didFinishProcessing when the matte is
// missing or does not encode, and from didFinishCapture when the stored matte does not decode.
void PhotoCaptureProcessor::toChain(const char* why)
{
    log(why);
    log("📸 [StillCapture] Road: " + std::string(describe(road(false))));
    // Clearing the matte keeps the shot on one road: didFinishCapture then stops at its matte
    // check instead of opening the editor as well.
    portraitEffectsMatteData.reset();
    if (!photoData)
        return log("⚠️ [PhotoCaptureProcessor] No photo data; nothing to save");
    auto decoded = gpu::decodePhoto(*photoData);
    if (!decoded)
        return log("⚠️ [PhotoCaptureProcessor] " + describe(decoded.error()));
    // Upright as its file shows it, without the mirror the file has with the selfie flip: like
    // every road's picture, it is mirrored by the chain's selfie flip alone.
    gpu::PlatformImage upright = UtilClass::shared().normalizedOrientation(*decoded);
    // The turned pixels still carry the mirror of a mirrored EXIF orientation, such as 2, so a
    // horizontal flip takes it out here. Left in, the chain's selfie flip would mirror the picture
    // a second time.
    if (gpu::isMirrored(decoded->orientation()))
        upright = gpu::PlatformImage(upright.bitmap().mirrored(true, false), upright.scale());
    const gpu::Image image = gpu::Image::fromQImage(upright.bitmap(), true);
    // Everything is captured by value, because the processor may be gone by the time the main
    // queue runs this.
    MainQueue::async([chain = routes_.chain, image, original = upright, press = press_] {
        if (chain)
            chain(image, original, press);
    });
}

// Ends the request: each path calls didFinish() exactly once, as its last step, so the owner can
// drop the processor whether the shot worked or not.
void PhotoCaptureProcessor::didFinishCapture(const std::optional<std::string>& error)
{
    if (error) {
        log("Error capturing photo: " + *error);
        return didFinish();
    }
    if (!photoData) {
        log("No photo data resource");
        return didFinish();
    }
    // Also the normal end of a shot that didFinishProcessing has already sent to the chain;
    // nothing more is done with its photo here.
    if (!portraitEffectsMatteData) {
        log("No MatteData resource");
        return didFinish();
    }
    auto decoded = gpu::decodePhoto(*photoData);
    if (!decoded) {
        log("⚠️ [PhotoCaptureProcessor] " + describe(decoded.error()));
        return didFinish();
    }
    const gpu::PlatformImage photo = UtilClass::shared().normalizedOrientation(*decoded);
    const auto matte = gpu::decodePhoto(*portraitEffectsMatteData);
    // Both images are decoded before the shared record is touched, so a matte that fails here
    // leaves the previous shot's values in place.
    if (!matte) {
        toChain("⚠️ [PhotoCaptureProcessor] The portrait matte does not decode; the photo goes on without it");
        return didFinish();
    }
    {
        // Published before the editor is queued below, so the getters already give this shot's
        // values when it opens.
        auto& s = portraitShared();
        std::lock_guard lock(s.mutex);
        s.settings = requestedPhotoSettings;
        s.data = photoData;
        s.location = location;
        s.taken = press_.takenAt;
    }
    const gpu::Image matteImage = gpu::Image::fromQImage(matte->bitmap(), true).unpremultiplied();
    log("📸 [StillCapture] Road: " + std::string(describe(road(true))));
    MainQueue::async([routes = routes_, photo, matteImage] {
        routes.present ? routes.present(photo, matteImage) : presentPortraitEditor(photo, matteImage);
        if (routes.restoreModeIndicator)
            routes.restoreModeIndicator();
    });
    // The shared record and the queued call hold their own copies, so the processor can let go of
    // its data.
    photoData.reset();
    portraitEffectsMatteData.reset();
    didFinish();
}

// Forces depth mode on and puts in what was actually delivered, since the facts of the press only
// assume a matte. For a shutter shot in camera mode 0, true gives portrait and false gives
// inPlace. The result is only logged.
PhotoRoad PhotoCaptureProcessor::road(bool matte) const
{
    ShotFacts facts = press_.facts;
    facts.depthMode = true;
    facts.matte = matte;
    return choosePhotoRoad(facts);
}

// The handler set by capture() removes this processor from the owner's map, which may release it,
// so callers must not touch members afterwards.
void PhotoCaptureProcessor::didFinish()
{
    if (completionHandler)
        completionHandler(*this);
}

// ---- the capture object

PortraitCaptureClass13::PortraitCaptureClass13(Parts parts) : parts_(std::move(parts))
{
    // A given capture function takes the place of the real request to the output; without one, the
    // settings and delegate go straight to capturePhoto().
    if (!parts_.capture)
        parts_.capture = [](const std::shared_ptr<media::PhotoOutput>& output, const media::PhotoSettings& settings,
                            std::shared_ptr<media::PhotoCaptureDelegate> delegate) {
            output->capturePhoto(settings, std::move(delegate));
        };
}

PortraitCaptureClass13::~PortraitCaptureClass13() = default;

// Counts requests from their registration on the session queue until didFinish(). The lock is
// needed because entries are added and erased from different callbacks.
std::size_t PortraitCaptureClass13::inProgressCount() const
{
    std::lock_guard lock(mutex_);
    return inProgressPhotoCaptureDelegates_.size();
}

// Reads the output and the press state on the calling thread, before the jump to the session
// queue, so a later change of lens, flip or rotation does not alter this shot.
void PortraitCaptureClass13::capture()
{
    const std::shared_ptr<media::PhotoOutput> output = parts_.photoOutput ? parts_.photoOutput() : nullptr;
    if (!output)
        return;
    output->setMaxPhotoQualityPrioritization(media::QualityPrioritization::quality);
    // The shot as it is at the press.
    const StillCaptureController::PressState press = parts_.pressState ? parts_.pressState() : StillCaptureController::PressState{};
    const VideoOrientation orientation = portraitConnectionOrientation(press.deviceOrientation);
    // The file is mirrored exactly when the selfie flip mirrors a front photo, as a RAW shot's is.
    const bool mirrored =
        cameraPositionFromRaw(press.cameraPosition) == CameraPosition::front && press.choices.selfieFlip;
    // Only a weak reference is queued: if the object is gone before the block runs, no photo is
    // taken. The object must be owned by a shared_ptr, or the lock always fails.
    sessionQueue.async([weak = weak_from_this(), output, orientation, mirrored, press] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto connection = output->connection(media::MediaType::video)) {
            connection->setVideoOrientation(media::VideoOrientation(int(orientation)));
            connection->setVideoMirrored(mirrored);
        }
        const auto codecs = output->availablePhotoCodecTypes();
        media::PhotoSettings settings = std::find(codecs.begin(), codecs.end(), media::VideoCodecType::hevc) != codecs.end()
                                          ? media::PhotoSettings::withCodec(media::VideoCodecType::hevc)
                                          : media::PhotoSettings();
        settings.photoQualityPrioritization = media::QualityPrioritization::quality;
        if (const auto previews = settings.availablePreviewPhotoPixelFormatTypes(); !previews.empty())
            settings.previewPhotoFormat = media::PhotoSettings::PreviewFormat{previews.front(), 0, 0};
        // A request may only ask for what the output has switched on: it is switched on first.
        if (output->isDepthDataDeliverySupported()) {
            if (!output->isDepthDataDeliveryEnabled())
                output->setDepthDataDeliveryEnabled(true);
            // Read back from the output instead of assumed, so the request asks for depth only if
            // the switch took effect.
            settings.depthDataDeliveryEnabled = output->isDepthDataDeliveryEnabled();
            settings.depthDataFiltered = true;
        }
        // A matte is requested only along with depth. Where either is unsupported, the photo is
        // still taken and goes to the chain once it arrives without a matte.
        if (settings.depthDataDeliveryEnabled && output->isPortraitEffectsMatteDeliverySupported()) {
            if (!output->isPortraitEffectsMatteDeliveryEnabled())
                output->setPortraitEffectsMatteDeliveryEnabled(true);
            settings.portraitEffectsMatteDeliveryEnabled = output->isPortraitEffectsMatteDeliveryEnabled();
        }
        const std::int64_t id = settings.uniqueID();
        // The processor holds its owner weakly because the owner's map holds the processor; a
        // strong reference would keep both alive. The id is the key for both adding and erasing.
        auto processor = std::make_shared<PhotoCaptureProcessor>(
            settings, press, self->parts_.routes, [] {}, [weak, id](PhotoCaptureProcessor&) {
                if (const auto owner = weak.lock()) {
                    std::lock_guard lock(owner->mutex_);
                    owner->inProgressPhotoCaptureDelegates_.erase(id);
                }
            });
        {
            // Registered before the capture starts, so the completion finds its entry even if it
            // comes at once. The lock is released before the capture call, because the completion
            // takes the same mutex and would otherwise deadlock when run on this thread.
            std::lock_guard lock(self->mutex_);
            self->inProgressPhotoCaptureDelegates_[id] = processor;
        }
        log("아웃풋 체크 : " + boolText(output->isDepthDataDeliveryEnabled()));
        log("아웃풋 체크 : " + boolText(settings.depthDataDeliveryEnabled));
        self->parts_.capture(output, settings, processor);
    });
}

} // namespace kiplo::capture
