/*
 * Connects a save preview to the in-place lane and the library writer. direct builds the two save
 * actions; both hold the shot's record by value, so they can run long after the call, and report
 * through Done with inPlaceFailure's reason or the writer's error. albumOrigin decides the moment
 * and place, falling back on albumLocation without a record.
 */
#include "capture/SavePreviewActions.h"

#include "capture/PhotoLibraryWriter.h"
#include "core/settings/CameraSettings.h"
#include "gallery/location/PhotoMetadataManager.h"

namespace kiplo {

std::optional<std::string> SavePreviewActions::inPlaceFailure(const capture::InPlaceLane::Outcome& outcome)
{
    // The gallery is tested first: when both saves fail, its message is the one returned.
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

media::PhotoOrigin SavePreviewActions::albumOrigin(const std::optional<CaptureSettings>& record)
{
    if (!record)
        return {std::nullopt, albumLocation()};
    media::PhotoOrigin origin;
    // An invalid timestamp leaves creationDate empty, so savePhotoToAlbum passes no moment. A
    // record without a place stays without one; the current location is not used instead.
    if (record->timestamp.isValid())
        origin.creationDate = record->timestamp;
    origin.location = record->location;
    return origin;
}

SavePreviewActions SavePreviewActions::direct(std::optional<CaptureSettings> record, QUuid press)
{
    SavePreviewActions actions;
    if (record)
        actions.origin = albumOrigin(record);
    actions.processResultImage = [record](const gpu::PlatformImage& photo, const std::optional<gpu::PlatformImage>& original,
                                          Done done) {
        capture::InPlaceLane::Hooks hooks;
        hooks.finished = [done](const capture::InPlaceLane::Outcome& outcome) { done(inPlaceFailure(outcome)); };
        capture::InPlaceLane::shared().enqueueSave(photo, original, record, true, std::move(hooks));
    };
    actions.savePhotoToAlbum = [record, press](QByteArray jpeg, Done done) {
        // Worked out when the save is asked for, not in direct: without a record, the location is
        // the one current then.
        const media::PhotoOrigin origin = albumOrigin(record);
        capture::PhotoLibraryWriter::shared().save(
            std::move(jpeg), origin.location,
            [done](capture::PhotoLibraryWriter::Result result) {
                done(result ? std::nullopt : std::optional(capture::describe(result.error())));
            },
            capture::PhotoLibraryWriter::Keeping::first,
            origin.creationDate ? std::optional(capture::PhotoLibraryWriter::nextPhotoMoment(origin.creationDate))
                                : std::nullopt,
            {}, capture::PhotoLibraryWriter::pairKey(press));
    };
    // `closed` is still empty here, and calling an empty std::function throws, so it must be
    // filled or tested first.
    return actions;
}

} // namespace kiplo
