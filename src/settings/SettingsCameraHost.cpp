/*
 * Keeps one process-wide set of camera callbacks behind a mutex and forwards each camera_host
 * function to the matching one. Every forwarder copies its callback under the lock and runs the
 * copy after releasing it; an empty callback is skipped.
 */
#include "settings/SettingsCameraHost.h"

#include "platform/SharedInstance.h"

#include <mutex>
#include <utility>

namespace kiplo {

namespace {

struct Slot {
    std::mutex mutex;
    SettingsCameraHost host;
};

Slot& slot()
{
    static SharedInstance<Slot> shared;
    return shared.get();
}

// A copy of one entry, so the call runs without the lock (an entry may set the host again).
template <class F>
F entry(F SettingsCameraHost::*field)
{
    // The guard ends with this function, after the return value has been copied. Calling an entry
    // under the lock would deadlock if that entry set the host again.
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.host.*field;
}

template <class F, class... Args>
void call(F SettingsCameraHost::*field, Args... args)
{
    // The local copy keeps the callable alive while it runs, even if the host is replaced
    // meanwhile.
    if (const F f = entry(field))
        f(args...);
}

} // namespace

void setSettingsCameraHost(SettingsCameraHost host)
{
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.host = std::move(host);
}

SettingsCameraHost settingsCameraHost()
{
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.host;
}

namespace camera_host {

bool hasSessionWrapper()
{
    const auto f = entry(&SettingsCameraHost::hasSessionWrapper);
    // Testing f first avoids the std::bad_function_call an empty std::function throws.
    return f && f();
}

void resetCameraWhenStopped() { call(&SettingsCameraHost::resetCameraWhenStopped); }
void setScreenSize(int index) { call(&SettingsCameraHost::setScreenSize, index); }
void setAutoFocus(bool on) { call(&SettingsCameraHost::setAutoFocus, on); }
void setFocusControlAlpha(double alpha) { call(&SettingsCameraHost::setFocusControlAlpha, alpha); }
void setGridVisible(bool visible) { call(&SettingsCameraHost::setGridVisible, visible); }
void needCameraReset() { call(&SettingsCameraHost::needCameraReset); }
void refreshScreenRatio() { call(&SettingsCameraHost::refreshScreenRatio); }
void updateGrid() { call(&SettingsCameraHost::updateGrid); }
void unblockVolumeShutter() { call(&SettingsCameraHost::unblockVolumeShutter); }
void openSettings() { call(&SettingsCameraHost::openSettings); }

} // namespace camera_host

} // namespace kiplo
