#include "ai/screens/PhotoLibrarySave.h"

namespace kiplo::ai {

PhotoLibraryAccess PhotoLibraryAccess::shared()
{
    return {[](std::function<void(media::PhotoAuthorizationStatus)> done) {
                media::PhotoLibrary::requestAuthorization(std::move(done));
            },
            [](const QImage& image, media::PhotoLibrary::AssetCompletion done) {
                media::PhotoLibrary::shared().addImage(image, {}, std::move(done));
            }};
}

void saveToPhotoLibrary(const PhotoLibraryAccess& library, OwnerGuard owner, QImage bitmap,
                        std::function<void(LibrarySave, const std::string&)> done)
{
    using media::PhotoAuthorizationStatus;
    library.requestAuthorization([library, owner, bitmap = std::move(bitmap), done = std::move(done)](
                                     PhotoAuthorizationStatus status) {
        runOnMain(owner, [library, owner, bitmap, done, status] {
            if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited)
                return done(LibrarySave::denied, std::string());
            library.addImage(bitmap, [owner, done](std::optional<media::Asset> asset,
                                                   std::optional<media::PhotoLibraryError> error) {
                runOnMain(owner, [done, asset, error] {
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
