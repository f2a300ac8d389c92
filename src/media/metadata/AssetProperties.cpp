/*
 * Translates between a photo's date and place and the property dictionaries stored in its file. In
 * one direction it builds the properties from an asset's date and location, blends them with what
 * the JPEG already holds and has ImageMetadata write them. In the other it turns stored properties
 * back into an origin, which can then become the options of a new asset. For a file on disk, the
 * library's record is asked first and the file's metadata is read only when there is none.
 */
#include "media/metadata/AssetProperties.h"

#include "media/metadata/ExifDates.h"
#include "media/metadata/GpsCoordinates.h"
#include "media/metadata/ImageMetadata.h"
#include "media/library/PhotoLibrary.h"

#include <QTimeZone>

#include <cmath>

namespace kiplo::media {

namespace {

// Seconds since the epoch that a calendar can hold.
bool isPlausibleTime(double seconds) { return std::isfinite(seconds) && std::abs(seconds) < 1e12; }

} // namespace

// The date part is filled in regardless of the location; the GPS part needs a usable coordinate.
// Latitude and longitude stay signed and without a hemisphere letter here, because the metadata
// writer derives the letter from the sign.
ImageProperties assetProperties(const QDateTime& created, const std::optional<Location>& location)
{
    ImageProperties properties;
    properties.root[prop::Orientation] = 1;
    properties.dictionaries[prop::ExifDictionary] = {{prop::ExifDateTimeOriginal, exifDateText(created)},
                                                     {"OffsetTimeOriginal", exifOffsetText(created)}};
    if (!location || !isUsable(location->coordinate))
        return properties;
    MetadataDictionary gps{{"GPSVersion", MetadataValue::Array{2, 2, 0, 0}},
                           {prop::GPSLatitude, location->coordinate.latitude},
                           {prop::GPSLongitude, location->coordinate.longitude}};
    // Altitude is stored as a magnitude plus a reference, since the writer refuses a negative
    // value for that tag: -12.5 becomes 12.5 with reference 1.
    if (location->verticalAccuracy > 0 && std::isfinite(location->verticalAccuracy) && std::isfinite(location->altitude)) {
        gps[prop::GPSAltitude] = std::abs(location->altitude);
        gps[prop::GPSAltitudeRef] = location->altitude < 0 ? 1 : 0;
    }
    // The bound also keeps the conversion in range: below 1e12 seconds the milliseconds stay below
    // 1e15, which fits a qint64. A NaN time, as photoOrigin() sets for a photo without a date,
    // fails the test and leaves the stamps out.
    if (isPlausibleTime(location->timestamp)) {
        const GpsStamps stamps = gpsStamps(
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(location->timestamp * 1000.0)), QTimeZone::utc()));
        gps[prop::GPSDateStamp] = stamps.dateStamp;
        gps[prop::GPSTimeStamp] = stamps.timeStamp;
    }
    properties.dictionaries[prop::GPSDictionary] = std::move(gps);
    return properties;
}

