// kiplo-lab photo-editor: the photo editor presented over the main window through presentEditor,
// as the camera screen opens it. PHOTO is chosen in the picker the editor opens at once. Then, in
// this order: --tab opens that tab's panel, --save presses save once the processed preview shows
// and prints "saved" or "save failed: <reason>" while the card shows, --grab writes the window,
// --close closes the editor. Each "KiploEditView_Photo_DidDisappear" received is printed as that
// line. With any option the command ends after the last one.
//
// The settings are KIPLO_HOME's when it is set, else those of a home of the command's own; the
// album goes to KIPLO_PICTURES when set, else to a new folder under the temporary folder, which
// is kept and printed.

#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRXEffectButton.h"
#include "editor/photo/VRXViewModel.h"
#include "editor/photo/VRX_UI.h"
#include "gpu/ImageView.h"
#include "lab/Lab.h"
#include "lab/PhotoEditorLab.h"
#include "lab/EditorLabWindow.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>
#include <optional>

namespace kiplo::lab {

namespace {

constexpr int kRenderTimeoutMs = 60000;

} // namespace

int photoEditor(const QStringList& args)
{
    QStringList rest = args;
    const bool save = rest.removeAll(QStringLiteral("--save")) > 0;
    const bool close = rest.removeAll(QStringLiteral("--close")) > 0;
    const auto tabText = takeOption(rest, "--tab");
    const auto grabPath = takeOption(rest, "--grab");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(844, 390));
    if (rest.size() > 1 || (rest.size() == 1 && rest[0].startsWith("--")))
        return usageError("photo-editor");
    const std::optional<VRXEffectCategory> tab = tabText ? editorTabNamed(*tabText) : std::nullopt;
    if (tabText && !tab)
        return usageError("photo-editor");
    if (!size)
        return usageError("photo-editor");

    EditorLabWindow stage("kiplo-photo-editor", *size);
    MainWindow& window = stage.window;

    VRX_UI* editor = VRX_UI::presentEditor();
    if (!editor) {
        std::fprintf(stderr, "kiplo-lab: no active main window: the editor was not presented\n");
        return 1;
    }
    if (!rest.isEmpty()) {
        if (QFileDialog* picker = waitForFileDialog(window)) {
            // Typed into the name field, as a person does (the dialog keeps a focused field as it is
            // when a file is selected in code).
            if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(rest[0]).absoluteFilePath());
            QMetaObject::invokeMethod(picker, "accept");
        } else {
            std::fprintf(stderr, "kiplo-lab: the editor opened no picker\n");
        }
    }
    if (!tab && !save && !close && !grabPath)
        return QApplication::exec();

    VRXViewModel& model = editor->viewModel();
    int status = 0;
    if (!rest.isEmpty()) {
        // The pick read, and the processed preview drawn.
        const bool shown = waitUntil(
            [&] {
                if (editor->picksEnded() < 1)
                    return false;
                return !model.originalImage.value()
                    || (model.resizedImage.value() && !model.isRendering() && editor->previewView()->showsCurrentImage());
            },
            kRenderTimeoutMs);
        if (!model.originalImage.value()) {
            std::printf("no photo: the pick was refused\n");
            status = 1;
        } else if (!shown) {
            std::fprintf(stderr, "kiplo-lab: no processed preview within %d s\n", kRenderTimeoutMs / 1000);
            status = 1;
        }
        settle(300);
    }
    if (tab) {
        editor->toolColumn()->button(*tab)->click();
        settle(600);
    }
    if (save) {
        editor->saveButton()->click();
        if (!model.isSaving.value()) {
            std::printf("save: nothing to save\n");
        } else if (waitUntil([&] { return model.showSaveResult.value(); }, kRenderTimeoutMs)) {
            if (const auto error = model.saveError.value())
                std::printf("save failed: %s\n", error->c_str());
            else
                std::printf("saved\n");
            settle(700); // the card in place
        } else {
            std::fprintf(stderr, "kiplo-lab: the save did not end within %d s\n", kRenderTimeoutMs / 1000);
            status = 1;
        }
        std::fflush(stdout);
    }
    if (grabPath) {
        if (editor->saveResult())
            editor->saveResult()->finishAnimations();
        if (!writeWindow(window, *grabPath))
            status = 1;
    }
    if (close) {
        editor->closeButton()->click();
        settle(200);
    }
    std::fflush(stdout);
    return status;
}

KIPLO_LAB_COMMAND(photoEditor, "photo-editor", "[PHOTO] [--tab TAB] [--save] [--close] [--grab OUT.png] [--size WxH]",
                  "the photo editor over the main window (landscape 844 x 390 unless --size), PHOTO picked first; "
                  "--tab opens a panel, --save saves and prints the outcome, --close closes")
{
    return photoEditor(args);
}

} // namespace kiplo::lab
