// kiplo-lab rnd-video-editor: the older video editor presented over the main window (landscape
// 844 x 390) with a host that prints each of the editor's calls by name ("exportRequested",
// "editorClosed", "saveVideo"); on CLIP, or asking for a movie with its chooser. Once the clip
// plays, in this order: --open taps the menu entry of that title, --frame-ratio N picks ratio
// cell N of the Frame panel (opening it), --compare holds the video (the unedited pictures),
// --seconds S lets it play S seconds (1.5 unless given), --grab writes the window; then it prints
// "render size: WxH", "rebuilds: N", "loops: N" and "playing: 1|0", and --close closes the editor
// and prints "current: none" once no editor is current. Without CLIP, --grab writes the chooser;
// without an option the editor stays open.

#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "gpu/Image.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "media/video/MovieAsset.h"
#include "media/video/Player.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kTimeoutMs = 60000;

struct LabHost : QWidget, Delegate_KiploRND_VideoEditor {
    using QWidget::QWidget;
    void saveVideo(const QString& url) override { say("saveVideo " + url.toStdString()); }
    void exportRequested() override { say("exportRequested"); }
    void editorClosed() override { say("editorClosed"); }
    static void say(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

int menuIndex(const KiploRND_VideoEditor& editor, const QString& title)
{
    const auto& items = editor.menu()->menuItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->title.compare(title, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace

KIPLO_LAB_COMMAND(rndVideoEditor, "rnd-video-editor",
                  "[CLIP] [--open ENTRY] [--frame-ratio N] [--compare] [--seconds S] [--close] [--grab OUT.png]",
                  "the older video editor over the main window on CLIP (or its chooser), a host printing its calls; "
                  "--open taps a menu entry, --frame-ratio picks a Frame ratio, --compare holds the video")
{
    QStringList rest = args;
    const bool compare = rest.removeAll(QStringLiteral("--compare")) > 0;
    const bool close = rest.removeAll(QStringLiteral("--close")) > 0;
    const auto entry = takeOption(rest, "--open");
    const auto ratioText = takeOption(rest, "--frame-ratio");
    const auto secondsText = takeOption(rest, "--seconds");
    const auto grabPath = takeOption(rest, "--grab");
    if (rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith("--")))
        return usageError("rnd-video-editor");
    bool ok = true;
    const int ratio = ratioText ? ratioText->toInt(&ok) : -1;
    const double seconds = secondsText ? secondsText->toDouble(&ok) : 1.5;
    if (!ok || seconds < 0)
        return usageError("rnd-video-editor");

    EditorLabWindow stage("kiplo-rnd-video-editor", QSize(844, 390));
    MainWindow& window = stage.window;
    auto* host = new LabHost(&window);
    const std::optional<QUrl> clip =
        rest.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(QFileInfo(rest[0]).absoluteFilePath()));
    QPointer<KiploRND_VideoEditor> editor = KiploRND_VideoEditor::present(host, clip);
    if (!editor) {
        std::fprintf(stderr, "kiplo-lab: no active main window: the editor was not presented\n");
        return 1;
    }
    const bool anyOption = entry || ratioText || compare || secondsText || close || grabPath;
    if (!anyOption)
        return QApplication::exec();
    if (!clip) {
        // The chooser, as it opens half a second after the editor.
        settle(int(std::max(seconds, 1.0) * 1000));
        return grabPath && !writeWindow(window, *grabPath) ? 1 : 0;
    }

    int status = 0;
    if (!waitUntil([&] { return !editor || (editor->player() && editor->player()->currentFrame()); }, kTimeoutMs) ||
        !editor) {
        std::printf("no video: %s does not play\n", qPrintable(clip->toLocalFile()));
        return 1;
    }
    settle(500);
    if (entry) {
        const int index = menuIndex(*editor, *entry);
        if (index < 0) {
            std::fprintf(stderr, "kiplo-lab: the menu has no entry \"%s\"\n", qPrintable(*entry));
            return 2;
        }
        editor->menu()->selectItem(index);
        settle(600);
    }
    if (ratioText && editor) {
        if (!editor->frameMakerView())
            editor->frameBtnTapped();
        FrameMakerView& frame = *editor->frameMakerView();
        if (ratio < 0 || ratio >= int(frame.ratioOptions.size())) {
            std::fprintf(stderr, "kiplo-lab: the Frame panel has no ratio cell %d\n", ratio);
            return 2;
        }
        frame.selectOption(ratio);
        settle(600);
    }
    if (compare && editor)
        editor->videoViewLongPressed(KiploRND_VideoEditor::HoldState::began);
    settle(int(seconds * 1000));
    if (grabPath && editor && !writeWindow(window, *grabPath))
        status = 1;
    if (editor) {
        const gpu::Size size = editor->currentRenderSize();
        std::printf("render size: %dx%d\n", int(size.width), int(size.height));
        std::printf("rebuilds: %d\n", editor->rebuildCount());
        std::printf("loops: %d\n", editor->loopCount());
        std::printf("playing: %d\n", editor->player() && editor->player()->rate.value() != 0 ? 1 : 0);
        std::fflush(stdout);
    }
    if (compare && editor)
        editor->videoViewLongPressed(KiploRND_VideoEditor::HoldState::ended);
    if (close && editor) {
        editor->menu()->selectItem(menuIndex(*editor, QStringLiteral("Close")));
        waitUntil([&] { return !editor; }, kTimeoutMs);
        if (!KiploRND_VideoEditor::current())
            std::printf("current: none\n");
        else
            status = 1;
    }
    std::fflush(stdout);
    return status;
}

} // namespace kiplo::lab
