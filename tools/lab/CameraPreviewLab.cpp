// kiplo-lab camera-preview: the application window in a home of its own whose permissions are
// granted as after a first run, the live camera in its preview for a while: the time from the
// launch to the first picture, when the window showed and how long after it the first picture
// was painted, beside a floor measured first in the same run (a bare window of the same size
// showing one photo decoded at its size), then counted: frames the camera delivered, pictures the preview
// showed, frames the camera dropped, the processor time the whole process took per second beside
// them, and the longest time the main thread did not get to its events. A second into the run it
// can choose a lens and the depth switch by clicking the lens picker's buttons, and set an ISO
// and a shutter speed through the manual-exposure camera; from a second in it can swipe across
// the preview once a second and then open the film popup with the film button; a second in it
// can open the mode menu and one of its screens.
#include "lab/CameraPreviewLab.h"

#include "camera/ViewController.h"
#include "camera/manual/CameraModes.h"
#include "camera/session/CameraSession.h"
#include "lab/CameraMenuRun.h"
#include "lab/FirstPictureClock.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/MidasCamera.h"
#include "core/film/FilterSettings.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "gpu/ImageView.h"
#include "lab/Lab.h"
#include "lab/ProcessTime.h"
#include "lab/TemporaryHome.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "resources/LensTestImageNames.h"
#include "shell/ApplicationShell.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/MenuButton.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>
#include <QTimer>

#include <cmath>
#include <set>

#include <algorithm>
#include <cstdio>

