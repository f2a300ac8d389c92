/*
 * Runs the lens panel: it builds the buttons, finds the cameras present, and turns a pressed
 * button into a stored choice and a set of calls on the LensHost. Construction only builds
 * widgets; the first layout restores the stored depth switch, makes this picker the live instance,
 * searches for cameras and chooses the stored lens again. Clicks, restoring and a repeated search
 * meet in one selection routine, which picks the camera for the lens and hands over its type last.
 * The depth flag held here can differ from the stored switch, because the telephoto and ultra-wide
 * lenses force it off without storing that.
 */
#include "camera/session/CameraSelectViewController.h"

#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Bundle.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/MenuButton.h"
#include "ui/util/UtilClass.h"
#include "ui/util/ViewUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kiplo {

namespace {

constexpr int kButtonHeight = 32;
constexpr int kMargin = 16;
constexpr int kSpacing = 8;
constexpr double kPortraitCornerRadius = 4;

// Starts the button unselected and gives it an object name, which the selection log prints for a
// sender it does not recognise.
MenuButton* lensButton(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new MenuButton(title, parent);
    button->setObjectName(name);
    button->setFixedHeight(kButtonHeight);
    button->applySelectedStyle(false);
    return button;
}

} // namespace

// The titles set here are the English ones; the first layout replaces the four lens titles in
// Korean. No camera is searched for and no setting is read yet.
CameraSelectViewController::CameraSelectViewController(QWidget* parent, std::optional<Host> host)
    : QWidget(parent), host_(std::move(host))
{
    setObjectName("CameraSelectViewController");
    bgView = new QWidget(this);
    bgView->setObjectName("bgView");
    bgView->lower();

    // The panel's own layout: the lens buttons in a column, the depth switch below them.
    btnFrontCamera = lensButton("Selfie", "btnFrontCamera", this);
    btnBackCamera = lensButton("Back", "btnBackCamera", this);
    btnBackTelephotoCamera = lensButton("Telephoto", "btnBackTelephotoCamera", this);
    btnBackUltraCamera = lensButton("Ultra Wide", "btnBackUltraCamera", this);
    portraitSetView = new QWidget(this);
    portraitSetView->setObjectName("portraitSetView");
    auto* portraitLabel = new QLabel("Portrait", portraitSetView);
    portraitLabel->setStyleSheet("color: white;");
    portraitBtn = lensButton("OFF", "portraitBtn", portraitSetView);
    portraitBtn->setFixedWidth(64);
    auto* portraitRow = new QHBoxLayout(portraitSetView);
    portraitRow->setContentsMargins(0, 0, 0, 0);
    portraitRow->addWidget(portraitLabel);
    portraitRow->addStretch();
    portraitRow->addWidget(portraitBtn);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    // Each click passes its own button, and touchCameraBtn tells the lenses apart by that pointer,
    // so a new lens button also needs a branch there and in keyOf.
    for (MenuButton* button : {btnFrontCamera, btnBackCamera, btnBackTelephotoCamera, btnBackUltraCamera}) {
        column->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { touchCameraBtn(button); });
    }
    column->addStretch();
    column->addWidget(portraitSetView);
    connect(portraitBtn, &QAbstractButton::clicked, this, [this] { touch_portaitEffectBtn(portraitBtn); });
}

// Acts only for the live instance. A picker that another has replaced, or that was never laid out,
// leaves the depth mode alone, so its end cannot switch off what the current picker chose.
CameraSelectViewController::~CameraSelectViewController()
{
    // Without a picker there is no depth mode.
    if (instance() == this) {
        if (LensHost* lens = host())
            lens->setDepthMode(false);
        LiveInstance<CameraSelectViewController>::set(nullptr);
    }
}

CameraSelectViewController* CameraSelectViewController::instance() { return LiveInstance<CameraSelectViewController>::get(); }

void CameraSelectViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The background is not in the column layout, so it has to be sized by hand to keep covering
    // the panel.
    bgView->setGeometry(rect());
}

bool CameraSelectViewController::storedDepthSwitch()
{
    return UserDefaults::standard().optionalBool(key_depthDataEnable).value_or(false);
}

// The local flag changes every time, but the host hears of it only from the live instance. Before
// registration the call therefore just prepares the state for the portrait button.
void CameraSelectViewController::setDepthMap(bool on)
{
    enableDepthMap_ = on;
    if (instance() == this)
        if (LensHost* lens = host())
            lens->setDepthMode(on);
}

