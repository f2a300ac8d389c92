// The RAW shot of the still capture: ProRAW through a delegate of its own per capture, Bayer RAW
// (or, without any RAW format, an uncompressed photo) through the controller's photo callback.
// Either way the shot's file data goes into the album as it is and its picture takes the effect
// chain with the state of its own press.
#include "capture/PhotoLibraryWriter.h"
#include "capture/CaptureOrientation.h"
#include "capture/StillCaptureController.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <utility>

namespace kiplo::capture {

namespace {

std::string formatsText(const std::vector<std::uint32_t>& formats)
{
    std::string text = "[";
    for (std::uint32_t f : formats)
        text += (text.size() > 1 ? ", " : "") + std::to_string(f);
    return text + "]";
}

// The RAW shot's photo connection turned and mirrored for the press.
void turnConnection(media::PhotoOutput& output, const StillCaptureController::PressState& press, bool proRaw)
{
    const auto connection = output.connection(media::MediaType::video);
    if (!connection)
        return;
    const CameraPosition position = cameraPositionFromRaw(press.cameraPosition);
    log("self.deviceOrientation : " + std::to_string(press.deviceOrientation));
    if (proRaw && position == CameraPosition::front)
        log("self.deviceOrientation cameraPosition == .front : " + std::to_string(press.deviceOrientation));
    if (!proRaw)
        log("cameraPosition : " + std::to_string(press.cameraPosition));
    const ConnectionTurn turn = rawConnectionTurn(position, press.deviceOrientation, proRaw);
    if (turn.line)
        log(*turn.line);
    if (turn.orientation)
        connection->setVideoOrientation(media::VideoOrientation(int(*turn.orientation)));
    // The DNG is mirrored as its processed picture is: a front shot exactly when the selfie flip
    // is on, on either branch.
    connection->setVideoMirrored(position == CameraPosition::front && press.choices.selfieFlip);
}

} // namespace

// The delegate of one ProRAW capture: the DNG into the album, the processed companion into the
// chain. The controller keeps it in `captureDelegates` until the capture has finished.
class StillCaptureController::RAWCaptureDelegate final : public ControllerDelegate {
public:
    RAWCaptureDelegate(std::weak_ptr<StillCaptureController> controller, PressState press)
        : ControllerDelegate(std::move(controller)), press_(std::move(press))
    {
    }

    // Stays empty: the RAW data is never written to a file of its own.
    std::optional<QString> rawFileURL;
    std::optional<QByteArray> compressedData;
    // Removes this delegate from `captureDelegates` (main thread).
    std::function<void()> didFinish;

    void didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                  const std::optional<media::CaptureError>& error) override
    {
        if (error)
            return log("Error capturing photo: " + error->message);
        log("photoOutput called");
        const auto data = photo.fileDataRepresentation();
        if (!data)
            return log("No photo data to write.");
        const QByteArray bytes(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
        const auto c = controller();
        if (photo.isRawPhoto) {
            log("isRawPhoto 저장");
            // Held until the processed companion's job is kept; a shot without one goes at once.
            rawData_ = bytes;
            return;
        }
        log("didFinishProcessingPhoto 일반 이미지");
        compressedData = bytes;
        if (!c)
            return;
        // The shot's own processed photo: its picture and its original, turned like any RAW shot's.
        DeliveredPhoto processed = DeliveredPhoto::from(photo, std::nullopt);
        processed.fileData = bytes;
        processed.fileDataToAlbum = false;
        processed.albumData = std::exchange(rawData_, std::nullopt);
        c->finishDelivered(std::move(processed), press_);
    }
    void didFinishCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&, const std::optional<media::CaptureError>&) override
    {
        if (rawData_)
            if (const auto c = controller())
                MainQueue::async([c, bytes = *std::exchange(rawData_, std::nullopt), press = press_] {
                    c->saveRawData(bytes, press);
                });
        if (didFinish)
            MainQueue::async(didFinish);
    }

private:
    const PressState press_;
    std::optional<QByteArray> rawData_;
};

