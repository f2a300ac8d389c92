/*
 * Turns the camera screen's touches into actions on the shutter, the panels, the films and the
 * capture device. Shutter presses may wait for the self-timer; sliders store an opacity and
 * refresh the picture; drags on two surfaces become film swipes or focus taps. A tap first closes
 * an open side panel, then draws a focus mark and passes a normalized point to automatic or manual
 * focus. A panel's opacity doubles as its open state, so toggles and taps both read it. Delayed
 * steps run on the main thread under the owner guard and look shared state up again when they
 * fire.
 */
#include "camera/screen/ScreenControls.h"

#include "camera/film/FilterViewController.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/layout/LayoutGeometry.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/MidasCamera.h"
#include "controls/CustomSlider_edit.h"
#include "core/album/FileUtil.h"
#include "core/settings/CameraSettings.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Bundle.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/Paths.h"
#include "ui/controls/Animation.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/controls/DragTracker.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"
#include "ui/util/ViewUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// The focus mark's shrink and fade, played on the mark itself.
class FocusMarkAnimation : public QObject {
public:
    // A child of the mark, so deleting the mark also ends both animations before their lambdas
    // could reach it. The object name set here is the one animationOf() searches for, and the two
    // must stay equal.
    explicit FocusMarkAnimation(BundleImageView* mark) : QObject(mark), mark_(mark)
    {
        setObjectName(QStringLiteral("focusMarkAnimation"));
        scale_.setObjectName(QStringLiteral("scale"));
        alpha_.setObjectName(QStringLiteral("alpha"));
        connect(&scale_, &AnimatedValue::changed, this, [this](double s) { mark_->setScale(s); });
        connect(&alpha_, &AnimatedValue::changed, this, [this](double a) { setAlpha(mark_, a); });
    }
    AnimatedValue& scale() { return scale_; }
    AnimatedValue& alpha() { return alpha_; }

private:
    BundleImageView* mark_;
    AnimatedValue scale_{1, this};
    AnimatedValue alpha_{1, this};
};

