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
#include "gpu/ImageView.h"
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
#include <cstdlib>
#include <string>

namespace kiplo::lab {

namespace {

constexpr int kCloseAfterMs = 1000;
constexpr int kReportAfterMs = 2000;
constexpr int kLookEveryMs = 100; // the preview is looked at this often after the close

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

// The camera's preview as the window shows it.
QImage previewShown(QWidget& window, QWidget* preview)
{
    if (!preview)
        return {};
    const QImage shot = grabWindow(window);
    const qreal ratio = shot.devicePixelRatio();
    const QRect area(preview->mapTo(&window, QPoint(0, 0)) * ratio, preview->size() * ratio);
    return shot.copy(area).convertToFormat(QImage::Format_RGB32);
}

// Whether the preview's picture changed from one look to another: by a tenth of a code on
// average, more than a still picture's frames made again differ, less than a tenth of a second of
// the synthetic scene's sway.
bool pictureMoved(const QImage& before, const QImage& after)
{
    if (before.isNull() || before.size() != after.size())
        return false;
    double change = 0;
    for (int y = 0; y < before.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x)
            change += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                      + std::abs(qBlue(a[x]) - qBlue(b[x]));
    }
    return change / (3.0 * before.width() * before.height()) > 0.1;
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
    sinceClose_.start();
    if (screen_.filterView)
        QObject::connect(screen_.filterView, &gpu::ImageView::imageRendered, &screen_,
                         [this] { renderedSinceClose_ = true; });
    QObject::connect(&looks_, &QTimer::timeout, &screen_, [this] { lookAtPreview(); });
    looks_.start(kLookEveryMs);
    QTimer::singleShot(kReportAfterMs, &screen_, [this] {
        looks_.stop();
        const bool running = screen_.videoCamera && screen_.videoCamera->isRunning();
        const std::string moving = movedAfterMs_ ? std::to_string(*movedAfterMs_) + " ms after the close" : "no";
        std::printf("camera-preview: resumed, session running %s, picture moving %s\n", running ? "yes" : "no",
                    moving.c_str());
        std::fflush(stdout);
        finish();
    });
}

void CameraMenuRun::lookAtPreview()
{
    // The first look is at a picture the camera gave after the close, with the screen gone.
    if (!renderedSinceClose_ || (opened_ && opened_->isVisible()))
        return;
    const QImage now = previewShown(window_, screen_.filterView);
    if (lookedAt_.isNull()) {
        lookedAt_ = now;
    } else if (pictureMoved(lookedAt_, now)) {
        movedAfterMs_ = sinceClose_.elapsed();
        looks_.stop();
    }
}

void CameraMenuRun::finish()
{
    finished_ = true;
    if (onFinished_)
        onFinished_();
}

} // namespace kiplo::lab
