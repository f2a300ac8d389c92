// kiplo-lab video-save: a copy of CLIP handled as a finished long-press recording: location
// updates started first (as the camera does), then finishVideoRecording with the clip's last
// frame; prints where the library keeps the video, whether it carries a location (never the
// position itself) and the thumbnail's size.

#include "capture/VideoRecordingSave.h"
#include "core/location/LocationUpdateManager.h"
#include "gpu/Image.h"
#include "lab/Lab.h"
#include "media/video/Exporter.h"
#include "media/video/VideoReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace kiplo::lab {

KIPLO_LAB_COMMAND(videoSave, "video-save", "CLIP",
                  "a copy of CLIP saved as a finished recording (location updates started first): prints the "
                  "library's file, whether it carries a location, and the thumbnail's size")
{
    if (args.size() != 1)
        return usageError("video-save");
    const QString clip = args[0];
    QTemporaryDir folder;
    const QString suffix = QFileInfo(clip).suffix().isEmpty() ? QStringLiteral("mov") : QFileInfo(clip).suffix();
    const QString recording = folder.filePath("recordedTemp." + suffix);
    if (!folder.isValid() || !QFile::copy(clip, recording)) {
        std::fprintf(stderr, "video-save: cannot copy %s\n", qPrintable(clip));
        return 1;
    }
    // The last frame, as the recorder keeps it.
    std::optional<gpu::Image> lastImage;
    media::FrameGrabber grabber(recording.toStdString());
    if (grabber.isValid()) {
        const media::MediaTime end = grabber.duration();
        if (auto frame = grabber.copyImage(end))
            lastImage = gpu::Image::fromBuffer(*frame, true);
    }

    auto& location = LocationUpdateManager::shared();
    startLocationUpdates();
    // One fix, as the camera has one by the time a recording ends (at most 3 s).
    waitUntil([&] { return location.location.has_value(); }, 3000);

    std::optional<capture::RecordingSaveReport> report;
    std::optional<QSize> thumbnail;
    capture::FinishedRecordingHooks hooks;
    hooks.presentSavedVideoThumbnail = [&thumbnail](const gpu::Image& image) {
        thumbnail = QSize(int(std::lround(image.width())), int(std::lround(image.height())));
    };
    hooks.saved = [&report](const capture::RecordingSaveReport& r) { report = r; };
    capture::finishVideoRecording(recording, lastImage, hooks);
    if (!waitUntil([&] { return report.has_value(); }, 60000)) {
        std::fprintf(stderr, "video-save: the library did not answer within 60 s\n");
        return 1;
    }
    if (!report->tagError.empty())
        std::fprintf(stderr, "video-save: the location was not written: %s\n", report->tagError.c_str());
    if (!report->saved) {
        std::fprintf(stderr, "video-save: not saved: %s\n", report->saveError.c_str());
        return 1;
    }
    const QString libraryFile = newestLibraryVideo();
    const bool tagged = !libraryFile.isEmpty() && media::readLocation(libraryFile.toStdString()).has_value();
    std::printf("saved %s location %s\n", qPrintable(libraryFile), tagged ? "yes" : "no");
    if (thumbnail)
        std::printf("thumbnail %dx%d\n", thumbnail->width(), thumbnail->height());
    else
        std::printf("thumbnail none\n");
    return 0;
}

} // namespace kiplo::lab
