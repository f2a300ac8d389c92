#pragma once
// The application delegate: configures the outside services and the audio session at launch,
// keeps the camera screen's flags and capture session in step with the application's life
// cycle, and owns the persistent store container "VAKU".

#include "platform/ui/ApplicationLifecycle.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

class MainWindow;

namespace app {
class PersistentContainer;
}

class AppDelegate : public ApplicationLifecycle {
public:
    // Configuration keys of the advertising-event SDK (values of the deployment: environment
    // or configuration file, never logged).
    static constexpr const char* advertisingTokenKey = "advertisingEvents.accessToken";
    static constexpr const char* advertisingAppIdKey = "advertisingEvents.appId";
    static constexpr const char* advertisingServiceAppIdKey = "advertisingEvents.serviceAppId";
    // The container's name; its store is "<documents>/VAKU.sqlite".
    static constexpr const char* containerName = "VAKU";

    AppDelegate();
    ~AppDelegate() override;

    // The window holding the camera screen (set by the process entry).
    MainWindow* window = nullptr;

    // The launch sequence; always true.
    bool didFinishLaunching() override;
    bool didFinishLaunching(const std::map<std::string, std::string>& launchOptions);
    // Hands the URL to the social-login SDK; always true.
    bool openUrl(const QString& url) override;
    bool openUrl(const QString& url, const std::optional<QString>& sourceApplication,
                 const std::optional<QString>& annotation);

    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void didBecomeActive() override;
    void willTerminate() override;

    // Created and loaded on first use.
    app::PersistentContainer& persistentContainer();
    bool hasPersistentContainer() const { return container_ != nullptr; }
    // Saves the container's view context when it has changes.
    void saveContext();

private:
    void configureAudioSession();
    std::unique_ptr<app::PersistentContainer> container_;
};

} // namespace kiplo