namespace kiplo::lab {

namespace {

// The main thread's pulse: a 5 ms timer; a longer gap between two ticks is a stall.
constexpr int kPulseMs = 5;

struct Counts {
    std::uint64_t delivered = 0, dropped = 0;
};

// The frames of every session of the run: a lens change makes a new video output, and in depth
// mode the synchroniser delivers the frames. Each source is kept, so its count stays readable.
class FrameTally {
public:
    Counts read()
    {
        if (ViewController* screen = ViewController::instance()) {
            if (screen->videoCamera && screen->videoCamera->videoDataOutput)
                video_.insert(screen->videoCamera->videoDataOutput);
            if (screen->parts().session.outputSynchronizer)
                synchronizers_.insert(screen->parts().session.outputSynchronizer);
        }
        Counts c;
        for (const auto& output : video_) {
            c.delivered += output->deliveredFrameCount();
            c.dropped += output->droppedFrameCount();
        }
        for (const auto& synchronizer : synchronizers_) {
            c.delivered += synchronizer->deliveredCount();
            c.dropped += synchronizer->droppedCount();
        }
        return c;
    }

private:
    std::set<std::shared_ptr<media::VideoDataOutput>> video_;
    std::set<std::shared_ptr<media::OutputSynchronizer>> synchronizers_;
};

} // namespace

void clickThroughWindow(QWidget& window, QWidget& target)
{
    const QPointF local = target.mapTo(&window, QPointF(target.rect().center()));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        sendMouse(window, type, local);
}

namespace {

// A drag from `from` to `to` (in the window) through the window, as a finger's swipe.
void dragThroughWindow(QWidget& window, QPointF from, QPointF to)
{
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps + 1; ++i) {
        const QEvent::Type type = i == 0 ? QEvent::MouseButtonPress : i > kSteps ? QEvent::MouseButtonRelease : QEvent::MouseMove;
        sendMouse(window, type, from + (to - from) * (double(std::min(i, kSteps)) / kSteps));
    }
}

// One swipe across the middle of the preview, 200 points long.
void swipeOnPreview(QWidget& window, ViewController& screen, bool left)
{
    const QPointF centre = screen.filterView->mapTo(&window, QPointF(screen.filterView->rect().center()));
    const QPointF half(left ? -100 : 100, 0);
    dragThroughWindow(window, centre - half, centre + half);
    std::printf("camera-preview: swipe %s, film %s\n", left ? "left" : "right",
                screen.outlets().filmLabel ? screen.outlets().filmLabel->text().toLocal8Bit().constData() : "");
    std::fflush(stdout);
}

// What the run does a second in: the lens and the depth switch in the lens picker, then the
// manual exposure.
struct Choices {
    std::optional<QString> lens; // front, back, tele, ultra
    std::optional<bool> depth;
    std::optional<int> iso;
    std::optional<double> shutter;
    bool any() const { return lens || depth || iso || shutter; }
};

void applyChoices(QWidget& window, ViewController& screen, const Choices& choices)
{
    CameraSelectViewController* picker = screen.outlets().cameraSelectViewController;
    if (picker && (choices.lens || choices.depth)) {
        // The picker's area opened, as its button on the camera screen opens it.
        setAlpha(screen.outlets().cameraSelectView, 1);
        if (choices.lens) {
            MenuButton* button = *choices.lens == "front"  ? picker->btnFrontCamera
                                 : *choices.lens == "tele" ? picker->btnBackTelephotoCamera
                                 : *choices.lens == "ultra" ? picker->btnBackUltraCamera
                                                            : picker->btnBackCamera;
            if (button->isVisibleTo(picker))
                clickThroughWindow(window, *button);
            else
                std::printf("camera-preview: these cameras have no %s lens\n", choices.lens->toLocal8Bit().constData());
        }
        if (choices.depth && *choices.depth != picker->enableDepthMap()) {
            if (picker->portraitSetView->isVisibleTo(picker))
                clickThroughWindow(window, *picker->portraitBtn);
            else
                std::printf("camera-preview: this lens has no depth switch\n");
        }
        // Closed again, so that the picture shows whole.
        setAlpha(screen.outlets().cameraSelectView, 0);
        const auto device = screen.parts().session.cameraDevice;
        std::printf("camera-preview: lens %s, depth %s, camera %s\n",
                    UserDefaults::standard().string(CameraSelectViewController::key_lastCameraButton).value_or("").c_str(),
                    picker->enableDepthMap() ? "on" : "off", device ? media::deviceTypeName(device->deviceType()) : "none");
    }
    if (choices.iso || choices.shutter) {
        if (choices.iso)
            screen.parts().cameraModes.menualCamera.setISO(*choices.iso);
        if (choices.shutter)
            screen.parts().cameraModes.menualCamera.changeExposerDuration(*choices.shutter);
        std::printf("camera-preview: %s, %s\n", screen.parts().cameraModes.menualCamera.isoText().c_str(),
                    screen.parts().cameraModes.menualCamera.exposureDurationText().c_str());
    }
    std::fflush(stdout);
}

// The film popup's container lies on the screen.
bool viewWithTagShown(ViewController& screen)
{
    const QWidget* container = viewWithTag(&screen, FilterSheetPresenter::kContainerTag);
    return container && container->isVisible();
}

// The floor of the start-up, measured before the application in the same run: a bare window of
// the application's size showing one photo, the camera's own when it is a photo file, else a
// photo of the bundle.
std::optional<BareWindowStart> startUpFloor(QSize size)
{
    const QString camera = qEnvironmentVariable("KIPLO_CAMERA");
    if (camera.startsWith("file:"))
        if (auto floor = startBareWindow(camera.mid(5), size))
            return floor;
    const auto bundlePhoto = Bundle::path(QString::fromUtf8(resources::kLensTestImageNames[0].data(),
                                                            qsizetype(resources::kLensTestImageNames[0].size())));
    return bundlePhoto ? startBareWindow(*bundlePhoto, size) : std::nullopt;
}

// The start-up as a person sees it: the window on the screen, then the camera's first picture
// in it, beside the floor.
void printStartUp(const FirstPictureClock& clock, const std::optional<BareWindowStart>& floor)
{
    const auto shown = clock.windowShownMs();
    const auto toPicture = clock.windowToPictureMs();
    if (!shown || !toPicture) {
        std::printf("camera-preview: start-up not seen (window shown: %s, picture painted: %s)\n", shown ? "yes" : "no",
                    clock.firstPictureMs() ? "yes" : "no");
        return;
    }
    std::printf("camera-preview: window shown %s ms after the launch, first picture painted %s ms after the window showed\n",
                toFixed(*shown, 0).c_str(), toFixed(*toPicture, 0).c_str());
    if (floor)
        std::printf("camera-preview: start-up floor (a bare window showing a photo): window shown %s ms after its making, "
                    "picture painted %s ms after it showed; launch to first picture %s ms against the floor's %s ms (%sx), "
                    "window to first picture %sx the floor's\n",
                    toFixed(floor->shownMs, 0).c_str(), toFixed(floor->windowToPictureMs(), 0).c_str(),
                    toFixed(*shown + *toPicture, 0).c_str(), toFixed(floor->pictureMs, 0).c_str(),
                    toFixed((*shown + *toPicture) / std::max(floor->pictureMs, 1.0), 2).c_str(),
                    toFixed(*toPicture / std::max(floor->windowToPictureMs(), 1.0), 1).c_str());
    else
        std::printf("camera-preview: error the start-up floor could not be measured (no photo to show)\n");
    std::fflush(stdout);
}

} // namespace

