#pragma once
// Puts the editors' results into the product album of the photo library: asks for access,
// finds the album by its title or creates it, and adds an image or a video file to it. Every
// completion runs on the main queue. Used from the main thread, one save at a time.

#include "gpu/PlatformImage.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace kiplo {

// An error of the saver ("KiploAlbumSaver", codes 1 and 2) or of the photo library (its own
// domain and codes, passed on).
struct AlbumSaverError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};

class KiploAlbumSaver {
public:
    static constexpr const char* errorDomain = "KiploAlbumSaver";
    using Completion = std::function<void(bool success, std::optional<AlbumSaverError> error)>;

    // The shared saver of the album "KIPLO" in the user's library.
    static KiploAlbumSaver& shared();
    // A saver of `albumName` in `library` (the shared library when null).
    explicit KiploAlbumSaver(std::string albumName, media::PhotoLibrary* library = nullptr);

    std::string albumName;
    // The album once found or created; checked again before each save (an album deleted since
    // is found by its title or created anew).
    std::optional<media::Album> album;

    // The image's asset takes the origin's date and location (none: now, no place).
    void saveImage(const gpu::PlatformImage& image, Completion completion = {}, media::PhotoOrigin origin = {});
    void saveVideo(const QString& filePath, Completion completion = {});
    // The album titled exactly `albumName`, or none.
    std::optional<media::Album> fetchAlbum() const;
    void createAlbumIfNeeded(std::function<void(bool)> completion);
    void getOrCreateAlbum(std::function<void(std::optional<media::Album>)> completion);
    // The second half of a save, for a caller that asked for access itself.
    void handleAuthorization(media::PhotoAuthorizationStatus status, Completion completion,
                             const gpu::PlatformImage& image, media::PhotoOrigin origin = {});
    void handleVideoAuthorization(media::PhotoAuthorizationStatus status, Completion completion,
                                  const QString& filePath);

    // Error 1 ("Photo library access not authorized") and 2 ("Unable to get or create album").
    static AlbumSaverError notAuthorized();
    static AlbumSaverError noAlbum();

private:
    media::PhotoLibrary& library() const;
    // Adds an asset through `add` once the album is there.
    void saveWhenAuthorized(media::PhotoAuthorizationStatus status, Completion completion,
                            std::function<void(const media::AssetCreationOptions&, media::PhotoLibrary::AssetCompletion)> add,
                            media::PhotoOrigin origin = {});

    media::PhotoLibrary* library_;
};

} // namespace kiplo
