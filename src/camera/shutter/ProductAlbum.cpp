#include "camera/shutter/ProductAlbum.h"

#include "camera/ViewController.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Log.h"

#include <QPointer>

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
    QPointer<ViewController> weak(&screen);
    library.createAlbum(title, [weak](std::optional<media::Album> album, std::optional<media::PhotoLibraryError> error) {
        if (!weak)
            return;
        weak->albumFound = album.has_value();
        if (!album) {
            log("albumCreate: " + (error ? error->description.toStdString() : std::string("no album")));
            return;
        }
        log("#collectionFetchResult " + album->localIdentifier.toStdString());
        weak->assetCollection = std::move(album);
    });
}

} // namespace kiplo
