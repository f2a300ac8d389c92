#include "camera/layout/MainLayout.h"

#include "camera/film/FilterViewController.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/layout/PreviewControls.h"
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
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <initializer_list>
#include <vector>
#include <cmath>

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
// Stacked in a row, the badge and the notice take the notice's width.
constexpr double kBadgeWidth = 60;
// The settings button lies this far below the shutter.
constexpr double kSettingsGap = 20;

} // namespace

MainLayout::MainLayout(const CameraOutlets& outlets, Peers peers, QWidget& screen, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), screen_(screen), owner_(std::move(owner))
{
}

void MainLayout::viewDidLayoutSubviews()
{
    const CameraOutlets& s = outlets_;
    if (layoutSubViewColled) {
        // A window resized later: the same places for its new size.
        if (screen_.size() == placedAt_)
            return;
        const layout::CameraLayoutFrames f = frames();
        placeViews(f);
        placePanels(f);
        return;
    }
    layoutSubViewColled = true;
    // The preview draws through the shared render context, filling itself, on black.
    if (s.filterView) {
        s.filterView->setContentMode(gpu::ContentMode::AspectFill);
        s.filterView->setContext(Kiplo_GpuContextHelper::shared().context());
        s.filterView->setBackgroundColor(Qt::black);
    }
    // The swipes and taps and the shutter's long press 0.5 s later.
    runOnMainAfter(owner_, kGestureDelay, [this] {
        peers_.touches.installGestureRecognizers();
        peers_.recording.installShutterLongPress();
    });
    // The stored screen ratio and focus setting.
    peers_.preview.setRatio(layout::storedScreenSize());
    peers_.touches.setTapToAutoFocus(camera_settings::autoFocus());
    // The layout, then the lens picker laid out inside its area.
    setupMainLayout();
    if (s.cameraSelectViewController)
        s.cameraSelectViewController->viewDidLayoutSubviews();
    peers_.session.trackDeviceOrientation();
}

layout::KeptSizes MainLayout::readKeptSizes() const
{
    const CameraOutlets& s = outlets_;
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
    const std::vector<QWidget*> buttons = leftMenuButtons();
    if (!buttons.empty()) {
        kept.leftMenuButtons = int(buttons.size());
        kept.leftMenuButtonHeight = buttons.front()->height();
    }
    return kept;
}

layout::CameraLayoutFrames MainLayout::frames() const
{
    return layout::cameraLayoutFrames(QSizeF(screen_.width(), screen_.height()), kept_.value_or(layout::KeptSizes{}));
}

void MainLayout::setupMainLayout()
{
    const CameraOutlets& s = outlets_;
    // The view tree's sizes, before the first placing changes them.
    if (!kept_)
        kept_ = readKeptSizes();
    const layout::CameraLayoutFrames f = frames();

    if (s.mainView)
        log("mainView.frame : " + controls::frameText(s.mainView->geometry()));
    setAlpha(s.saveNotiBtn, 0);
    // The dials report to their delegates; the bias wheel and the zoom dial live in the custom
    // panel.
    if (s.iso_slider)
        s.iso_slider->delegate = &peers_.isoDial;
    if (s.shutter_slider)
        s.shutter_slider->delegate = &peers_.shutterDial;
    if (s.biasSlider) {
        s.biasSlider->setParent(s.customPanel);
        s.biasSlider->delegate = &peers_.biasDial;
    }
    if (s.zoomSlider) {
        s.zoomSlider->setParent(s.customPanel);
        s.zoomSlider->delegate = &peers_.zoomDial;
    }
    placeViews(f);
    // The manual dials start hidden.
    setAlpha(s.iso_slider, 0);
    setAlpha(s.shutter_slider, 0);
    if (s.biasSlider) {
        s.biasSlider->show();
        s.biasSlider->setSliderRange(kBiasDefault, kBiasMinimum, kBiasMaximum, kBiasStep);
    }
    if (s.zoomSlider)
        s.zoomSlider->show();
    setAlpha(s.focusControlView, 1);
    setAlpha(s.menuView, 0);
    setAlpha(s.portrait_icon, 0);
    // The panels' frames do not depend on the kept sizes.
    setupMainLayoutPanels(f);
}

