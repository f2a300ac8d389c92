#include "camera/shutter/ProductAlbum.h"

#include "camera/ViewController.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"

namespace kiplo {

namespace {

using media::PhotoAuthorizationStatus;

// The process-wide state of the lookup by title.
struct TitleAlbum {
    std::optional<media::Album> collection;
    bool creationPending = false;
};

TitleAlbum& titleAlbum()
{
    static SharedInstance<TitleAlbum> instance;
    return instance.get();
}

bool canUseLibrary()
{
    const auto status = media::PhotoLibrary::authorizationStatus();
    return status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
}

// The held album, unless the library no longer knows it (deleted since it was found).
bool stillInLibrary(std::optional<media::Album>& held)
{
    if (!held)
        return false;
    if (media::PhotoLibrary::shared().fetchAlbumWithIdentifier(held->localIdentifier))
        return true;
    log("⚠️ [ViewController] the album \"" + held->title.toStdString() + "\" is gone from the photo library; looking it up again");
    held.reset();
    return false;
}

void albumCreate(ViewController& screen, bool mayRetry)
{
    if (stillInLibrary(screen.assetCollection))
        return;
    if (!canUseLibrary()) {
        log("albumCreate: no photo library access");
        return;
    }
    auto& library = media::PhotoLibrary::shared();
    const QString title = QString::fromStdString(screen.albumName);
    if (auto album = library.fetchAlbum(title)) {
        screen.assetCollection = std::move(album);
        return;
    }
    if (screen.albumCreationPending)
        return;
    screen.albumCreationPending = true;
    library.createAlbum(title, screen.owner().guard([&screen, mayRetry](std::optional<media::Album> album,
                                                                         std::optional<media::PhotoLibraryError> error) {
        screen.albumCreationPending = false;
        screen.albumFound = album.has_value();
        if (!album) {
            log("albumCreate: " + (error ? error->description.toStdString() : std::string("no album")));
            return;
        }
        if (auto fetched = media::PhotoLibrary::shared().fetchAlbumWithIdentifier(album->localIdentifier)) {
            log("#collectionFetchResult " + fetched->localIdentifier.toStdString());
            screen.assetCollection = std::move(fetched);
            return;
        }
        log("albumInit");
        albumCreateByTitle();
        if (mayRetry)
            albumCreate(screen, false);
    }));
}

} // namespace

void albumCreate(ViewController& screen) { albumCreate(screen, true); }

std::optional<media::Album>& albumCollection() { return titleAlbum().collection; }

void albumCreateByTitle()
{
    log("albumCreate extension");
    TitleAlbum& state = titleAlbum();
    if (stillInLibrary(state.collection))
        return;
    log("albumCreate extension aleady");
    auto& library = media::PhotoLibrary::shared();
    const QString title = QString::fromUtf8(ViewController::albumTitle);
    if (auto album = library.fetchAlbum(title)) {
        state.collection = std::move(album);
        return;
    }
    // The new album stays unheld until a later call finds it by its title.
    if (state.creationPending)
        return;
    state.creationPending = true;
    library.createAlbum(title, [](std::optional<media::Album>, std::optional<media::PhotoLibraryError>) {
        titleAlbum().creationPending = false;
    });
}

} // namespace kiplo
