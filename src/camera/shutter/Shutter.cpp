#include "camera/shutter/Shutter.h"

#include "camera/ViewController.h"
#include "camera/screen/ScreenControls.h"
#include "camera/session/CameraSelectViewController.h"
#include "core/settings/CameraSettings.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/util/ViewAlpha.h"

#include <QPointer>

#include <algorithm>

namespace kiplo {

namespace {

// Depth mode as the lens picker has it; no picker, no depth mode.
bool lensPickerInDepthMode()
{
    const CameraSelectViewController* picker = CameraSelectViewController::instance();
    return picker && picker->enableDepthMap();
}

} // namespace

void Shutter::pressShutter()
{
    ViewController& s = screen_;
    Kiplo_HapticManager::shared().heavyImpactGenerator.impactOccurred();
    if (!s.shutterEnable) {
        log("shutterEnable == false");
        return;
    }
    s.shutterEnable = false;
    if (camera_settings::autoSave() && !lensPickerInDepthMode()) {
        setAlpha(s.mode_image, 0);
        setAlpha(s.saveNotiBtn, 1);
    }
    const double seconds = std::max(0.0, s.timerTime);
    if (s.timerTime != 0) {
        QWidget* area = s.mainView ? s.mainView : &s;
        const QRectF frame(area->width() * 0.5 - kCountdownSide / 2, area->height() * 0.5 - kCountdownSide / 2,
                           kCountdownSide, kCountdownSide);
        QPointer<CountdownTimerView> shown =
            ScreenControls::startCountdown(s, area, frame, QStringLiteral("DINAlternate-Bold"), kCountdownFontSize);
        shown->timerDidEnd = [this, shown] {
            if (shown && screen_.countDown == shown)
                timerDidEnd();
        };
    }
    runOnMainAfter(s.owner(), seconds, [&s] {
        Kiplo_HapticManager::shared().lightImpactGenerator.impactOccurred();
        s.takePicture();
    });
}

QString Shutter::timerImageName(double seconds)
{
    if (seconds == 0)
        return QStringLiteral("timer");
    if (seconds == 3 || seconds == 5 || seconds == 10)
        return QStringLiteral("timer_%1").arg(int(seconds));
    return {};
}

void Shutter::touch_timer()
{
    ViewController& s = screen_;
    double next;
    if (s.timerTime == 0)
        next = 3;
    else if (s.timerTime == 3)
        next = 5;
    else if (s.timerTime == 5)
        next = 10;
    else if (s.timerTime == 10)
        next = 0;
    else
        return;
    s.timerTime = next;
    if (s.timerButton)
        s.timerButton->setImage(timerImageName(next));
}

void Shutter::timerDidEnd()
{
    // The field keeps the view until the next self-timer replaces it.
    if (screen_.countDown)
        screen_.countDown->hide();
}

} // namespace kiplo
