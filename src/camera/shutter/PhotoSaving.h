#pragma once
// The camera screen's side of saving photos: the photo-library save behind the access check, the
// JPEG the photo effect editor hands back, the editor's closing, the older still-image path of the
// photo delegate with the GPS block of its metadata, and the saved photo's thumbnail opening the
// photo editor.
//
// A save that fails (no access, an encoding or a library failure) says "Save failed" in the
// toast; bytes the library did not take are kept by the library writer for a later start.

#include "gpu/PlatformImage.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/MetadataValue.h"
#include "platform/LocationProvider.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {
class CapturePhoto;
}
namespace kiplo::capture {
class StillCaptureController;
}

namespace kiplo {

class ViewController;

class PhotoSaving {
public:
    // The editor's "Save.." notice comes this long after its save request.
    static constexpr double kSaveNoticeDelay = 0.5;
    // Its size (80 × 60), centred, gone after a second.
    static constexpr int kSaveNoticeSize = 1;
    static constexpr double kEditorJpegQuality = 0.99;
    // After the editor closes, the volume keys wait this long.
    static constexpr double kVolumeShutterDelay = 1.0;

    PhotoSaving(ViewController& screen, std::shared_ptr<capture::StillCaptureController> still);

    // Photo file data into the product album: with access (authorised or limited) through the
    // capture pipeline's save; access not decided yet is asked for first; without access nothing
    // is written (the writer keeps the bytes), a line and "Save failed". `done` (main thread) says
    // whether the library holds the data. Main thread.
    void savePhotoToAlbum(QByteArray data, std::optional<Location> location = {}, std::function<void(bool)> done = {});
    // The JPEG of the editor's result, or none when it could not be encoded ("Save failed").
    void handleConvertedResult(std::optional<QByteArray> data);

    // The photo effect editor's save request and closing notice (main thread).
    void saveImage(const gpu::PlatformImage& image, const std::string& editViewId);
    void photoEffectViewDidClose();

    // The older still-image path: the photo's JPEG data and the photo it came with, on the photo
    // delegate's queue. Data that does not decode is dropped with a line.
    void handleLowPowerBuffer(const QByteArray& jpeg, const media::CapturePhoto& photo);
    // Adds the GPS block of `location` to the metadata's GPS dictionary (other keys kept):
    // references and magnitudes of latitude and longitude, "DateStamp" / "TimeStamp" of the fix in
    // UTC, "DOP" for a horizontal accuracy of 0 or more, "Altitude" (magnitude) with "AltitudeRef"
    // (1 below sea level) for a vertical accuracy above 0. A position that is not finite or out of
    // range adds nothing.
    static void makeImageMetadata(media::ImageProperties& metadata, const Location& location);
    // The attachments of a delivered photo as a metadata dictionary.
    static media::ImageProperties photoAttachments(const media::CapturePhoto& photo);

    // The orientation the decoded photo takes by camera position and device orientation (the
    // front camera's is then turned upright and by 180 degrees); none keeps it as decoded.
    static std::optional<gpu::ImageOrientation> deliveredOrientation(int cameraPosition, int deviceOrientation);
    // The orientation the finishing step gives it by device orientation; none keeps it.
    static std::optional<gpu::ImageOrientation> finishingOrientation(int deviceOrientation);

    // The last saved photo's thumbnail into the photo editor; the camera pauses first and resumes
    // when the editor closes. Nothing without a thumbnail.
    void touch_savedPhoto();

    // "Save failed" in the toast of the top-most screen.
    void showSaveFailed();

private:
    void saveWithAccess(media::PhotoAuthorizationStatus status, QByteArray data, std::optional<Location> location,
                        std::function<void(bool)> done);

    ViewController& screen_;
    std::shared_ptr<capture::StillCaptureController> still_;
};

} // namespace kiplo
