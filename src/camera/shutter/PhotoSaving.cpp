#include "camera/shutter/PhotoSaving.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/menu/ScreenPresenters.h"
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

QWidget* noticeHost(QWidget& screen, QWidget* cameraArea)
{
    QWidget* top = topMostViewController(keyWindowRootViewController());
    if (!top || top == &screen)
        return cameraArea ? cameraArea : &screen;
    return top;
}

void showSaveFailed(QWidget& screen, QWidget* cameraArea)
{
    showToast(noticeHost(screen, cameraArea), Bundle::localizedString(QStringLiteral("Save failed")));
}

PhotoSaving::PhotoSaving(const CameraOutlets& outlets, Peers peers, std::shared_ptr<capture::StillCaptureController> still,
                         QWidget& host, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), still_(std::move(still)), host_(host), owner_(std::move(owner))
{
}

void PhotoSaving::showSaveFailed() { kiplo::showSaveFailed(host_, outlets_.mainView); }

// ---- the photo-library save

void PhotoSaving::savePhotoToAlbum(QByteArray data, std::optional<Location> location, std::function<void(bool)> done)
{
    // The writer checks the access: without it nothing is written and it keeps the bytes for a
    // later start. The screen hears the outcome from the capture ("Save failed").
    still_->performPhotoSave(std::move(data), std::move(location), std::move(done));
}

void PhotoSaving::handleConvertedResult(std::optional<QByteArray> data)
{
    log("processResultImage convertToData");
    if (!data || data->isEmpty()) {
        showSaveFailed();
        return;
    }
    savePhotoToAlbum(std::move(*data));
    olderPath.setOutputImage(std::nullopt);
}

// ---- the photo effect editor's calls

void PhotoSaving::saveImage(const gpu::PlatformImage& image, const std::string& editViewId)
{
    log("Delegate_Kiplo_Photo_EffectView_saveImage : " + editViewId);
    runOnMainAfter(owner_, kSaveNoticeDelay, [this] {
        NoticeView::show(noticeHost(host_, outlets_.mainView), QStringLiteral("Save.."), kSaveNoticeSize, 0, true);
    });
    // Encoded on the user-initiated queue; an empty image gives no data.
    ImageConverter::convertToJpeg(image, kEditorJpegQuality, owner_.guard([this](std::optional<QByteArray> data) {
                                      handleConvertedResult(std::move(data));
                                  }));
}

void PhotoSaving::photoEffectViewDidClose()
{
    // The camera resumes once the navigator has taken the editor away.
    runOnMainAfter(owner_, kVolumeShutterDelay, [this] { peers_.session.setVolumeShutterBlock(false); });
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
    auto decoded = gpu::decodePhoto(jpeg);
    if (!decoded) {
        log("handleLowPowerBuffer: the photo data does not decode; nothing is saved: " + describe(decoded.error()));
        return;
    }
    const int position = peers_.session.position();
    const int device = peers_.session.orientation();
    gpu::PlatformImage image = *decoded;
    if (const auto orientation = deliveredOrientation(position, device)) {
        image = reoriented(image, *orientation);
        if (position == 2)
            image = UtilClass::shared().rotated180(upright(image));
    }
    olderPath.setOutputImage(image);
    // Off the delegate's queue at once; photos finish side by side. The photo is handed on as it
    // is here, even if the working image is cleared meanwhile.
    DispatchQueue::global(QoS::userInitiated).async([this, owner = owner_, still = still_, image,
                                                    attachments = photoAttachments(photo), device]() mutable {
        const auto orientation = finishingOrientation(device);
        const gpu::PlatformImage finished = upright(orientation ? reoriented(image, *orientation) : image);
        MainQueue::async([this, owner, still, finished, attachments = std::move(attachments)]() mutable {
            if (owner.alive()) {
                // The location manager belongs to the main thread.
                const std::optional<Location>& location = LocationUpdateManager::shared().location;
                if (location && camera_settings::locationTagging())
                    makeImageMetadata(attachments, *location);
                olderPath.setLastPhotoMetadata(std::move(attachments));
            }
            // Kept even when the screen has gone.
            still->processResultImage(finished);
        });
    });
}

// ---- the saved photo's thumbnail

void PhotoSaving::touch_savedPhoto()
{
    QLabel* thumbnail = outlets_.savedThumImageView;
    if (!thumbnail || thumbnail->pixmap().isNull())
        return;
    const auto& present = peers_.presenters.photoEditorOn;
    if (!present) {
        log("touch_savedPhoto: no photo editor to open yet");
        return;
    }
    peers_.session.pauseCamera();
    Kiplo_GpuContextHelper::shared();
    const gpu::Image image = gpu::Image::fromQImage(thumbnail->pixmap().toImage(), true);
    // Nothing presented: the camera resumes at once (otherwise when the editor has closed).
    if (!present(image))
        peers_.resume.resumeAfterScreenClosed();
}

} // namespace kiplo
