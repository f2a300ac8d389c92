/*
 * Builds the metadata dictionary of a photo from its capture settings, and hands finished pictures
 * to the photo library writer. makePhotoMetadata leaves out camera readings that are missing or
 * not finite, so a partial record still gives a usable dictionary. The save path encodes on a
 * worker in saveToPhotoLibrary and goes on through saveJpegToPhotoLibrary, which callers with
 * ready JPEG data can enter directly. The two halves are independent: saving does not add the
 * metadata.
 */
#include "capture/CaptureMetadata.h"

#include "lens/LensEffectModel.h"
#include "media/metadata/GpsCoordinates.h"
#include "media/metadata/MetadataValue.h"
#include "platform/Dispatch.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace kiplo::capture {

namespace prop = media::prop;

namespace {

// A whole ISO cut toward zero; none when it does not fit an integer.
std::optional<long long> wholeIso(float iso)
{
    const double cut = std::trunc(double(iso));
    // The bound lies just under the largest long long, about 9.22e18, so the cast below is
    // defined. NaN and infinity are refused here too.
    if (!std::isfinite(cut) || std::abs(cut) >= 9.2e18)
        return std::nullopt;
    return static_cast<long long>(cut);
}

} // namespace

// The first non-empty piece between dots: "..Gold.200" skips two empty pieces and gives "Gold". A
// name without dots comes back whole; an empty one, or one of dots alone, gives an empty string.
std::string filterClassName(const std::string& filmFilterName)
{
    size_t start = 0;
    while (start <= filmFilterName.size()) {
        const size_t stop = filmFilterName.find('.', start);
        const size_t end = stop == std::string::npos ? filmFilterName.size() : stop;
        if (end > start)
            return filmFilterName.substr(start, end - start);
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    return {};
}

// An index outside the list or an empty slot gives "None", the same word makePhotoMetadata writes
// when it gets no recipe.
std::string effectRecipeName(std::int64_t lensIndex, const std::vector<std::shared_ptr<LensEffectModel>>& lenses)
{
    if (lensIndex < 0 || lensIndex >= std::int64_t(lenses.size()) || !lenses[size_t(lensIndex)])
        return "None";
    return lenses[size_t(lensIndex)]->name();
}

std::string exifDateText(const QDateTime& when)
{
    // The C locale keeps the digits and separators fixed whatever the user's language. The time is
    // the device's local time, and the text carries no offset.
    return QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

AnyDictionary makePhotoMetadata(const CaptureSettings& settings, const std::optional<std::string>& recipe,
                                const std::string& filterClass)
{
    AnyDictionary root;
    root[prop::FilmRollCustomData] =
        AnyDictionary{{"FilterClass", filterClass}, {"EffectRecipe", recipe.value_or("None")}};

    // Made once and used for all three date fields, so they cannot differ.
    const std::string date = exifDateText(settings.timestamp);
    root[prop::TIFFDictionary] = AnyDictionary{{prop::TIFFMake, kCameraMake},
                                               {prop::TIFFModel, settings.cameraName.value_or(kUnknownCameraModel)},
                                               {prop::TIFFSoftware, kSoftware},
                                               {prop::TIFFDateTime, date}};

    AnyDictionary exif;
    // Two tests: the reading may be absent, or present but too large or not finite. In both cases
    // the tag is left out. A reading of 99.9 is written as 99, inside a list as the tag expects.
    if (settings.iso)
        if (const auto iso = wholeIso(*settings.iso))
            exif[prop::ExifISOSpeedRatings] = AnyArray{AnyValue(*iso)};
    // Written in seconds as a decimal number: 1/125 s becomes 0.008.
    if (settings.exposureDuration && settings.exposureDuration->isValid()
        && std::isfinite(settings.exposureDuration->seconds()))
        exif[prop::ExifExposureTime] = settings.exposureDuration->seconds();
    if (settings.lensAperture && std::isfinite(*settings.lensAperture))
        exif[prop::ExifFNumber] = *settings.lensAperture;
    if (settings.exposureTargetBias && std::isfinite(*settings.exposureTargetBias))
        exif[prop::ExifExposureBiasValue] = *settings.exposureTargetBias;
    exif[prop::ExifDateTimeOriginal] = date;
    exif[prop::ExifDateTimeDigitized] = date;
    root[prop::ExifDictionary] = std::move(exif);

    if (const auto& location = settings.location) {
        // An unusable position costs only the GPS part; everything gathered so far is still
        // returned.
        if (!isUsable(location->coordinate)) {
            log("⚠️ [CaptureProcessingQueue] Location out of range, no GPS data added");
            return root;
        }
        const double latitude = location->coordinate.latitude;
        const double longitude = location->coordinate.longitude;
        // EXIF stores magnitudes and puts the sign in the reference: -33.5, -70.25 becomes 33.5
        // "S", 70.25 "W". Zero counts as north and east.
        AnyDictionary gps{{prop::GPSLatitude, std::abs(latitude)},
                          {prop::GPSLatitudeRef, latitude >= 0 ? "N" : "S"},
                          {prop::GPSLongitude, std::abs(longitude)},
                          {prop::GPSLongitudeRef, longitude >= 0 ? "E" : "W"}};
        // A vertical accuracy of zero or less marks the altitude as unknown, so no height is
        // written. Otherwise -12 m is stored as 12 with reference 1, below sea level.
        if (location->verticalAccuracy > 0 && std::isfinite(location->altitude)) {
            gps[prop::GPSAltitude] = std::abs(location->altitude);
            gps[prop::GPSAltitudeRef] = location->altitude >= 0 ? 0 : 1;
        }
        // A fix time the calendar can hold (about ±30 000 years).
        if (std::isfinite(location->timestamp) && std::abs(location->timestamp) < 1e12) {
            // GPS stamps are in UTC, unlike the local times above. The limit of 1e12 seconds also
            // keeps the milliseconds, at most 1e15, well within 64 bits.
            const auto fixTime = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(location->timestamp * 1000.0)),
                                                                QTimeZone::utc());
            const media::GpsStamps stamps = media::gpsStamps(fixTime);
            gps[prop::GPSDateStamp] = stamps.dateStamp;
            gps[prop::GPSTimeStamp] = stamps.timeStamp;
        }
        log("📍 [CaptureProcessingQueue] Added GPS data to metadata");
        root[prop::GPSDictionary] = std::move(gps);
    }
    return root;
}

