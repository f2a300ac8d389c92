#pragma once
// Pictures of photo-library assets read off the interface thread, for the album collage makers'
// grids and picks. Each request is a ticket: cancelling it (or letting it go) before the read
// starts skips the read, and after it drops the delivery, so a cell or a pick that has moved on
// never receives a picture meant for what it showed before.

#include "media/library/PhotoLibrary.h"
#include "platform/Cancellable.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

namespace kiplo::collage {

class AssetPictures {
public:
    // Reads one picture (a video's first frame); runs on a worker. Null when it cannot be read.
    using Reader = std::function<QImage(const media::Asset& asset, QSize targetSize, media::ImageContentMode mode)>;
    using Delivery = std::function<void(QImage)>;

    // Without a reader: the shared photo library's.
    explicit AssetPictures(Reader reader = {});

    // Reads `asset`'s picture at `targetSize` pixels on the shared user-initiated workers and
    // hands it to `delivery` on the main queue (a null image when it could not be read), while
    // the ticket stands.
    Cancellable request(const media::Asset& asset, QSize targetSize, media::ImageContentMode mode, Delivery delivery);

private:
    Reader reader_;
};

} // namespace kiplo::collage
