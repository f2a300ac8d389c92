/*
 * Keeps one shared set of hooks and runs the location hook, then the camera reset, only when the
 * session hook is set and returns true.
 */
#include "collage/layer/LayerCollageHooks.h"

#include "platform/SharedInstance.h"

namespace kiplo {

namespace {

SharedInstance<LayerCollageHooks>& slot()
{
    static SharedInstance<LayerCollageHooks> shared;
    return shared;
}

} // namespace

void setLayerCollageHooks(LayerCollageHooks hooks) { slot().get() = std::move(hooks); }

LayerCollageHooks layerCollageHooks() { return slot().get(); }

void askCameraOnCollageClose()
{
    // Works on a copy, so a hook that replaces the shared set does not change this run.
    const LayerCollageHooks hooks = layerCollageHooks();
    if (!hooks.hasSessionWrapper || !hooks.hasSessionWrapper())
        return;
    if (hooks.requestSingleLocationUpdate)
        hooks.requestSingleLocationUpdate();
    if (hooks.resetCameraWhenStopped)
        hooks.resetCameraWhenStopped();
}

} // namespace kiplo
