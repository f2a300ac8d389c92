/*
 * Runs the white-balance panel: lays out its labels, dials and preset buttons and carries their
 * values to the camera. Both dials and the presets end in gainsForTemperature(), which turns a
 * temperature and tint into colour gains, locks the camera to them and updates the labels. `temp`
 * and `tint` hold the last pair, so that moving one dial keeps the other's value.
 * applyWhiteBalance() hands control back to the camera on a worker and shows what it chose, while
 * setCurrentTemp() copies the camera's present balance into the panel. Manual values take effect
 * only after togglePanel() has found a device, and presets need the dials made by viewDidLoad().
 */
#include "camera/layout/WhiteBalanceController.h"

#include "camera/manual/MenualCamera.h"
#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Bundle.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "ui/controls/PaintedButton.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// The dials' frames: 40 points in from each side of the panel's background.
constexpr double kDialInset = 40;
constexpr double kDialHeight = 25;
constexpr double kWbSliderTop = 85;
constexpr double kTintSliderTop = 150;
// The labels above the dials and the two rows of buttons below them.
constexpr QRect kWbLabel(20, 18, 200, 30);
constexpr QRect kPresetLabel(20, 50, 200, 18);
// At full size the button rows span 200 to 236 and 244 to 280; with 20 below them the content is
// 300 high.
constexpr double kButtonsTop = 200;
constexpr double kButtonHeight = 36;
constexpr double kButtonGap = 8;
constexpr double kButtonSide = 20;
// All of it, with the margin under the buttons: a panel lower than this draws it closer together.
constexpr double kContentHeight = kButtonsTop + 2 * kButtonHeight + kButtonGap + kButtonSide;

const char* kAutoKorean = "자동 화이트밸런스";

struct Preset {
    float kelvin;
    const char* english;
    const char* korean;
};
// The constructor pairs these rows with the button pointers by index, so both lists must keep the
// same order.
constexpr Preset kPresets[] = {
    {WhiteBalanceController::WBPRESET_TUNGSTEN, "TUNGSTEN", "백열등"},
    {WhiteBalanceController::WBPRESET_FLUORESENT, "FLUORESENT", "형광등"},
    {WhiteBalanceController::WBPRESET_DAYLIGHT, "DAYLIGHT", "맑은날"},
    {WhiteBalanceController::WBPRESET_CLOUDY, "CLOUDY", "흐린날"},
    {WhiteBalanceController::WBPRESET_SHADER, "SHADER", "그늘"},
};

QAbstractButton* textButton(QWidget* parent, const QString& title, QRect frame)
{
    // The title is captured by value because the painter runs long after this function has
    // returned.
    auto* button = new PaintedButton(frame.size(), [title](QPainter& p, const QRectF& box) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(Qt::white);
        p.setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), 12));
        p.drawText(box, Qt::AlignCenter, title);
    }, parent);
    button->move(frame.topLeft());
    return button;
}

// Each gain kept between 1 and the camera's largest.
media::WhiteBalanceGains gainsWithin(media::WhiteBalanceGains gains, float maxGain)
{
    // With a largest gain of 4, 0.6 becomes 1, 5.2 becomes 4 and 2.5 stays. The upper limit is
    // applied last, so it wins if the two ever conflict.
    auto clamp = [maxGain](float g) { return std::min(std::max(g, 1.0f), maxGain); };
    return {clamp(gains.redGain), clamp(gains.greenGain), clamp(gains.blueGain)};
}

} // namespace

WhiteBalanceController* WhiteBalanceController::instance() { return LiveInstance<WhiteBalanceController>::get(); }

