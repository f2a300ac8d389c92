#include "camera/shutter/PhotoSaving.h"

#include "camera/ViewController.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/session/MidasCamera.h"
#include "capture/StillCaptureController.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "effects/util/ImageUtilities.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "media/capture/PhotoOutput.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/GpsCoordinates.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/util/UtilClass.h"
#include "ui/util/ViewUtils.h"

#include <QLabel>
#include <QTimeZone>

#include <cmath>

namespace kiplo {

namespace {

namespace prop = media::prop;
using O = gpu::ImageOrientation;
using Status = media::PhotoAuthorizationStatus;

// The screen a notice goes over: the top-most one; the camera area when that is the camera screen.
QWidget* noticeHost(ViewController& screen)
{
    QWidget* top = topMostViewController(keyWindowRootViewController());
    if (!top || top == &screen)
        return screen.mainView ? screen.mainView : &screen;
    return top;
}

void showToast(QWidget* host, const QString& text)
{
    if (host)
        (new TextNotice(text))->setParent(host);
}

// The picture as the given orientation shows its bitmap, at scale 1.
gpu::PlatformImage reoriented(const gpu::PlatformImage& image, O orientation)
{
    return gpu::PlatformImage(image.bitmap(), 1.0, orientation);
}

// Turned upright, pixels moved; an image that cannot be turned stays as it is.
gpu::PlatformImage upright(const gpu::PlatformImage& image)
{
    return UtilClass::shared().fixOrientation(image).value_or(image);
}

} // namespace

PhotoSaving::PhotoSaving(ViewController& screen, std::shared_ptr<capture::StillCaptureController> still)
    : screen_(screen), still_(std::move(still))
{
}

void PhotoSaving::showSaveFailed() { showToast(noticeHost(screen_), Bundle::localizedString(QStringLiteral("Save failed"))); }

// ---- the photo-library save

void PhotoSaving::savePhotoToAlbum(QByteArray data, std::optional<Location> location, std::function<void(bool)> done)
{
    const Status status = media::PhotoLibrary::authorizationStatus();
    if (status != Status::notDetermined)
        return saveWithAccess(status, std::move(data), std::move(location), std::move(done));
    log("savePhotoToAlbum: photo library access not determined; asking");
    media::PhotoLibrary::requestAuthorization(
        [this, owner = OwnerGuard(screen_.owner()), still = still_, data = std::move(data), location = std::move(location),
         done = std::move(done)](Status answer) mutable {
            if (owner.alive())
                return saveWithAccess(answer, std::move(data), std::move(location), std::move(done));
            // The screen has gone: the writer decides alone.
            still->performPhotoSave(std::move(data), std::move(location), std::move(done));
        });
}

void PhotoSaving::saveWithAccess(media::PhotoAuthorizationStatus status, QByteArray data, std::optional<Location> location,
                                 std::function<void(bool)> done)
{
    // Without access the writer writes nothing and keeps the bytes for a later start.
    if (status != Status::authorized && status != Status::limited)
        log("savePhotoToAlbum: no photo library access; the photo is kept for a later save");
    const OwnerGuard owner = screen_.owner();
    still_->performPhotoSave(std::move(data), std::move(location), [this, owner, done = std::move(done)](bool saved) {
        if (!saved && owner.alive())
            showSaveFailed();
        if (done)
            done(saved);
    });
}

void PhotoSaving::handleConvertedResult(std::optional<QByteArray> data)
{
    log("processResultImage convertToData");
    if (!data || data->isEmpty()) {
        showSaveFailed();
        return;
    }
    savePhotoToAlbum(std::move(*data));
    screen_.olderPath.setOutputImage(std::nullopt);
}

// ---- the photo effect editor's calls

void PhotoSaving::saveImage(const gpu::PlatformImage& image, const std::string& editViewId)
{
    log("Delegate_Kiplo_Photo_EffectView_saveImage : " + editViewId);
    ViewController& s = screen_;
    runOnMainAfter(s.owner(), kSaveNoticeDelay,
                   [&s] { NoticeView::show(noticeHost(s), QStringLiteral("Save.."), kSaveNoticeSize, 0, true); });
    // Encoded on the user-initiated queue; an empty image gives no data.
    ImageConverter::convertToJpeg(image, kEditorJpegQuality, s.owner().guard([this](std::optional<QByteArray> data) {
                                      handleConvertedResult(std::move(data));
                                  }));
}

void PhotoSaving::photoEffectViewDidClose()
{
    ViewController& s = screen_;
    runOnMainAfter(s.owner(), kVolumeShutterDelay, [&s] { s.volumeShutterBlock = false; });
    s.restartCameraIfStopped();
}

// ---- the older still-image path

std::optional<gpu::ImageOrientation> PhotoSaving::deliveredOrientation(int cameraPosition, int deviceOrientation)
{
    if (cameraPosition == 2) {
        switch (deviceOrientation) {
        case 3: return O::up;
        case 4: return O::down;
        default: return std::nullopt;
        }
    }
    switch (deviceOrientation) {
    case 1: return O::right;
    case 2: return O::left;
    case 3:
    case 4: return O::up;
    default: return std::nullopt;
    }
}

std::optional<gpu::ImageOrientation> PhotoSaving::finishingOrientation(int deviceOrientation)
{
    switch (deviceOrientation) {
    case 1: return O::up;
    case 2: return O::down;
    case 3:
    case 4: return O::left;
    default: return std::nullopt;
    }
}

media::ImageProperties PhotoSaving::photoAttachments(const media::CapturePhoto& photo)
{
    const media::PhotoMetadata& m = photo.metadata;
    media::ImageProperties p;
    p.root[prop::Orientation] = std::int64_t(m.orientation);
    media::MetadataDictionary exif;
    if (m.iso > 0)
        exif[prop::ExifISOSpeedRatings] = media::MetadataValue::Array{media::MetadataValue(std::int64_t(std::lround(m.iso)))};
    if (m.exposureDuration > 0)
        exif[prop::ExifExposureTime] = m.exposureDuration;
    if (m.aperture > 0)
        exif[prop::ExifFNumber] = double(m.aperture);
    exif[prop::ExifExposureBiasValue] = double(m.exposureBias);
    p.dictionaries[prop::ExifDictionary] = std::move(exif);
    if (!m.cameraName.empty())
        p.dictionaries[prop::TIFFDictionary] = {{prop::TIFFModel, m.cameraName}};
    return p;
}

void PhotoSaving::makeImageMetadata(media::ImageProperties& metadata, const Location& location)
{
    const double latitude = location.coordinate.latitude;
    const double longitude = location.coordinate.longitude;
    if (!isUsable(location.coordinate)) {
        log("makeImageMetadata: the location is out of range; no GPS data added");
        return;
    }
    media::MetadataDictionary& gps = metadata.dictionaries[prop::GPSDictionary];
    gps[prop::GPSLatitudeRef] = latitude < 0 ? "S" : "N";
    gps[prop::GPSLongitudeRef] = longitude < 0 ? "W" : "E";
    gps[prop::GPSLatitude] = std::abs(latitude);
    gps[prop::GPSLongitude] = std::abs(longitude);
    // A negative accuracy marks a value the fix does not have.
    if (location.horizontalAccuracy >= 0 && std::isfinite(location.horizontalAccuracy))
        gps[prop::GPSDOP] = location.horizontalAccuracy;
    if (location.verticalAccuracy > 0 && std::isfinite(location.verticalAccuracy) && std::isfinite(location.altitude)) {
        gps[prop::GPSAltitude] = std::abs(location.altitude);
        gps[prop::GPSAltitudeRef] = location.altitude < 0 ? 1 : 0;
    }
    // The fix's own time, as GPS stamps are: UTC (a time the calendar can hold).
    if (std::isfinite(location.timestamp) && std::abs(location.timestamp) < 1e12) {
        const media::GpsStamps stamps = media::gpsStamps(
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(location.timestamp * 1000.0)), QTimeZone::utc()));
        gps[prop::GPSDateStamp] = stamps.dateStamp;
        gps[prop::GPSTimeStamp] = stamps.timeStamp;
    }
}

