#pragma once
// Reading and writing the property dictionaries of JPEG files and data: "{TIFF}", "{Exif}" and
// "{GPS}" map to EXIF tags; any other dictionary (such as "FilmRollCustomData") is kept as XMP
// in the application's own namespace.
//
// Writing replaces each dictionary that the given properties hold and leaves the others as the
// file had them. Files are written to a temporary file first and renamed over the original, so
// a failure never leaves a half-written file. Errors come back as text; nothing throws.
//
// GPS coordinates read back as absolute decimal degrees with their "LatitudeRef"/"LongitudeRef";
// written, a negative value is stored as its absolute value with "S" or "W" (the sign wins over
// a given reference). Values that have no EXIF tag or do not fit theirs are skipped with a
// warning; the rest is written.

#include "media/metadata/MetadataValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kiplo::media {

class ImageMetadata {
public:
    static std::optional<ImageProperties> read(const QString& path, QString* error = nullptr);
    static std::optional<ImageProperties> readData(const QByteArray& data, QString* error = nullptr);

    static bool write(const QString& path, const ImageProperties& properties, QString* error = nullptr);
    // Returns the JPEG data with the properties written into it.
    static std::optional<QByteArray> writeData(const QByteArray& jpeg, const ImageProperties& properties,
                                               QString* error = nullptr);
    // The same as its parts: `head` followed by the given data from `dataFrom` on (its compressed
    // data, which a write leaves as it is), so a large photo can be stored without a second copy.
    struct Parts {
        QByteArray head;
        qsizetype dataFrom = 0;
        QByteArray joined(const QByteArray& jpeg) const;
    };
    static std::optional<Parts> writeParts(const QByteArray& jpeg, const ImageProperties& properties,
                                           QString* error = nullptr);

    // The XMP namespace of the custom dictionaries.
    static const char* customNamespace();

private:
    // The whole file through the metadata library.
    static std::optional<QByteArray> writeWhole(const QByteArray& jpeg, const ImageProperties& properties,
                                                QString* error);
};

} // namespace kiplo::media
