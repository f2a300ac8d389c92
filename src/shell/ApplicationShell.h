#pragma once
// The running application: the main window holding the camera screen, the application
// delegate, and the bridge that turns application-state changes into the delegate's steps.

#include <QStringList>
#include <memory>

namespace kiplo {

class AppDelegate;
class LifecycleBridge;
class MainWindow;

class ApplicationShell {
public:
    // Builds the window with the camera screen and connects the life cycle to the running
    // application and to the window (a minimised window counts as the background).
    ApplicationShell();
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // Runs the launch sequence, hands URLs among `arguments` (those with a scheme other than
    // file) to the delegate, and shows the window.
    void launch(const QStringList& arguments = {});

    MainWindow& window();
    AppDelegate& delegate();
    LifecycleBridge& lifecycle();

private:
    // Destroyed in reverse order: the bridge first, so no step reaches a half-destroyed window.
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<LifecycleBridge> lifecycle_;
};

} // namespace kiplo