WhiteBalanceController::WhiteBalanceController(QWidget* parent, QSize size, const CameraAccess* session)
    : QWidget(parent), localeRegion(Locale::regionCode()), session_(session)
{
    setObjectName(QStringLiteral("WhiteBalanceController"));
    // The size comes first because the frames below are worked out from it. Qt holds back the
    // resize event of a widget not yet shown, so resizeEvent() does not meet labels and buttons
    // that are still missing.
    resize(size);
    panelBg = new QWidget(this);
    panelBg->setObjectName(QStringLiteral("panelBg"));
    panelBg->setGeometry(rect());

    auto label = [this](QRect frame, double fontSize, const QColor& colour) {
        auto* l = new QLabel(this);
        // Stretches the 200-point frame to leave 20 points on each side: a panel 375 wide gives
        // 200 + 135 = 335, the same width resizeEvent() sets.
        l->setGeometry(frame.adjusted(0, 0, width() - 240, 0));
        l->setAlignment(Qt::AlignCenter);
        l->setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), fontSize));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
        return l;
    };
    wbLabel = label(kWbLabel, 24, Qt::white);
    wbPresetLabel = label(kPresetLabel, 13, QColor(255, 255, 255, 170));

    // Three to a row: the automatic button and the warm presets, then the cool ones.
    autoButton = textButton(this, QStringLiteral("AUTO"), buttonFrame(0));
    QAbstractButton** presets[] = {&tungstenButton, &fluorescentButton, &dayLightButton, &cloudyButton, &shadeButton};
    for (int i = 0; i < int(std::size(kPresets)); ++i)
        *presets[i] = textButton(this, QString::number(int(kPresets[i].kelvin)) + "K", buttonFrame(i + 1));
    connect(autoButton, &QAbstractButton::clicked, this, [this] { touch_wbAuto(); });
    connect(tungstenButton, &QAbstractButton::clicked, this, [this] { touch_wbTungsten(); });
    connect(fluorescentButton, &QAbstractButton::clicked, this, [this] { touch_wbFluorescent(); });
    connect(dayLightButton, &QAbstractButton::clicked, this, [this] { touch_wbDayLight(); });
    connect(cloudyButton, &QAbstractButton::clicked, this, [this] { touch_wbCloudy(); });
    connect(shadeButton, &QAbstractButton::clicked, this, [this] { touch_wbShade(); });
}

WhiteBalanceController::~WhiteBalanceController()
{
    // Work posted with `lifetime_` captures this panel, so the lifetime ends before anything else
    // is taken down.
    lifetime_.end();
    LiveInstance<WhiteBalanceController>::clear(this);
}

void WhiteBalanceController::viewDidLoad()
{
    // The panel registers itself when its view loads, not when it is constructed.
    LiveInstance<WhiteBalanceController>::set(this);
    wbLabel->setText(QStringLiteral("5200"));
    wbPresetLabel->setText(QStringLiteral("AUTO"));
    addBlurBackground(panelBg, BlurStyle::dark);
    // The temperature dial, then the tint dial below it.
    wbSlider = new WbSlider(this);
    wbSlider->setFrame(dialFrame(kWbSliderTop));
    wbSlider->delegate = this;
    wbSlider->show();
    tintSlider = new TintSlider(dialFrame(kTintSliderTop), this);
    tintSlider->delegate = this;
    tintSlider->show();
}

// 1 from a height of 300 upwards, and 0.8 at 240, where the dials' tops move from 85 and 150 to 68
// and 120. It never enlarges the layout.
double WhiteBalanceController::contentScale() const { return std::min(1.0, height() / kContentHeight); }

QRect WhiteBalanceController::dialFrame(double top) const
{
    return QRect(int(kDialInset), int(top * contentScale()), int(width() - 2 * kDialInset), int(kDialHeight));
}

// Index 0 … 5, left to right and then down. On a panel 375 wide each button is (375 − 40 − 16) / 3
// ≈ 106.3 wide; index 4 is the middle of the second row, with its top at 244 in full height.
QRect WhiteBalanceController::buttonFrame(int i) const
{
    const double k = contentScale();
    const double w = (width() - 2 * kButtonSide - 2 * kButtonGap) / 3;
    return QRectF(kButtonSide + (i % 3) * (w + kButtonGap), k * (kButtonsTop + (i / 3) * (kButtonHeight + kButtonGap)), w,
                  k * kButtonHeight)
        .toRect();
}

void WhiteBalanceController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    panelBg->setGeometry(rect());
    // The labels across the panel, the dials and the buttons as wide as it and as close together
    // as its height needs.
    const double k = contentScale();
    // Only the labels' tops are scaled; their heights stay, so the text keeps its room.
    wbLabel->setGeometry(kWbLabel.x(), int(kWbLabel.y() * k), width() - 2 * kWbLabel.x(), kWbLabel.height());
    wbPresetLabel->setGeometry(kPresetLabel.x(), int(kPresetLabel.y() * k), width() - 2 * kPresetLabel.x(),
                               kPresetLabel.height());
    // A resize can arrive before viewDidLoad() has made the dials.
    if (wbSlider)
        wbSlider->setFrame(dialFrame(kWbSliderTop));
    if (tintSlider)
        tintSlider->setFrame(dialFrame(kTintSliderTop));
    QAbstractButton* buttons[] = {autoButton, tungstenButton, fluorescentButton, dayLightButton, cloudyButton, shadeButton};
    for (int i = 0; i < int(std::size(buttons)); ++i) {
        const QRect frame = buttonFrame(i);
        buttons[i]->setFixedSize(frame.size());
        buttons[i]->move(frame.topLeft());
    }
}

