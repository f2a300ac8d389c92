#pragma once
// What a photo-library JPEG says of itself: the properties of its asset. The asset's creation
// date is DateTimeOriginal (local time) with its offset from UTC (OffsetTimeOriginal); its
// location, when it has one, the GPS part (the altitude only with a vertical reading, the stamps
// of the fix's own time in UTC); Orientation 1. Nothing else is added: how a capture was taken
// (camera, exposure, the look) stays in its gallery record.

#include "media/metadata/ImageMetadata.h"
#include "media/metadata/MetadataValue.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kiplo::media {

ImageProperties assetProperties(const QDateTime& created, const std::optional<Location>& location);

// The JPEG as the library stores it for an asset: assetProperties() written in (they replace the
// photo's own date and place; its other metadata stays, and pixels stored turned keep the
// orientation that shows them upright). None, with the reason, when the data is no JPEG whose
// metadata can be written.
// When and where a photo says it was taken, as its asset would keep it.
struct PhotoOrigin {
    std::optional<QDateTime> creationDate;
    std::optional<Location> location;
};

// The origin a file's own metadata gives: DateTimeOriginal (at its OffsetTimeOriginal, else local
// time), the GPS latitude and longitude with their hemispheres (the altitude when present). A part
// that is missing or malformed stays empty.
PhotoOrigin photoOrigin(const ImageProperties& properties);

struct Asset;
struct AssetCreationOptions;
class PhotoLibrary;
// A library asset's own creation date and location.
PhotoOrigin photoOrigin(const Asset& asset);
// The origin of the photo in `path`: the library asset's own when the file is one of the
// library's, else what the file's metadata says (nothing when it says nothing). Reads the
// file: call it off the interface thread.
PhotoOrigin photoOriginOfFile(const QString& path, const PhotoLibrary& library);
// The options of a new asset kept with that origin (none known: dated when added, no place).
AssetCreationOptions creationOptions(const PhotoOrigin& origin, const QString& albumIdentifier = {});

std::optional<QByteArray> withAssetProperties(const QByteArray& jpeg, const QDateTime& created,
                                              const std::optional<Location>& location, QString* error = nullptr);
// The same as the written photo's parts (ImageMetadata::Parts).
std::optional<ImageMetadata::Parts> assetPropertiesParts(const QByteArray& jpeg, const QDateTime& created,
                                                         const std::optional<Location>& location,
                                                         QString* error = nullptr);

} // namespace kiplo::media
