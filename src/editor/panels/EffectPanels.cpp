/*
 * Creates the settings panel for a tab and hands it the matching processor of the given manager by
 * reference. The panel works on that processor, so the manager has to stay alive as long as the
 * panel does.
 */
#include "editor/panels/EffectPanels.h"

#include "editor/panels/KiploEditSettingView.h"
#include "editor/panels/KiploEffectAdjustView.h"
#include "editor/panels/KiploFrameSettingView.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/KiploPrintSettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "engine/VRXEffectManager.h"

namespace kiplo {

// Each call makes a new panel. With a parent, Qt deletes it along with the parent; without one the
// caller has to.
EditorPanel* makeEffectPanel(VRXEffectCategory tab, VRXEffectManager& manager, QWidget* parent)
{
    switch (tab) {
    case VRXEffectCategory::filter: return new KiploFilterSettingView(manager.filterProcessor, parent);
    case VRXEffectCategory::cinema: return new KiploCinemaSettingView(manager.cinemaProcessor, parent);
    case VRXEffectCategory::effect: return new KiploEffectAdjustView(manager.effectProcessor, parent);
    case VRXEffectCategory::print: return new KiploPrintSettingView(manager.printProcessor, parent);
    case VRXEffectCategory::edit: return new KiploEditSettingView(manager.basicProcessor, parent);
    case VRXEffectCategory::frame: return new KiploFrameSettingView(manager.frameProcessor, parent);
    case VRXEffectCategory::overlay: return new KiploOverlaySettingView(manager.overlayProcessor, parent);
    }
    // A value outside the listed tabs gives no panel.
    return nullptr;
}

} // namespace kiplo
