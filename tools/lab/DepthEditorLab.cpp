// kiplo-lab depth-editor: the photo depth editor presented over the main window, as the camera
// screen's depth-editor button presents it. PHOTO is the first pick; without the bundle's depth
// model the stand-in gradient drives the blur. With --grab the window is written once the first
// render shows (or after 30 s) and the command ends; a photo that cannot be read ends it at once.

#include "depth/editor/PhotoDepthEditorView.h"
#include "depth/editor/PhotoDepthEditorViewModel.h"
#include "lab/Lab.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace kiplo::lab {

KIPLO_LAB_COMMAND(depthEditor, "depth-editor", "[PHOTO] [--size WxH] [--focus X,Y] [--grab OUT.png]",
                  "the photo depth editor over the main window (landscape 844 x 390 unless --size); --focus taps "
                  "a normalised point of the photo")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const std::optional<QSize> size = takeSizeOption(rest, QSize(844, 390));
    const auto focusText = takeOption(rest, "--focus");
    if (rest.size() > 1 || (rest.size() == 1 && !QFileInfo(rest[0]).isFile()))
        return usageError("depth-editor");
    if (!size)
        return usageError("depth-editor");
    std::optional<QPointF> focus;
    if (focusText) {
        const auto parts = focusText->split(',');
        if (parts.size() != 2)
            return usageError("depth-editor");
        focus = QPointF(parts[0].toDouble(), parts[1].toDouble());
    }
    if (!rest.isEmpty())
        if (const auto why = unreadablePhoto(rest[0])) {
            std::fprintf(stderr, "kiplo-lab: %s\n", qPrintable(*why));
            return 1;
        }

    MainWindow window;
    auto* camera = new QWidget();
    camera->setStyleSheet("background: #202020");
    window.setRootScreen(camera);
    window.resize(*size);
    window.show();
    PhotoDepthEditorView* editor = PhotoDepthEditorView::present(window.navigator());
    if (!rest.isEmpty())
        editor->setSelectedPhoto(rest[0]);
    if (!grabPath)
        return QApplication::exec();

    PhotoDepthEditorViewModel& model = editor->viewModel();
    auto waitForRender = [&] {
        QElapsedTimer timer;
        timer.start();
        return waitUntil(
            [&] {
                return rest.isEmpty() ? timer.elapsed() > 1000 : (!model.processedImage().isNull() && !model.isProcessing());
            },
            30000);
    };
    bool shown = waitForRender();
    if (shown && focus) {
        const QRectF frame = editor->pictureFrame();
        editor->tap(frame.topLeft() + QPointF(focus->x() * frame.width(), focus->y() * frame.height()));
        shown = waitForRender();
    }
    // Let the animations and the screen copy settle.
    settle(600);
    editor->finishAnimations();
    QApplication::processEvents();
    if (!shown)
        std::fprintf(stderr, "kiplo-lab: no render showed within 30 s\n");
    const bool saved = window.grab().save(*grabPath);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
    return saved && shown ? 0 : 1;
}

} // namespace kiplo::lab
