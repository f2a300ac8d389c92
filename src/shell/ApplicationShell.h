#pragma once
// The running application: the main window holding the camera screen, the application
// delegate, and the bridge that turns application-state changes into the delegate's steps.

#include "shell/LaunchTimeline.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

class AppDelegate;
class LifecycleBridge;
class MainWindow;

class ApplicationShell {
public:
    // Builds the window with the camera screen and connects the life cycle to the running
    // application and to the window (a minimised window counts as the background). `timeline`
    // holds the stages of the start before the shell; the shell marks its own.
    explicit ApplicationShell(LaunchTimeline timeline = {});
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // Runs the launch sequence, hands URLs among `arguments` (those with a scheme other than
    // file) to the delegate, and shows the window. The launch's stages are logged in one line
    // once the camera's first picture is shown (or 10 s after the show without one).
    void launch(const QStringList& arguments = {});
    const LaunchTimeline& launchTimeline() const { return timeline_; }
    // Runs `work` once the launch is logged (work the first picture does not need waits for it).
    void whenLaunched(std::function<void()> work);

    MainWindow& window();
    AppDelegate& delegate();
    LifecycleBridge& lifecycle();

private:
    void logLaunchWhenShown();

    LaunchTimeline timeline_;
    bool launchLogged_ = false;
    std::vector<std::function<void()>> afterLaunch_;
    // Destroyed in reverse order: the bridge first, so no step reaches a half-destroyed window.
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<LifecycleBridge> lifecycle_;
};

} // namespace kiplo