void MainLayout::placeViews(const layout::CameraLayoutFrames& f)
{
    const CameraOutlets& s = outlets_;
    placedAt_ = screen_.size();
    // The camera area and the left column.
    place(s.mainView, f.mainView);
    mainViewDefalultFrame = f.mainView;
    place(s.leftMenu, f.leftMenu);
    place(s.leftMenuBg, f.leftMenuBg);
    place(s.leftMenuWrapper, f.leftMenuWrapper);
    placeLeftMenuButtons(f);
    place(s.rightMenu, f.rightMenu);
    placeShutterColumn(f);
    // The mode panels with their readouts and dials.
    place(s.autoPanel, f.modePanel);
    place(s.customPanel, f.modePanel);
    place(s.autoCameraSpeedInfoLabel, f.autoCameraSpeedInfoLabel);
    if (s.iso_slider)
        s.iso_slider->setFrame(pointRect(f.iso_slider));
    if (s.shutter_slider) {
        s.shutter_slider->setFrame(pointRect(f.shutter_slider));
        s.shutter_slider->setupView();
    }
    if (s.biasSlider)
        s.biasSlider->setFrame(pointRect(f.biasSlider));
    place(s.zoomSlider, f.zoomSlider);
    // The bottom bar, the focus strip, the ratio label and the menu's place.
    place(s.bottomView, f.bottomView);
    place(s.focusControlView, f.focusControlView);
    if (s.focusControl && s.focusControlView)
        s.focusControl->setGeometry(s.focusControlView->rect());
    place(s.ratioLabel, f.ratioLabel);
    place(s.menuView, f.menuView);
}

void MainLayout::placeIsoReadout(const layout::CameraLayoutFrames& f)
{
    const CameraOutlets& s = outlets_;
    if (!s.autoCameraInfoLabel)
        return;
    bool open = false;
    for (QWidget* panel : {s.filterPanel, s.cameraSelectView, s.WBPanel})
        open = open || (panel && alpha(panel) == 1);
    const QRectF at = layout::isoReadoutFrame(f, open);
    s.autoCameraInfoLabel->setVisible(!at.isEmpty());
    if (!at.isEmpty())
        place(s.autoCameraInfoLabel, at);
}

std::vector<QWidget*> MainLayout::leftMenuButtons() const
{
    const CameraOutlets& s = outlets_;
    std::vector<QWidget*> buttons;
    for (QWidget* button : std::initializer_list<QWidget*>{s.filterBtn, s.wbBtn, s.cameraFrontBtn, s.flashBtn, s.dateBtn,
                                                           s.faceEffectBtn, s.timerButton, s.modeBtn, s.albumButton})
        if (button)
            buttons.push_back(button);
    return buttons;
}

void MainLayout::placeLeftMenuButtons(const layout::CameraLayoutFrames& f)
{
    // Beside the camera area the buttons lie one under the other as the view tree made them;
    // stacked under it, side by side.
    const std::vector<QWidget*> buttons = leftMenuButtons();
    const layout::KeptSizes kept = kept_.value_or(layout::KeptSizes{});
    const QSizeF size = f.stacked ? f.leftMenuButton : QSizeF(kept.leftMenuWrapper.width(), kept.leftMenuButtonHeight);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const QPointF at = f.stacked ? QPointF(double(i) * size.width(), 0) : QPointF(0, double(i) * size.height());
        const QRect frame = pointRect(QRectF(at, size));
        // The buttons are made at a fixed size.
        buttons[i]->setFixedSize(frame.size());
        buttons[i]->setGeometry(frame);
    }
}

