/*
 * Answers whether an editor tab has anything applied by asking the one processor of the manager
 * that matches the tab. No state is kept.
 */
#include "editor/kit/VRXEffectCategory.h"

#include "engine/VRXEffectManager.h"

namespace kiplo {

bool categoryHasEffect(const VRXEffectManager& manager, VRXEffectCategory tab)
{
    switch (tab) {
    case VRXEffectCategory::filter: return manager.filterProcessor.hasEffect();
    case VRXEffectCategory::cinema: return manager.cinemaProcessor.hasEffect();
    case VRXEffectCategory::effect: return manager.effectProcessor.hasEffect();
    case VRXEffectCategory::print: return manager.printProcessor.selectedEffectIndex.value() > 0;
    case VRXEffectCategory::edit: return manager.basicProcessor.hasEffect();
    case VRXEffectCategory::frame: return manager.frameProcessor.hasEffect();
    case VRXEffectCategory::overlay: return manager.overlayProcessor.hasEffect();
    }
    // Reached only when tab holds none of the values listed above, which counts as no effect.
    return false;
}

} // namespace kiplo
