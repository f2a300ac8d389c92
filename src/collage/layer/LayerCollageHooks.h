#pragma once
// What the layer collage screens ask of the camera screen when they close, filled by the camera
// (ViewController::installHooks). Each entry acts on the live camera screen of the moment of the
// call; an entry left empty is skipped.

#include <functional>

namespace kiplo {

struct LayerCollageHooks {
    // Whether the camera screen lives and has its session wrapper.
    std::function<bool()> hasSessionWrapper;
    // One location fix, asked only while location tagging is on.
    std::function<void()> requestSingleLocationUpdate;
    // The camera reset once its capture is stopped (a pending stop called off or waited for first).
    std::function<void()> resetCameraWhenStopped;
};

void setLayerCollageHooks(LayerCollageHooks hooks);
LayerCollageHooks layerCollageHooks();

// Closing a collage screen asks the camera, in this order: while it has its session wrapper,
// a location fix and then the reset of a stopped camera.
void askCameraOnCollageClose();

} // namespace kiplo
