/*
 * Puts a finished recording into the photo library and gives the recorder's video track its
 * rotation. With location tagging on and a position known, the file is first rewritten on a worker
 * and the save resumes on the main queue; otherwise the save starts directly. One shared report
 * passes through tagging and saving and is handed to the saved hook when the save has ended. The
 * thumbnail and the recordingFinished hook wait for neither, so they can run while the file is
 * still being rewritten or read.
 */
#include "capture/VideoRecordingSave.h"

#include "core/album/FileUtil.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/video/Exporter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

namespace kiplo::capture {

namespace {

// The container the file was written in, by its name's extension.
media::ContainerType containerOf(const QString& path)
{
    // Case does not matter: "clip.MOV" gives "mov" and so QuickTime. A name without an extension
    // gives an empty suffix and falls to MPEG-4.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mov") || suffix == QLatin1String("qt") ? media::ContainerType::QuickTimeMovie
                                                                            : media::ContainerType::Mpeg4;
}

// The asset has the position its file was tagged with (none when the tagging failed or was off)
// and the recording's start as its date.
void saveToLibrary(const QString& url, std::shared_ptr<RecordingSaveReport> report, const FinishedRecordingHooks& hooks,
                   std::optional<QDateTime> started, std::optional<Location> tagged = std::nullopt)
{
    // Access never asked is asked first; the answer decides.
    if (media::PhotoLibrary::authorizationStatus() == media::PhotoAuthorizationStatus::notDetermined)
        return media::PhotoLibrary::requestAuthorization(
            [url, report, hooks, started, tagged](media::PhotoAuthorizationStatus status) {
                // An answer that is still undecided ends the save here, since going round again
                // would only ask once more. Every other answer, a refusal included, goes on to the
                // save, whose own outcome fills the report.
                if (status == media::PhotoAuthorizationStatus::notDetermined) {
                    report->saveError = "photo library access was not decided";
                    log("❌ [finishVideoRecording] The video was not saved to the photo library: " + report->saveError);
                    if (hooks.saved)
                        hooks.saved(*report);
                    return;
                }
                saveToLibrary(url, report, hooks, started, tagged);
            });
    media::AssetCreationOptions options;
    options.location = tagged;
    options.creationDate = started;
    // The library is passed as a bare pointer through the asynchronous steps, so one supplied by
    // the caller has to live until the saved hook is told.
    FileUtil::saveVideoToPhotoLibrary(
        url,
        [report, saved = hooks.saved](bool success, std::optional<media::PhotoLibraryError> error) {
            // The report is completed before the hook sees it. A failure that comes without an
            // error still gets a text, so the log line and the hook have a reason to show.
            report->saved = success;
            if (!success) {
                report->saveError = error ? error->description.toStdString() : std::string("the library refused it");
                log("❌ [finishVideoRecording] The video was not saved to the photo library: " + report->saveError);
            }
            if (saved)
                saved(*report);
        },
        hooks.library, options);
}

} // namespace

void updateTransformForCurrentOrientation(media::TrackTransform& transform, int cameraOrientation)
{
    // The angle replaces what the transform held and is not added to it, so repeating a call
    // changes nothing. In this numbering 3 is landscape right, while PressFacts counts 3 as
    // landscape left; a device orientation cannot be passed in unconverted.
    switch (cameraOrientation) {
    case 1:
        log("updateTransformForCurrentOrientation portrait");
        transform = media::TrackTransform::rotation(M_PI / 2);
        break;
    case 2:
        log("updateTransformForCurrentOrientation portraitUpsideDown");
        transform = media::TrackTransform::rotation(-M_PI / 2);
        break;
    case 3:
        log("updateTransformForCurrentOrientation landscapeRight");
        transform = media::TrackTransform::rotation(M_PI);
        break;
    case 4:
        log("updateTransformForCurrentOrientation landscapeLeft");
        transform = media::TrackTransform::identity();
        break;
    default:
        break;
    }
}

void finishVideoRecording(const QString& url, std::optional<gpu::Image> lastImage, FinishedRecordingHooks hooks,
                          std::optional<QDateTime> started)
{
    // Written by the worker and then on the main queue. The steps follow one another, the worker
    // handing over only after its last write, so the report needs no lock.
    auto report = std::make_shared<RecordingSaveReport>();
    // Setting and position are read once, here, so a change of either during the rewrite cannot
    // affect this recording.
    const std::optional<Location> location =
        camera_settings::locationTagging() ? LocationUpdateManager::shared().location : std::nullopt;
    if (location) {
        // Filled in before the hooks are copied into the worker's closure, which calls
        // writeLocation without checking it.
        if (!hooks.writeLocation)
            hooks.writeLocation = [](const std::string& path, media::ContainerType container, const std::string& iso,
                                     std::string* error) {
                // The tagged copy replaces the file only once it is complete.
                return media::remuxWithLocation(path, path, container, iso, error);
            };
        const std::string iso = media::iso6709Location(location->coordinate.latitude, location->coordinate.longitude);
        DispatchQueue::global(QoS::userInitiated).async([url, iso, report, hooks, location, started] {
            std::string error;
            report->tagged = hooks.writeLocation(url.toStdString(), containerOf(url), iso, &error);
            if (!report->tagged) {
                report->tagError = error;
                log("⚠️ [finishVideoRecording] The location could not be written; the video is saved without it: " + error);
            }
            // A quit meanwhile lets the recording reach the library first.
            MainQueue::asyncHoldingEnd([url, report, hooks, location, started] {
                saveToLibrary(url, report, hooks, started, report->tagged ? location : std::nullopt);
            }, kRecordingOnItsWay);
        });
    } else {
        saveToLibrary(url, report, hooks, started);
    }
    // A missing or empty frame only skips the thumbnail; recordingFinished is still called.
    if (lastImage && !lastImage->isEmpty()) {
        const gpu::Image thumbnail = resizeRenderImage(*lastImage, kRecordingThumbnailSide);
        if (hooks.presentSavedVideoThumbnail)
            hooks.presentSavedVideoThumbnail(thumbnail);
    }
    if (hooks.recordingFinished)
        hooks.recordingFinished(url);
}

} // namespace kiplo::capture