KIPLO_LAB_COMMAND(cameraPreview, "camera-preview",
                  "[--seconds N] [--film NAME] [--ratio 0..3] [--lens front|back|tele|ultra] [--depth on|off] [--iso N] "
                  "[--shutter X] [--swipe left|right N] [--popup] [--grid] [--flash] [--menu] [--tile 0..5] [--mode 0..2] "
                  "[--panel wb|lens] [--size WxH] [--resize WxH] [--grab OUT.png]",
                  "the application window with the live camera for N s (10), its frames and main-thread stalls counted; "
                  "a second in, the lens picker's buttons clicked and ISO N / shutter 1/X s set by hand; "
                  "N swipes on the preview a second apart, then the film button clicked; --grid stores the grid on, "
                  "--flash clicks the flash button a second in; --menu opens the mode menu a second in, --tile N then "
                  "opens tile N's screen, closes it 1 s later and reports the camera's resume 2 s after; --mode stores the "
                  "camera mode first, --panel opens the white-balance or lens panel with its button a second in, "
                  "--size lays the screen out in a window of that size, --resize resizes the window after the panel")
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
    const auto lensText = takeOption(rest, "--lens");
    const auto depthText = takeOption(rest, "--depth");
    const auto isoText = takeOption(rest, "--iso");
    const auto shutterText = takeOption(rest, "--shutter");
    const auto swipeText = takeOption(rest, "--swipe");
    const bool popup = rest.removeAll("--popup") > 0;
    const bool grid = rest.removeAll("--grid") > 0;
    const bool flash = rest.removeAll("--flash") > 0;
    const auto modeText = takeOption(rest, "--mode");
    const auto panel = takeOption(rest, "--panel");
    const std::optional<QSize> size = takeSizeOption(rest, QSize());
    // "--resize WxH" reads as a second "--size".
    const auto resizeText = takeOption(rest, "--resize");
    std::optional<QSize> resize;
    if (resizeText) {
        QStringList sizeArgs{QStringLiteral("--size"), *resizeText};
        resize = takeSizeOption(sizeArgs, QSize());
    }
    const auto tileText = takeOption(rest, "--tile");
    const bool menu = rest.removeAll("--menu") > 0 || tileText;
    bool tileOk = true;
    const std::optional<int> tile = tileText ? std::optional<int>(tileText->toInt(&tileOk)) : std::nullopt;
    // "--swipe left 3": the count follows the option's value.
    int swipes = 0;
    bool swipeOk = !swipeText || *swipeText == "left" || *swipeText == "right";
    if (swipeText) {
        swipes = rest.isEmpty() ? 0 : rest.takeFirst().toInt(&swipeOk);
        swipeOk = swipeOk && swipes > 0 && (*swipeText == "left" || *swipeText == "right");
    }
    bool secondsOk = true, ratioOk = true, isoOk = true, shutterOk = true, modeOk = true;
    const double seconds = secondsText ? secondsText->toDouble(&secondsOk) : 10.0;
    const int mode = modeText ? modeText->toInt(&modeOk) : 0;
    const bool panelOk = !panel || *panel == "wb" || *panel == "lens";
    const int ratio = ratioText ? ratioText->toInt(&ratioOk) : 0;
    Choices choices;
    choices.lens = lensText;
    if (depthText)
        choices.depth = *depthText == "on";
    if (isoText)
        choices.iso = isoText->toInt(&isoOk);
    if (shutterText)
        choices.shutter = shutterText->toDouble(&shutterOk);
    constexpr double kChoicesAt = 1.0; // seconds into the run
    const bool lensOk = !lensText || QStringList{"front", "back", "tele", "ultra"}.contains(*lensText);
    const bool depthOk = !depthText || *depthText == "on" || *depthText == "off";
    const bool manualOk = isoOk && shutterOk && (!choices.iso || *choices.iso > 0) &&
                          (!choices.shutter || (std::isfinite(*choices.shutter) && *choices.shutter > 0));
    if (!rest.isEmpty() || !secondsOk || !(seconds > 0) || !ratioOk || ratio < 0 || ratio > 3 || (film && film->isEmpty()) ||
        !lensOk || !depthOk || !manualOk || (choices.any() && !(seconds > kChoicesAt)) || !swipeOk ||
        ((swipes > 0 || popup || flash || panel || resizeText) && !(seconds > kChoicesAt + swipes)) || (menu && !(seconds > kChoicesAt)) ||
        !tileOk || (tile && (*tile < 0 || *tile > 5)) || !modeOk || mode < 0 || mode > 2 || !panelOk || !size ||
        (resizeText && (!resize || resize->isEmpty())))
        return usageError("camera-preview");

    TemporaryHome home;
    grantAsAfterOnboarding();
    auto& defaults = UserDefaults::standard();
    defaults.set("key_screenSize", Value(ratio));
    if (grid)
        defaults.set("key_gridLayout", Value(true));
    if (modeText)
        defaults.set("cameraModeKey", Value(std::int64_t(mode)));

    const std::optional<BareWindowStart> floor =
        startUpFloor(size->isEmpty() ? QSize(MainWindow::defaultWidth, MainWindow::defaultHeight) : *size);
    // The launch: the application's window and its camera screen made, then shown.
    FirstPictureClock startClock;
    ApplicationShell shell;
    // The screen lays itself out at the size the window has when it first shows.
    if (!size->isEmpty())
        shell.window().resize(*size);
    if (auto* made = qobject_cast<ViewController*>(shell.window().rootScreen()))
        startClock.watch(shell.window(), *made->filterView, [made] { return !made->filterView->displayedImage().isNull(); });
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
    // A run that changes the film or the camera ends only once a few pictures taken after the
    // last change have shown (a slowed machine may still be showing frames of the old settings
    // at the end).
    constexpr int kShownAfterChange = 6;
    bool choicesApplied = false, changed = false, ended = false;
    int shownAfterChange = 0;
    const auto changing = [&] {
        changed = true;
        shownAfterChange = 0;
    };
    const auto finish = [&] {
        // The window as it shows now, before the run ends.
        if (grab)
            shot = grabWindow(shell.window());
        loop.quit();
    };
    // The mode menu a second in, and the screen of its tile; the run ends once it is done.
    std::optional<CameraMenuRun> menuRun;
    if (menu)
        menuRun.emplace(shell.window(), *screen, tile);
    const auto settled = [&] {
        return (!choices.any() || choicesApplied) && (!changed || shownAfterChange >= kShownAfterChange)
               && (!menuRun || menuRun->isFinished());
    };
    QObject::connect(&end, &QTimer::timeout, [&] {
        ended = true;
        if (settled())
            finish();
        else
            giveUp.start(15000);
    });
    QTimer menuAt;
    menuAt.setSingleShot(true);
    QObject::connect(&menuAt, &QTimer::timeout, [&] {
        menuRun->start([&] {
            if (ended && settled())
                finish();
        });
    });
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer choose;
    choose.setSingleShot(true);
    QObject::connect(&choose, &QTimer::timeout, [&] {
        applyChoices(shell.window(), *screen, choices);
        choicesApplied = true;
        changing();
    });
    // The swipes, a second apart from a second in, then the film button.
    QTimer gesture;
    int swiped = 0;
    QObject::connect(&gesture, &QTimer::timeout, [&] {
        if (flash && swiped == 0) {
            clickThroughWindow(shell.window(), *screen->outlets().flashBtn);
            const auto device = screen->parts().session.cameraDevice;
            std::printf("camera-preview: torch %s\n",
                        device && device->torchMode() == media::TorchMode::on ? "on" : "off");
            std::fflush(stdout);
        }
        if (swiped < swipes) {
            swipeOnPreview(shell.window(), *screen, *swipeText == "left");
            ++swiped;
            return;
        }
        gesture.stop();
        if (panel) {
            clickThroughWindow(shell.window(), *panel == "wb" ? *screen->outlets().wbBtn : *screen->outlets().cameraFrontBtn);
            std::printf("camera-preview: %s panel opened\n", panel->toLocal8Bit().constData());
            std::fflush(stdout);
        }
        if (resize) {
            shell.window().resize(*resize);
            std::printf("camera-preview: window resized to %dx%d\n", shell.window().width(), shell.window().height());
            std::fflush(stdout);
        }
        if (popup) {
            clickThroughWindow(shell.window(), *screen->outlets().filterBtn);
            std::printf("camera-preview: film popup %s\n", viewWithTagShown(*screen) ? "shown" : "not shown");
            std::fflush(stdout);
        }
    });

    // Counting starts with the first picture the preview shows.
    bool started = false;
    int shown = 0;
    FrameTally tally;
    Counts atStart;
    QElapsedTimer clock, pulse;
    double longestStallMs = 0;
    int reported = 0;
    double cpuAtStart = 0, cpuAtLastReport = 0; // the process's processor time, ms
    QObject::connect(screen->filterView, &gpu::ImageView::imageRendered, screen->filterView, [&] {
        if (screen->filterView->displayedImage().isNull())
            return;
        if (!started) {
            started = true;
            giveUp.stop();
            std::printf("camera-preview: first picture %lld ms after the launch\n", static_cast<long long>(startClock.elapsedMs()));
            std::fflush(stdout);
            atStart = tally.read();
            cpuAtStart = cpuAtLastReport = processCpuMs();
            clock.start();
            pulse.start();
            if (film) {
                // As a film picker stores it: the film label follows.
                FilterSettings::shared().setFilterName(film->toStdString());
                FilterSettings::shared().objectWillChange.fire();
                changing();
            }
            end.start(int(seconds * 1000));
            if (choices.any())
                choose.start(int(kChoicesAt * 1000));
            if (swipes > 0 || popup || flash || panel || resize)
                gesture.start(int(kChoicesAt * 1000));
            if (menuRun)
                menuAt.start(int(kChoicesAt * 1000));
            return;
        }
        if (clock.elapsed() <= qint64(seconds * 1000))
            ++shown;
        if (changed && ++shownAfterChange == kShownAfterChange && ended && settled())
            finish();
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
            const Counts now = tally.read();
            const double cpu = processCpuMs();
            std::printf("camera-preview: %d s, delivered %llu, shown %d, dropped %llu, processor %s s in this second\n",
                        reported, static_cast<unsigned long long>(now.delivered - atStart.delivered), shown,
                        static_cast<unsigned long long>(now.dropped - atStart.dropped),
                        toFixed((cpu - cpuAtLastReport) / 1000, 2).c_str());
            cpuAtLastReport = cpu;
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
    printStartUp(startClock, floor);
    const Counts last = tally.read();
    const double cpuSeconds = (processCpuMs() - cpuAtStart) / 1000;
    const double ran = double(clock.elapsed()) / 1000.0;
    const double elapsed = std::min(ran, seconds);
    if (grab) {
        if (shot.isNull() || !shot.save(*grab)) {
            std::printf("camera-preview: error the window could not be written to %s\n", grab->toLocal8Bit().constData());
            return 1;
        }
    }
    std::printf("camera-preview: delivered %llu, shown %d, dropped %llu, shown per second %s, processor time per second %s s, "
                "longest main-thread stall %s ms\n",
                static_cast<unsigned long long>(last.delivered - atStart.delivered), shown,
                static_cast<unsigned long long>(last.dropped - atStart.dropped), toFixed(shown / elapsed, 2).c_str(),
                toFixed(cpuSeconds / std::max(ran, 1e-3), 2).c_str(), toFixed(longestStallMs, 1).c_str());
    if (screen->videoCamera)
        screen->videoCamera->stop();
    return 0;
}

} // namespace kiplo::lab
