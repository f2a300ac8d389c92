#include "lab/SettingsStandIns.h"

#include "lab/Lab.h"
#include "platform/Configuration.h"
#include "settings/SettingsCameraHost.h"

#include <QFile>

#include <QWidget>

#include <cstdio>

namespace kiplo::lab {

std::optional<CameraState> cameraStateNamed(const QString& text)
{
    if (text == "stopped")
        return CameraState::stopped;
    if (text == "running")
        return CameraState::running;
    if (text == "no-wrapper")
        return CameraState::noWrapper;
    if (text == "none")
        return CameraState::none;
    return std::nullopt;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Queries answer from the state, actions print.
void installStandInHost(CameraState state)
{
    const bool screen = state != CameraState::none;
    const auto action = [screen](std::string call) {
        if (screen)
            say("camera-host: " + call);
    };
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    SettingsCameraHost host;
    host.hasSessionWrapper = [state] { return state == CameraState::stopped || state == CameraState::running; };
    host.resetCameraWhenStopped = [state, action] {
        if (state == CameraState::stopped)
            action("needCameraReset");
    };
    host.setScreenSize = [action](int index) { action("setScreenSize " + std::to_string(index)); };
    host.setAutoFocus = [action, flag](bool on) { action("setAutoFocus " + flag(on)); };
    host.setFocusControlAlpha = [action](double alpha) { action("setFocusControlAlpha " + std::to_string(alpha)); };
    host.setGridVisible = [action, flag](bool on) { action("setGridVisible " + flag(on)); };
    host.needCameraReset = [action] { action("needCameraReset"); };
    host.refreshScreenRatio = [action] { action("refreshScreenRatio"); };
    host.updateGrid = [action] { action("updateGrid"); };
    host.unblockVolumeShutter = [action] { action("unblockVolumeShutter"); };
    host.openSettings = [action] { action("openSettings"); };
    setSettingsCameraHost(std::move(host));
}

// Example deployment values (reserved example hosts) for the links, unless the environment
// gives its own.
void writeExampleDeployment()
{
    QFile file(Configuration::filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(R"({"store.webHost": "apps.example.com", "store.appId": "1234567890",
"store.developerName": "kiplo", "store.developerId": "1234567891",
"social.webHost": "social.example.com", "social.account": "kiplo.camera",
"support.email": "support@example.com"})");
    file.close();
    Configuration::reload();
}

void clickCentre(QWidget& window, QWidget* widget)
{
    const QPointF at = widget->mapTo(&window, widget->rect().center());
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}

} // namespace kiplo::lab
