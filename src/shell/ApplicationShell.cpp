#include "shell/ApplicationShell.h"

#include "camera/camcorder/VideoRecordManager.h"
#include "camera/layout/LocationAlertPresenter.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "editor/video/VRXVideoViewModel.h"
#include "gallery/GalleryModel.h"
#include "gallery/ShareFiles.h"
#include "platform/Dispatch.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "platform/ui/MainWindow.h"
#include "shell/AppDelegate.h"
#include "camera/ViewController.h"

#include <QUrl>

namespace kiplo {

ApplicationShell::ApplicationShell()
    : delegate_(std::make_unique<AppDelegate>()), window_(std::make_unique<MainWindow>()),
      lifecycle_(std::make_unique<LifecycleBridge>(*delegate_))
{
    window_->setRootScreen(new ViewController);
    delegate_->window = window_.get();
    lifecycle_->attachToApplication();
    lifecycle_->attachToWindow(*window_);
}

ApplicationShell::~ApplicationShell() = default;

void ApplicationShell::launch(const QStringList& arguments)
{
    delegate_->didFinishLaunching();
    // The location manager's denied alert shows over the top screen.
    installLocationAlertPresenter();
    // With location tagging on, photos and recordings of this run carry the position.
    if (camera_settings::locationTagging())
        LocationUpdateManager::shared().getLocationActiveOnceDecided();
    // What the print studio keeps through the gallery model shows in the gallery.
    bindGalleryModelToApplicationStore();
    // Share files an earlier run left behind (it ended while a share sheet was open).
    DispatchQueue::global(QoS::background).async([] { removeLeftoverShareFiles(); });
    // Video exports an earlier run left (it ended while exporting or before the album took one).
    DispatchQueue::global(QoS::background).async([] { VRXVideoViewModel::removeLeftoverExports(); });
    // Camcorder takes an earlier run ended mid-way.
    DispatchQueue::global(QoS::background).async([] { VideoRecordManager::removeAbandonedTakes(); });
    for (const QString& arg : arguments) {
        const QUrl url(arg);
        if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile())
            delegate_->openUrl(arg);
    }
    // The camera screen loads as the window shows, and presents the first-run gate itself.
    window_->show();
}

MainWindow& ApplicationShell::window() { return *window_; }
AppDelegate& ApplicationShell::delegate() { return *delegate_; }
LifecycleBridge& ApplicationShell::lifecycle() { return *lifecycle_; }

} // namespace kiplo
