#pragma once
// Where the settings reach the camera screen above them. The camera library fills the host once
// (ViewController::installHooks()); each entry finds the live camera screen when it is called,
// so a call with no screen does nothing and a delayed call reaches the screen of its moment. The
// settings call through the `camera_host` functions, which skip an entry nobody filled.
// Main thread.

#include <functional>

namespace kiplo {

struct SettingsCameraHost {
    // Whether the live camera screen holds a capture-session wrapper (false without a screen).
    std::function<bool()> hasSessionWrapper;
    // Resets the camera once its session has stopped (a stop already on its way settles first);
    // a running session is left alone.
    std::function<void()> resetCameraWhenStopped;
    // The screen's ratio index (0 "3:4", 1 "16:9", 2 "1:1", 3 "3:2").
    std::function<void(int)> setScreenSize;
    // The screen's automatic-focus flag.
    std::function<void(bool)> setAutoFocus;
    // The manual-focus control's alpha.
    std::function<void(double)> setFocusControlAlpha;
    // Shows or hides the grid's wrapper.
    std::function<void(bool)> setGridVisible;
    // Rebuilds the capture session from the settings.
    std::function<void()> needCameraReset;
    // Lays out the preview area and its labels for the screen's ratio.
    std::function<void()> refreshScreenRatio;
    // Replaces the grid by one fitted to the ratio, shown when the grid setting is on.
    std::function<void()> updateGrid;
    // Lets the volume keys release the shutter again.
    std::function<void()> unblockVolumeShutter;
    // The camera screen's settings action.
    std::function<void()> openSettings;
};

// The camera library calls this once; {} empties the host.
void setSettingsCameraHost(SettingsCameraHost host);
SettingsCameraHost settingsCameraHost();

// The host's entries, each skipped when empty (a query then answers false).
namespace camera_host {
bool hasSessionWrapper();
void resetCameraWhenStopped();
void setScreenSize(int index);
void setAutoFocus(bool on);
void setFocusControlAlpha(double alpha);
void setGridVisible(bool visible);
void needCameraReset();
void refreshScreenRatio();
void updateGrid();
void unblockVolumeShutter();
void openSettings();
} // namespace camera_host

} // namespace kiplo