void CameraSelectViewController::viewDidLayoutSubviews()
{
    // Layout can run many times; without this guard each pass would choose the stored lens again
    // and could reset a running camera.
    if (layoutSubViewCalled)
        return;
    layoutSubViewCalled = true;
    // The stored depth switch (false stored when missing).
    auto& defaults = UserDefaults::standard();
    // Asks for the object rather than the boolean, so a missing key is told apart from a stored
    // false, which is left as it is.
    if (!defaults.object(key_depthDataEnable))
        defaults.set(key_depthDataEnable, Value(false));
    setDepthMap(storedDepthSwitch());
    updatePortraitButton();
    if (Locale::isKorean()) {
        btnFrontCamera->setText("셀카 카메라");
        btnBackCamera->setText("후면 카메라");
        btnBackTelephotoCamera->setText("후면 망원");
        btnBackUltraCamera->setText("울트라 와이드");
    }
    btnFrontCamera->setProperty("tag", 0);
    btnBackCamera->setProperty("tag", 1);
    btnBackTelephotoCamera->setProperty("tag", 2);
    btnBackUltraCamera->setProperty("tag", 3);
    // The camera's depth mode is this picker's from now on.
    LiveInstance<CameraSelectViewController>::set(this);
    // The same value as above, repeated because the first call came before this picker was
    // registered and so may not have reached the host.
    setDepthMap(enableDepthMap_);
    UtilClass::shared().addBlurBackground(bgView, BlurStyle::dark);
    resetCameraList();
    // The stored lens chosen again: anything but the three other stored values (or no text at all) is the back lens.
    const std::string last = defaults.string(key_lastCameraButton).value_or("");
    QAbstractButton* chosen = btnBackCamera;
    if (last == frontCameraKey)
        chosen = btnFrontCamera;
    else if (last == backTelephotoCameraKey)
        chosen = btnBackTelephotoCamera;
    else if (last == backUltraCameraKey)
        chosen = btnBackUltraCamera;
    touchCameraBtn(chosen);
    portraitBtn->setCornerRadius(kPortraitCornerRadius);
}

// Searches again and shows just the lenses found. It can be called repeatedly: a lens already
// chosen is chosen once more at the end, so the new device list takes effect.
void CameraSelectViewController::resetCameraList()
{
    using media::DevicePosition;
    using media::DeviceType;
    log("CameraSelectViewcontroller > resetCameraList");
    for (MenuButton* button : {btnFrontCamera, btnBackCamera, btnBackTelephotoCamera, btnBackUltraCamera})
        button->setVisible(false);
    // The depth cameras decide whether the portrait switch appears, so one from an earlier search
    // must not linger when the new search lacks it.
    portraitBack.reset();
    portraitFront.reset();
    // The position is left unspecified to get front and back devices in one list; the loop sorts
    // them by position and type.
    videoDeviceDiscoverySession = std::make_shared<AVCaptureDeviceDiscoverySessionType>(
        std::vector<DeviceType>{DeviceType::dualWide, DeviceType::trueDepth, DeviceType::wideAngle, DeviceType::telephoto,
                                DeviceType::ultraWide},
        media::MediaType::video, DevicePosition::unspecified);
    // A later device of a role replaces an earlier one.
    for (const auto& device : videoDeviceDiscoverySession->devices()) {
        const DeviceType type = device->deviceType();
        const DevicePosition position = device->position();
        log(std::string("device type > ") + media::deviceTypeName(type) + " > " + device->localizedName() + " " +
            std::to_string(int(position)));
        if (position == DevicePosition::back) {
            if (type == DeviceType::wideAngle) {
                backCamera = device;
                btnBackCamera->setVisible(true);
                log("후방 카메라 설정 : builtInWideAngleCamera");
            } else if (type == DeviceType::dualWide) {
                // A dual-wide camera fills both roles. If a back wide-angle device comes later in
                // the list, it takes over backCamera while portraitBack stays the dual-wide one.
                portraitBack = device;
                backCamera = device;
                btnBackCamera->setVisible(true);
                log("후방 카메라 설정 : builtInDualWideCamera");
            }
            btnBackCamera->applySelectedStyle(true);
        }
        if (type == DeviceType::ultraWide) {
            ultraWideCamera = device;
            btnBackUltraCamera->setVisible(true);
        } else if (type == DeviceType::telephoto) {
            telephotoCamera = device;
            btnBackTelephotoCamera->setVisible(true);
        }
        if (position == DevicePosition::front) {
            if (type == DeviceType::wideAngle) {
                frontCamera = device;
                btnFrontCamera->setVisible(true);
            } else if (type == DeviceType::trueDepth) {
                log("셀카 : builtInTrueDepthCamera");
                // Kept apart from frontCamera, so that the selfie lens can switch between the
                // plain and the depth camera.
                portraitFront = device;
                btnFrontCamera->setVisible(true);
            }
        }
    }
    if (lastSelectedDeviceBtn)
        touchCameraBtn(lastSelectedDeviceBtn);
}

