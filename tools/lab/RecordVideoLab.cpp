// kiplo-lab record-video: the application window over the current home (permissions granted as
// after onboarding; "key_longPressVideo" set to 1 when the home has no value, "key_screenSize"
// from --ratio), and once the preview runs the shutter pressed through the window and held for S
// seconds of recording, then let go. The recorder's lines go to the console as they come; the
// command waits for the photo library's answer and prints "recorded: <library file>" with the
// library's date of it (the recording's start; the press's moment is printed as it happens). With
// --grab OUT.png the window is written just before the release (OUT-recording.png: the running
// indicator) and while the thumbnail shows (OUT.png). Exit 1 when nothing was saved.

#include "camera/ViewController.h"
#include "camera/layout/PreviewControls.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "media/library/PhotoLibrary.h"
#include "lab/Lab.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MotionProvider.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "shell/ApplicationShell.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWindow>

#include <cstdio>

namespace kiplo::lab {

namespace {

// The longest waits: the camera's first picture, and the library's answer after the release.
constexpr int kFirstPictureMs = 15000;
constexpr int kSavedMs = 60000;
// From the long press's start: the window is written once the indicator has counted S seconds,
// and the shutter let go a little later.
constexpr double kGrabAfter = 0.15;
constexpr double kReleaseAfter = 0.25;
constexpr double kThumbnailGrabDelay = 0.5;
// The shutter's long press is installed with the gestures, 0.5 s after the first layout (which
// comes before the first picture).
constexpr int kGesturesInstalledMs = 1000;

QString recordingShotPath(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + "-recording." + (info.suffix().isEmpty() ? "png" : info.suffix()));
}

} // namespace

KIPLO_LAB_COMMAND(recordVideo, "record-video", "[--seconds S] [--ratio 0-3] [--orientation 1-4] [--grab OUT.png]",
                  "the application window with the shutter held for S s (3) of long-press video; prints the "
                  "recorder's lines and \"recorded: <library file>\", exit 1 when nothing was saved")
{
    QStringList rest = args;
    const auto secondsText = takeOption(rest, "--seconds");
    const auto ratioText = takeOption(rest, "--ratio");
    const auto orientationText = takeOption(rest, "--orientation");
    const auto grab = takeOption(rest, "--grab");
    bool secondsOk = true, ratioOk = true, orientationOk = true;
    const double seconds = secondsText ? secondsText->toDouble(&secondsOk) : 3.0;
    const int ratio = ratioText ? ratioText->toInt(&ratioOk) : 0;
    const int orientation = orientationText ? orientationText->toInt(&orientationOk) : 0;
    if (!rest.isEmpty() || !secondsOk || !(seconds > 0 && seconds <= 600) || !ratioOk || ratio < 0 || ratio > 3 ||
        !orientationOk || (orientationText && (orientation < 1 || orientation > 4)) || (grab && grab->isEmpty()))
        return usageError("record-video");

    // One Kiplo per home.
    const HomeLock lock;
    if (lock.state() == HomeLock::State::heldByAnother) {
        std::printf("record-video: another Kiplo uses this home\n");
        return 1;
    }
    grantAsAfterOnboarding();
    auto& defaults = UserDefaults::standard();
    if (!defaults.contains(camera_settings::kLongPressVideoKey))
        camera_settings::longPressVideoSetting() = 1;
    if (ratioText)
        defaults.set("key_screenSize", Value(ratio));
    if (!camera_settings::longPressVideo())
        std::printf("record-video: \"key_longPressVideo\" is not 1 in this home: holding records nothing\n");

    ApplicationShell shell;
    shell.launch();
    ViewController* screen = ViewController::instance();
    if (!screen) {
        std::printf("record-video: error no camera screen\n");
        return 1;
    }
    QWidget& window = shell.window();

    std::optional<capture::RecordingSaveReport> report;
    auto saved = screen->parts().longPressRecording.recordingSaved.connect(
        [&report](const capture::RecordingSaveReport& r) { report = r; });

    if (!waitUntil([&] { return !screen->filterView->displayedImage().isNull(); }, kFirstPictureMs)) {
        std::printf("record-video: error no picture reached the preview\n");
        return 1;
    }
    settle(kGesturesInstalledMs);
    // The device turned once the screen runs (the window's start lays it landscape); the screen
    // hears it from its orientation helper.
    if (orientationText) {
        MotionProvider::shared().setRestingOrientation(DeviceOrientation(orientation));
        if (!waitUntil([&] { return screen->parts().session.deviceOrientation == orientation; }, 3000))
            std::printf("record-video: the screen did not hear the device's orientation %d\n", orientation);
    }
    std::printf("record-video: camera orientation %d, ratio %d\n", screen->parts().session.cameraOrientation.load(), screen->parts().previewControls.screenSize.load());
    std::fflush(stdout);

    // The shutter pressed through the window and held: the long press begins after 0.2 s.
    const QPointF shutter = screen->outlets().shutterButton->mapTo(&window, QPointF(screen->outlets().shutterButton->rect().center()));
    std::printf("record-video: pressed at %s\n",
                QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLocal8Bit().constData());
    std::fflush(stdout);
    sendMouse(window, QEvent::MouseButtonPress, shutter);
    if (!waitUntil([&] { return screen->parts().longPressRecording.isShutterButtonLongPressed.load(); }, 2000))
        std::printf("record-video: the held shutter started no recording\n");
    QElapsedTimer held;
    held.start();
    waitUntil([&] { return held.elapsed() >= qint64((seconds + kGrabAfter) * 1000); }, int(seconds * 1000) + 1000);
    if (grab) {
        const QString path = recordingShotPath(*grab);
        if (!grabWindow(window).save(path))
            std::printf("record-video: error the window could not be written to %s\n", qPrintable(path));
    }
    waitUntil([&] { return held.elapsed() >= qint64((seconds + kReleaseAfter) * 1000); }, 1000);
    sendMouse(window, QEvent::MouseButtonRelease, shutter);
    std::printf("record-video: released after %.2f s\n", double(held.elapsed()) / 1000);
    std::fflush(stdout);

    if (!waitUntil([&] { return report.has_value(); }, kSavedMs)) {
        std::printf("record-video: nothing was saved\n");
        return 1;
    }
    if (grab) {
        QElapsedTimer shown;
        shown.start();
        waitUntil([&] { return screen->parts().longPressRecording.saveVideoThum && alpha(screen->parts().longPressRecording.saveVideoThum) > 0 &&
                               shown.elapsed() >= qint64(kThumbnailGrabDelay * 1000); },
                  3000);
        if (!grabWindow(window).save(*grab))
            std::printf("record-video: error the window could not be written to %s\n", qPrintable(*grab));
    }
    if (screen->videoCamera)
        screen->videoCamera->stop();
    if (!report->saved) {
        std::printf("record-video: not saved: %s\n", report->saveError.c_str());
        return 1;
    }
    const QString libraryFile = newestLibraryVideo();
    const auto asset = media::PhotoLibrary::shared().assetForFile(libraryFile);
    std::printf("recorded: %s dated %s\n", qPrintable(libraryFile),
                asset ? qPrintable(asset->creationDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) : "?");
    return 0;
}

} // namespace kiplo::lab
