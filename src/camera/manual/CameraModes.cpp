#include "camera/manual/CameraModes.h"

#include "camera/ViewController.h"
#include "camera/shutter/HapticFeedbackManager.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PickerDials.h"
#include "controls/ShakeDetectionView.h"
#include "gpu/ImageView.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/FrameFollower.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <cstdint>

namespace kiplo {

CameraModes::CameraModes(ViewController& screen) : screen_(screen) {}

CameraModes::~CameraModes() = default;

void CameraModes::touch_cameraMode()
{
    ViewController& s = screen_;
    log("touch_cameraMode");
    HapticFeedbackManager::shared().doubleImpact(ImpactStyle::light, kImpactGap);
    // Long exposure is never reached from the button: 0 → 1, 1 → 0, 2 → 0.
    const int next = s.cameraMode + 1 > 1 ? 0 : s.cameraMode + 1;
    s.cameraMode = next;
    s.changeCameraMode(next);
}

void CameraModes::changeCameraMode(int mode)
{
    ViewController& s = screen_;
    log("changeCameraMode cameraMode : " + toText(mode));
    UserDefaults::standard().set(cameraModeKey, Value(std::int64_t(mode)));
    // The stored mode waits for the next reset.
    if (!s.menualCamera.session) {
        log("menualCamera 설정 되지 않음");
        return;
    }
    if (s.liveTimeControlView) {
        delete s.liveTimeControlView;
        s.liveTimeControlView = nullptr;
    }
    switch (mode) {
    case 2:
        s.showCustomPanel();
        log("long exposure mode");
        // Hidden at once, also where the manual panel's fade has only begun.
        finishSlide(s.iso_slider);
        setAlpha(s.iso_slider, 0);
        installLiveTimeControlView();
        if (s.mode_image) {
            s.mode_image->resize(18, 18);
            s.mode_image->setPicture(BundlePicture::symbol(QStringLiteral("circle.dashed")));
        }
        if (s.modeBtn)
            s.modeBtn->setImage(QStringLiteral("modeBtnAuto"));
        return;
    case 1:
        s.showCustomPanel();
        return;
    case 0:
        s.showAutoPanel();
        return;
    default:
        return;
    }
}

void CameraModes::installLiveTimeControlView()
{
    ViewController& s = screen_;
    if (s.liveTimeControlView)
        return;
    auto* strip = new LiveTimeControlView(&s);
    strip->setObjectName(QStringLiteral("liveTimeControlView"));
    s.liveTimeControlView = strip;
    auto* follower = new FrameFollower(strip, [this] { placeStrip(); });
    follower->watch(s.filterView);
    follower->watch(s.mainView);
    placeStrip();
    strip->show();
    strip->raise();
    strip->delegate = &s;
    strip->configureRange(kStripMinimum, kStripMaximum, kStripStep);
}

void CameraModes::placeStrip()
{
    ViewController& s = screen_;
    if (!s.liveTimeControlView || !s.filterView)
        return;
    const QRect preview(s.filterView->mapTo(&s, QPoint(0, 0)), s.filterView->size());
    s.liveTimeControlView->setGeometry(QRectF(preview.left() + kStripInset, preview.top() - kStripRise,
                                              preview.width() - 2 * kStripInset, kStripHeight)
                                           .toRect());
}

void CameraModes::setExposureTime(double duration)
{
    ViewController& s = screen_;
    s.lognExposureTime = duration;
    s.liveCaptuerTime = duration * kCaptureFactor;
    log("setExposureTime liveCaptuerTime : " + toText(s.liveCaptuerTime));
}

void CameraModes::removeShakeDetectionView()
{
    ViewController& s = screen_;
    delete s.shakeView;
    s.shakeView = nullptr;
}

void CameraModes::installShakeDetectionView()
{
    ViewController& s = screen_;
    removeShakeDetectionView();
    if (!s.filterView)
        return;
    auto* guide = new ShakeDetectionView();
    guide->setObjectName(QStringLiteral("shakeView"));
    s.shakeView = guide;
    guide->layoutCrosshair(s.filterView);
}

} // namespace kiplo
