/*
 * Asks for photo access, then picks the videos out of each album whose title matches and hands
 * them to the caller's completion, album by album.
 */
#include "collage/album/Kiplo_VideoListManager.h"

#include "platform/MainQueue.h"

namespace kiplo {

void Kiplo_VideoListManager::fetchVideos(const std::string& albumName, Completion completion)
{
    media::PhotoLibrary::requestAuthorization(
        [title = QString::fromStdString(albumName), completion = std::move(completion)](media::PhotoAuthorizationStatus status) {
            if (status != media::PhotoAuthorizationStatus::authorized) {
                completion(std::nullopt, VideoListError{kErrorDomain, 0, kAccessRefused});
                return;
            }
            auto& library = media::PhotoLibrary::shared();
            for (const media::Album& album : library.albums()) {
                // Untitled albums are skipped, so an empty name matches nothing.
                if (album.title.isEmpty() || album.title != title)
                    continue;
                std::vector<media::Asset> list;
                for (media::Asset& asset : library.fetchAssets(album.localIdentifier, /*newestFirst=*/false))
                    if (asset.mediaType == media::AssetMediaType::video)
                        list.push_back(std::move(asset));
                // The completion is copied, not moved, because a later album with the same title
                // needs it again.
                MainQueue::async([completion, list = std::move(list)] { completion(list, std::nullopt); });
            }
        });
}

} // namespace kiplo
