// kiplo-lab capture-metadata: a capture record built from the stored choices as without a camera
// screen, its metadata dictionary as the gallery keeps it, and optionally a photo written into
// the product album through the capture's photo-library writer.
#include "capture/CaptureMetadata.h"
#include "capture/CaptureSettings.h"
#include "capture/PhotoLibraryWriter.h"
#include "gallery/store/ExifJson.h"
#include "gallery/store/GalleryManager.h"
#include "lab/Lab.h"
#include "lens/LensEffectModel.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <functional>

namespace kiplo::lab {

namespace {

// Runs the event loop (and with it the main queue) until `done` holds.
void runUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

// "LAT,LON" or "LAT,LON,ALT"; the position of the moment, altitude with a vertical accuracy
// of 5 m.
std::optional<Location> parseLocation(const QString& text)
{
    const QStringList parts = text.split(',');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    double values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    Location l;
    l.coordinate = {values[0], values[1]};
    l.altitude = values[2];
    l.verticalAccuracy = parts.size() == 3 ? 5.0 : -1.0;
    l.timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return l;
}

// The outcome line of a library save: the log prints it, unless the log is quiet.
void tell(const std::string& line)
{
    if (logQuiet())
        std::printf("%s\n", line.c_str());
}

} // namespace

// Takes up the photo-library saves an earlier run left, when this process holds the home.
bool retryLeftLibrarySaves(const HomeLock& lock)
{
    if (lock.state() != HomeLock::State::held) {
        std::printf("another Kiplo holds this home: the saves it left stay with it\n");
        return false;
    }
    capture::PhotoLibraryWriter::shared().retryPending();
    return true;
}

KIPLO_LAB_COMMAND(captureMetadata, "capture-metadata", "OUT.json [--location LAT,LON[,ALT]] [--save-to-library PHOTO]",
                  "the metadata of a capture from the stored choices (no camera screen); optionally a photo saved to the KIPLO album")
{
    QStringList rest = args;
    const auto locationText = takeOption(rest, "--location");
    const auto photoPath = takeOption(rest, "--save-to-library");
    if (rest.size() != 1)
        return usageError("capture-metadata");
    std::optional<Location> location;
    if (locationText && !(location = parseLocation(*locationText))) {
        std::fprintf(stderr, "kiplo-lab: --location takes LAT,LON or LAT,LON,ALT\n");
        return 2;
    }
    gpu::PlatformImage photo;
    if (photoPath && (photo = gpu::PlatformImage::fromFile(*photoPath)).isNull()) {
        std::fprintf(stderr, "kiplo-lab: %s is not a picture that can be read\n", qPrintable(*photoPath));
        return 1;
    }

    const HomeLock lock;
    retryLeftLibrarySaves(lock);
    auto& writer = capture::PhotoLibraryWriter::shared();

    // The print choice reaches its model through the main queue.
    PrintSimulatorModel::shared();
    QCoreApplication::processEvents();
    const CaptureSettings record(capture::CaptureChoices::current(), location, capture::ExposureFacts::current());
    registerLensEffects();
    const auto lenses = makeAllLensEffects();
    const AnyDictionary metadata = capture::makePhotoMetadata(
        record, capture::effectRecipeName(record.lensEffectIndex, lenses), capture::filterClassName(record.filmFilterName));
    const auto json = gallery::writeJson(GalleryManager::makeJSONSafe(metadata), true);
    QFile out(rest[0]);
    if (!json || !out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(*json)) < 0) {
        std::fprintf(stderr, "kiplo-lab: cannot write %s\n", qPrintable(rest[0]));
        runUntil([&] { return writer.isIdle(); });
        return 1;
    }
    out.close();
    std::printf("wrote %s\n", qPrintable(rest[0]));

    int status = 0;
    if (photoPath) {
        bool done = false;
        capture::saveToPhotoLibrary(photo, record.location, [&](capture::PhotoLibraryWriter::Result result) {
            if (result) {
                tell("✅ [CaptureProcessingQueue] Saved to Photo Library");
            } else {
                tell("❌ [CaptureProcessingQueue] Failed to save to Photo Library: " + describe(result.error()));
                status = 1;
            }
            done = true;
        });
        runUntil([&] { return done; });
    }
    runUntil([&] { return writer.isIdle(); });
    return status;
}

} // namespace kiplo::lab
