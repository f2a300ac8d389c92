// kiplo-lab apply-effects: a photo through the photo editor's chain, or the frames of a clip
// through the video editor's chain, with the parameters stored in the user's settings file (edit
// "com.kiplo.effect.vrx_frame.ratio" and the like there and run it again).

#include "engine/VRXEffectManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "lab/Lab.h"
#include "media/video/VideoReader.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

namespace {

// Runs the effect chain, with the stored settings, over one photo or over the start of a clip, and
// writes the results as PNG files. Both paths wrap the pixels in a gpu::Image, pass it to the
// shared manager for their kind, and have the shared context helper turn the result into a picture
// that can be saved. Messages and timings go to stderr, and failures give exit code 1. A clip
// stops after this many frames, however long it is.
constexpr int kMaxVideoFrames = 90;

bool writeRendered(const kiplo::gpu::Image& image, const QString& path)
{
    // The chain's result has to be rendered into a picture before it can be saved.
    const auto out = kiplo::Kiplo_GpuContextHelper::shared().uiImage(image);
    if (!out) {
        std::fprintf(stderr, "Cannot render the result\n");
        return false;
    }
    // The format is named, so the file is a PNG whatever its suffix says.
    if (!out->uprightBitmap().save(path, "PNG")) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int applyToPhoto(const QString& in, const QString& out)
{
    const auto read = kiplo::gpu::readPhoto(in);
    if (!read) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(in), describe(read.error()).c_str());
        return 1;
    }
    const QImage photo = read->uprightBitmap();
    auto& manager = kiplo::VRXEffectManager_Photo::shared();
    kiplo::gpu::Image result;
    QElapsedTimer timer;
    timer.start();
    // The result comes through the callback and is used right after the call, so this relies on
    // the callback having run by the time applyEffects returns.
    manager.applyEffects(kiplo::gpu::Image::fromQImage(photo, true), [&](const kiplo::gpu::Image& image) { result = image; });
    if (!writeRendered(result, out))
        return 1;
    // The time is read after writeRendered, so it covers rendering and saving the PNG as well as
    // the chain, but not reading the photo.
    std::fprintf(stderr, "%dx%d -> %dx%d in %lld ms\n", photo.width(), photo.height(), result.pixelWidth(),
                 result.pixelHeight(), static_cast<long long>(timer.elapsed()));
    return 0;
}

int applyToClip(const QString& clip, const QString& outDir)
{
    kiplo::media::VideoReader reader;
    if (!reader.open(clip.toStdString())) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(clip), reader.error().c_str());
        return 1;
    }
    // Made only once the clip has opened, so an unreadable clip leaves no new folder. mkpath also
    // makes missing parents and accepts a folder that exists.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "Cannot make the folder %s\n", qPrintable(outDir));
        return 1;
    }
    auto& manager = kiplo::VRXEffectManager_Video::shared();
    int written = 0;
    qint64 chainMs = 0;
    while (written < kMaxVideoFrames) {
        const auto frame = reader.nextFrame();
        if (!frame)
            break;
        QElapsedTimer timer;
        timer.start();
        const kiplo::gpu::Image result = manager.applyEffects(kiplo::gpu::Image::fromBuffer(frame->buffer, true));
        const auto rendered = kiplo::Kiplo_GpuContextHelper::shared().uiImage(result);
        // Covers the chain and the rendering of its result, but neither reading the frame nor
        // saving the PNG.
        chainMs += timer.elapsed();
        // Numbered from 1 and padded to three digits, so names sort in frame order: frame_001.png
        // up to frame_090.png.
        const QString path = QDir(outDir).filePath(QStringLiteral("frame_%1.png").arg(written + 1, 3, 10, QLatin1Char('0')));
        if (!rendered || !rendered->uprightBitmap().save(path, "PNG")) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    // Returning here also keeps the average below from dividing by zero.
    if (written == 0) {
        std::fprintf(stderr, "No frame could be read from %s%s%s\n", qPrintable(clip), reader.error().empty() ? "" : ": ",
                     reader.error().c_str());
        return 1;
    }
    // 90 frames in 1800 ms print as 20.0 ms per frame.
    std::fprintf(stderr, "%d frames written to %s, %.1f ms per frame through the chain\n", written, qPrintable(outDir),
                 double(chainMs) / written);
    return 0;
}

} // namespace

KIPLO_LAB_COMMAND(applyEffects, "apply-effects", "IN OUT.png | --video CLIP OUTDIR",
                  "a photo through the photo editor's effect chain, or the first 90 frames of a clip through the "
                  "video editor's chain as numbered PNGs; parameters as stored under com.kiplo.effect.* in the "
                  "settings file")
{
    QStringList rest = args;
    // The flag may stand anywhere; once it is removed, both forms must leave exactly two
    // arguments, input then output.
    const bool video = rest.removeAll(QStringLiteral("--video")) > 0;
    if (rest.size() != 2)
        return kiplo::lab::usageError("apply-effects");
    // Printed before any work, so the user sees which settings file to edit even if the run fails.
    std::fprintf(stderr, "settings: %s\n", qPrintable(kiplo::UserDefaults::standard().filePath()));
    return video ? applyToClip(rest.at(0), rest.at(1)) : applyToPhoto(rest.at(0), rest.at(1));
}