PhotoOrigin photoOrigin(const ImageProperties& properties)
{
    PhotoOrigin origin;
    if (const MetadataDictionary* exif = properties.dictionary(prop::ExifDictionary)) {
        const auto text = [&](const char* key) -> QString {
            auto it = exif->find(key);
            const auto value = it == exif->end() ? std::nullopt : it->second.toString();
            return value ? QString::fromStdString(*value).trimmed() : QString();
        };
        // Text in another form parses to an invalid date, which leaves creationDate empty below.
        QDateTime when = QDateTime::fromString(text(prop::ExifDateTimeOriginal), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        const QString offset = text("OffsetTimeOriginal");
        const QTime zone = QTime::fromString(offset.mid(1), QStringLiteral("HH:mm"));
        // The offset must be a sign and five characters. "-03:30" gives -(3 * 3600 + 30 * 60) =
        // -12600 seconds. Setting the zone keeps the clock reading and changes the moment it
        // stands for; without a valid offset the reading stays local time.
        if (when.isValid() && offset.size() == 6 && (offset[0] == u'+' || offset[0] == u'-') && zone.isValid())
            when.setTimeZone(QTimeZone((offset[0] == u'-' ? -1 : 1) * (zone.hour() * 3600 + zone.minute() * 60)));
        if (when.isValid())
            origin.creationDate = when;
    }
    const MetadataDictionary* gps = properties.dictionary(prop::GPSDictionary);
    if (!gps)
        return origin;
    const auto number = [&](const char* key) -> std::optional<double> {
        auto it = gps->find(key);
        return it == gps->end() ? std::nullopt : it->second.toDouble();
    };
    const auto negative = [&](const char* key, const char* sign) {
        auto it = gps->find(key);
        return it != gps->end() && it->second.toString() == std::optional<std::string>(sign);
    };
    // Both numbers are required: half a coordinate gives no location, though the date found above
    // is still returned.
    const std::optional<double> latitude = number(prop::GPSLatitude);
    const std::optional<double> longitude = number(prop::GPSLongitude);
    if (!latitude || !longitude)
        return origin;
    Location location;
    // Stored coordinates are magnitudes, so the reference letter decides the sign: 33.5 with "S"
    // becomes -33.5.
    location.coordinate = {negative(prop::GPSLatitudeRef, "S") ? -*latitude : *latitude,
                           negative(prop::GPSLongitudeRef, "W") ? -*longitude : *longitude};
    if (!isUsable(location.coordinate))
        return origin;
    // A negative accuracy marks the altitude as unknown, and assetProperties() then leaves it out.
    // The positive value set below, when an altitude is found, lets it be written again.
    location.verticalAccuracy = -1;
    // The photo's own date stands in for the time of the fix, as the GPS stamps are not read here.
    location.timestamp = origin.creationDate ? double(origin.creationDate->toSecsSinceEpoch()) : std::nan("");
    if (const auto altitude = number(prop::GPSAltitude); altitude && std::isfinite(*altitude)) {
        const auto ref = gps->find(prop::GPSAltitudeRef);
        const bool below = ref != gps->end() && ref->second.toInt() == std::optional<std::int64_t>(1);
        location.altitude = below ? -*altitude : *altitude;
        location.verticalAccuracy = 5;
    }
    origin.location = location;
    return origin;
}

std::optional<QByteArray> withAssetProperties(const QByteArray& jpeg, const QDateTime& created,
                                              const std::optional<Location>& location, QString* error)
{
    const auto parts = assetPropertiesParts(jpeg, created, location, error);
    if (!parts)
        return std::nullopt;
    return parts->joined(jpeg);
}

std::optional<ImageMetadata::Parts> assetPropertiesParts(const QByteArray& jpeg, const QDateTime& created,
                                                         const std::optional<Location>& location, QString* error)
{
    ImageProperties properties = assetProperties(created, location);
    // Failing to read is not an error at this point: the write below still runs and reports its
    // own reason.
    const auto own = ImageMetadata::readData(jpeg);
    if (own) {
        // Pixels stored turned keep the orientation that shows them (and whatever rides along in
        // the file, such as a portrait matte): turning them here would encode the photo again.
        const auto tagged = own->root.find(prop::Orientation);
        // Without the entry in root, the writer leaves the file's orientation tag as it is. A
        // missing or non-numeric tag counts as 1, so the asset's value is written.
        if (tagged != own->root.end() && tagged->second.toInt().value_or(1) != 1)
            properties.root.erase(prop::Orientation);
        // The asset's date joins what the photo says of itself.
        if (const MetadataDictionary* exif = own->dictionary(prop::ExifDictionary)) {
            // The writer removes the mapped EXIF tags before it stores the new dictionary, so
            // passing the two date entries alone would lose the exposure, lens and similar values.
            // On a shared key the asset's value wins.
            MetadataDictionary merged = *exif;
            for (const auto& [key, value] : properties.dictionaries[prop::ExifDictionary])
                merged[key] = value;
            properties.dictionaries[prop::ExifDictionary] = std::move(merged);
        }
    }
    return ImageMetadata::writeParts(jpeg, properties, error);
}

PhotoOrigin photoOrigin(const Asset& asset)
{
    return {asset.creationDate.isValid() ? std::optional(asset.creationDate) : std::nullopt, asset.location};
}

AssetCreationOptions creationOptions(const PhotoOrigin& origin, const QString& albumIdentifier)
{
    AssetCreationOptions options;
    options.albumIdentifier = albumIdentifier;
    options.creationDate = origin.creationDate;
    options.location = origin.location;
    return options;
}

PhotoOrigin photoOriginOfFile(const QString& path, const PhotoLibrary& library)
{
    if (const auto asset = library.assetForFile(path))
        return photoOrigin(*asset);
    // A file whose metadata cannot be read gives an empty origin, not an error.
    const auto properties = ImageMetadata::read(path);
    return properties ? photoOrigin(*properties) : PhotoOrigin{};
}

} // namespace kiplo::media
