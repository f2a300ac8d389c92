#include "camera/layout/MainLayout.h"

#include "camera/ViewController.h"
#include "camera/film/FilterViewController.h"
#include "camera/layout/LayoutGeometry.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/CameraSelectViewController.h"
#include "controls/BiasSliderView.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "controls/ValueStripValues.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MotionProvider.h"
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiplo {

namespace {

// Widgets sit on whole points: a frame's edges are rounded half up, its size kept.
QRect pointRect(const QRectF& r)
{
    const int x = int(std::floor(r.x() + 0.5)), y = int(std::floor(r.y() + 0.5));
    return QRect(x, y, int(std::lround(r.width())), int(std::lround(r.height())));
}

void place(QWidget* view, const QRectF& frame)
{
    if (view)
        view->setGeometry(pointRect(frame));
}

// The exposure-bias wheel's range: default 0, −4 … 2.5 in steps of 0.1.
constexpr float kBiasDefault = 0, kBiasMinimum = -4, kBiasMaximum = 2.5f, kBiasStep = 0.1f;
// In the shutter column, the mode badge and the saving notice share a place this far above the
// shutter.
constexpr double kBadgeGap = 14;
constexpr double kBadgeHeight = 20;

} // namespace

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
    // 2. The swipes and taps (and, with their part, the shutter's long press) 0.5 s later.
    runOnMainAfter(s.owner(), kGestureDelay, [&s] {
        s.installGestureRecognizers();
        s.installShutterLongPress();
    });
    // 3.
    // A number beyond the field's range stays out of the ratios' range (saturated, not wrapped).
    s.screenSize = int(std::clamp<std::int64_t>(camera_settings::screenSize(), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
    s.autoFocus = camera_settings::autoFocus();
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
    layout::KeptSizes kept;
    if (s.leftMenuWrapper) {
        kept.leftMenuWrapperX = s.leftMenuWrapper->x();
        kept.leftMenuWrapper = s.leftMenuWrapper->size();
    }
    if (s.rightMenu)
        kept.rightMenuWidth = s.rightMenu->width();
    if (s.focusControlView)
        kept.focusControlViewWidth = s.focusControlView->width();
    if (s.ratioLabel)
        kept.ratioLabel = s.ratioLabel->size();
    const layout::CameraLayoutFrames f = layout::cameraLayoutFrames(QSizeF(s.width(), s.height()), kept);

    // 1.
    if (s.mainView)
        log("mainView.frame : " + controls::frameText(s.mainView->geometry()));
    // 2. The camera area.
    place(s.mainView, f.mainView);
    // 3.
    setAlpha(s.saveNotiBtn, 0);
    // 4.
    place(s.leftMenu, f.leftMenu);
    place(s.leftMenuBg, f.leftMenuBg);
    place(s.leftMenuWrapper, f.leftMenuWrapper);
    // 5. The shutter in the column's part beside the camera area, the badge and the notice above.
    place(s.rightMenu, f.rightMenu);
    if (s.rightMenu && s.shutterButton) {
        const double besideX = f.mainView.right() - f.rightMenu.left();
        const QPointF centre(besideX + (f.rightMenu.width() - besideX) / 2, f.rightMenu.height() / 2);
        const QSizeF shutter = s.shutterButton->size();
        place(s.shutterButton, QRectF(centre - QPointF(shutter.width() / 2, shutter.height() / 2), shutter));
        const QPointF badgeCentre(centre.x(), centre.y() - shutter.height() / 2 - kBadgeGap - kBadgeHeight / 2);
        for (QWidget* badge : {static_cast<QWidget*>(s.mode_image), static_cast<QWidget*>(s.saveNotiBtn)})
            if (badge)
                place(badge, QRectF(badgeCentre - QPointF(badge->width() / 2.0, badge->height() / 2.0), badge->size()));
    }
    // 6.
    place(s.autoPanel, f.modePanel);
    place(s.customPanel, f.modePanel);
    // 7.
    place(s.autoCameraInfoLabel, f.autoCameraInfoLabel);
    place(s.autoCameraSpeedInfoLabel, f.autoCameraSpeedInfoLabel);
    // 8.
    if (s.iso_slider) {
        s.iso_slider->setFrame(pointRect(f.iso_slider));
        s.iso_slider->delegate = &s;
        setAlpha(s.iso_slider, 0);
    }
    // 9.
    if (s.shutter_slider) {
        s.shutter_slider->delegate = &s;
        s.shutter_slider->setFrame(pointRect(f.shutter_slider));
        s.shutter_slider->setupView();
        setAlpha(s.shutter_slider, 0);
    }
    // 10.
    if (s.biasSlider) {
        s.biasSlider->setParent(s.customPanel);
        s.biasSlider->delegate = &s;
        s.biasSlider->setFrame(pointRect(f.biasSlider));
        s.biasSlider->show();
        s.biasSlider->setSliderRange(kBiasDefault, kBiasMinimum, kBiasMaximum, kBiasStep);
    }
    // 11.
    if (s.zoomSlider) {
        s.zoomSlider->setParent(s.customPanel);
        s.zoomSlider->delegate = &s;
        place(s.zoomSlider, f.zoomSlider);
        s.zoomSlider->show();
    }
    // 12.
    place(s.bottomView, f.bottomView);
    // 13.
    place(s.focusControlView, f.focusControlView);
    if (s.focusControl && s.focusControlView)
        s.focusControl->setGeometry(s.focusControlView->rect());
    setAlpha(s.focusControlView, 1);
    // 14.
    place(s.ratioLabel, f.ratioLabel);
    // 15.
    place(s.menuView, f.menuView);
    s.mainViewDefalultFrame = f.mainView;
    setAlpha(s.menuView, 0);
    setAlpha(s.portrait_icon, 0);
    // 16. The panels' frames do not depend on the kept sizes.
    setupMainLayoutPanels(f);
}

void MainLayout::setupMainLayoutPanels()
{
    setupMainLayoutPanels(layout::cameraLayoutFrames(QSizeF(screen_.width(), screen_.height())));
}

void MainLayout::setupMainLayoutPanels(const layout::CameraLayoutFrames& f)
{
    ViewController& s = screen_;
    // The views inside the camera area take the root's frames in its coordinates (as placed).
    const QPointF origin = s.mainView ? QPointF(s.mainView->pos()) : f.mainView.topLeft();
    auto inCameraArea = [&](const QRectF& rootFrame) { return rootFrame.translated(-origin); };
    // 1.
    place(s.filterView, inCameraArea(f.filterView));
    // A view not shown yet hears of its new size only when it is shown.
    if (s.filterView)
        s.updatePreviewPixelSize();
    // 2.
    place(s.displayBG, f.displayBG);
    // 3.
    for (QWidget* panel : {s.filterPanel, s.cameraSelectView, s.WBPanel}) {
        setAlpha(panel, 0);
        place(panel, inCameraArea(f.sidePanel));
    }
    if (s.cameraSelectViewController && s.cameraSelectView)
        s.cameraSelectViewController->setGeometry(s.cameraSelectView->rect());
    if (s.filterViewController && s.filterPanel)
        s.filterViewController->setGeometry(s.filterPanel->rect());
    if (WhiteBalanceController* panel = s.whiteBalanceController(); panel && s.WBPanel)
        panel->setGeometry(s.WBPanel->rect());
    // 4.
    place(s.touchArea, f.modePanel);
    // 5. The grid's holder over the preview, letting touches through.
    if (s.gridViewWrapper) {
        s.gridViewWrapper->setAttribute(Qt::WA_TransparentForMouseEvents);
        place(s.gridViewWrapper, inCameraArea(f.filterView));
        s.updateGrid();
    }
    // 6.
    if (s.mainView) {
        s.lensButton = new Lens_Button(s.mainView);
        s.lensButton->setObjectName(QStringLiteral("lensButton"));
        place(s.lensButton, layout::lensButtonFrame(f, QSizeF(s.lensButton->size())));
        s.lensButton->show();
        s.lensButton->raise();
    }
}

} // namespace kiplo
