/*
 * Keeps one shared set of camera screen hooks behind a mutex, replaced as a whole and handed out
 * as a copy.
 */
#include "capture/CaptureScreenHooks.h"

#include "platform/SharedInstance.h"

#include <mutex>

namespace kiplo::capture {

namespace {

struct HookSlot {
    std::mutex mutex;
    CaptureScreenHooks hooks;
};

HookSlot& slot()
{
    static SharedInstance<HookSlot> instance;
    return instance.get();
}

} // namespace

void setCaptureScreenHooks(CaptureScreenHooks hooks)
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.hooks = std::move(hooks);
}

CaptureScreenHooks captureScreenHooks()
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    return s.hooks;
}

std::optional<CameraScreenState> currentCameraScreen()
{
    // The call below runs on this copy with the mutex already released, so a hook that sets or
    // reads the hooks itself cannot deadlock.
    const CaptureScreenHooks hooks = captureScreenHooks();
    if (!hooks.cameraScreen)
        return std::nullopt;
    return hooks.cameraScreen();
}

} // namespace kiplo::capture
