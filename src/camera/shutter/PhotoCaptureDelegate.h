#pragma once
// A photo-capture delegate for one request whose photo takes the camera screen's older still-image
// path: a processed photo that came with its preview goes, as JPEG data, to `lowPowerBuffer`
// (the photo saving's handleLowPowerBuffer); a RAW photo is only reported. The current capture paths make none; the
// callbacks run on the photo output's queue and hand on without switching queues.

#include "media/capture/PhotoOutput.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace kiplo {

class PhotoCaptureDelegate final : public media::PhotoCaptureDelegate {
public:
    using LowPowerBuffer = std::function<void(const QByteArray& jpeg, const media::CapturePhoto& photo)>;

    PhotoCaptureDelegate(media::PhotoSettings requestedPhotoSettings, std::function<void()> willCapturePhotoAnimation,
                         std::function<void(PhotoCaptureDelegate&)> completed, LowPowerBuffer lowPowerBuffer);
    PhotoCaptureDelegate() = delete;

    media::PhotoSettings requestedPhotoSettings;
    std::function<void()> willCapturePhotoAnimation;
    std::function<void(PhotoCaptureDelegate&)> completed;
    std::optional<QByteArray> jpegPhotoData;
    // Never filled: RAW photos are only reported.
    std::optional<QByteArray> dngPhotoData;
    LowPowerBuffer lowPowerBuffer;

    void willCapturePhoto(media::PhotoOutput& output, const media::ResolvedPhotoSettings& settings) override;
    void didFinishProcessingPhoto(media::PhotoOutput& output, const media::CapturePhoto& photo,
                                  const std::optional<media::CaptureError>& error) override;
};

} // namespace kiplo
