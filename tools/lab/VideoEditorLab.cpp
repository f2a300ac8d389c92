// kiplo-lab video-editor: the video editor presented over the main window through presentEditor,
// as the camera screen opens it: on CLIP (as the recorded video's thumbnail does), or without a
// movie (as the mode menu does), when it asks for one at once. Then, in this order: --tab opens
// that tab's panel (--tap N picks the panel's film or print N), --export taps export once the
// movie plays (--grab-progress writes the window with the ring at about 60 %, the export held
// meanwhile), waits for the album save and prints "exported: <album file>" (exit 1 on failure),
// --grab writes the window, --close closes the editor. Each "KiploEditView_Photo_DidDisappear"
// received is printed as that line. With any option the command ends after the last one.
//
// The settings are KIPLO_HOME's when it is set, else those of a home of the command's own; the
// album goes to KIPLO_PICTURES when set, else to a new folder under the temporary folder.

#include "editor/kit/EditorPanelLayer.h"
#include "editor/kit/EditorRenderQueue.h"
#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRXEffectButton.h"
#include "editor/kit/VideoExportProgressView.h"
#include "editor/panels/KiploPrintSettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VRX_Video.h"
#include "lab/Lab.h"
#include "lab/EditorLabWindow.h"
#include "media/video/Exporter.h"
#include "platform/Dispatch.h"
#include "platform/ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace kiplo::lab {

namespace {

constexpr int kTimeoutMs = 120000;

// Holds the video editors' render queue (and with it an export's frames) until released.
class RenderHold {
public:
    void hold()
    {
        editorRenderQueue(EditorRenderQueue::video)->async([state = state_] {
            std::unique_lock lock(state->mutex);
            state->cv.wait(lock, [&] { return state->released; });
        });
    }
    void release()
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->cv.notify_all();
    }
    ~RenderHold() { release(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct ExportWatch : VRXVideoViewModelDelegate {
    bool told = false;
    void videoExportDidFinish(const std::string&) override { told = true; }
};

QString newestAlbumFile()
{
    const QDir album(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO");
    const QStringList files = album.entryList(QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : album.filePath(files.front());
}

} // namespace

KIPLO_LAB_COMMAND(videoEditor, "video-editor",
                  "[CLIP] [--tab TAB] [--tap N] [--export] [--grab-progress OUT.png] [--grab OUT.png] [--close] [--size WxH]",
                  "the video editor over the main window (landscape 844 x 390 unless --size) on CLIP, or asking for a "
                  "movie; --tab opens a panel, --export exports into the album and prints the file, --close closes")
{
    QStringList rest = args;
    const bool doExport = rest.removeAll(QStringLiteral("--export")) > 0;
    const bool close = rest.removeAll(QStringLiteral("--close")) > 0;
    const auto tabText = takeOption(rest, "--tab");
    const auto tapText = takeOption(rest, "--tap");
    const auto grabPath = takeOption(rest, "--grab");
    const auto progressPath = takeOption(rest, "--grab-progress");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(844, 390));
    if (rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith("--")) || !size)
        return usageError("video-editor");
    const std::optional<VRXEffectCategory> tab = tabText ? editorTabNamed(*tabText) : std::nullopt;
    if (tabText && !tab)
        return usageError("video-editor");

    EditorLabWindow stage("kiplo-video-editor", *size);
    MainWindow& window = stage.window;
    const std::optional<QString> clip =
        rest.isEmpty() ? std::nullopt : std::optional(QFileInfo(rest[0]).absoluteFilePath());
    VRX_Video* editor = VRX_Video::presentEditor(clip);
    if (!editor) {
        std::fprintf(stderr, "kiplo-lab: no active main window: the editor was not presented\n");
        return 1;
    }
    if (!tab && !doExport && !close && !grabPath && !progressPath)
        return QApplication::exec();

    VRXVideoViewModel& model = editor->viewModel();
    auto watch = std::make_shared<ExportWatch>();
    model.delegate = watch;
    int status = 0;
    if (clip) {
        if (!waitUntil([&] { return model.isPlaying.value() || (!editor->isReadingVideo() && !model.originalVideo); },
                       kTimeoutMs) ||
            !model.isPlaying.value()) {
            std::printf("no video: %s does not play\n", qPrintable(*clip));
            status = 1;
        }
        settle(800);
    } else {
        settle(500); // the picker it opens at once
    }
    if (tab) {
        editor->toolColumn()->button(*tab)->click();
        settle(300);
        if (tapText) {
            EditorPanel* panel = editor->panelLayer()->panel();
            if (auto* list = dynamic_cast<PresetListPanel*>(panel))
                list->selectPreset(tapText->toInt());
            else if (auto* print = dynamic_cast<KiploPrintSettingView*>(panel))
                print->selectEffect(tapText->toInt());
            else
                std::fprintf(stderr, "the %s panel has no films or prints to tap\n", qPrintable(*tabText));
        }
        settle(600);
    }
    if (doExport && status == 0) {
        editor->exportButton()->click();
        if (!model.isExporting.value()) {
            std::printf("export: nothing to export\n");
            status = 1;
        } else {
            if (progressPath) {
                RenderHold hold;
                const auto session = model.exportSession;
                waitUntil([&] { return !session || session->progress() >= 0.6 || !model.isExporting.value(); }, kTimeoutMs);
                hold.hold();
                settle(400); // the reports so far, and the ring drawn
                if (!writeWindow(window, *progressPath))
                    status = 1;
            }
            const bool ended = waitUntil(
                [&] { return watch->told || (!model.isExporting.value() && model.exportProgress.value() != 1.0f); },
                kTimeoutMs);
            if (!ended) {
                std::fprintf(stderr, "kiplo-lab: the export did not end within %d s\n", kTimeoutMs / 1000);
                status = 1;
            } else if (!watch->told) {
                std::printf("export failed\n");
                status = 1;
            } else if (const auto error = model.saveError.value()) {
                std::printf("export failed: %s\n", error->c_str());
                status = 1;
            } else {
                std::printf("exported: %s\n", qPrintable(newestAlbumFile()));
            }
            settle(800); // the check mark in place
        }
        std::fflush(stdout);
    }
    if (grabPath) {
        editor->saveResult()->finishAnimations();
        editor->exportOverlay()->finishAnimations();
        if (!writeWindow(window, *grabPath))
            status = 1;
    }
    if (close) {
        editor->closeButton()->click();
        settle(300);
    }
    std::fflush(stdout);
    return status;
}

} // namespace kiplo::lab
