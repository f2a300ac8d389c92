/*
 * Shows a black screen with a title, publishes itself as the shared instance and manages the
 * capture wrapper. A reset drops the old wrapper before checking camera permission, and
 * videoCamera is filled again only once a new wrapper's device is configured, so a refused or
 * failed reset leaves it null.
 */
#include "shell/camera_stub/ViewController.h"

#include "camera/session/MidasCamera.h"
#include "effects/classic/Effector.h"
#include "platform/Log.h"
#include "platform/Permissions.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kiplo {

namespace {
// A QPointer turns null by itself when the widget is destroyed, so instance() does not return a
// dangling pointer.
QPointer<ViewController> g_instance;
}

ViewController::ViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName("ViewController");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("KIPLO", this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The camera screen writes the classic effectors' strengths where none is stored yet.
    registerClassicEffectDefaults();
    g_instance = this;
}

ViewController::~ViewController()
{
    // If a newer screen has published itself in the meantime, destroying this one must not clear
    // that entry.
    if (g_instance == this)
        g_instance = nullptr;
}

ViewController* ViewController::instance() { return g_instance.data(); }

void ViewController::needCameraReset()
{
    exposureBias_ = 0;
    resetCamera();
}

void ViewController::resetCamera()
{
    log("resetCamera");
    if (resetting_) {
        log("resetCamera: a reset is already running");
        return;
    }
    // Each path below runs on to the line that clears this flag; an early return in between would
    // block every later reset.
    resetting_ = true;
    if (videoCamera && videoCamera->isRunning())
        videoCamera->stop();
    videoCamera.reset();
    if (Permissions::shared().status(PermissionKind::camera) != PermissionStatus::authorized) {
        log("resetCamera: no camera permission");
    } else {
        auto camera = std::make_shared<MidasCamera>(media::SessionPreset::photo, media::DevicePosition::back);
        if (auto configured = camera->configureDevice(media::DevicePosition::back, {media::DeviceType::wideAngle}); !configured) {
            log("resetCamera: " + describe(configured.error()));
        } else {
            camera->cameraPosition = media::DevicePosition::back;
            videoCamera = std::move(camera);
            videoCamera->start();
        }
    }
    resetting_ = false;
}

} // namespace kiplo
