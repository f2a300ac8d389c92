/*
 * Sorts what the photo output delivers for one request. RAW photos and failed ones end in the log;
 * a processed photo with both of its pixel buffers becomes JPEG bytes, which are kept in
 * jpegPhotoData and handed to lowPowerBuffer within the same call.
 */
#include "camera/shutter/PhotoCaptureDelegate.h"

#include "platform/Log.h"

namespace kiplo {

PhotoCaptureDelegate::PhotoCaptureDelegate(media::PhotoSettings settings, std::function<void()> willCapture,
                                           std::function<void(PhotoCaptureDelegate&)> done, LowPowerBuffer lowPower)
    : requestedPhotoSettings(std::move(settings)), willCapturePhotoAnimation(std::move(willCapture)),
      completed(std::move(done)), lowPowerBuffer(std::move(lowPower))
{
}

void PhotoCaptureDelegate::willCapturePhoto(media::PhotoOutput&, const media::ResolvedPhotoSettings&)
{
    if (willCapturePhotoAnimation)
        willCapturePhotoAnimation();
}

void PhotoCaptureDelegate::didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                                    const std::optional<media::CaptureError>& error)
{
    // RAW photos leave here, with or without an error, so the JPEG steps below see processed
    // photos only.
    if (photo.isRawPhoto) {
        if (error)
            log("Error capturing RAW photo: " + error->message);
        log("save dng");
        return;
    }
    if (error) {
        log("Error capturing photo: " + error->message);
        return;
    }
    log("photoOutput handleLowPowerBuffer");
    // A missing preview alone is enough to drop the photo, even when its main buffer is there.
    if (photo.pixelBuffer.isNull() || photo.previewPixelBuffer.isNull()) {
        log("photoOutput handleLowPowerBuffer photoSampleBuffer == nil");
        return;
    }
    // The QByteArray copies the bytes, so the JPEG does not depend on `data`, which ends with this
    // statement.
    if (const auto data = photo.fileDataRepresentation())
        jpegPhotoData = QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
    if (!jpegPhotoData)
        return;
    if (lowPowerBuffer)
        lowPowerBuffer(*jpegPhotoData, photo);
}

} // namespace kiplo
