#pragma once
// The camera screen's side of saving photos: the photo-library save of the JPEG the photo effect
// editor hands back, the editor's closing, the older still-image path of the
// photo delegate with the GPS block of its metadata, and the saved photo's thumbnail opening the
// photo editor.
//
// A save that fails (no access, an encoding or a library failure) says "Save failed" in the
// toast; bytes the library did not take are kept by the library writer for a later start. The
// writer checks the photo library's access (and asks when it was never asked).

#include "camera/PartInterfaces.h"
#include "gpu/PlatformImage.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/MetadataValue.h"
#include "platform/LocationProvider.h"
#include "platform/MainThreadHop.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo::media {
class CapturePhoto;
}
namespace kiplo::capture {
class StillCaptureController;
}

namespace kiplo {

struct CameraOutlets;
namespace menu {
struct ScreenPresenters;
}

// `outputImage` and `lastPhotoMetadata` of the older still-image path: its working image and the
// attachments of its last photo. Written on the photo delegate's queue and the main thread, read
// on the main thread; one lock, held only for a copy.
class OlderStillImagePath {
public:
    std::optional<gpu::PlatformImage> outputImage() const
    {
        std::lock_guard lock(mutex_);
        return outputImage_;
    }
    void setOutputImage(std::optional<gpu::PlatformImage> image)
    {
        std::lock_guard lock(mutex_);
        outputImage_.swap(image);
    }
    media::ImageProperties lastPhotoMetadata() const
    {
        std::lock_guard lock(mutex_);
        return lastPhotoMetadata_;
    }
    void setLastPhotoMetadata(media::ImageProperties metadata)
    {
        std::lock_guard lock(mutex_);
        lastPhotoMetadata_ = std::move(metadata);
    }

private:
    mutable std::mutex mutex_;
    std::optional<gpu::PlatformImage> outputImage_;
    media::ImageProperties lastPhotoMetadata_;
};

// The screen a notice of `screen` goes over: the top-most one; the camera area when that is the
// camera screen itself.
QWidget* noticeHost(QWidget& screen, QWidget* cameraArea);
// "Save failed" in the toast over that screen.
void showSaveFailed(QWidget& screen, QWidget* cameraArea);

class PhotoSaving {
public:
    // The editor's "Save.." notice comes this long after its save request.
    static constexpr double kSaveNoticeDelay = 0.5;
    // Its size (80 × 60), centred, gone after a second.
    static constexpr int kSaveNoticeSize = 1;
    static constexpr double kEditorJpegQuality = 0.99;
    // After the editor closes, the volume keys wait this long.
    static constexpr double kVolumeShutterDelay = 1.0;

    struct Peers {
        CameraAccess& session;
        ScreenResume& resume;
        // The photo editor the saved photo's thumbnail opens.
        const menu::ScreenPresenters& presenters;
    };

    // `host`: the camera screen, over which the notices go.
    PhotoSaving(const CameraOutlets& outlets, Peers peers, std::shared_ptr<capture::StillCaptureController> still,
                QWidget& host, OwnerGuard owner);

    // `outputImage` and `lastPhotoMetadata` (one screen per process: the process's last photo).
    OlderStillImagePath olderPath;

    // Photo file data into the product album through the capture pipeline's save; without access
    // nothing is written (the writer keeps the bytes) and "Save failed" shows. `done` (main
    // thread) says whether the library holds the data. Main thread.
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
    const CameraOutlets& outlets_;
    Peers peers_;
    std::shared_ptr<capture::StillCaptureController> still_;
    QWidget& host_;
    OwnerGuard owner_;
};

} // namespace kiplo
