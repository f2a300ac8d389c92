#pragma once
// A picture saved into the photo library's main collection as the AI screens save their results:
// access asked for first, the outcome told on the main thread. A result keeps the date and place
// of the photo it was made from; one made from no known photo is dated when saved. Tests give
// their own library.

#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "platform/MainThreadHop.h"

#include <QImage>

#include <functional>
#include <string>

namespace kiplo::ai {

// The photo library as a save uses it.
struct PhotoLibraryAccess {
    std::function<void(std::function<void(media::PhotoAuthorizationStatus)>)> requestAuthorization;
    std::function<void(const QImage&, const media::PhotoOrigin&, media::PhotoLibrary::AssetCompletion)> addImage;
    // The shared library.
    static PhotoLibraryAccess shared();
};

enum class LibrarySave {
    saved,
    denied, // access refused, restricted or never answered
    failed, // the library kept nothing
};

// `done` on the main queue while `owner` lives, with the library's words for a failure (empty when
// it gave none). `origin`: when and where the source photo was taken (empty parts: now, nowhere).
void saveToPhotoLibrary(const PhotoLibraryAccess& library, OwnerGuard owner, QImage bitmap, media::PhotoOrigin origin,
                        std::function<void(LibrarySave outcome, const std::string& reason)> done);

} // namespace kiplo::ai
