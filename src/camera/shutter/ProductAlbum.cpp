#include "camera/shutter/ProductAlbum.h"

#include "camera/ViewController.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Log.h"

namespace kiplo {

void albumCreate(ViewController& screen)
{
    using media::PhotoAuthorizationStatus;
    if (screen.assetCollection)
        return;
    const auto status = media::PhotoLibrary::authorizationStatus();
    if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited)
        return;
    auto& library = media::PhotoLibrary::shared();
    const QString title = QString::fromStdString(screen.albumName);
    if (auto album = library.fetchAlbum(title)) {
        screen.assetCollection = std::move(album);
        return;
    }
    library.createAlbum(title, screen.owner().guard([&screen](std::optional<media::Album> album,
                                                               std::optional<media::PhotoLibraryError> error) {
        screen.albumFound = album.has_value();
        if (!album) {
            log("albumCreate: " + (error ? error->description.toStdString() : std::string("no album")));
            return;
        }
        log("#collectionFetchResult " + album->localIdentifier.toStdString());
        screen.assetCollection = std::move(album);
    }));
}

} // namespace kiplo