void MainLayout::placeShutterColumn(const layout::CameraLayoutFrames& f)
{
    const CameraOutlets& s = outlets_;
    if (!s.rightMenu || !s.shutterButton)
        return;
    const auto placeAt = [](QWidget* view, QPointF at) {
        if (view)
            place(view, QRectF(at - QPointF(view->width() / 2.0, view->height() / 2.0), view->size()));
    };
    const QSizeF shutter = s.shutterButton->size();
    if (f.stacked) {
        // In the shutter's row: the badge and the notice on its left, the settings button on its
        // right.
        const QPointF centre(f.rightMenu.width() / 2, f.rightMenu.height() / 2);
        place(s.shutterButton, QRectF(centre - QPointF(shutter.width() / 2, shutter.height() / 2), shutter));
        const double side = shutter.width() / 2 + kSettingsGap;
        const QPointF badgeCentre(centre.x() - side - kBadgeWidth / 2, centre.y());
        placeAt(s.mode_image, badgeCentre);
        placeAt(s.saveNotiBtn, badgeCentre);
        if (s.menuBtn)
            placeAt(s.menuBtn, centre + QPointF(side + s.menuBtn->width() / 2.0, 0));
        return;
    }
    // The shutter in the column's part beside the camera area, the badge and the notice above,
    // the settings button below.
    const double besideX = f.mainView.right() - f.rightMenu.left();
    const QPointF centre(besideX + (f.rightMenu.width() - besideX) / 2, f.rightMenu.height() / 2);
    place(s.shutterButton, QRectF(centre - QPointF(shutter.width() / 2, shutter.height() / 2), shutter));
    const QPointF badgeCentre(centre.x(), centre.y() - shutter.height() / 2 - kBadgeGap - kBadgeHeight / 2);
    placeAt(s.mode_image, badgeCentre);
    placeAt(s.saveNotiBtn, badgeCentre);
    if (s.menuBtn)
        placeAt(s.menuBtn, centre + QPointF(0, shutter.height() / 2 + kSettingsGap + s.menuBtn->height() / 2.0));
}

void MainLayout::setupMainLayoutPanels(const layout::CameraLayoutFrames& f)
{
    const CameraOutlets& s = outlets_;
    // The side panels start closed.
    for (QWidget* panel : {s.filterPanel, s.cameraSelectView, s.WBPanel})
        setAlpha(panel, 0);
    // The grid's holder lets touches through.
    if (s.gridViewWrapper)
        s.gridViewWrapper->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (s.mainView) {
        lensButton = new Lens_Button(s.mainView);
        lensButton->setObjectName(QStringLiteral("lensButton"));
        lensButton->show();
    }
    placePanels(f);
    if (lensButton)
        lensButton->raise();
}

void MainLayout::placePanels(const layout::CameraLayoutFrames& f)
{
    const CameraOutlets& s = outlets_;
    // The views inside the camera area take the root's frames in its coordinates (as placed).
    const QPointF origin = s.mainView ? QPointF(s.mainView->pos()) : f.mainView.topLeft();
    auto inCameraArea = [&](const QRectF& rootFrame) { return rootFrame.translated(-origin); };
    place(s.filterView, inCameraArea(f.filterView));
    // A view not shown yet hears of its new size only when it is shown.
    if (s.filterView)
        peers_.frames.updatePreviewPixelSize();
    place(s.displayBG, f.displayBG);
    // The side panels over the preview's left half. Their corner in the camera area is the
    // preview's at every size, where a panel's slide starts and ends.
    for (QWidget* panel : {s.filterPanel, s.cameraSelectView, s.WBPanel})
        place(panel, inCameraArea(f.sidePanel));
    if (s.cameraSelectViewController && s.cameraSelectView)
        s.cameraSelectViewController->setGeometry(s.cameraSelectView->rect());
    if (s.filterViewController && s.filterPanel)
        s.filterViewController->setGeometry(s.filterPanel->rect());
    if (s.whiteBalancePanel && s.WBPanel)
        s.whiteBalancePanel->setGeometry(s.WBPanel->rect());
    placeIsoReadout(f);
    place(s.touchArea, f.modePanel);
    // The grid's holder over the preview.
    if (s.gridViewWrapper) {
        place(s.gridViewWrapper, inCameraArea(f.filterView));
        peers_.preview.updateGrid();
    }
    if (lensButton)
        place(lensButton, layout::lensButtonFrame(f, QSizeF(lensButton->size())));
}

} // namespace kiplo
