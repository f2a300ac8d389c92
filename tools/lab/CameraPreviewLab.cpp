// kiplo-lab camera-preview: the application window in a home of its own whose permissions are
// granted as after a first run, the live camera in its preview for a while, counted: frames the
// camera delivered, pictures the preview showed, frames the camera dropped, and the longest
// time the main thread did not get to its events.
#include "lab/CameraPreviewLab.h"

#include "camera/ViewController.h"
#include "camera/session/MidasCamera.h"
#include "core/film/FilterSettings.h"
#include "gpu/ImageView.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/capture/CaptureOutputs.h"
#include "onboarding/StartView.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "shell/ApplicationShell.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace kiplo::lab {

namespace {

// The main thread's pulse: a 5 ms timer; a longer gap between two ticks is a stall.
constexpr int kPulseMs = 5;

struct Counts {
    std::uint64_t delivered = 0, dropped = 0;
};

Counts cameraCounts()
{
    Counts c;
    ViewController* screen = ViewController::instance();
    if (screen && screen->videoCamera && screen->videoCamera->videoDataOutput) {
        c.delivered = screen->videoCamera->videoDataOutput->deliveredFrameCount();
        c.dropped = screen->videoCamera->videoDataOutput->droppedFrameCount();
    }
    return c;
}

QImage grabWindow(QWidget& window)
{
    if (QWindow* handle = window.windowHandle(); handle && handle->screen()) {
        const QPixmap shot = handle->screen()->grabWindow(window.winId());
        if (!shot.isNull())
            return shot.toImage();
    }
    return window.grab().toImage();
}

} // namespace

KIPLO_LAB_COMMAND(cameraPreview, "camera-preview", "[--seconds N] [--film NAME] [--ratio 0..3] [--grab OUT.png]",
                  "the application window with the live camera for N s (10), its frames and main-thread stalls counted")
{
    return cameraPreview(args);
}

int cameraPreview(const QStringList& args)
{
    QStringList rest = args;
    const auto secondsText = takeOption(rest, "--seconds");
    const auto film = takeOption(rest, "--film");
    const auto ratioText = takeOption(rest, "--ratio");
    const auto grab = takeOption(rest, "--grab");
    bool secondsOk = true, ratioOk = true;
    const double seconds = secondsText ? secondsText->toDouble(&secondsOk) : 10.0;
    const int ratio = ratioText ? ratioText->toInt(&ratioOk) : 0;
    if (!rest.isEmpty() || !secondsOk || !(seconds > 0) || !ratioOk || ratio < 0 || ratio > 3 || (film && film->isEmpty()))
        return usageError("camera-preview");

    TemporaryHome home;
    auto& permissions = Permissions::shared();
    for (PermissionKind kind : {PermissionKind::camera, PermissionKind::microphone, PermissionKind::photoLibrary})
        permissions.setStatusForTesting(kind, PermissionStatus::authorized);
    auto& defaults = UserDefaults::standard();
    defaults.set(hasLaunchedBeforeKey, Value(true));
    defaults.set(StartView::completedKey, Value(true));
    defaults.set("key_screenSize", Value(ratio));

    ApplicationShell shell;
    shell.launch();
    ViewController* screen = ViewController::instance();
    if (!screen) {
        std::printf("camera-preview: error no camera screen\n");
        return 1;
    }

    // The end of the run, and of a run whose camera never shows a picture (timers of this scope:
    // none fires after it).
    QEventLoop loop;
    QTimer end, giveUp;
    end.setSingleShot(true);
    giveUp.setSingleShot(true);
    QImage shot;
    QObject::connect(&end, &QTimer::timeout, [&] {
        // The window as it shows now, before the run ends.
        if (grab)
            shot = grabWindow(shell.window());
        loop.quit();
    });
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);

    // Counting starts with the first picture the preview shows.
    bool started = false;
    int shown = 0;
    Counts atStart;
    QElapsedTimer clock, pulse;
    double longestStallMs = 0;
    int reported = 0;
    QObject::connect(screen->filterView, &gpu::ImageView::imageRendered, screen->filterView, [&] {
        if (screen->filterView->displayedImage().isNull())
            return;
        if (!started) {
            started = true;
            giveUp.stop();
            atStart = cameraCounts();
            clock.start();
            pulse.start();
            if (film)
                FilterSettings::shared().setFilterName(film->toStdString());
            end.start(int(seconds * 1000));
            return;
        }
        if (clock.elapsed() <= qint64(seconds * 1000))
            ++shown;
    });
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!started)
            return;
        const double gap = double(pulse.nsecsElapsed()) / 1e6;
        pulse.restart();
        // The first second is the start-up's.
        if (clock.elapsed() > 1000)
            longestStallMs = std::max(longestStallMs, gap - kPulseMs);
        if (clock.elapsed() >= (reported + 1) * 1000) {
            ++reported;
            const Counts now = cameraCounts();
            std::printf("camera-preview: %d s, delivered %llu, shown %d, dropped %llu\n", reported,
                        static_cast<unsigned long long>(now.delivered - atStart.delivered), shown,
                        static_cast<unsigned long long>(now.dropped - atStart.dropped));
            std::fflush(stdout);
        }
    });
    heartbeat.start(kPulseMs);
    giveUp.start(int(seconds * 1000) + 15000);
    loop.exec();
    heartbeat.stop();

    if (!started) {
        std::printf("camera-preview: error no picture reached the preview\n");
        return 1;
    }
    const Counts last = cameraCounts();
    const double elapsed = std::min(double(clock.elapsed()) / 1000.0, seconds);
    if (grab) {
        if (shot.isNull() || !shot.save(*grab)) {
            std::printf("camera-preview: error the window could not be written to %s\n", grab->toLocal8Bit().constData());
            return 1;
        }
    }
    std::printf("camera-preview: delivered %llu, shown %d, dropped %llu, shown per second %s, longest main-thread stall %s ms\n",
                static_cast<unsigned long long>(last.delivered - atStart.delivered), shown,
                static_cast<unsigned long long>(last.dropped - atStart.dropped), toFixed(shown / elapsed, 2).c_str(),
                toFixed(longestStallMs, 1).c_str());
    if (screen->videoCamera)
        screen->videoCamera->stop();
    return 0;
}

} // namespace kiplo::lab