std::optional<std::uint32_t> StillCaptureController::rawFormat(const std::vector<std::uint32_t>& available, bool proRawEnabled)
{
    const auto wanted = proRawEnabled ? &media::PhotoOutput::isAppleProRAWPixelFormat : &media::PhotoOutput::isBayerRAWPixelFormat;
    const auto it = std::find_if(available.begin(), available.end(), wanted);
    return it == available.end() ? std::nullopt : std::optional<std::uint32_t>(*it);
}

void StillCaptureController::takePictureRAW(const PressState& press)
{
    const std::shared_ptr<media::PhotoOutput> output = screen() ? screen()->photoOutput() : nullptr;
    log("### APPLE RAW 지원 : " + (output ? std::string(output->isAppleProRAWSupported() ? "true" : "false") : "nil"));
    // These stay on the output for later shots, until a camera reset makes a new one.
    if (output && output->isAppleProRAWSupported()) {
        output->setHighResolutionCaptureEnabled(true);
        output->setMaxPhotoQualityPrioritization(media::QualityPrioritization::quality);
        output->setAppleProRAWEnabled(true);
        return captureProRAW(output, press);
    }
    captureBayerRAW(output, press);
}

void StillCaptureController::captureProRAW(const std::shared_ptr<media::PhotoOutput>& output, const PressState& press)
{
    turnConnection(*output, press, true);
    // A ProRAW camera that lists no format of the kind takes the Bayer road.
    const auto format = rawFormat(output->availableRawPhotoPixelFormatTypes(), output->isAppleProRAWEnabled());
    if (!format) {
        log("No RAW format found.");
        return captureBayerRAW(output, press);
    }
    const media::PhotoSettings settings = media::PhotoSettings::withRawPixelFormat(*format, media::VideoCodecType::hevc);
    auto delegate = std::make_shared<RAWCaptureDelegate>(weak_from_this(), press);
    const std::int64_t id = settings.uniqueID();
    delegate->didFinish = [weak = weak_from_this(), id] {
        if (const auto c = weak.lock())
            c->captureDelegates_.erase(id);
    };
    captureDelegates_[id] = delegate;
    // The request returns at once; the photos come on the output's queue.
    parts_.capture(output, settings, delegate);
}

void StillCaptureController::captureBayerRAW(const std::shared_ptr<media::PhotoOutput>& output, const PressState& press)
{
    media::PhotoSettings settings = media::PhotoSettings::withPixelFormat(media::pixelformat::BGRA32);
    const std::vector<std::uint32_t> formats = output ? output->availableRawPhotoPixelFormatTypes() : std::vector<std::uint32_t>{};
    if (!formats.empty())
        settings = media::PhotoSettings::withRawPixelFormat(formats.front());
    else
        log("RAW 포맷 없음 : " + formatsText(formats));
    if (press.isRowMode) {
        if (output)
            turnConnection(*output, press, false);
        settings.highResolutionPhotoEnabled = false;
        settings.autoStillImageStabilizationEnabled = false;
        const auto previews = settings.availablePreviewPhotoPixelFormatTypes();
        if (std::find(previews.begin(), previews.end(), media::pixelformat::BGRA32) != previews.end())
            settings.previewPhotoFormat = media::PhotoSettings::PreviewFormat{media::pixelformat::BGRA32, 512, 512};
    }
    // Without a session wrapper nothing is taken.
    if (!output)
        return;
    // Through the photo callback, with this press's state.
    request(output, std::move(settings), press, photoDelegate(), false);
}

void StillCaptureController::saveRawData(QByteArray data, const PressState& press)
{
    performPhotoSave(std::move(data),
                     press.choices.locationTagging ? PhotoMetadataManager::shared().currentLocation.value() : std::nullopt, {},
                     PhotoLibraryWriter::nextPhotoMoment(press.takenAt), press.shot);
}

} // namespace kiplo::capture
