#include "shell/ApplicationShell.h"

#include "camera/camcorder/VideoRecordManager.h"
#include "camera/layout/LocationAlertPresenter.h"
#include "camera/recording/VideoRecorder.h"
#include "collage/grid/CollageFile.h"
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
#include "gpu/ImageView.h"
#include "platform/Log.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace kiplo {

namespace {

// Calls `painted` once, when a widget of `window` is first painted. A child of the window: a shell
// that ends before its window ever paints takes the watch with it.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> painted)
        : QObject(window), window_(window), painted_(std::move(painted))
    {
        setObjectName("launchFirstPaintWatch");
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            qApp->removeEventFilter(this);
            painted_();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> painted_;
};

} // namespace

ApplicationShell::ApplicationShell(LaunchTimeline timeline)
    : timeline_(std::move(timeline)), delegate_(std::make_unique<AppDelegate>()),
      window_(std::make_unique<MainWindow>()), lifecycle_(std::make_unique<LifecycleBridge>(*delegate_))
{
    window_->setRootScreen(new ViewController);
    delegate_->window = window_.get();
    lifecycle_->attachToApplication();
    lifecycle_->attachToWindow(*window_);
    timeline_.mark("shell");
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
    // Collages an earlier run was saving when it was killed.
    DispatchQueue::global(QoS::background).async([] { collage::removeCutCollages(); });
    // Camcorder takes an earlier run ended mid-way.
    DispatchQueue::global(QoS::background).async([] { VideoRecordManager::removeAbandonedTakes(); });
    // Long-press recordings an earlier run could not finish before it ended.
    DispatchQueue::global(QoS::background).async([] { VideoRecorder::removeAbandonedTakes(); });
    for (const QString& arg : arguments) {
        const QUrl url(arg);
        if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile())
            delegate_->openUrl(arg);
    }
    timeline_.mark("launched");
    // The camera screen loads as the window shows, and presents the first-run gate itself.
    new FirstPaintWatch(window_.get(), [this] { timeline_.mark("window"); });
    window_->show();
    timeline_.mark("shown");
    logLaunchWhenShown();
}

void ApplicationShell::logLaunchWhenShown()
{
    auto logOnce = [this] {
        if (std::exchange(launchLogged_, true))
            return;
        log(timeline_.line());
        for (auto& work : std::exchange(afterLaunch_, {}))
            work();
    };
    ViewController* screen = ViewController::instance();
    if (screen && screen->filterView) {
        QPointer<gpu::ImageView> preview = screen->filterView;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(preview, &gpu::ImageView::imageRendered, window_.get(), [this, preview, once, logOnce] {
            if (!preview || preview->displayedImage().isNull())
                return;
            QObject::disconnect(*once);
            timeline_.mark("camera picture");
            logOnce();
        });
    }
    QTimer::singleShot(10000, window_.get(), logOnce);
}

void ApplicationShell::whenLaunched(std::function<void()> work)
{
    if (launchLogged_)
        work();
    else
        afterLaunch_.push_back(std::move(work));
}

MainWindow& ApplicationShell::window() { return *window_; }
AppDelegate& ApplicationShell::delegate() { return *delegate_; }
LifecycleBridge& ApplicationShell::lifecycle() { return *lifecycle_; }

} // namespace kiplo
