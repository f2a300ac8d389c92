#pragma once
// The white-balance panel of the camera screen, in the screen's `WBPanel`: the temperature dial
// (`WbSlider`), the tint dial (`TintSlider`), the automatic button and five presets. Manual
// settings become locked white-balance gains of the camera (clamped into [1, the camera's
// largest gain]); the automatic button hands the white balance back to the camera (on the
// user-initiated global queue) and shows the temperature it chose; while the camera balances
// automatically, setCurrentTemp() follows its gains. Nothing reaches the camera before the panel
// was first opened with a camera (togglePanel()).
//
// The camera is taken afresh from the camera screen's session at each change (none without a
// session). The panel that loaded last is the process-wide instance. Main thread, except the
// automatic button's camera work.

#include "camera/PartInterfaces.h"
#include "camera/layout/TintSlider.h"
#include "controls/PickerDials.h"
#include "media/capture/CaptureTypes.h"
#include "platform/MainThreadHop.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QAbstractButton;
class QLabel;

namespace kiplo::media {
class CaptureDevice;
}

namespace kiplo {

class WhiteBalanceController : public QWidget, public WbSliderDelegate, public TintSliderDelegate {
    Q_OBJECT
public:
    // The preset temperatures (kelvin). The misspelt names are the system's.
    static constexpr float WBPRESET_TUNGSTEN = 2700;
    static constexpr float WBPRESET_FLUORESENT = 4200;
    static constexpr float WBPRESET_DAYLIGHT = 5200;
    static constexpr float WBPRESET_CLOUDY = 6000;
    static constexpr float WBPRESET_SHADER = 8000;
    // After the automatic button the tint dial stays silent this long.
    static constexpr double kTintSilence = 0.3;

    // The panel that loaded last; null before and once it is gone.
    static WhiteBalanceController* instance();

    // Builds the panel's views (the outlets and the six buttons) for a panel of `size`; the dials
    // come with viewDidLoad(). `session`: the camera screen's, whose camera the panel sets.
    explicit WhiteBalanceController(QWidget* parent = nullptr, QSize size = {240, 358},
                                    const CameraAccess* session = nullptr);
    ~WhiteBalanceController() override;

    // ---- fields, in the system's order
    QWidget* panelBg = nullptr;
    const int minimumValue = 1000;
    int maximumValue = 10000;
    std::shared_ptr<media::CaptureDevice> videoDevice;
    float temp = 2400;
    float tint = 0;
    WbSlider* wbSlider = nullptr;
    TintSlider* tintSlider = nullptr;
    QLabel* wbLabel = nullptr;
    QLabel* wbPresetLabel = nullptr;
    int WhiteBalanceModeContext = 0;
    // The region of the user's locale when the panel was made: it chooses the automatic label's
    // language after the automatic button.
    const QString localeRegion;
    bool isOpened = false;

    // The buttons: automatic, then the presets from the warmest light to the coolest.
    QAbstractButton* autoButton = nullptr;
    QAbstractButton* tungstenButton = nullptr;
    QAbstractButton* fluorescentButton = nullptr;
    QAbstractButton* dayLightButton = nullptr;
    QAbstractButton* cloudyButton = nullptr;
    QAbstractButton* shadeButton = nullptr;

    // The instance, the first labels, the dark blur behind panelBg and the two dials.
    void viewDidLoad();

    void touch_wbAuto() { applyWhiteBalance(); }
    void touch_wbTungsten() { applyPreset(WBPRESET_TUNGSTEN); }
    void touch_wbFluorescent() { applyPreset(WBPRESET_FLUORESENT); }
    void touch_wbDayLight() { applyPreset(WBPRESET_DAYLIGHT); }
    void touch_wbCloudy() { applyPreset(WBPRESET_CLOUDY); }
    void touch_wbShade() { applyPreset(WBPRESET_SHADER); }

    // The camera screen opens the panel: its camera taken and the panel marked opened (nothing
    // without a camera screen or camera).
    virtual void togglePanel();
    // Automatic white balance, then the temperature the camera chose in the labels.
    virtual void applyWhiteBalance();
    // Locked gains for the temperature and tint, and the labels.
    virtual void gainsForTemperature(float temp, float tint);
    virtual void setWhiteBalanceGains(media::WhiteBalanceGains gains);
    virtual media::WhiteBalanceGains clampGains(media::WhiteBalanceGains gains) const;
    void wbSliderChanged(float value) override;
    void tintSliderChanged(float value) override;
    // The camera's own temperature in the labels and on the dial while it balances automatically.
    void setCurrentTemp();

    // The preset name of an exact temperature ("CUSTOM" for any other), Korean for "ko-KR".
    static QString presetName(float temperature, bool korean);
    // "5200 K": the temperature truncated to a whole number.
    static QString temperatureText(float temperature);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A panel lower than its content draws the content closer together, by this factor (1 when
    // the content fits).
    double contentScale() const;
    // The dial whose top lies at `top` (in a panel the content fits), and the i-th button.
    QRect dialFrame(double top) const;
    QRect buttonFrame(int i) const;
    void applyPreset(float preset);
    // The automatic setting's answer on the main thread.
    void showAutomatic(media::TemperatureAndTint values);
    // The session's camera while the session has a wrapper; null otherwise.
    std::shared_ptr<media::CaptureDevice> sessionCamera() const;

    const CameraAccess* session_;
    Lifetime lifetime_;
};

} // namespace kiplo
