#include "camera/layout/MainLayout.h"

#include "camera/ViewController.h"
#include "camera/session/CameraSelectViewController.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MotionProvider.h"
#include "platform/UserDefaults.h"
#include "ui/util/ViewAlpha.h"

#include <cmath>

namespace kiplo {

namespace {

// Widgets sit on whole points: a frame's edges are rounded half up, its size kept.
QRect pointRect(const QRectF& r)
{
    const int x = int(std::floor(r.x() + 0.5)), y = int(std::floor(r.y() + 0.5));
    return QRect(x, y, int(std::lround(r.width())), int(std::lround(r.height())));
}

std::string frameText(const QRectF& r)
{
    return "(" + toText(r.x()) + ", " + toText(r.y()) + ", " + toText(r.width()) + ", " + toText(r.height()) + ")";
}

} // namespace

QRectF MainLayout::mainViewFrame(QSizeF size)
{
    const double h = size.height() - 2 * kVerticalMargin;
    const double w = h * 4 / 3;
    const double left = size.width() / 2 - (w + kRightColumn + kLeftColumn) / 2 + kRightShift;
    return QRectF(left, kVerticalMargin, w, h);
}

QRectF MainLayout::filterViewFrame(QSizeF size)
{
    return mainViewFrame(size).adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset);
}

void MainLayout::viewDidLayoutSubviews()
{
    ViewController& s = screen_;
    if (s.layoutSubViewColled)
        return;
    s.layoutSubViewColled = true;
    // 1. The preview draws through the shared render context, filling itself, on black.
    if (s.filterView) {
        s.filterView->setContentMode(gpu::ContentMode::AspectFill);
        s.filterView->setContext(Kiplo_GpuContextHelper::shared().context());
        s.filterView->setBackgroundColor(Qt::black);
    }
    // 2. The gestures and the shutter's long press are installed 0.5 s later by their parts.
    // 3.
    auto& defaults = UserDefaults::standard();
    s.screenSize = int(defaults.integer("key_screenSize"));
    s.autoFocus = defaults.boolValue("key_autoFocus");
    // 4. The layout, then the lens picker laid out inside its area.
    setupMainLayout();
    if (s.cameraSelectViewController)
        s.cameraSelectViewController->viewDidLayoutSubviews();
    // 5.
    s.deviceOrientationHelper.startUpdates(
        s.owner().guard([&s](DeviceOrientation orientation) { s.orientationChanged(int(orientation)); }));
    s.orientationChanged(int(MotionProvider::shared().deviceOrientation()));
}

void MainLayout::setupMainLayout()
{
    ViewController& s = screen_;
    const QSizeF size(s.width(), s.height());
    if (s.mainView)
        log("mainView.frame : " + frameText(s.mainView->geometry()));
    // The camera area, and the preview inside it. The rest of the screen's layout follows as
    // its views land.
    const QRectF frame = mainViewFrame(size);
    s.mainViewDefalultFrame = frame;
    if (s.mainView)
        s.mainView->setGeometry(pointRect(frame));
    const QRectF preview = filterViewFrame(size).translated(-pointRect(frame).topLeft());
    if (s.filterView) {
        s.filterView->setGeometry(pointRect(preview));
        // A view not shown yet hears of its new size only when it is shown.
        s.updatePreviewPixelSize();
    }
    // The lens picker area: the preview's left half, closed.
    if (s.cameraSelectView) {
        s.cameraSelectView->setGeometry(pointRect(QRectF(preview.topLeft(), QSizeF(preview.width() / 2, preview.height()))));
        s.cameraSelectView->raise();
        setAlpha(s.cameraSelectView, 0);
        if (s.cameraSelectViewController)
            s.cameraSelectViewController->setGeometry(s.cameraSelectView->rect());
    }
}

} // namespace kiplo