void saveToPhotoLibrary(const gpu::PlatformImage& image, std::optional<Location> location,
                        PhotoLibraryWriter::Completion completion, std::optional<QDateTime> taken, QUuid press)
{
    DispatchQueue::global(QoS::userInitiated).async([image, location = std::move(location),
                                                     completion = std::move(completion), taken, press] {
        // Encoded on the worker because compressing a full-size picture would hold up the caller's
        // thread.
        QByteArray jpeg = image.jpegData(0.99);
        if (jpeg.isEmpty()) {
            log("❌ [CaptureProcessingQueue] Failed to convert image to JPEG");
            // The writer is not reached on this path, so the failure is reported from here, on the
            // main thread. A caller may pass no completion.
            if (completion)
                MainQueue::async([completion] {
                    completion(unexpected(LibrarySaveError{LibrarySaveError::Code::encodingFailed,
                                                           "The image gave no JPEG data", false}));
                });
            return;
        }
        saveJpegToPhotoLibrary(std::move(jpeg), location, completion, PhotoLibraryWriter::Keeping::first, taken, press);
    });
}

void saveJpegToPhotoLibrary(QByteArray jpeg, std::optional<Location> location, PhotoLibraryWriter::Completion completion,
                            PhotoLibraryWriter::Keeping keeping, std::optional<QDateTime> taken, QUuid press)
{
    // The writer gets this wrapper even when the caller gave no completion, so the outcome is
    // logged in any case. The log reads the result first, because the call after it moves the
    // result away.
    PhotoLibraryWriter::shared().save(
        std::move(jpeg), std::move(location),
        [completion](PhotoLibraryWriter::Result result) {
            if (result)
                log("✅ [CaptureProcessingQueue] Saved to Photo Library");
            else
                log("❌ [CaptureProcessingQueue] Failed to save to Photo Library: " + describe(result.error()));
            if (completion)
                completion(std::move(result));
        },
        keeping, std::move(taken), {}, PhotoLibraryWriter::pairKey(press));
}

} // namespace kiplo::capture
