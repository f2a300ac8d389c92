#pragma once
// Installs the simulation's overlay-video composer as the 8 mm look's overlay source; the shell
// calls it at start-up, so the effects library never links the simulation.

#include "effects/looks/ClipLooks.h"
#include "effects/looks/OverlayFrameSource.h"
#include "simulation/VideoOverlayComposer.h"

namespace kiplo {

inline void installComposerOverlaySource()
{
    Kiplo_Effector_8mm::setOverlaySourceFactory([](std::shared_ptr<gpu::Context> context) -> std::unique_ptr<OverlayFrameSource> {
        return std::make_unique<ComposerOverlaySource<VideoOverlayComposer>>(
            std::make_unique<VideoOverlayComposer>(std::move(context)));
    });
}

} // namespace kiplo
