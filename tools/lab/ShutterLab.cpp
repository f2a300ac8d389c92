// kiplo-lab shutter: the application window over the current home (its permissions granted, as
// after onboarding), the self-timer set through its button, and once the camera's preview runs,
// N clicks of the shutter button S s apart; it waits until every photo is in the gallery and the album, prints
// each photo's time from its press to the album, what became of the shots and the process's peak memory,
// and may write the window.
#include "lab/ShutterLab.h"

#include "camera/ViewController.h"
#include "camera/manual/CameraModes.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/startup/ScreenStartup.h"
#include "camera/shutter/Shutter.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PortraitCapture.h"
#include "capture/PressedShots.h"
#include "capture/StillCaptureController.h"
#include "classic/portrait/PortraitEditView.h"
#include "classic/portrait/PortraitViewController.h"
#include "gpu/ImageView.h"
#include "lab/Lab.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "shell/ApplicationShell.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace kiplo::lab {

namespace {

// Seconds with nothing under way before the run ends (the mode indicator and the preview are
// back by then).
constexpr double kSettleSeconds = 1.5;
// The longest wait for the camera's first picture.
constexpr int kFirstPictureMs = 15000;
// Once every press is made, the longest the run waits while something stays under way and no
// photo ends: a road that never ends is reported, not waited for.
constexpr qint64 kLongestStallMs = 120000;

// What stays on disk for a later start once nothing is under way: the entries of pressed shots,
// queued captures, in-place saves and library saves (what is set aside as unreadable aside),
// looked at as recovery looks: never through a link. A library save is two files, one entry.
struct LeftForLater {
    int shots = 0, captures = 0, inPlace = 0, library = 0;
    int total() const { return shots + captures + inPlace + library; }
};
LeftForLater leftForLater()
{
    const auto count = [](const QString& root, bool files) {
        QSet<QString> entries;
        for (const QString& name : OwnFiles::entries(root))
            if (name != QLatin1String("Unreadable"))
                entries.insert(files ? QFileInfo(name).completeBaseName() : name);
        return int(entries.size());
    };
    return {count(capture::PressedShots::shared().folder(), false), count(CaptureProcessingQueue::defaultRecoveryFolder(), false),
            count(capture::InPlaceLane::defaultRecoveryFolder(), false),
            count(capture::PhotoLibraryWriter::shared().pendingFolder(), true)};
}

// How the photos of one kind ended.
struct Tally {
    int outcomes = 0, gallery = 0, library = 0, failed = 0;
    void add(bool gallerySaved, bool librarySaved, bool failure)
    {
        ++outcomes;
        gallery += gallerySaved;
        library += librarySaved;
        failed += failure;
    }
};

// The longest gap between frames shown one after the other in [from, to) (ms of the run's clock),
// the median gap and the frames counted.
struct Gaps {
    double longest = 0, median = 0;
    double longestEndsMs = 0; // when the longest gap ended
    int frames = 0;
};
Gaps gapsBetween(const std::vector<double>& shown, double from, double to)
{
    std::vector<double> gaps;
    double last = -1;
    Gaps out;
    for (double t : shown) {
        if (t < from || t >= to)
            continue;
        ++out.frames;
        if (last >= 0) {
            gaps.push_back(t - last);
            if (gaps.back() > out.longest) {
                out.longest = gaps.back();
                out.longestEndsMs = t;
            }
        }
        last = t;
    }
    if (gaps.empty())
        return out;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    out.median = gaps[gaps.size() / 2];
    return out;
}

// PressedShots::keepUnwritten off the main thread, whose events run meanwhile: the photos lost.
std::vector<QUuid> keepUnwrittenPresses()
{
    if (capture::PressedShots::shared().unwritten() == 0)
        return {};
    auto keeping = std::async(std::launch::async, [] { return capture::PressedShots::shared().keepUnwritten(); });
    waitUntil([&] { return keeping.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kFirstPictureMs);
    return keeping.get();
}

} // namespace

KIPLO_LAB_COMMAND(shutter, "shutter",
                  "[--count N] [--interval S] [--timer SECONDS] [--raw] [--portrait] [--portrait-photo OUT.jpg] [--grab OUT.png]",
                  "the application window; N shutter presses S s apart (1, 1; 0: none, only what earlier runs left) once "
                  "the preview runs, with the self-timer at 0, 3, 5 or 10 s (0), until every photo is saved; --raw stores "
                  "the RAW output first; --portrait turns portrait mode on first; --portrait-photo does too and writes "
                  "the last portrait shot's file")
{
    return shutter(args);
}

int shutter(const QStringList& args)
{
    QStringList rest = args;
    const auto countText = takeOption(rest, "--count");
    const auto intervalText = takeOption(rest, "--interval");
    const auto timerText = takeOption(rest, "--timer");
    const auto grab = takeOption(rest, "--grab");
    const auto portraitPhoto = takeOption(rest, "--portrait-photo");
    const bool portrait = rest.removeAll("--portrait") > 0 || portraitPhoto;
    const bool raw = rest.removeAll("--raw") > 0;
    bool countOk = true, intervalOk = true, timerOk = true;
    const int count = countText ? countText->toInt(&countOk) : 1;
    const double interval = intervalText ? intervalText->toDouble(&intervalOk) : 1.0;
    const int timer = timerText ? timerText->toInt(&timerOk) : 0;
    if (!rest.isEmpty() || !countOk || count < 0 || !intervalOk || !(interval >= 0) || !timerOk
        || Shutter::timerImageName(timer).isEmpty() || (grab && grab->isEmpty()) || (portraitPhoto && portraitPhoto->isEmpty()))
        return usageError("shutter");

    // As the application starts: a home that cannot be written is said once, and the run goes
    // on without its stores (its photos then cannot be kept: the run ends with an error).
    // Otherwise one Kiplo per home: this run finishes what earlier runs left, as the application does.
    std::optional<HomeLock> lock;
    if (const QString unwritable = Paths::documentsWriteProblem(); !unwritable.isEmpty()) {
        Paths::setRunningWithoutStores(unwritable);
        log("⚠️ [Kiplo] The home " + Paths::documents() + " cannot be written: " + unwritable
            + "; Kiplo starts without its stores and keeps nothing of this run");
        std::printf("kiplo-lab shutter: the home cannot be written: %s\n", unwritable.toLocal8Bit().constData());
    } else {
        lock.emplace();
    }
    if (lock && lock->state() == HomeLock::State::heldByAnother) {
        std::printf("kiplo-lab shutter: another Kiplo uses this home\n");
        return 1;
    }
    grantAsAfterOnboarding();
    // The lens picker's stored depth switch: the camera comes up in portrait mode.
    if (portrait)
        UserDefaults::standard().set(CameraSelectViewController::key_depthDataEnable, Value(true));
    if (raw)
        UserDefaults::standard().set("key_option_outputMode", Value(std::int64_t(0)));

    // What became of every photo: the post-capture queue's and the in-place lane's outcomes, this
    // run's presses apart from the photos earlier runs pressed. Photos end in the order pressed:
    // the n-th outcome of this run is the n-th press's, timed from its click.
    Tally pressedNow, pressedBefore;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> pressedAt;
    qint64 lastChangeMs = 0; // the last press or photo ended
    const auto ended = [&](bool gallerySaved, bool librarySaved, bool failure, bool recovered) {
        lastChangeMs = clock.elapsed();
        if (recovered)
            return pressedBefore.add(gallerySaved, librarySaved, failure);
        pressedNow.add(gallerySaved, librarySaved, failure);
        const int n = pressedNow.outcomes;
        if (std::size_t(n) > pressedAt.size())
            return;
        const double seconds = double(clock.elapsed() - pressedAt[std::size_t(n - 1)]) / 1000.0;
        if (librarySaved)
            std::printf("photo %d: press to album %.2f s\n", n, seconds);
        else
            std::printf("photo %d: not in the album (ended after %.2f s)\n", n, seconds);
        std::fflush(stdout);
    };
    auto queued = CaptureProcessingQueue::shared().taskFinished.connect([&](const CaptureProcessingQueue::TaskOutcome& o) {
        ended(o.gallerySaved, o.librarySaved, o.failed, o.recovered);
    });
    auto inPlace = capture::InPlaceLane::shared().jobFinished.connect([&](const capture::InPlaceLane::Outcome& o) {
        ended(o.gallerySaved, o.librarySaved, o.failed, o.recovered);
    });

    ApplicationShell shell;
    shell.launch();
    ViewController* screen = ViewController::instance();
    if (!screen) {
        std::printf("kiplo-lab shutter: error no camera screen\n");
        return 1;
    }

    // The self-timer as the person sets it: the timer button until it shows the wanted time.
    for (int i = 0; i < 4 && screen->parts().shutter.timerTime != timer; ++i)
        screen->outlets().timerButton->click();

    QEventLoop loop;
    QTimer giveUp, presses, watch;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Shots are the presses the capture counted (a press during a long exposure is not one).
    const auto counted = [] { return UserDefaults::standard().optionalInteger("key_takePictureCount").value_or(0); };
    const std::int64_t countedBefore = counted();
    int pressed = 0;
    bool started = false;
    QImage shot;
    const auto press = [&] {
        // As a person would, the next press waits while the shutter is closed or a long
        // exposure runs (the preview frozen under its level guide); the timer tries again at its
        // next tick.
        if (!screen->parts().shutter.shutterEnable || screen->parts().cameraModes.liveCaptureStart) {
            std::printf("kiplo-lab shutter: press %d waits for the shutter\n", pressed + 1);
            std::fflush(stdout);
            return;
        }
        ++pressed;
        // The moment of the press, to compare with the photo's dates.
        std::printf("kiplo-lab shutter: press %d at %s\n", pressed,
                    QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLocal8Bit().constData());
        std::fflush(stdout);
        pressedAt.push_back(clock.elapsed());
        lastChangeMs = clock.elapsed();
        screen->outlets().shutterButton->click();
        if (pressed == count)
            presses.stop();
    };
    QObject::connect(&presses, &QTimer::timeout, press);
    // The run ends once every press is made and nothing has been under way for the settling
    // time: what earlier runs left looked at (photos of theirs being taken again too), no photo
    // awaited or on its way to its road, no exposure collecting, the queue, the lane and the
    // writer idle. Photos and copies held in memory until there is room are not waited for
    // (they count as not written, and what keeps them on disk is left for a later start), nor is
    // anything that stays under way while no photo ends.
    QElapsedTimer quiet;
    std::string stalled;
    // Every frame the preview shows, from the first press on: its gaps while the presses are under
    // way beside those of the settled preview at the end.
    std::vector<double> shownMs;
    double quietFromMs = 0, endMs = 0;
    QObject::connect(screen->filterView, &gpu::ImageView::imageRendered, screen->filterView, [&] {
        if (started)
            shownMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const capture::StillCaptureController& still = screen->parts().shutter.stillCapture();
        const auto* portraits = dynamic_cast<const capture::PortraitCaptureClass13*>(screen->parts().shutter.portraitCapture.get());
        // Only a run that holds the home takes up what earlier runs left, as its start-up begins.
        const bool lookingBack = HomeLock::heldByThisProcess() && !screen->parts().startup.recoveryStarted();
        const bool busy = lookingBack || !screen->parts().shutter.shutterEnable || still.pendingRequests() > 0
                       || still.photosOnTheirWay() > 0 || capture::StillCaptureController::retakesUnderWay() > 0
                       || (portraits && portraits->inProgressCount() > 0)
                       || screen->parts().cameraModes.liveCaptureStart || !CaptureProcessingQueue::shared().isIdle()
                       || !capture::InPlaceLane::shared().isIdle() || !capture::PhotoLibraryWriter::shared().isIdle();
        if (busy && pressed == count && clock.elapsed() - lastChangeMs > kLongestStallMs) {
            stalled = std::string(lookingBack ? " the start-up's look at what earlier runs left" : "")
                    + (still.pendingRequests() > 0 ? " a photo request" : "")
                    + (still.photosOnTheirWay() > 0 ? " a photo on its way" : "")
                    + (capture::StillCaptureController::retakesUnderWay() > 0 ? " a photo of an earlier run taken again" : "")
                    + (!CaptureProcessingQueue::shared().isIdle() ? " the queue" : "")
                    + (!capture::InPlaceLane::shared().isIdle() ? " the in-place lane" : "")
                    + (!capture::PhotoLibraryWriter::shared().isIdle() ? " the library writer" : "");
            if (stalled.empty())
                stalled = " the camera screen";
            watch.stop();
            return loop.quit();
        }
        if (busy || pressed < count || !quiet.isValid()) {
            quiet.start();
            return;
        }
        if (quiet.elapsed() < qint64(kSettleSeconds * 1000))
            return;
        watch.stop();
        quietFromMs = double(clock.elapsed() - quiet.elapsed());
        endMs = double(clock.elapsed());
        // The window as it shows after the last press: live preview, mode indicator back, or
        // the portrait editor with its picture.
        if (grab) {
            if (auto* editor = qobject_cast<PortraitViewController*>(shell.window().navigator().topScreen()))
                waitUntil([&] { return editor->editView && editor->editView->renderImageView
                                       && !editor->editView->renderImageView->displayedImage().isNull(); },
                          kFirstPictureMs);
            shot = grabWindow(shell.window());
        }
        loop.quit();
    });
    // The presses start once the preview shows the camera and the screen holds the orientation
    // its helper reports (its first report comes a moment after the first layout): the first
    // at once, then S s apart.
    QObject::connect(screen->filterView, &gpu::ImageView::imageRendered, screen->filterView, [&] {
        if (started || screen->filterView->displayedImage().isNull()
            || screen->parts().session.deviceOrientation != int(screen->parts().session.deviceOrientationHelper.currentDeviceOrientation()))
            return;
        started = true;
        giveUp.stop();
        if (count > 0)
            press();
        if (pressed < count)
            presses.start(int(interval * 1000));
        watch.start(50);
    });
    giveUp.start(kFirstPictureMs);
    loop.exec();
    presses.stop();
    watch.stop();

    if (!started) {
        std::printf("kiplo-lab shutter: error no picture reached the preview\n");
        return 1;
    }
    const int shots = int(counted() - countedBefore);
    // A portrait shot ends in the portrait editor (or its stand-in), one screen each.
    int editors = 0;
    for (QWidget* shown : shell.window().navigator().presentedScreens())
        editors += shell.window().navigator().nameOf(shown) == "PortraitViewController";
    if (portrait)
        std::printf("portrait editors %d\n", editors);
    // A shot that never reached the gallery, the library, the portrait editor or a failure
    // report failed on its way (or waits in memory for room, kept nowhere).
    const int lost = std::max(0, shots - pressedNow.outcomes - editors);
    const int inMemory = CaptureProcessingQueue::shared().waitingForRoom();
    if (inMemory > 0)
        std::printf("kiplo-lab shutter: %d photo(s) wait in memory for room to keep them\n", inMemory);
    // Presses the disk had no room for are kept now, as the process's end keeps them; a photo
    // that nothing on disk holds even then is lost, and named.
    for (const QUuid& id : keepUnwrittenPresses())
        std::printf("kiplo-lab shutter: photo %s is lost: neither its press nor anything of its road is on disk\n",
                    id.toString(QUuid::WithoutBraces).toLocal8Bit().constData());
    // Album copies (a picture, a RAW shot's DNG) that neither the album nor the disk took: each
    // one is a copy not written by this run, whatever became of its photo's other copies.
    const int copiesInMemory = capture::PhotoLibraryWriter::shared().waitingForRoom();
    if (copiesInMemory > 0)
        std::printf("kiplo-lab shutter: %d album copy(ies) not written: they wait in memory for room\n", copiesInMemory);
    // What stays on disk for a later start to finish (a photo whose copy waits in memory keeps its
    // entry, or its pressed shot): not lost, not done either.
    if (HomeLock::heldByThisProcess())
        if (const LeftForLater left = leftForLater(); left.total() > 0)
            std::printf("kiplo-lab shutter: left for a later start %d (pressed shots %d, captures %d, in-place saves %d, "
                        "library copies %d)\n",
                        left.total(), left.shots, left.captures, left.inPlace, left.library);
    if (!stalled.empty())
        std::printf("kiplo-lab shutter: error nothing ended for %lld s while under way:%s\n",
                    static_cast<long long>(kLongestStallMs / 1000), stalled.c_str());
    std::printf("shots %d, gallery %d, library %d, failed %d, album copies not written %d, peak memory %.0f MB\n", shots,
                pressedNow.gallery, pressedNow.library, pressedNow.failed + lost, copiesInMemory, peakMemoryMb());
    if (pressedBefore.outcomes > 0)
        std::printf("pressed in earlier runs %d, gallery %d, library %d, failed %d\n", pressedBefore.outcomes,
                    pressedBefore.gallery, pressedBefore.library, pressedBefore.failed);
    const int failed = pressedNow.failed + lost + pressedBefore.failed + copiesInMemory + (stalled.empty() ? 0 : 1);
    if (pressed > 0 && endMs > quietFromMs) {
        const Gaps pressing = gapsBetween(shownMs, double(pressedAt.front()), quietFromMs);
        const Gaps idle = gapsBetween(shownMs, quietFromMs, endMs);
        // The press the longest gap came after.
        const auto after = std::upper_bound(pressedAt.begin(), pressedAt.end(), qint64(pressing.longestEndsMs));
        const int afterPress = int(after - pressedAt.begin());
        std::printf("preview: longest gap %.0f ms across %d presses (median %.0f ms, %d frames; it ended %.0f ms after press "
                    "%d); settled: longest %.0f ms (median %.0f ms, %d frames over %.1f s)\n",
                    pressing.longest, pressed, pressing.median, pressing.frames,
                    pressing.longestEndsMs - double(pressedAt[std::size_t(std::max(afterPress, 1) - 1)]), afterPress,
                    idle.longest, idle.median, idle.frames, (endMs - quietFromMs) / 1000.0);
    }
    if (grab && (shot.isNull() || !shot.save(*grab))) {
        std::printf("kiplo-lab shutter: error the window could not be written to %s\n", grab->toLocal8Bit().constData());
        return 1;
    }
    if (screen->videoCamera)
        screen->videoCamera->stop();
    // The file the portrait editor would keep: the photo with its matte inside.
    if (portraitPhoto) {
        const auto data = capture::lastPortraitPhotoData();
        QFile file(*portraitPhoto);
        if (!data || !file.open(QIODevice::WriteOnly) || file.write(*data) != data->size()) {
            std::printf("kiplo-lab shutter: error %s\n", data ? "the portrait photo could not be written"
                                                            : "no portrait shot reached the editor");
            return 1;
        }
        std::printf("portrait photo written to %s\n", portraitPhoto->toLocal8Bit().constData());
    }
    return failed == 0 ? 0 : 1;
}

} // namespace kiplo::lab
