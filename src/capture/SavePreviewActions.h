#pragma once
// What the save preview (screens/SavePreview.h) asks of the camera it was opened from: the
// in-place save of its photo, its own JPEG into the product album, and its closing. The still
// capture controller fills them; without a camera screen they go straight to the in-place lane
// and the library writer. Main thread.

#include "capture/InPlaceLane.h"
#include "gpu/PlatformImage.h"
#include "media/metadata/AssetProperties.h"
#include "platform/LocationProvider.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>

namespace kiplo {

struct SavePreviewActions {
    // Told once on the main thread: none on success, else the reason.
    using Done = std::function<void(std::optional<std::string> error)>;
    // The in-place save of the rendered photo with its original (gallery, and the library while
    // automatic saving is on).
    std::function<void(const gpu::PlatformImage& photo, const std::optional<gpu::PlatformImage>& original, Done done)>
        processResultImage;
    // The preview's own JPEG into the product album (automatic saving off).
    std::function<void(QByteArray jpeg, Done done)> savePhotoToAlbum;
    // The preview has gone: the camera takes over again.
    std::function<void()> closed;
    // When and where the photo was taken: its edits keep them (empty: unknown).
    media::PhotoOrigin origin;

    // Without a camera screen: the shared in-place lane and the library writer; nothing on close.
    // `record`: the shot's, whose moment and place every copy of the photo keeps (none: the
    // state at save time); `press`: the id of the shot's press, by which the album knows its copy
    // (none: a photo of its own).
    static SavePreviewActions direct(std::optional<CaptureSettings> record = std::nullopt, QUuid press = {});

    // The reason an in-place save's outcome gives for the alert; none when it saved.
    static std::optional<std::string> inPlaceFailure(const capture::InPlaceLane::Outcome& outcome);
    // Where the preview's own library copy is tagged: the current location while tagging is on.
    static std::optional<Location> albumLocation();
    // The date and place of the preview's own library copy: the shot's moment and the place its
    // record holds; without a record now and albumLocation().
    static media::PhotoOrigin albumOrigin(const std::optional<CaptureSettings>& record);
};

} // namespace kiplo
