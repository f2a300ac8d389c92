// kiplo-lab recorded-video: the recorded-video player over the main window (landscape 844 x 390),
// playing FILE in a loop. With --grab the window, as painted, is written after about 1.5 s of
// playback and the command ends; a file that cannot be played ends it with 1 (after the grab of
// the black screen it shows then).

#include "camera/recording/RecordVideoViewController.h"
#include "lab/Lab.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>

#include <cstdio>

namespace kiplo::lab {

KIPLO_LAB_COMMAND(recordedVideo, "recorded-video", "FILE [--grab OUT.png]",
                  "the recorded-video player on FILE over the main window; --grab writes the painted window "
                  "after 1.5 s of playback and exits")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    if (rest.size() != 1)
        return usageError("recorded-video");
    const QString file = QFileInfo(rest[0]).absoluteFilePath();

    MainWindow window;
    // A plain dark root screen, so that the main window has something of its own beneath the
    // player.
    auto* root = new QWidget();
    root->setStyleSheet("background: #202020");
    window.setRootScreen(root);
    window.resize(844, 390);
    window.show();
    auto* screen = new RecordVideoViewController();
    // Set before presenting, because the player's current item is read right after present()
    // returns.
    screen->videoURL = file;
    window.navigator().present(screen, "RecordVideoViewController");

    const auto& item = screen->player->currentItem();
    // Any status other than unknown ends the wait, so a file that fails is reported at once
    // instead of after the full 10 s.
    const bool settled = waitUntil([&] { return item->status.value() != media::PlayerItemStatus::unknown; }, 10000);
    const bool playable = settled && item->status.value() == media::PlayerItemStatus::readyToPlay;
    if (playable) {
        const auto& asset = *item->asset();
        // The frame rate has three significant digits: 29.97 prints as 30, and 59.94 as 59.9.
        std::printf("recorded-video: %s, %dx%d shown %dx%d, %.2f s, %.3g frames/s, sound %s\n", qPrintable(file),
                    asset.naturalSize().width, asset.naturalSize().height, asset.size().width, asset.size().height,
                    asset.duration().seconds(), asset.frameRate(),
                    !asset.hasAudio() ? "none" : screen->player->playsSound() ? "playing" : "not played (no output)");
    } else {
        // A failed item gives its own error; an item still unknown after the wait has none to
        // give, so the timeout is named instead.
        std::fprintf(stderr, "recorded-video: cannot play %s: %s\n", qPrintable(file),
                     settled ? item->error().c_str() : "it did not load within 10 s");
    }
    // Without --grab the player stays open even on a file that cannot be played, and the exit code
    // is the event loop's.
    if (!grabPath)
        return QApplication::exec();

    QElapsedTimer playing;
    playing.start();
    // The limit lies 100 ms above the condition, so the elapsed time ends the wait and not the
    // timeout.
    waitUntil([&] { return playing.elapsed() >= 1500; }, 1600);
    // Pending paint events are handled first, so the shot shows the latest state.
    QApplication::processEvents();
    // The screen's copy holds the window as displayed. Where the platform gives no such copy the
    // pixmap is null, and the widgets are rendered into one instead.
    QPixmap shot = window.screen() ? window.screen()->grabWindow(window.winId()) : QPixmap();
    if (shot.isNull())
        shot = window.grab();
    const bool saved = shot.save(*grabPath);
    std::printf("recorded-video: time label %s, frames shown %lld, skipped %lld; %s %s\n",
                qPrintable(screen->timeLabel()->text()), static_cast<long long>(screen->player->shownFrames()),
                static_cast<long long>(screen->player->skippedFrames()), saved ? "wrote" : "could not write",
                qPrintable(*grabPath));
    // Both must hold: a shot written for an unplayable file still exits with 1.
    return saved && playable ? 0 : 1;
}

} // namespace kiplo::lab
