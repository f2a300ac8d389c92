/*
 * Merges Qt's application state, the main window's minimising and the quit signal into a single
 * state, and turns each change of it into delegate calls and notifications. The signals connected
 * by the two attach methods end in setState, apart from quitting, which goes to terminate. Since
 * both sources share state_, a change that both report acts once; after terminate no further state
 * change is taken.
 */
#include "platform/ui/ApplicationLifecycle.h"

#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace kiplo {

LifecycleBridge::LifecycleBridge(ApplicationLifecycle& delegate, QObject* parent) : QObject(parent), delegate_(delegate) {}

void LifecycleBridge::attachToApplication()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) { setState(fromQt(int(s))); });
        connect(app, &QCoreApplication::aboutToQuit, this, &LifecycleBridge::terminate);
        // The signal reports changes only, so a state reached before connecting has to be read
        // here.
        runOnMain(this, [this] { setState(currentApplicationState()); });
    }
}

AppState LifecycleBridge::currentApplicationState() const
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return AppState::active;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return AppState::active;
    return fromQt(int(app->applicationState()));
}

void LifecycleBridge::attachToWindow(MainWindow& window)
{
    // Restoring asks for the application's state, since the window may come back while another
    // application is in front.
    connect(&window, &MainWindow::minimizedChanged, this,
            [this](bool minimized) { setState(minimized ? AppState::background : currentApplicationState()); });
}

AppState LifecycleBridge::fromQt(int s)
{
    switch (Qt::ApplicationState(s)) {
    case Qt::ApplicationActive: return AppState::active;
    case Qt::ApplicationInactive: return AppState::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return AppState::background;
    }
    return AppState::inactive;
}

void LifecycleBridge::setState(AppState next)
{
    if (terminated_ || next == state_ || next == AppState::notRunning)
        return;
    const AppState prev = state_;
    // Stored before the callbacks, so a delegate that reads state() or calls setState again sees
    // the new value.
    state_ = next;
    switch (next) {
    case AppState::active:
        // From background to active gives willEnterForeground, then didBecomeActive; from
        // notRunning, didBecomeActive alone.
        if (prev == AppState::background)
            enterForeground();
        becomeActive();
        break;
    case AppState::inactive:
        if (prev == AppState::active)
            resignActive();
        else if (prev == AppState::background)
            enterForeground();
        break;
    case AppState::background:
        if (prev == AppState::active)
            resignActive();
        // A launch straight into background calls nothing, as the application was never in front.
        if (prev != AppState::notRunning)
            delegate_.didEnterBackground();
        break;
    case AppState::notRunning: break;
    }
}

void LifecycleBridge::enterForeground()
{
    delegate_.willEnterForeground();
    NotificationCenter::defaultCenter().post(kWillEnterForegroundNotification);
}

void LifecycleBridge::becomeActive()
{
    delegate_.didBecomeActive();
    NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
}

void LifecycleBridge::resignActive()
{
    delegate_.willResignActive();
    NotificationCenter::defaultCenter().post(kWillResignActiveNotification);
}

void LifecycleBridge::terminate()
{
    if (terminated_)
        return;
    // Set first, so a nested or second call cannot repeat willTerminate.
    terminated_ = true;
    delegate_.willTerminate();
}

} // namespace kiplo
