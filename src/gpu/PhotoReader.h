#pragma once
// The one road by which a photo from outside is decoded: files the user picks or imports, assets
// of the photo library, data handed over by another screen. Bundle images take it too.
//
// The first bytes must name a photo format (JPEG, PNG, GIF, BMP); anything else is refused before
// more of it is read. The structure is then walked from marker to marker (chunk to chunk), so a
// photo cut short is refused as incomplete although a decoder would fill the missing part with
// grey; a JPEG's embedded thumbnail is skipped with the segment that holds it. The header's size
// is checked before any pixel memory is taken: up to about 200 megapixels decode, larger ones are
// refused as too large. Files are read through the decoder, never whole.

#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QIODevice;

namespace kiplo::gpu {

enum class PhotoFormat { jpeg, png, gif, bmp };

// The most pixels a photo may have: 16 384 × 12 800, about 210 megapixels.
inline constexpr qint64 kLargestPhotoPixels = 16384LL * 12800;

enum class PhotoProblem {
    unreadable,  // the file cannot be opened or read (the system's reason)
    notAPicture, // not a photo format, or the decoder refused it
    incomplete,  // the data ends before the picture does
    tooLarge,    // the header names more pixels than allowed
};

struct PhotoError {
    PhotoProblem problem;
    std::string message; // "The photo is incomplete", "The photo is too large: 60000 × 60000 pixels …"
    bool operator==(const PhotoError&) const = default;
};
std::string describe(const PhotoError& error);

// The format the first bytes name; none for anything else.
std::optional<PhotoFormat> sniffPhotoFormat(const QByteArray& head);

// What a photo's header says, once its structure is known to be whole.
struct PhotoHeader {
    PhotoFormat format;
    QSize size;                    // as stored
    ImageOrientation orientation;  // from the EXIF orientation; up when there is none
};

class PhotoReader {
public:
    // A file, opened on first use; or data in memory (shared, not copied).
    static PhotoReader fromFile(const QString& path);
    static PhotoReader fromData(const QByteArray& data);
    ~PhotoReader();

    // Photos with more pixels than this are refused (at most kLargestPhotoPixels).
    void setLargestPixels(qint64 pixels);
    // Decodes to this size (as stored, not upright) instead of the full one; JPEG scales while
    // decoding. Empty: the full size.
    void setDecodeSize(QSize size);

    // The header, after the checks; the first call does the reading, later ones repeat its answer.
    Expected<PhotoHeader, PhotoError> header();
    // The picture with its EXIF orientation kept as its orientation (pixels as stored).
    Expected<PlatformImage, PhotoError> read(double scale = 1.0);

private:
    struct Impl;
    explicit PhotoReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// Shorthands of PhotoReader for the whole picture.
Expected<PlatformImage, PhotoError> readPhoto(const QString& path, double scale = 1.0);
Expected<PlatformImage, PhotoError> decodePhoto(const QByteArray& data, double scale = 1.0);

} // namespace kiplo::gpu