void PhotoSaving::handleLowPowerBuffer(const QByteArray& jpeg, const media::CapturePhoto& photo)
{
    // 1.
    auto decoded = gpu::decodePhoto(jpeg);
    if (!decoded) {
        log("handleLowPowerBuffer: the photo data does not decode; nothing is saved: " + describe(decoded.error()));
        return;
    }
    // 2.
    const int position = screen_.cameraPosition;
    const int device = screen_.deviceOrientation;
    gpu::PlatformImage image = *decoded;
    if (const auto orientation = deliveredOrientation(position, device)) {
        image = reoriented(image, *orientation);
        if (position == 2)
            image = UtilClass::shared().rotated180(upright(image));
    }
    screen_.olderPath.setOutputImage(image);
    // 3. Off the delegate's queue at once; photos finish side by side. The photo is handed on
    // as it is here, even if the working image is cleared meanwhile.
    DispatchQueue::global(QoS::userInitiated).async([this, owner = OwnerGuard(screen_.owner()), still = still_, image,
                                                    attachments = photoAttachments(photo), device]() mutable {
        const auto orientation = finishingOrientation(device);
        const gpu::PlatformImage finished = upright(orientation ? reoriented(image, *orientation) : image);
        MainQueue::async([this, owner, still, finished, attachments = std::move(attachments)]() mutable {
            if (owner.alive()) {
                // The location manager belongs to the main thread.
                const std::optional<Location>& location = LocationUpdateManager::shared().location;
                if (location && camera_settings::locationTagging())
                    makeImageMetadata(attachments, *location);
                screen_.olderPath.setLastPhotoMetadata(std::move(attachments));
            }
            // Kept even when the screen has gone.
            still->processResultImage(finished);
        });
    });
}

// ---- the saved photo's thumbnail

void PhotoSaving::touch_savedPhoto()
{
    ViewController& s = screen_;
    if (!s.savedThumImageView || s.savedThumImageView->pixmap().isNull())
        return;
    if (!s.seams.presentPhotoEditor) {
        log("touch_savedPhoto: no photo editor to open yet");
        return;
    }
    s.pauseCamera();
    Kiplo_GpuContextHelper::shared();
    const gpu::Image image = gpu::Image::fromQImage(s.savedThumImageView->pixmap().toImage(), true);
    // Nothing presented: the camera resumes at once (otherwise when the editor has closed).
    if (!s.seams.presentPhotoEditor(image))
        s.resumeAfterScreenClosed();
}

} // namespace kiplo