std::string CameraSelectViewController::keyOf(const QAbstractButton* sender) const
{
    if (sender == btnFrontCamera)
        return frontCameraKey;
    if (sender == btnBackCamera)
        return backCameraKey;
    if (sender == btnBackTelephotoCamera)
        return backTelephotoCameraKey;
    if (sender == btnBackUltraCamera)
        return backUltraCameraKey;
    return "";
}

// The order matters: index, position and depth mode reach the host before useLens, which in
// CameraReset resets the camera at once and reads the index while doing so.
void CameraSelectViewController::touchCameraBtn(QAbstractButton* sender)
{
    // Without a camera screen the choice is still stored; the next reset of a screen reads it.
    LensHost* lens = host();
    lastSelectedDeviceBtn = sender;
    portraitSetView->setVisible(false);
    // Clears the -1 a selfie choice left behind. CameraReset opens the front camera for -1 and the
    // back camera for other values, so the selfie branch sets -1 again below.
    if (lens)
        lens->setCameraDeviceIndex(0);
    const std::string key = keyOf(sender);
    log("touchCameraBtn selectedKey : " + key);
    UserDefaults::standard().set(key_lastCameraButton, Value(key));
    // The selfie and back lenses follow the stored depth switch and take their depth camera
    // in depth mode, when there is one (which also shows the switch).
    const auto lensWithDepth = [this](const std::shared_ptr<media::CaptureDevice>& plain,
                                      const std::shared_ptr<media::CaptureDevice>& depthCamera) {
        // Reads the stored switch again because another lens may have forced the flag off. With
        // the switch stored on, Telephoto makes the flag false; pressing Back then makes it true
        // again and returns portraitBack if there is one.
        setDepthMap(storedDepthSwitch());
        if (!depthCamera)
            return plain;
        portraitSetView->setVisible(true);
        return enableDepthMap_ ? depthCamera : plain;
    };
    std::shared_ptr<media::CaptureDevice> device;
    if (sender && sender == btnFrontCamera) {
        if (lens) {
            lens->setCameraPosition(int(media::DevicePosition::front));
            lens->setCameraDeviceIndex(-1);
        }
        device = lensWithDepth(frontCamera, portraitFront);
    } else if (sender && sender == btnBackCamera) {
        if (lens)
            lens->setCameraPosition(int(media::DevicePosition::back));
        device = lensWithDepth(backCamera, portraitBack);
    } else if (sender && (sender == btnBackTelephotoCamera || sender == btnBackUltraCamera)) {
        device = sender == btnBackTelephotoCamera ? telephotoCamera : ultraWideCamera;
        // Depth mode is off for these lenses; the stored switch stays as it is.
        setDepthMap(false);
        if (lens)
            lens->setCameraPosition(int(media::DevicePosition::back));
    } else {
        log("selectedDevice sender >> " + (sender ? sender->objectName().toStdString() : std::string("nil")));
        return;
    }
    // With no camera for the lens, the button styles and the host's lens type stay as they were.
    if (!device) {
        log("selectedDevice == nil");
        return;
    }
    // The chosen lens's button selected, the others plain.
    for (MenuButton* button : {btnFrontCamera, btnBackCamera, btnBackTelephotoCamera, btnBackUltraCamera})
        button->applySelectedStyle(false);
    if (auto* chosen = qobject_cast<MenuButton*>(sender))
        chosen->applySelectedStyle(true);
    // The lens's camera to the session, which is reset while it has a wrapper.
    if (lens)
        lens->useLens(device->deviceType());
}

void CameraSelectViewController::touch_portaitEffectBtn(QAbstractButton*)
{
    setDepthMap(!enableDepthMap_);
    // Must be stored before the lens is chosen again: for the selfie and back lenses
    // touchCameraBtn reloads the flag from the defaults, and an unsaved flip would be undone
    // there.
    UserDefaults::standard().set(key_depthDataEnable, Value(enableDepthMap_));
    updatePortraitButton();
    // Choosing the same lens again swaps its camera. On the back lens, switching from OFF to ON
    // passes portraitBack's type, dual wide, to useLens.
    if (lastSelectedDeviceBtn)
        touchCameraBtn(lastSelectedDeviceBtn);
}

// Not called when a lens is chosen. The telephoto and ultra-wide lenses clear the flag but also
// hide this row, so the button keeps the switch's state for the return to a lens with a depth
// camera.
void CameraSelectViewController::updatePortraitButton()
{
    portraitBtn->applySelectedStyle(enableDepthMap_);
    portraitBtn->setText(enableDepthMap_ ? "ON" : "OFF");
}

} // namespace kiplo
