#pragma once
// The lens picker: the panel in the camera screen's lens picker area (`cameraSelectView`) where
// the user chooses the selfie, back wide, back telephoto or back ultra-wide camera and switches
// depth (portrait) mode for the selfie and back cameras. It shows only the buttons of the cameras
// the device has, remembers the choice ("lastSelectedCameraButton") and the depth switch
// ("key_depthDataEnable"), writes the chosen camera into the camera screen's session (its host)
// and asks it for a camera reset.
//
// The picker that finished its first layout last is the process-wide instance; its depth mode
// is the camera's (the session's `enableDepthMap` follows it; no picker, no depth mode). Main
// thread.

#include "camera/PartInterfaces.h"
#include "camera/manual/MenualCamera.h"
#include "platform/MainThreadHop.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QAbstractButton;

namespace kiplo::media {
class CaptureDevice;
}

namespace kiplo {

class MenuButton;

class CameraSelectViewController : public QWidget {
    Q_OBJECT
public:
    // What the picker changes, while the screen that made it lives.
    struct Host {
        LensHost& lens;
        OwnerGuard life;
    };

    explicit CameraSelectViewController(QWidget* parent = nullptr, std::optional<Host> host = std::nullopt);
    ~CameraSelectViewController() override;

    // The picker that finished its first layout last; null before and once it is gone.
    static CameraSelectViewController* instance();

    // ---- fields, in the system's order
    std::shared_ptr<AVCaptureDeviceDiscoverySessionType> videoDeviceDiscoverySession;
    QWidget* bgView = nullptr;
    QWidget* portraitSetView = nullptr;
    MenuButton* btnFrontCamera = nullptr;
    MenuButton* btnFrontTelephotoCamera = nullptr; // not used
    MenuButton* btnBackCamera = nullptr;
    MenuButton* btnBackTelephotoCamera = nullptr;
    MenuButton* btnBackUltraCamera = nullptr;
    std::shared_ptr<media::CaptureDevice> frontCamera;
    std::shared_ptr<media::CaptureDevice> backCamera;
    std::shared_ptr<media::CaptureDevice> frontTelephotoCamera; // not used
    std::shared_ptr<media::CaptureDevice> telephotoCamera;
    std::shared_ptr<media::CaptureDevice> ultraWideCamera;
    // The back dual-wide camera and the front TrueDepth camera: depth on the back and the front.
    std::shared_ptr<media::CaptureDevice> portraitBack;
    std::shared_ptr<media::CaptureDevice> portraitFront;
    int selectCameraIndex = 0; // not used
    static constexpr const char* key_depthDataEnable = "key_depthDataEnable";
    static constexpr const char* key_lastCameraButton = "lastSelectedCameraButton";
    static constexpr const char* frontCameraKey = "frontCamera";
    static constexpr const char* backCameraKey = "backCamera";
    static constexpr const char* backTelephotoCameraKey = "backTelephotoCamera";
    static constexpr const char* backUltraCameraKey = "backUltraCamera";
    MenuButton* portraitBtn = nullptr;
    bool layoutSubViewCalled = false;
    QPointer<QAbstractButton> lastSelectedDeviceBtn;

    // Depth (portrait) mode of the chosen lens.
    bool enableDepthMap() const { return enableDepthMap_; }

    // The set-up, at the first call only: the stored depth switch (false stored when missing),
    // Korean titles for "ko-KR", the buttons' tags, the process-wide instance, the blurred
    // background, the camera list, the stored lens chosen (the back lens for anything else),
    // the depth switch's corners.
    void viewDidLayoutSubviews();
    // The action of the four lens buttons: the sender's lens chosen and stored, written into
    // the camera screen (position, lens index, device type) and the session rebuilt when the
    // screen has one. A lens whose camera is missing changes nothing more after its line.
    void touchCameraBtn(QAbstractButton* sender);
    // The depth switch's action: depth mode inverted and stored, then the last lens chosen again.
    void touch_portaitEffectBtn(QAbstractButton* sender);
    // Finds the cameras and shows the buttons of those there are, then chooses the last lens
    // again.
    void resetCameraList();
    // "ON" in the selected look, or "OFF" in the plain one.
    void updatePortraitButton();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sets depth mode; the camera screen follows while this picker is the instance.
    void setDepthMap(bool on);
    // The stored switch: false unless it holds the Boolean true.
    static bool storedDepthSwitch();
    // The stored value of a lens button; empty for any other sender.
    std::string keyOf(const QAbstractButton* sender) const;
    // The host while its screen lives; null otherwise.
    LensHost* host() const { return host_ && host_->life.alive() ? &host_->lens : nullptr; }

    std::optional<Host> host_;
    bool enableDepthMap_ = false;
};

} // namespace kiplo
