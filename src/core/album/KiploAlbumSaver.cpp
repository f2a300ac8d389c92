/*
 * Saves images and videos into one titled album in a chain of callbacks. saveImage and saveVideo
 * ask for access, the two handle methods wrap the kind of asset in an `add` function, and
 * saveWhenAuthorized checks the status, obtains the album and runs `add` with its identifier. The
 * `album` member is a cache shared by the lookups, filled by title or by creation. The callbacks
 * hold `this`, so a saver must outlive the saves it has started.
 */
#include "core/album/KiploAlbumSaver.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

namespace kiplo {

namespace {

AlbumSaverError fromLibrary(const media::PhotoLibraryError& e)
{
    // The library's code is kept as a number under its own domain, so it cannot be mistaken for
    // the saver's codes 1 and 2.
    return {"PhotoLibrary", int(e.code), e.description.toStdString()};
}

} // namespace

KiploAlbumSaver& KiploAlbumSaver::shared()
{
    static SharedInstance<KiploAlbumSaver> instance([] { return std::make_unique<KiploAlbumSaver>("KIPLO"); });
    return instance.get();
}

KiploAlbumSaver::KiploAlbumSaver(std::string name, media::PhotoLibrary* library)
    : albumName(std::move(name)), library_(library)
{
}

media::PhotoLibrary& KiploAlbumSaver::library() const
{
    return library_ ? *library_ : media::PhotoLibrary::shared();
}

AlbumSaverError KiploAlbumSaver::notAuthorized()
{
    return {errorDomain, 1, "Photo library access not authorized"};
}

AlbumSaverError KiploAlbumSaver::noAlbum()
{
    return {errorDomain, 2, "Unable to get or create album"};
}

std::optional<media::Album> KiploAlbumSaver::fetchAlbum() const
{
    return library().fetchAlbum(QString::fromStdString(albumName));
}

// Looks the title up first, so that an album already there is reused instead of getting a twin. An
// existing album also counts as success.
void KiploAlbumSaver::createAlbumIfNeeded(std::function<void(bool)> completion)
{
    if (auto found = fetchAlbum()) {
        album = found;
        log("Album already exists: " + albumName);
        // Posted, not called directly, so the completion does not run inside the caller's own call
        // even though the answer is already known.
        MainQueue::async([completion] {
            if (completion)
                completion(true);
        });
        return;
    }
    library().createAlbum(QString::fromStdString(albumName),
                          [this, completion](std::optional<media::Album> created, std::optional<media::PhotoLibraryError> error) {
                              // Creation counts only once the album can be fetched by its title;
                              // the fetched one replaces the one handed in. If that lookup finds
                              // nothing, the completion gets false, and the log says "Unknown
                              // error" when the library gave none.
                              if (created && (created = fetchAlbum())) {
                                  album = created;
                                  log("Album created successfully: " + albumName);
                                  if (completion)
                                      completion(true);
                                  return;
                              }
                              log("Error creating album: " +
                                  (error ? error->description.toStdString() : std::string("Unknown error")));
                              if (completion)
                                  completion(false);
                          });
}

// Tries the kept album, then the title, then creation. `completion` must be callable, as it is run
// here without a check.
void KiploAlbumSaver::getOrCreateAlbum(std::function<void(std::optional<media::Album>)> completion)
{
    // The kept album is checked again: deleted since, it is looked up by title or made anew.
    if (album && !library().fetchAlbumWithIdentifier(album->localIdentifier)) {
        log("Album no longer in the library: " + albumName);
        album.reset();
    }
    if (!album)
        if (auto found = fetchAlbum())
            album = found;
    if (album) {
        // The album is copied into the task, so a change to the member before the task runs does
        // not alter the answer.
        MainQueue::async([completion, found = album] { completion(found); });
        return;
    }
    createAlbumIfNeeded([this, completion](bool created) {
        // createAlbumIfNeeded reports only a bool, so the album itself is fetched once more; one
        // that has vanished in between gives none.
        std::optional<media::Album> found = created ? fetchAlbum() : std::nullopt;
        if (found)
            album = found;
        completion(found);
    });
}

void KiploAlbumSaver::saveImage(const gpu::PlatformImage& image, Completion completion, media::PhotoOrigin origin)
{
    // The callback holds its own copies of the image and origin, since the answer may come after
    // the caller's objects are gone.
    media::PhotoLibrary::requestAuthorization([this, completion, image, origin](media::PhotoAuthorizationStatus status) {
        handleAuthorization(status, completion, image, origin);
    });
}

void KiploAlbumSaver::saveVideo(const QString& filePath, Completion completion)
{
    media::PhotoLibrary::requestAuthorization([this, completion, filePath](media::PhotoAuthorizationStatus status) {
        handleVideoAuthorization(status, completion, filePath);
    });
}

void KiploAlbumSaver::handleAuthorization(media::PhotoAuthorizationStatus status, Completion completion,
                                          const gpu::PlatformImage& image, media::PhotoOrigin origin)
{
    // Made before the status is looked at and kept by the `add` function, because `image` is only
    // a reference and the album may be ready after this call has returned.
    const QImage bitmap = image.uprightBitmap();
    saveWhenAuthorized(
        status, std::move(completion),
        [this, bitmap](const auto& options, auto done) { library().addImage(bitmap, options, std::move(done)); },
        std::move(origin));
}

void KiploAlbumSaver::handleVideoAuthorization(media::PhotoAuthorizationStatus status, Completion completion,
                                               const QString& filePath)
{
    // No origin is passed on, so videos use the default one.
    saveWhenAuthorized(status, std::move(completion), [this, filePath](const auto& options, auto done) {
        library().addVideoFile(filePath, options, std::move(done));
    });
}

void KiploAlbumSaver::saveWhenAuthorized(
    media::PhotoAuthorizationStatus status, Completion completion,
    std::function<void(const media::AssetCreationOptions&, media::PhotoLibrary::AssetCompletion)> add,
    media::PhotoOrigin origin)
{
    // Every status but authorized is a refusal and ends with error 1, before any album is looked
    // up or created.
    if (status != media::PhotoAuthorizationStatus::authorized) {
        MainQueue::async([completion] {
            if (completion)
                completion(false, notAuthorized());
        });
        return;
    }
    getOrCreateAlbum([completion, add, origin](std::optional<media::Album> found) {
        // Without an album nothing is added: the asset is not saved outside it as a fallback.
        if (!found) {
            if (completion)
                completion(false, noAlbum());
            return;
        }
        add(media::creationOptions(origin, found->localIdentifier), [completion](std::optional<media::Asset> asset, std::optional<media::PhotoLibraryError> error) {
            if (!completion)
                return;
            // The asset decides success. When the library gives neither asset nor error, the
            // completion gets false with no error, so callers must not count on one after a
            // failure.
            if (asset)
                completion(true, std::nullopt);
            else
                completion(false, error ? std::optional(fromLibrary(*error)) : std::nullopt);
        });
    });
}

} // namespace kiplo