std::shared_ptr<media::CaptureDevice> WhiteBalanceController::sessionCamera() const
{
    // Null without a session, and also when the session has no camera object even though it may
    // hold a device.
    return session_ && session_->camera() ? session_->device() : nullptr;
}

// Marks the panel open and takes the session's device; calling it again leaves the panel open and
// reads the device afresh. Without a device nothing changes, and a panel not yet opened goes on
// ignoring manual values.
void WhiteBalanceController::togglePanel()
{
    const auto device = session_ ? session_->device() : nullptr;
    if (!device)
        return;
    isOpened = true;
    videoDevice = device;
    const float gain = videoDevice->maxWhiteBalanceGain();
    // Drops the fraction, so 4.9 is kept as 4. Clamping does not use this number but asks the
    // device for the exact limit.
    maximumValue = int(gain);
    print("self.maximumValue :", gain);
}

void WhiteBalanceController::wbSliderChanged(float value)
{
    print("WbSliderSlideChanged :", value);
    // Stored before the call, which returns early on a closed panel or without a camera; a later
    // tint change still starts from this temperature.
    temp = value;
    gainsForTemperature(value, tint);
}

void WhiteBalanceController::tintSliderChanged(float value)
{
    print("tintSliderSlideChanged :", value);
    tint = value;
    gainsForTemperature(temp, value);
}

void WhiteBalanceController::applyPreset(float preset)
{
    // A preset means tint 0. Once applied, that 0 is also stored in `tint`, so a following
    // temperature change does not bring back the earlier tint.
    gainsForTemperature(preset, 0);
    wbSlider->selectValue(preset);
}

QString WhiteBalanceController::presetName(float temperature, bool korean)
{
    // Compares floats exactly, which works because the presets hand over these same constants. A
    // temperature even one kelvin off is a custom one.
    for (const Preset& preset : kPresets)
        if (preset.kelvin == temperature)
            return QString::fromUtf8(korean ? preset.korean : preset.english);
    return korean ? QStringLiteral("커스텀") : QStringLiteral("CUSTOM");
}

QString WhiteBalanceController::temperatureText(float temperature)
{
    return QString::number(static_cast<long long>(std::trunc(temperature))) + " K";
}

// The single way from a chosen temperature and tint to the camera. A closed panel or a missing
// camera leaves gains, labels and stored values untouched.
void WhiteBalanceController::gainsForTemperature(float newTemp, float newTint)
{
    if (!isOpened)
        return;
    const auto device = sessionCamera();
    if (!device)
        return;
    // Taken from the session at each change, so the gains go to the current camera and not to the
    // one present when the panel opened.
    videoDevice = device;
    setWhiteBalanceGains(videoDevice->deviceWhiteBalanceGains(media::TemperatureAndTint{newTemp, newTint}));
    wbLabel->setText(temperatureText(newTemp));
    temp = newTemp;
    tint = newTint;
    // The preset's name by the exact value, however it was set.
    wbPresetLabel->setText(presetName(newTemp, Locale::isKorean()));
    // Asks for the English name whatever the locale, so the test does not depend on the language
    // shown.
    if (presetName(newTemp, false) == QLatin1String("CUSTOM"))
        log("custom");
}

void WhiteBalanceController::setWhiteBalanceGains(media::WhiteBalanceGains gains)
{
    log("setWhiteBalanceGains");
    if (!videoDevice || !videoDevice->isLockingWhiteBalanceWithCustomDeviceGainsSupported())
        return;
    // Held to the end of the function, so the mode changes under the lock. If the lock is refused,
    // the camera keeps its balance.
    manual_exposure::ConfigurationLock lock(*videoDevice);
    if (!lock)
        return;
    videoDevice->setWhiteBalanceModeLocked(clampGains(gains));
}

media::WhiteBalanceGains WhiteBalanceController::clampGains(media::WhiteBalanceGains gains) const
{
    if (!videoDevice)
        return gains;
    // The limit belongs to the device, so it is read at each call; without a device the gains come
    // back unchanged.
    return gainsWithin(gains, videoDevice->maxWhiteBalanceGain());
}

