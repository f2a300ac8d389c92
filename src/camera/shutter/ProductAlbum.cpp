#include "camera/shutter/ProductAlbum.h"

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

// The album with exactly this title; without it, one creation answered to `done`, unless one is
// already under way (`pending`, which `done` clears).
std::optional<media::Album> findOrCreate(const QString& title, bool& pending, media::PhotoLibrary::AlbumCompletion done)
{
    auto& library = media::PhotoLibrary::shared();
    if (auto album = library.fetchAlbum(title))
        return album;
    if (!pending) {
        pending = true;
        library.createAlbum(title, std::move(done));
    }
    return std::nullopt;
}

} // namespace

void ProductAlbum::albumCreate(bool mayRetry)
{
    if (stillInLibrary(assetCollection))
        return;
    if (!canUseLibrary()) {
        log("albumCreate: no photo library access");
        return;
    }
    // The creation's answer: the new album fetched by its identifier; when that finds nothing,
    // the lookup by title and this routine once more.
    auto answered = [this, mayRetry](std::optional<media::Album> album, std::optional<media::PhotoLibraryError> error) {
        albumCreationPending = false;
        albumFound = album.has_value();
        if (!album) {
            log("albumCreate: " + (error ? error->description.toStdString() : std::string("no album")));
            return;
        }
        if (auto fetched = media::PhotoLibrary::shared().fetchAlbumWithIdentifier(album->localIdentifier)) {
            log("#collectionFetchResult " + fetched->localIdentifier.toStdString());
            assetCollection = std::move(fetched);
            return;
        }
        log("albumInit");
        albumCreateByTitle();
        if (mayRetry)
            albumCreate(false);
    };
    const QString title = QString::fromStdString(albumName);
    if (auto album = findOrCreate(title, albumCreationPending, owner_.guard(std::move(answered))))
        assetCollection = std::move(album);
}

std::optional<media::Album>& ProductAlbum::albumCollection() { return titleAlbum().collection; }

void ProductAlbum::albumCreateByTitle()
{
    log("albumCreate extension");
    TitleAlbum& state = titleAlbum();
    if (stillInLibrary(state.collection))
        return;
    log("albumCreate extension aleady");
    // A new album stays unheld until a later call finds it by its title.
    const QString title = QString::fromUtf8(albumTitle);
    auto answered = [](std::optional<media::Album>, std::optional<media::PhotoLibraryError>) {
        titleAlbum().creationPending = false;
    };
    if (auto album = findOrCreate(title, state.creationPending, answered))
        state.collection = std::move(album);
}

} // namespace kiplo
