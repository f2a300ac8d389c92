// kiplo-lab lut-preview: the camcorder's LUT preview in a window, fed with the frames of the
// camcorder's camera; with --grab it writes the first frame it draws after 1 s (at the frame's
// own size) and with --source the frame it drew it from, then exits.
#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/CaptureTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <mutex>

namespace kiplo::lab {

namespace {

QImage pictureOf(const gpu::PixelBuffer& bgra)
{
    return QImage(bgra.data(), bgra.width(), bgra.height(), qsizetype(bgra.stride()), QImage::Format_RGB32).copy();
}

bool save(const gpu::PixelBuffer& buffer, const QString& path, const char* what)
{
    if (pictureOf(buffer).save(path)) {
        std::printf("lut-preview: %s %dx%d written to %s\n", what, buffer.width(), buffer.height(), qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "lut-preview: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

KIPLO_LAB_COMMAND(lutPreview, "lut-preview", "[--grab OUT.png] [--source SRC.png]",
                  "the camcorder's LUT preview on the camera's frames; --grab writes the first frame drawn after 1 s, "
                  "--source the frame it was given, then it exits")
{
    QStringList rest = args;
    const auto grab = takeOption(rest, "--grab");
    const auto source = takeOption(rest, "--source");
    if (!rest.isEmpty())
        return usageError("lut-preview");

    TemporaryHome home; // the camera manager stores the format it applies
    PreviewMetalViewLUT view;
    view.setWindowTitle("lut-preview");
    view.resize(390, 844);
    // Frames come on the camera's queue; the relay lets go of the view before it goes.
    struct Relay {
        std::mutex mutex;
        PreviewMetalViewLUT* view = nullptr;
    };
    auto relay = std::make_shared<Relay>();
    relay->view = &view;
    auto& manager = CameraManager::shared();
    manager.setVideoDataHandler([relay](const media::SampleBuffer& buffer) {
        std::lock_guard lock(relay->mutex);
        if (relay->view)
            relay->view->setPixelBuffer(buffer.imageBuffer());
    });
    manager.setupCamera(nullptr);
    view.show();

    int status = 0;
    if (grab || source) {
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&view, &PreviewMetalViewLUT::frameDrawn, &view, [&] {
            if (clock.elapsed() < 1000)
                return;
            const auto drawn = view.presentedDrawable(), frame = view.presentedSource();
            if ((grab && !save(drawn, *grab, "drawn frame")) || (source && !save(frame, *source, "source frame")))
                status = 1;
            QApplication::quit();
        });
        QTimer::singleShot(10000, &view, [&] {
            std::fprintf(stderr, "lut-preview: nothing was drawn within 10 s\n");
            status = 1;
            QApplication::quit();
        });
    }
    QApplication::exec();
    manager.setVideoDataHandler(nullptr);
    {
        std::lock_guard lock(relay->mutex);
        relay->view = nullptr;
    }
    if (manager.session)
        manager.session->stopRunning();
    return status;
}

} // namespace kiplo::lab
