#pragma once
// The application delegate's life-cycle steps and the bridge that maps Qt's application-state
// changes (and the main window being minimised or restored) onto them.

#include <QObject>
#include <QString>
#include <memory>

namespace kiplo {

class MainWindow;

// Posted on the default notification center after the delegate's willEnterForeground step.
inline constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
// Posted after the delegate's didBecomeActive and willResignActive steps.
inline constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";

class ApplicationLifecycle {
public:
    virtual ~ApplicationLifecycle() = default;
    // Once, after the main window exists and before the event loop runs. Returns false to quit.
    virtual bool didFinishLaunching() { return true; }
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    virtual void willTerminate() {}
    // A URL handed to the application (command line); the return value says if it was handled.
    virtual bool openUrl(const QString& url) { (void)url; return false; }
};

// Application states as the life cycle sees them.
enum class AppState { notRunning, inactive, active, background };

// Turns state changes into the delegate's steps:
//   active -> inactive: willResignActive, then the will-resign-active notification
//   inactive/active -> background: (willResignActive when active) didEnterBackground
//   background -> inactive/active: willEnterForeground, then the will-enter-foreground
//     notification (then didBecomeActive when active)
//   inactive -> active: didBecomeActive, then the did-become-active notification
//   quitting: willTerminate (once)
// The first activation after launch calls didBecomeActive only.
class LifecycleBridge : public QObject {
    Q_OBJECT
public:
    explicit LifecycleBridge(ApplicationLifecycle& delegate, QObject* parent = nullptr);
    // Follows QGuiApplication::applicationStateChanged and aboutToQuit of the running
    // application, and takes up its current state once the event loop runs (on platforms
    // without window activation, such as offscreen, a running application counts as active).
    void attachToApplication();
    // A minimised main window counts as background; restoring it returns to the
    // application's state.
    void attachToWindow(MainWindow& window);
    // Moves to `state`, calling the delegate's steps (tests drive it directly).
    void setState(AppState state);
    void terminate();
    AppState state() const { return state_; }

    // Maps Qt::ApplicationState (Active, Inactive, Hidden, Suspended) onto AppState.
    static AppState fromQt(int qtApplicationState);

private:
    AppState currentApplicationState() const;
    void enterForeground();
    void becomeActive();
    void resignActive();
    ApplicationLifecycle& delegate_;
    AppState state_ = AppState::notRunning;
    bool terminated_ = false;
};

} // namespace kiplo
