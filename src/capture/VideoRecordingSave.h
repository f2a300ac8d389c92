#pragma once
// The end of a long-press recording and the recorder's track orientation:
//
// - updateTransformForCurrentOrientation gives the recorder's video track the rotation of the
//   camera orientation (1 portrait +π/2, 2 upside down −π/2, 3 landscape right π, 4 landscape
//   left none), with a line naming it; any other value leaves the transform as it is, silently.
// - finishVideoRecording saves a finished recording into the photo library (outside any album),
//   dated by the moment the recording started (its name and creation date, as the movie's own
//   creation time says), not by its save.
//   With location tagging on and a known position the file first gets the position as its
//   ISO 6709 location item, rewritten in its own container under its own name; the original is
//   replaced only once the tagged copy is complete, so a failed tagging saves the untagged file.
//   The last recorded frame, scaled to a 200-pixel long side, becomes the thumbnail; the camera
//   screen then drops its recorder and keeps the file's URL.
//
// Where the user was never goes to the log.

#include "gpu/Image.h"
#include "media/video/VideoTypes.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace kiplo::media {
class PhotoLibrary;
}

namespace kiplo::capture {

// What a finished recording holds the process's end as, until the library has its copy.
inline constexpr char kRecordingOnItsWay[] = "a recording on its way to the album";

// Sets `transform` by `cameraOrientation` (video orientation numbering).
void updateTransformForCurrentOrientation(media::TrackTransform& transform, int cameraOrientation);

// How a finished recording went into the library.
struct RecordingSaveReport {
    bool tagged = false; // the file carries the location
    bool saved = false;  // the photo library holds it
    // Why the tagging or the save failed (empty when they did not).
    std::string tagError;
    std::string saveError;
};

struct FinishedRecordingHooks {
    // Shows the thumbnail of the saved video (main queue).
    std::function<void(const gpu::Image& thumbnail)> presentSavedVideoThumbnail;
    // The camera screen drops its recorder and keeps `url` for the editor (main queue).
    std::function<void(const QString& url)> recordingFinished;
    // Told once, on the main queue, when the library has answered. Keep whatever holds the file in
    // place until then.
    std::function<void(const RecordingSaveReport&)> saved;
    // The library (the shared one when null).
    media::PhotoLibrary* library = nullptr;
    // Test seam: how the location is written into the file; default media::remuxWithLocation
    // over the file itself.
    std::function<bool(const std::string& path, media::ContainerType container, const std::string& iso6709,
                       std::string* error)>
        writeLocation;
};

// The thumbnail's long side in pixels.
inline constexpr double kRecordingThumbnailSide = 200;

// Main thread. `url` is the finished file; `lastImage` the last recorded frame (none: no thumbnail);
// `started` the moment the recording started (none: the asset is dated by its save).
void finishVideoRecording(const QString& url, std::optional<gpu::Image> lastImage, FinishedRecordingHooks hooks = {},
                          std::optional<QDateTime> started = std::nullopt);

} // namespace kiplo::capture
