/*
 * Saves a picture in two asynchronous steps, the access request and then the adding, and reports
 * one of three outcomes. Each answer goes through runOnMain with the owner before it is acted on.
 * The callbacks hold copies of the library functions, picture and origin, because they can run
 * after saveToPhotoLibrary has returned.
 */
#include "ai/screens/PhotoLibrarySave.h"

namespace kiplo::ai {

PhotoLibraryAccess PhotoLibraryAccess::shared()
{
    return {[](std::function<void(media::PhotoAuthorizationStatus)> done) {
                media::PhotoLibrary::requestAuthorization(std::move(done));
            },
            [](const QImage& image, const media::PhotoOrigin& origin, media::PhotoLibrary::AssetCompletion done) {
                media::PhotoLibrary::shared().addImage(image, media::creationOptions(origin), std::move(done));
            }};
}

void saveToPhotoLibrary(const PhotoLibraryAccess& library, OwnerGuard owner, QImage bitmap, media::PhotoOrigin origin,
                        std::function<void(LibrarySave, const std::string&)> done)
{
    using media::PhotoAuthorizationStatus;
    library.requestAuthorization([library, owner, bitmap = std::move(bitmap), origin = std::move(origin),
                                  done = std::move(done)](PhotoAuthorizationStatus status) {
        runOnMain(owner, [library, owner, bitmap, origin, done, status] {
            // Limited access is enough to add a picture; any other status ends here as denied,
            // with no reason text and without calling addImage.
            if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited)
                return done(LibrarySave::denied, std::string());
            library.addImage(bitmap, origin, [owner, done](std::optional<media::Asset> asset,
                                                   std::optional<media::PhotoLibraryError> error) {
                runOnMain(owner, [done, asset, error] {
                    // An error decides first, even if an asset came with it. With neither of them
                    // the save still counts as failed, with an empty reason, so `saved` always
                    // means that an asset was returned.
                    if (error)
                        done(LibrarySave::failed, error->description.toStdString());
                    else if (!asset)
                        done(LibrarySave::failed, std::string());
                    else
                        done(LibrarySave::saved, std::string());
                });
            });
        });
    });
}

} // namespace kiplo::ai