void WhiteBalanceController::applyWhiteBalance()
{
    // Until its view loads the panel has no dials to show it on and leaves the camera as it is.
    if (!wbSlider)
        return;
    // Read on the main thread, where the session's fields live.
    const std::shared_ptr<media::CaptureDevice> device = sessionCamera();
    // The worker below captures this pointer and not the panel: the device stays alive for the job
    // even if the panel goes away, and only the closing step, tied to `lifetime_`, touches the
    // panel.
    if (!device)
        return;
    runOnWorker(
        lifetime_,
        [device]() -> std::optional<media::TemperatureAndTint> {
            // Continuous automatic white balance, under the camera's lock.
            {
                manual_exposure::ConfigurationLock lock(*device);
                // No values means the closing step leaves the labels and dials as they are.
                if (!lock)
                    return std::nullopt;
                // A camera without this mode keeps its present one; its gains are still read and
                // shown.
                if (device->isWhiteBalanceModeSupported(media::WhiteBalanceMode::continuousAutoWhiteBalance))
                    device->setWhiteBalanceMode(media::WhiteBalanceMode::continuousAutoWhiteBalance);
            }
            // The temperature and tint of the gains the camera chose.
            return device->temperatureAndTintValues(gainsWithin(device->deviceWhiteBalanceGains(), device->maxWhiteBalanceGain()));
        },
        [this](std::optional<media::TemperatureAndTint> values) {
            if (values)
                showAutomatic(*values);
        });
}

void WhiteBalanceController::showAutomatic(media::TemperatureAndTint values)
{
    // The region, not the language, chooses this label's language.
    wbLabel->setText(temperatureText(values.temperature));
    wbPresetLabel->setText(localeRegion == QLatin1String("KR") ? QString::fromUtf8(kAutoKorean) : QStringLiteral("AUTO"));
    // Silent until the user drags it again; `temp` keeps the last manual value.
    wbSlider->delegateEnable = false;
    // The tint dial back on 0, silent for a moment.
    tint = 0;
    // A report from the tint dial would reach gainsForTemperature() and lock the camera again,
    // ending the automatic mode. selectValue() reports nothing itself; the flag holds back box
    // taps, double taps and wheel notches, while a new drag turns it on again at once.
    tintSlider->delegateEnable = false;
    tintSlider->selectValue(0);
    // After the pause, taps on the tint dial count even without a drag before them. Posted with
    // `lifetime_`, since the block uses the panel's dial.
    runOnMainAfter(lifetime_, kTintSilence, [this] { tintSlider->delegateEnable = true; });
}

// Reads the camera on the calling thread and leaves the labels, the dial and the stored pair to a
// block on the main thread. Closed or hidden panels, a missing camera and a refused lock all end
// it without a change.
void WhiteBalanceController::setCurrentTemp()
{
    if (!isOpened)
        return;
    if (!session_ || !session_->camera()) {
        log("!!! setCurrentTemp object nil");
        return;
    }
    // Only while the panel is shown.
    const std::shared_ptr<media::CaptureDevice> device = session_->device();
    if (alpha(parentWidget()) == 0 || !device)
        return;
    const media::WhiteBalanceGains gains = device->deviceWhiteBalanceGains();
    if (!device->isWhiteBalanceModeSupported(media::WhiteBalanceMode::locked))
        return;
    media::CaptureError error;
    if (!device->lockForConfiguration(&error)) {
        log("Failed to lock device for white balance configuration: " + error.description());
        return;
    }
    // The gains as they are, not clamped.
    const media::TemperatureAndTint values = device->temperatureAndTintValues(gains);
    const media::WhiteBalanceMode mode = (videoDevice ? videoDevice : device)->whiteBalanceMode();
    // `mode` and `values` are copies from the moment of reading, so the block needs neither the
    // device nor its lock.
    runOnMain(lifetime_, [this, mode, values] {
        // The user's locked balance stands.
        if (mode == media::WhiteBalanceMode::locked)
            return;
        wbLabel->setText(temperatureText(values.temperature));
        // Locale::isKorean() picks the wording here, whereas showAutomatic() goes by the region
        // code.
        wbPresetLabel->setText(Locale::isKorean() ? QString::fromUtf8(kAutoKorean) : QStringLiteral("AUTO"));
        // The next manual change starts from the camera's own balance: at 4800 with tint 12,
        // moving the tint dial to −20 asks for 4800 and −20.
        temp = values.temperature;
        tint = values.tint;
        wbSlider->selectValue(values.temperature);
    });
    // This lock is taken by hand, unlike the scoped ones above, so a return added between the two
    // calls would leave the device locked.
    device->unlockForConfiguration();
}

} // namespace kiplo
