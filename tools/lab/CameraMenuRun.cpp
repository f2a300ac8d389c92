#include "lab/CameraMenuRun.h"

#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "camera/ViewController.h"
#include "camera/menu/ModeMenu.h"
#include "camera/menu/ModeMenuTile.h"
#include "camera/session/MidasCamera.h"
#include "collage/grid/CollageView.h"
#include "depth/editor/PhotoDepthEditorSidePanel.h"
#include "depth/editor/PhotoDepthEditorView.h"
#include "editor/photo/VRX_UI.h"
#include "gallery/grid/GalleryView.h"
#include "lab/CameraPreviewLab.h"
#include "lab/Lab.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>

namespace kiplo::lab {

namespace {

constexpr int kCloseAfterMs = 1000;
constexpr int kReportAfterMs = 2000;

// The button with which a screen closes itself.
QWidget* ownCloseButton(QWidget* screen)
{
    if (auto* collage = qobject_cast<CollageView*>(screen))
        return collage->closeButton();
    if (auto* gallery = qobject_cast<GalleryView*>(screen))
        return gallery->closeButton();
    if (auto* depth = qobject_cast<PhotoDepthEditorView*>(screen))
        return depth->sidePanel() ? depth->sidePanel()->closeButton() : nullptr;
    if (auto* editor = screen ? screen->findChild<VRX_UI*>() : nullptr)
        return editor->closeButton();
    // The hub closes through its header button while its tiles show.
    if (auto* hub = screen ? screen->findChild<AiEdit_NavigateView*>() : nullptr)
        return hub->headerButton();
    return nullptr;
}

} // namespace

CameraMenuRun::CameraMenuRun(QWidget& window, ViewController& screen, std::optional<int> tile)
    : window_(window), screen_(screen), tile_(tile)
{
}

void CameraMenuRun::start(std::function<void()> finished)
{
    onFinished_ = std::move(finished);
    // The window in front with the keyboard, as a person's clicks leave it (a display without a
    // window manager activates nothing by itself); the photo editor opens only over such a window.
    window_.activateWindow();
    waitUntil([this] { return window_.isActiveWindow(); }, 1000);
    clickThroughWindow(window_, *screen_.outlets().albumButton);
    QWidget* panel = screen_.parts().modeMenu.popUpMenuView;
    const auto tiles = panel ? panel->findChildren<menu::ModeMenuTile*>(Qt::FindDirectChildrenOnly) : QList<menu::ModeMenuTile*>();
    std::printf("camera-preview: menu %s, %lld tiles\n", panel ? "open" : "not open", static_cast<long long>(tiles.size()));
    std::fflush(stdout);
    if (!tile_ || *tile_ >= tiles.size())
        return finish();

    clickThroughWindow(window_, *tiles[*tile_]);
    Navigator* navigator = Navigator::main();
    opened_ = navigator ? navigator->topScreen() : nullptr;
    std::printf("camera-preview: tile %d opened %s\n", *tile_,
                opened_ ? navigator->nameOf(opened_).toLocal8Bit().constData() : "nothing");
    std::fflush(stdout);
    QTimer::singleShot(kCloseAfterMs, &screen_, [this] { closeOpenedScreen(); });
}

void CameraMenuRun::closeOpenedScreen()
{
    // A picker the screen opened at once (the photo editor without a photo) is cancelled first,
    // as a person would.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        std::printf("camera-preview: cancelled the %s over it\n", dialog->metaObject()->className());
        dialog->reject();
    }
    if (QWidget* close = ownCloseButton(opened_))
        clickThroughWindow(window_, *close);
    else
        std::printf("camera-preview: the opened screen has no close button\n");
    QTimer::singleShot(kReportAfterMs, &screen_, [this] {
        const bool running = screen_.videoCamera && screen_.videoCamera->isRunning();
        std::printf("camera-preview: resumed, session running %s\n", running ? "yes" : "no");
        std::fflush(stdout);
        finish();
    });
}

void CameraMenuRun::finish()
{
    finished_ = true;
    if (onFinished_)
        onFinished_();
}

} // namespace kiplo::lab
