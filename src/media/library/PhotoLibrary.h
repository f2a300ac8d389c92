#pragma once
// The photo library: albums are folders under the user's Pictures folder (KIPLO_PICTURES
// overrides), assets are files in them, indexed in a SQLite database of the documents folder.
// Lookups are synchronous; changes run on the library's worker thread and their completions
// come on the main queue. Access follows the photo-library permission.

#include "media/metadata/ImageMetadata.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiplo::media {

// The platform's raw authorisation numbers.
enum class PhotoAuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4,
};

enum class AssetMediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

struct Album {
    QString localIdentifier;
    QString title;
    QString folderPath; // absolute
    QDateTime creationDate;
};

struct Asset {
    QString localIdentifier;
    QString albumIdentifier; // empty: not in an album
    QString filePath;        // absolute
    AssetMediaType mediaType = AssetMediaType::unknown;
    QDateTime creationDate;
    std::optional<kiplo::Location> location;
    int pixelWidth = 0; // upright size; 0 when unknown (DNG, HEIC)
    int pixelHeight = 0;
    QString pairKey; // AssetCreationOptions::pairKey; empty: none
};

struct PhotoLibraryError {
    enum Code {
        accessDenied = 1,  // the photo-library permission does not allow the change
        invalidInput = 2,  // empty, unreadable or unsupported data or file
        notFound = 3,      // no album or asset with that identifier
        storageFailed = 4, // the file or the index could not be written (e.g. a full disk)
    };
    Code code;
    QString description;
};

// Where and how a new asset is added.
struct AssetCreationOptions {
    QString albumIdentifier;               // empty: outside any album
    std::optional<QDateTime> creationDate; // none: now
    std::optional<kiplo::Location> location;
    // The files of one shot (a RAW file and its picture) share a key and one name stem: the
    // first stored takes a stem free for every extension, the others take its stem. An album
    // holds one file of each type of a key: adding another gives the one it holds and writes
    // nothing, whatever its bytes or date.
    QString pairKey;
};

enum class ImageContentMode { aspectFit, aspectFill };

class PhotoLibrary {
public:
    using AlbumCompletion = std::function<void(std::optional<Album>, std::optional<PhotoLibraryError>)>;
    using AssetCompletion = std::function<void(std::optional<Asset>, std::optional<PhotoLibraryError>)>;

    // `picturesFolder` holds the album folders; `indexPath` is the SQLite index file.
    PhotoLibrary(const QString& picturesFolder, const QString& indexPath);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // The user's library: defaultPicturesFolder() with its index in the documents folder.
    static PhotoLibrary& shared();
    // The shared library, held alive by the caller (a worker's read a reset may overlap).
    static std::shared_ptr<PhotoLibrary> pinned();
    // KIPLO_PICTURES when set, else the user's Pictures folder.
    static QString defaultPicturesFolder();

    QString picturesFolder() const;

    static PhotoAuthorizationStatus authorizationStatus();
    // Asks for access (granted on the desktop); the completion runs on the main queue.
    static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> completion);

    // ---- albums
    // Finds the album with exactly this title, or creates it: one album per title, also when
    // several requests race. The completion runs on the main queue.
    void createAlbum(const QString& title, AlbumCompletion completion);
    std::optional<Album> fetchAlbum(const QString& title) const;
    std::optional<Album> fetchAlbumWithIdentifier(const QString& localIdentifier) const;
    std::vector<Album> albums() const; // oldest first

    // ---- assets (completions on the main queue)
    // Image file data as it is (JPEG, PNG, HEIC, DNG/TIFF); a JPEG gets its asset's date and
    // location written in, a DNG or TIFF its date (storedImageData).
    void addImageData(const QByteArray& data, const AssetCreationOptions& options, AssetCompletion completion);
    // The bytes stored for image data added with this creation date and location: a JPEG with the
    // asset's properties written in (media/metadata/AssetProperties.h), a DNG or TIFF with its
    // date appended (media/metadata/TiffDate.h), anything else as given; the data as given too
    // when its metadata cannot be written (the photo is kept all the same).
    static QByteArray storedImageData(const QByteArray& data, const QDateTime& created,
                                      const std::optional<kiplo::Location>& location);
    // The same as its parts: the written headers, then `data` from `dataFrom` on.
    static ImageMetadata::Parts storedImageParts(const QByteArray& data, const QDateTime& created,
                                                 const std::optional<kiplo::Location>& location);
    // The extension a file of this image data is stored with ("jpg", "png", "heic", "dng",
    // "tif"); empty when it is no image the library stores.
    static QString imageExtension(const QByteArray& data);
    // An image, stored as a JPEG.
    void addImage(const QImage& image, const AssetCreationOptions& options, AssetCompletion completion);
    // A QuickTime or MPEG-4 video file that can be decoded, copied into the library.
    void addVideoFile(const QString& path, const AssetCreationOptions& options, AssetCompletion completion);

    // The assets of an album (all assets when `albumIdentifier` is empty), by creation date.
    std::vector<Asset> fetchAssets(const QString& albumIdentifier, bool newestFirst = true) const;
    std::optional<Asset> fetchAsset(const QString& localIdentifier) const;
    // The asset of the album (empty: outside any) added with this pair key whose file is of
    // `type` ("jpg", "dng": imageExtension).
    std::optional<Asset> fetchAssetOfPair(const QString& albumIdentifier, const QString& pairKey,
                                          const QString& type) const;
    // The asset stored in this file, if the file belongs to the library.
    std::optional<Asset> assetForFile(const QString& path) const;

    // ---- images
    // The asset's image (a video's first frame) scaled to the target size (aspect-fit: inside
    // it; aspect-fill: covering it), never enlarged, upright (EXIF orientation, video track
    // rotation). An empty target gives the full size. A null image for a missing or
    // undecodable file.
    QImage loadImage(const Asset& asset, const QSize& targetSize, ImageContentMode mode) const;
    void requestImage(const Asset& asset, const QSize& targetSize, ImageContentMode mode,
                      std::function<void(QImage)> completion) const;

    // Blocks until the changes submitted so far have finished (their completions may still be
    // queued on the main queue).
    void waitUntilIdle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A file or folder name made from an album title: no separators, no control characters, no
// "." or "..", not empty, at most 255 bytes.
QString albumFolderName(const QString& title);

} // namespace kiplo::media