FocusMarkAnimation* animationOf(BundleImageView* mark)
{
    return mark ? mark->findChild<FocusMarkAnimation*>(QStringLiteral("focusMarkAnimation"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

// The host is kept by reference and must outlive this object. The guard goes with delayed and
// observed work whose lambdas capture this, which must not run once the owner is gone.
ScreenControls::ScreenControls(const CameraOutlets& outlets, Peers peers, QWidget& host, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), host_(host), owner_(std::move(owner))
{
}

// ---- self-timer and opacities

void ScreenControls::followSettings()
{
    // The new tap mode applies at once, while the camera reset waits for the settings delay. Both
    // the observer and the delayed call depend on the owner.
    autoFocus_ = observeKey(owner_, settings_keys::kAutoFocus, [this] {
        setTapToAutoFocus(camera_settings::autoFocus());
        runOnMainAfter(owner_, ResetSteps::kSettingResetDelay, [this] { peers_.reset.needCameraReset(); });
    });
}

void ScreenControls::touch_capture()
{
    log("touch_capture");
    ShutterControl& shutter = peers_.shutter;
    const double timer = shutter.timerSeconds();
    if (timer != 0) {
        const QRectF frame(host_.width() / 2.0 - kCountdownSide / 2, host_.height() / 2.0 - kCountdownSide / 2,
                           kCountdownSide, kCountdownSide);
        CountdownTimerView* shown =
            shutter.startCountdown(&host_, frame, QStringLiteral("HelveticaNeue-Light"), kCountdownFontSize);
        // The guard here belongs to the countdown view, not to the screen, because the callback
        // uses the view itself. Ending the countdown just drops the view; the picture is taken by
        // the separate timer below.
        shown->timerDidEnd = OwnerGuard(shown).guard([&shutter, shown] { shutter.dropCountdown(shown); });
    }
    // With a timer of 3 the picture comes 3 seconds after the touch; with 0 it goes through the
    // same call without a wait. The clamp keeps a negative setting from becoming a negative delay.
    runOnMainAfter(owner_, std::max(0.0, timer), [&shutter] { shutter.takePicture(); });
}

void ScreenControls::applyOpacity(CustomSlider_edit& slider, float& stored, const char* line, bool refreshAgain)
{
    // Worked in double, so that 0.456 becomes the float nearest 0.46 (and prints so).
    slider.setValue(float(std::round(double(slider.value()) / 0.01) * 0.01));
    // Exact float comparison works because both sides went through the same rounding. After 0.333
    // is stored as 0.33, a move to 0.334 also rounds to 0.33 and returns here, so tiny drags cost
    // no refresh.
    if (stored == slider.value())
        return;
    stored = slider.value();
    peers_.screen.refreshScreenRatio();
    print(line, stored);
    if (refreshAgain)
        peers_.screen.refreshScreenRatio();
}

void ScreenControls::change_filterOpacity(CustomSlider_edit& slider)
{
    applyOpacity(slider, filterOpacity, "change_filterOpacity >>", false);
}

void ScreenControls::chage_effectOpacity(CustomSlider_edit& slider)
{
    applyOpacity(slider, effectOpacity, "effect Opacity >>", true);
}

// ---- panels

void ScreenControls::slidePanel(QWidget* panel, bool open)
{
    if (!panel)
        return;
    if (open) {
        panel->raise();
        // The panel is put at its closed offset before the slide starts, so it comes in from there
        // even if something left it elsewhere. The slide's target opacity, 1 or 0, is what the
        // toggles later read as open or closed.
        setSlideOffset(panel, kPanelSlide);
        slideView(panel, 1, 0, AnimationCurve::easeIn(kPanelSeconds));
    } else {
        slideView(panel, 0, kPanelSlide, AnimationCurve::easeOut(kPanelSeconds));
    }
    if (QLabel* readout = outlets_.autoCameraInfoLabel) {
        const layout::CameraLayoutFrames f = layout::cameraLayoutFrames(QSizeF(host_.width(), host_.height()));
        // The readout's place depends on whether a panel is open, so it is worked out again on
        // each slide. An empty frame means there is no place for it: it is hidden and keeps its
        // old geometry.
        const QRectF at = layout::isoReadoutFrame(f, open);
        readout->setVisible(!at.isEmpty());
        if (!at.isEmpty())
            readout->setGeometry(at.toRect());
    }
}

void ScreenControls::touch_cameraFront()
{
    const CameraOutlets& o = outlets_;
    log("touch_cameraFront");
    // The film panel never opens here (it stays transparent; the film button shows the film
    // popup, which this leaves alone); the white-balance panel closes.
    if (alpha(o.WBPanel) == 1)
        touch_WBBtn();
    // Read after the white-balance panel was dealt with, and from this panel's opacity alone:
    // anything but 1, a half-faded panel included, counts as closed and opens it. Volume touches
    // get the opposite state.
    const bool open = alpha(o.cameraSelectView) != 1;
    peers_.session.setVolumeTouchEnable(!open);
    slidePanel(o.cameraSelectView, open);
}

void ScreenControls::touch_WBBtn()
{
    const CameraOutlets& o = outlets_;
    if (peers_.session.depthModeOn()) {
        // The notice is created only when there is a main view to parent it, since that parent
        // owns it. Neither panel changes in depth mode.
        if (o.mainView)
            (new TextNotice(QStringLiteral("Portrait mode off to use it.")))->setParent(o.mainView);
        return;
    }
    if (alpha(o.cameraSelectView) == 1)
        touch_cameraFront();
    if (alpha(o.WBPanel) != 1) {
        // The controller is toggled on opening only, ahead of the slide; closing just slides the
        // panel away.
        if (WhiteBalanceController* panel = o.whiteBalancePanel)
            panel->togglePanel();
        slidePanel(o.WBPanel, true);
    } else {
        slidePanel(o.WBPanel, false);
    }
}

// ---- gestures

SwipeDirection ScreenControls::swipeDirection(QPointF t)
{
    const double dx = std::abs(t.x()), dy = std::abs(t.y());
    // The longer axis must reach the swipe length, and it alone gives the direction. For a long
    // enough drag, (-90, 40) is left because 90 > 40, while an exact diagonal such as (50, 50)
    // counts as vertical and gives down, y growing downwards.
    if (std::max(dx, dy) < kSwipeLength)
        return SwipeDirection::none;
    if (dx > dy)
        return t.x() > 0 ? SwipeDirection::right : SwipeDirection::left;
    return t.y() > 0 ? SwipeDirection::down : SwipeDirection::up;
}

// Swipes and taps on one surface, as the platform's recognisers report them.
void ScreenControls::installSwipesAndTap(QWidget* surface)
{
    if (!surface)
        return;
    DragTrackerOptions options;
    options.axis = DragAxis::free;
    options.threshold = 10;
    DragHandlers handlers;
    handlers.translationEnded = [this](QPointF translation) {
        const SwipeDirection direction = swipeDirection(translation);
        if (direction != SwipeDirection::none)
            handleGesture(direction);
    };
    handlers.tapped = [this, surface](QPointF point) {
        // The tap arrives in the surface's coordinates, but the mark and the focus point are
        // measured in the preview's, so it is converted through global coordinates. Without a
        // preview the raw point does no harm: handleTap() then only closes panels.
        gpu::ImageView* preview = outlets_.filterView;
        handleTap(preview ? preview->mapFromGlobal(surface->mapToGlobal(point)) : point);
    };
    GestureWatcher::of(surface).trackDrags(options, handlers);
}

void ScreenControls::installGestureRecognizers()
{
    installSwipesAndTap(outlets_.touchArea);
    installSwipesAndTap(outlets_.customPanel);
}

void ScreenControls::handleGesture(SwipeDirection direction)
{
    // Vertical swipes are recognised but change nothing. A swipe to the right goes back one film,
    // to the left forward one.
    FilterViewController* films = outlets_.filterViewController;
    if (direction == SwipeDirection::right) {
        log("Swipe Right");
        if (films)
            films->selectPreviousFilm();
    } else if (direction == SwipeDirection::left) {
        log("Swipe Left");
        if (films)
            films->selectNextFilm();
    }
}

// Scales a preview position to the device's 0 to 1 range, mirroring y for a camera that isn't the
// back one. In a 400 × 600 preview, (100, 150) gives (0.25, 0.25) for the back camera and (0.25,
// 0.75) otherwise. Empty bounds give the centre, which avoids a division by zero, and the clamp
// covers taps beside the preview.
media::PointF ScreenControls::pointOfInterest(QPointF location, QSizeF bounds, bool backCamera)
{
    if (bounds.isEmpty())
        return {0.5, 0.5};
    const double x = location.x() / bounds.width();
    const double y = location.y() / bounds.height();
    return {std::clamp(x, 0.0, 1.0), std::clamp(backCamera ? y : 1 - y, 0.0, 1.0)};
}

void ScreenControls::handleTap(QPointF location)
{
    const CameraOutlets& o = outlets_;
    log("handleTap");
    // The side panels close; the film panel never opens (see touch_cameraFront).
    if (alpha(o.WBPanel) == 1)
        touch_WBBtn();
    if (alpha(o.cameraSelectView) == 1)
        touch_cameraFront();
    if (!o.filterView)
        return;
    // One mark at a time: the new one takes the pending settle and fade.
    const QSizeF bounds = o.filterView->size();
    // Deleting the old mark takes its child animation along, so two marks never fade side by side.
    delete focusImg;
    auto* mark = new BundleImageView(QStringLiteral("focusImg"), o.filterView);
    // The mark lies over the preview, and without this it would catch the next tap at the same
    // spot.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setGeometry(QRectF(location - QPointF(kFocusMarkSize.width() / 2, kFocusMarkSize.height() / 2), kFocusMarkSize).toRect());
    mark->show();
    mark->raise();
    focusImg = mark;
    auto* animation = new FocusMarkAnimation(mark);
    animation->scale().animateTo(kFocusShrinkScale, AnimationCurve::easeInOut(kFocusStepSeconds));
    runOnMainAfter(owner_, kFocusStepSeconds, [this] { settleFocusMark(); });
    // The focus (and, in the automatic mode, the exposure) at the tap.
    const auto camera = peers_.session.camera();
    // Without a device the mark still plays, but there is nothing to focus.
    if (!camera || !camera->videoDevice())
        return;
    const bool back = camera->videoDevice()->position() == media::DevicePosition::back;
    const media::PointF point = pointOfInterest(location, bounds, back);
    if (autoFocus)
        setAutoFocus(point.x, point.y);
    else
        setManualFocus(point.x, point.y);
}

void ScreenControls::settleFocusMark()
{
    BundleImageView* mark = focusImg;
    if (!mark)
        return;
    FocusMarkAnimation* animation = animationOf(mark);
    // The scale is set on the animated value and then on the mark itself, so the mark ends at full
    // size even when no animation is found.
    if (animation)
        animation->scale().set(1);
    mark->setScale(1);
    setAlpha(mark, 1);
    mark->setImage(QStringLiteral("focusImgOn"));
    runOnMainAfter(owner_, kFocusStepSeconds, [this] {
        // The mark is looked up again because another tap may have replaced it during the wait;
        // with no mark, animationOf() returns null and the fade is skipped.
        if (FocusMarkAnimation* fade = animationOf(focusImg))
            fade->alpha().animateTo(0, AnimationCurve::easeInOut(kFocusStepSeconds));
    });
}

void ScreenControls::setAutoFocus(double x, double y)
{
    const auto device = peers_.session.device();
    if (!device)
        return;
    log("$$$$ setAutoFocus");
    // The device accepts focus and exposure changes only while locked. Nothing below returns
    // early, so the unlock at the end is reached.
    if (!device->lockForConfiguration())
        return;
    if (device->isFocusPointOfInterestSupported()) {
        // The point comes before the mode: setting a point starts no focusing by itself, it takes
        // effect when the mode is set.
        device->setFocusPointOfInterest({x, y});
        if (device->isFocusModeSupported(media::FocusMode::continuousAutoFocus))
            device->setFocusMode(media::FocusMode::continuousAutoFocus);
    }
    if (device->isExposureModeSupported(media::ExposureMode::continuousAutoExposure))
        device->setExposureMode(media::ExposureMode::continuousAutoExposure);
    else if (device->isExposureModeSupported(media::ExposureMode::autoExpose))
        device->setExposureMode(media::ExposureMode::autoExpose);
    // Outside the point check on purpose: a device without a selectable focus point still gets
    // continuous focus, or a single focus run where continuous isn't supported.
    if (device->isFocusModeSupported(media::FocusMode::continuousAutoFocus))
        device->setFocusMode(media::FocusMode::continuousAutoFocus);
    else if (device->isFocusModeSupported(media::FocusMode::autoFocus))
        device->setFocusMode(media::FocusMode::autoFocus);
    device->unlockForConfiguration();
}

void ScreenControls::setManualFocus(double x, double y)
{
    const CameraOutlets& o = outlets_;
    const auto device = peers_.session.device();
    if (!device)
        return;
    media::CaptureError error;
    if (!device->lockForConfiguration(&error)) {
        log("Error locking device for manual focus: " + error.description());
        return;
    }
    if (device->isFocusPointOfInterestSupported()) {
        device->setFocusPointOfInterest({x, y});
        // This mode focuses once and then holds, unlike the continuous mode of setAutoFocus(), so
        // the lens stays where the tap put it.
        if (device->isFocusModeSupported(media::FocusMode::autoFocus))
            device->setFocusMode(media::FocusMode::autoFocus);
    }
    // Manual and long exposures keep their exposure.
    if (peers_.modes.mode() == 0 && device->isExposurePointOfInterestSupported()) {
        device->setExposurePointOfInterest({x, y});
        if (device->isExposureModeSupported(media::ExposureMode::autoExpose))
            device->setExposureMode(media::ExposureMode::autoExpose);
    }
    device->unlockForConfiguration();
    // The back camera's focus strip shows the lens position, and again once the lens has moved.
    const auto camera = peers_.session.camera();
    const auto sessionDevice = camera ? camera->videoDevice() : nullptr;
    if (sessionDevice && sessionDevice->position() == media::DevicePosition::back && o.focusControl) {
        setAlpha(o.focusControlView, 1);
        // The lens may still be travelling at this moment, so this first value can be outdated;
        // the delayed read below replaces it with the later position.
        o.focusControl->setValue(device->lensPosition());
    }
    runOnMainAfter(owner_, kLensPositionRecheck, [this, device] {
        if (outlets_.focusControl)
            outlets_.focusControl->setValue(device->lensPosition());
    });
}

// ---- the older video editor's answers

void ScreenControls::saveVideo(const QString& url)
{
    // The library's answer may come after this object is gone, so the callback works on copies and
    // never captures this.
    const OwnerGuard owner = owner_;
    QWidget* screen = &host_;
    // An export the older video editor wrote for this save goes once the library has answered;
    // nothing outside the private temporary folder is touched.
    const QFileInfo file(url);
    // Only a file directly inside the temporary folder counts as an export; one in a subfolder or
    // elsewhere is left in place.
    const bool exported = file.absoluteDir() == QDir(Paths::temporary());
    FileUtil::saveVideoToPhotoLibrary(url, [owner, screen, exported, path = file.absoluteFilePath()](
                                               bool success, std::optional<media::PhotoLibraryError> error) {
        // Removal waits for the answer because the library reads the file until then. It happens
        // on failure too, and outside the owner guard, so a closed screen doesn't leave the export
        // behind.
        if (exported)
            QFile::remove(path);
        // Widgets may be touched on the main thread only, and the raw screen pointer is used only
        // under the guard.
        runOnMain(owner, [screen, success, error] {
            if (!success)
                log("❌ [ViewController] saveVideo: " + (error ? error->description.toStdString() : std::string("unknown error")));
            QWidget* top = topMostViewController(screen);
            if (!top)
                return;
            const QString text = success ? QStringLiteral("SAVE COMPLETE") : Bundle::localizedString(QStringLiteral("Save failed"));
            NoticeView::show(top, text, 2, 0, true);
        });
    });
}

void ScreenControls::exportRequested()
{
    if (videoEditor)
        videoEditor->exportVideo();
}

void ScreenControls::editorClosed()
{
    // The camera resumes once, on the navigator's closing event that follows (with a location
    // fix only while tagging is on), as after every other screen: only the volume keys are freed
    // here, a second later.
    runOnMainAfter(owner_, kVolumeShutterDelay, [this] { peers_.session.setVolumeShutterBlock(false); });
}

} // namespace kiplo
