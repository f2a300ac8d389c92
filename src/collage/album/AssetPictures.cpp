/*
 * Turns each request into a read on a global worker queue followed by a delivery on the main
 * queue. One shared flag links the returned ticket to both stages, so neither needs the
 * AssetPictures object to be alive.
 */
#include "collage/album/AssetPictures.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

namespace kiplo::collage {

AssetPictures::AssetPictures(Reader reader) : reader_(std::move(reader)) {}

Cancellable AssetPictures::request(const media::Asset& asset, QSize targetSize, media::ImageContentMode mode,
                                   Delivery delivery)
{
    // Copied into the worker's closure, which never touches this object.
    Reader read = reader_;
    if (!read) {
        // Pinned here: the worker reads from this library even if the shared one is replaced.
        read = [library = media::PhotoLibrary::pinned()](const media::Asset& a, QSize size, media::ImageContentMode m) {
            return library->loadImage(a, size, m);
        };
    }
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    DispatchQueue::global(QoS::userInitiated)
        .async([dropped, read = std::move(read), asset, targetSize, mode, delivery = std::move(delivery)]() mutable {
            if (dropped->load())
                return;
            QImage image = read(asset, targetSize, mode);
            MainQueue::async([dropped, image = std::move(image), delivery = std::move(delivery)] {
                // Checked again because the ticket may have been dropped during the read or while
                // this delivery was queued.
                if (!dropped->load())
                    delivery(image);
            });
        });
    return Cancellable([dropped] { dropped->store(true); });
}

} // namespace kiplo::collage
