// kiplo-lab capture-metadata / capture-queue: a capture record built from the stored choices as
// without a camera screen, its metadata dictionary as the gallery keeps it, a photo written into
// the product album through the capture's photo-library writer, and photos (or synthetic camera
// frames) run through the post-capture queue.
#include "capture/CaptureMetadata.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/CaptureSettings.h"
#include "capture/ImageConversions.h"
#include "capture/PhotoLibraryWriter.h"
#include "gallery/store/ExifJson.h"
#include "gallery/store/GalleryManager.h"
#include "gpu/PlatformImageConversions.h"
#include "lab/Lab.h"
#include "lens/LensEffectModel.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/HomeLock.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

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
    const auto position = parsePosition(text.toStdString());
    if (!position)
        return std::nullopt;
    Location l;
    l.coordinate = position->coordinate;
    l.altitude = position->altitude.value_or(0);
    l.verticalAccuracy = position->altitude ? 5.0 : -1.0;
    l.timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return l;
}

// The outcome line of a library save: the log prints it, unless the log is quiet.
void tell(const std::string& line)
{
    if (logQuiet())
        std::printf("%s\n", line.c_str());
}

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

} // namespace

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
    // No camera screen: the back camera, uncropped, without a device's facts.
    const CaptureSettings record(capture::CaptureChoices::current(std::nullopt), location, std::nullopt);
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

KIPLO_LAB_COMMAND(captureQueue, "capture-queue", "[PHOTO...] [--count N] [--interval S]",
                  "photos, or N frames of the synthetic back camera at 4032 x 3024, queued S s apart (0.2) through the post-capture queue")
{
    QStringList rest = args;
    const auto countText = takeOption(rest, "--count");
    const auto intervalText = takeOption(rest, "--interval");
    bool ok = true;
    const int count = countText ? countText->toInt(&ok) : 1;
    if (!ok || count < 0)
        return usageError("capture-queue");
    const double interval = intervalText ? intervalText->toDouble(&ok) : 0.2;
    if (!ok || !(interval >= 0))
        return usageError("capture-queue");
    for (const QString& path : rest)
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "kiplo-lab: %s does not exist\n", qPrintable(path));
            return 1;
        }

    const HomeLock lock;
    retryLeftLibrarySaves(lock);
    auto& writer = capture::PhotoLibraryWriter::shared();
    auto& queue = CaptureProcessingQueue::shared();
    int gallery = 0, library = 0, failed = 0;
    auto outcomes = queue.taskFinished.connect([&](const CaptureProcessingQueue::TaskOutcome& o) {
        gallery += o.gallerySaved;
        library += o.librarySaved;
        failed += o.failed;
    });
    queue.recoverPendingTasks();

    // The stored choices; the print choice reaches its model through the main queue.
    PrintSimulatorModel::shared();
    QCoreApplication::processEvents();
    media::SyntheticCamera::use({});
    const auto camera = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                            media::DevicePosition::back);
    const int total = rest.isEmpty() ? count : int(rest.size());
    // A few scenes of the synthetic camera made beforehand (a 12-megapixel frame takes longer to
    // draw than the interval); every shot is a fresh copy of one, handed over as the camera's
    // callback hands over a new picture each time: its pixels wrapped, not converted.
    std::vector<gpu::PixelBuffer> scenes;
    for (int i = 0; rest.isEmpty() && i < std::min(total, 4); ++i)
        scenes.push_back(media::SyntheticCamera::renderScene({4032, 3024}, media::DevicePosition::back, i * 0.2));
    int captured = 0, unreadable = 0;
    const auto shoot = [&](int i) {
        gpu::PlatformImage original;
        gpu::Image processed;
        if (rest.isEmpty()) {
            const gpu::PixelBuffer pixels = scenes[size_t(i) % scenes.size()].clone();
            original = capture::wrapPixelBuffer(pixels, gpu::ImageOrientation::up);
            processed = gpu::Image::fromBuffer(pixels, true);
        } else if ((original = gpu::PlatformImage::fromFile(rest[i])).isNull()) {
            std::fprintf(stderr, "kiplo-lab: %s is not a picture that can be read\n", qPrintable(rest[i]));
            ++unreadable;
            return;
        }
        std::optional<capture::ExposureFacts> facts;
        if (camera && rest.isEmpty())
            facts = capture::ExposureFacts::fromDevice(*camera);
        const CaptureSettings record(capture::CaptureChoices::current(std::nullopt), LocationProvider::shared().currentLocation(), facts);
        if (processed.isEmpty())
            processed = gpu::imageFromPlatformImage(original, true);
        queue.enqueue(processed, original, record);
        ++captured;
    };
    for (int i = 0; i < total; ++i)
        QTimer::singleShot(int(i * interval * 1000), [&shoot, i] { shoot(i); });
    runUntil([&] { return captured + unreadable == total && queue.isIdle() && writer.isIdle(); });
    std::printf("captured %d, gallery %d, library %d, failed %d, peak memory %.0f MB\n", captured, gallery, library,
                failed, peakMemoryMb());
    return failed + unreadable == 0 ? 0 : 1;
}

} // namespace kiplo::lab
