#include "capture/SavePreviewActions.h"

#include "capture/PhotoLibraryWriter.h"
#include "core/settings/CameraSettings.h"
#include "gallery/location/PhotoMetadataManager.h"

namespace kiplo {

std::optional<std::string> SavePreviewActions::inPlaceFailure(const capture::InPlaceLane::Outcome& outcome)
{
    if (!outcome.gallerySaved)
        return std::string("The photo could not be saved to the gallery");
    if (outcome.failed)
        return std::string("The photo could not be saved to the photo library");
    return std::nullopt;
}

std::optional<Location> SavePreviewActions::albumLocation()
{
    if (!camera_settings::locationTagging())
        return std::nullopt;
    return PhotoMetadataManager::shared().currentLocation.value();
}

SavePreviewActions SavePreviewActions::direct()
{
    SavePreviewActions actions;
    actions.processResultImage = [](const gpu::PlatformImage& photo, const std::optional<gpu::PlatformImage>& original,
                                    Done done) {
        capture::InPlaceLane::Hooks hooks;
        hooks.finished = [done](const capture::InPlaceLane::Outcome& outcome) { done(inPlaceFailure(outcome)); };
        capture::InPlaceLane::shared().enqueueSave(photo, original, std::nullopt, true, std::move(hooks));
    };
    actions.savePhotoToAlbum = [](QByteArray jpeg, Done done) {
        capture::PhotoLibraryWriter::shared().save(std::move(jpeg), albumLocation(),
                                                   [done](capture::PhotoLibraryWriter::Result result) {
                                                       done(result ? std::nullopt
                                                                   : std::optional(capture::describe(result.error())));
                                                   });
    };
    return actions;
}

} // namespace kiplo
