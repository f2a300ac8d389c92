#include "lab/SettingsStandIns.h"

#include "lab/Lab.h"
#include "settings/SettingsCameraHost.h"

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

void clickCentre(QWidget& window, QWidget* widget)
{
    const QPointF at = widget->mapTo(&window, widget->rect().center());
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}

} // namespace kiplo::lab
