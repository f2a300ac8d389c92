// kiplo-lab rnd-video-export CLIP: the application's window with the camera screen as the host
// of the older video editor on CLIP (the editor kept in the screen's videoEditor, as the screen
// keeps the editor it opens). Once the clip plays, --frame-ratio N picks the Frame panel's ratio
// cell N, then Save: the camera screen starts the export through the editor it keeps. Prints
// "rnd-video-export: progress <label text>" for each new percentage, "exported: <library file>"
// after the camera screen's save, "rnd-video-export: cancelled" (--cancel-at P: Cancel once the
// label reaches P) or "rnd-video-export: failed <reason>". --twice saves again as soon as the
// first export ends. --grab writes the window with the overlay at about 40 %. Exit 0 when each
// export ended as asked.

#include "camera/ViewController.h"
#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "effectview/video/VideoExportProgressView.h"
#include "lab/Lab.h"
#include "media/video/Player.h"
#include "platform/HomeLock.h"
#include "shell/ApplicationShell.h"
#include "ui/controls/AlertOverlay.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kTimeoutMs = 180000;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

KIPLO_LAB_COMMAND(rndVideoExport, "rnd-video-export", "CLIP [--frame-ratio N] [--cancel-at P] [--twice] [--grab OUT.png]",
                  "the camera screen hosting the older video editor on CLIP; Save exports through the editor it keeps "
                  "and the screen saves the file into the library; prints the progress and the outcome")
{
    QStringList rest = args;
    const bool twice = rest.removeAll(QStringLiteral("--twice")) > 0;
    const auto ratioText = takeOption(rest, "--frame-ratio");
    const auto cancelText = takeOption(rest, "--cancel-at");
    const auto grabPath = takeOption(rest, "--grab");
    bool ok = true;
    const int ratio = ratioText ? ratioText->toInt(&ok) : -1;
    const int cancelAt = cancelText && ok ? cancelText->toInt(&ok) : -1;
    if (rest.size() != 1 || rest[0].startsWith("--") || !ok)
        return usageError("rnd-video-export");
    const QString clip = QFileInfo(rest[0]).absoluteFilePath();
    if (!QFileInfo::exists(clip)) {
        say("rnd-video-export: failed no file at " + clip);
        return 1;
    }

    const HomeLock lock;
    if (lock.state() == HomeLock::State::heldByAnother) {
        say("rnd-video-export: another Kiplo uses this home");
        return 1;
    }
    grantAsAfterOnboarding();
    ApplicationShell shell;
    shell.launch();
    ViewController* screen = ViewController::instance();
    if (!screen) {
        say("rnd-video-export: failed no camera screen");
        return 1;
    }
    QWidget& window = shell.window();
    settle(800);
    QPointer<KiploRND_VideoEditor> editor = KiploRND_VideoEditor::present(screen, QUrl::fromLocalFile(clip));
    if (!editor || editor->delegate != screen) {
        say("rnd-video-export: failed the editor was not presented over the camera screen");
        return 1;
    }
    screen->parts().screenControls.videoEditor = editor;
    if (!waitUntil([&] { return !editor || (editor->player() && editor->player()->currentFrame()); }, 60000) ||
        !editor) {
        say("rnd-video-export: failed " + clip + " does not play");
        return 1;
    }
    settle(500);
    if (ratio >= 0) {
        editor->frameBtnTapped();
        FrameMakerView& frame = *editor->frameMakerView();
        if (ratio >= int(frame.ratioOptions.size()))
            return usageError("rnd-video-export");
        frame.selectOption(ratio);
        waitUntil([&] { return editor->rebuildCount() > 0; }, 10000);
        settle(300);
    }

    int status = 0;
    const int exports = twice ? 2 : 1;
    for (int round = 0; round < exports && editor; ++round) {
        const int save = [&] {
            const auto& items = editor->menu()->menuItems();
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i]->title == QLatin1String("Save"))
                    return int(i);
            return -1;
        }();
        const QString libraryBefore = newestLibraryVideo();
        editor->menu()->selectItem(save); // the camera screen answers with the export
        if (!editor->isExporting()) {
            say("rnd-video-export: failed nothing was exported");
            return 1;
        }
        QLabel* label = editor->videoExportProgressView()->progressLabel();
        QString shown;
        bool grabbed = false, cancelled = false;
        const bool ended = waitUntil(
            [&] {
                if (!editor)
                    return true;
                if (label->text() != shown) {
                    shown = label->text();
                    say("rnd-video-export: progress " + shown);
                }
                const int percent = digitsOnly(shown).toInt();
                if (grabPath && !grabbed && percent >= 40) {
                    grabbed = true;
                    if (!writeWindow(window, *grabPath))
                        status = 1;
                }
                if (cancelAt >= 0 && !cancelled && percent >= cancelAt) {
                    cancelled = true;
                    editor->videoExportProgressView()->cancelButtonTapped();
                    say("rnd-video-export: cancelled");
                }
                return !editor->isExporting();
            },
            kTimeoutMs);
        if (!ended || !editor) {
            say("rnd-video-export: failed the export did not end");
            return 1;
        }
        if (cancelled) {
            settle(500);
            continue;
        }
        if (const auto alerts = editor->findChildren<AlertOverlay*>(); !alerts.isEmpty()) {
            say("rnd-video-export: failed " + alerts.back()->message());
            status = 1;
            continue;
        }
        // The camera screen saves the file into the library, then removes it.
        const QString file = editor->exportFile();
        const bool saved = waitUntil([&] { return newestLibraryVideo() != libraryBefore && !QFileInfo::exists(file); },
                                     60000);
        if (!saved) {
            say("rnd-video-export: failed the library did not take " + file);
            status = 1;
            continue;
        }
        say("exported: " + newestLibraryVideo());
    }
    settle(500);
    return status;
}

} // namespace kiplo::lab
