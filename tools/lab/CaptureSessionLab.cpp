// kiplo-lab capture-session: the camera screen's capture-session wrapper built as a camera reset
// builds it, its frames counted on a serial queue for a while, then stopped.
#include "camera/session/MidasCamera.h"
#include "lab/Lab.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace kiplo::lab {

namespace {

using namespace media;

// Tries the enum's values one by one from photo to inputPriority, so the presets between those two
// must stay numbered without gaps. The match on presetName is exact, capitals included; an unknown
// name gives nullopt, which the command answers with its usage text.
std::optional<SessionPreset> presetNamed(const QString& name)
{
    for (int p = int(SessionPreset::photo); p <= int(SessionPreset::inputPriority); ++p)
        if (name == QLatin1String(presetName(SessionPreset(p))))
            return SessionPreset(p);
    return std::nullopt;
}

// An empty list gives an empty vector, not nullopt, so a run without --types passes the check and
// hands configureDevice no types. Order and repeats are kept: "tele,wide,tele" gives three
// entries. One unknown word refuses the whole list, and words are not trimmed, so "wide, tele"
// fails on " tele".
std::optional<std::vector<DeviceType>> typesNamed(const QString& list)
{
    std::vector<DeviceType> out;
    for (const QString& word : list.split(',', Qt::SkipEmptyParts)) {
        if (word == "wide")
            out.push_back(DeviceType::wideAngle);
        else if (word == "tele")
            out.push_back(DeviceType::telephoto);
        else if (word == "ultra")
            out.push_back(DeviceType::ultraWide);
        else
            return std::nullopt;
    }
    return out;
}

// Frames captured within `seconds` of the first one (by their presentation times, so the first
// frame's start-up does not stretch the window).
struct FrameWindow {
    // Guards the fields below: the video delegate writes them on the frame queue while the main
    // thread reads them in the timeout and in the report.
    std::mutex mutex;
    bool started = false;
    // The zero point of the window; it means something once `started` is set.
    MediaTime first;
    Dimensions size;
    int counted = 0;
};

} // namespace

KIPLO_LAB_COMMAND(captureSession, "capture-session",
                  "[--seconds N] [--position back|front] [--preset NAME] [--types wide,tele,ultra]",
                  "builds the camera screen's capture-session wrapper, counts its frames for N s (10) and stops it")
{
    QStringList rest = args;
    const auto secondsText = takeOption(rest, "--seconds");
    const auto positionText = takeOption(rest, "--position");
    const auto presetText = takeOption(rest, "--preset");
    const auto typesText = takeOption(rest, "--types");
    bool ok = true;
    const double seconds = secondsText ? secondsText->toDouble(&ok) : 10.0;
    const auto preset = presetNamed(presetText.value_or("photo"));
    const auto types = typesNamed(typesText.value_or(""));
    const QString positionName = positionText.value_or("back");
    // Written as !(seconds > 0) so that a NaN is refused along with zero and negative numbers.
    if (!rest.isEmpty() || !ok || !(seconds > 0) || !preset || !types || (positionName != "back" && positionName != "front"))
        return usageError("capture-session");
    const DevicePosition position = positionName == "front" ? DevicePosition::front : DevicePosition::back;

    // As a camera reset: construction on position 1, the device, the position written back, the
    // video output on the frame queue, the audio output on the main queue, the start 0.1 s later.
    MidasCamera camera(*preset, DevicePosition::back);
    // A device that cannot be configured ends the run here, before any output or queue exists.
    if (auto configured = camera.configureDevice(position, *types); !configured) {
        std::printf("capture-session: error %s\n", describe(configured.error()).c_str());
        return 1;
    }
    camera.cameraPosition = position;

    DispatchQueue frames("capture-session.frames");
    FrameWindow window;
    camera.enableVideoDataOutput(deliverOn(frames),
                                 SampleBufferDelegate::make([&](CaptureOutput&, const SampleBuffer& buffer, CaptureConnection&) {
                                     const MediaTime pts = buffer.presentationTime();
                                     std::lock_guard lock(window.mutex);
                                     // The first frame fixes the zero point and the size, and arms
                                     // the end of the run. The timer is set through the main queue
                                     // because this code runs on the frame queue, and a QTimer
                                     // needs a thread with a Qt event loop.
                                     if (!window.started) {
                                         window.started = true;
                                         window.first = pts;
                                         window.size = {buffer.imageBuffer().width(), buffer.imageBuffer().height()};
                                         MainQueue::async([seconds] {
                                             // The 50 ms on top let the last frames of the window
                                             // arrive before the loop ends; with 10 s the quit
                                             // comes after 10050 ms.
                                             QTimer::singleShot(int(seconds * 1000) + 50, [] { QApplication::quit(); });
                                         });
                                     }
                                     // A frame exactly `seconds` after the first is outside, and
                                     // the 1e-6 absorbs rounding in the times. At 30 frames a
                                     // second over 10 s, frames 0 to 299 count and frame 300, at
                                     // 10.0 s, does not: 300 in all.
                                     if (pts.seconds() - window.first.seconds() < seconds - 1e-6)
                                         ++window.counted;
                                 }));
    camera.enableAudioDataOutput(deliverOnMainQueue(), SampleBufferDelegate::make([](CaptureOutput&, const SampleBuffer&, CaptureConnection&) {}));
    MainQueue::asyncAfter(0.1, [&camera] { camera.start(); });
    // A camera that never delivers ends the run too.
    QTimer::singleShot(int(seconds * 1000) + 10000, [&window] {
        // Quits only when no frame has come; otherwise the timer armed by the first frame ends the
        // run. With 10 s this check comes at 20 s.
        std::lock_guard lock(window.mutex);
        if (!window.started)
            QApplication::quit();
    });
    QApplication::exec();

    int status = 0;
    {
        // The lock lives in this block so that it is released before the queue is waited for
        // below; a delegate call blocked on the mutex would otherwise keep waitIdle from ending.
        std::lock_guard lock(window.mutex);
        if (!window.started) {
            const auto error = camera.captureSession->lastRuntimeError();
            std::printf("capture-session: error %s\n", error ? error->message.c_str() : "no frames");
            status = 1;
        } else {
            std::printf("capture-session: device %s, preset %s, frame %dx%d\n", camera.videoDevice()->uniqueID().c_str(),
                        presetName(camera.savedPreset), window.size.width, window.size.height);
            // The rate divides by the seconds asked for, not by measured time: 300 frames in 10 s
            // give 30 per second.
            std::printf("capture-session: %d frames in %s s, %s per second, dropped %llu\n", window.counted,
                        toText(seconds).c_str(), toFixed(window.counted / seconds, 2).c_str(),
                        static_cast<unsigned long long>(camera.videoDataOutput->droppedFrameCount()));
        }
    }
    camera.stop();
    // Frame callbacks hold `window` by reference, so the queue has to run dry after the stop and
    // before this function's locals go away.
    frames.waitIdle();
    std::printf("capture-session: inputs left %zu, outputs left %zu\n", camera.captureSession->inputs().size(),
                camera.captureSession->outputs().size());
    return status;
}

} // namespace kiplo::lab
