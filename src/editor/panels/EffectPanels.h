#pragma once
// The panel of an editor tab over one of the two effect managers (the photo editor's or the video
// editor's), built anew each time the tab is shown.

#include "editor/kit/EditorPanel.h"
#include "editor/kit/VRXEffectCategory.h"

namespace kiplo {

class VRXEffectManager;

// filter → KiploFilterSettingView, cinema → KiploCinemaSettingView, effect →
// KiploEffectAdjustView, print → KiploPrintSettingView, edit → KiploEditSettingView, frame →
// KiploFrameSettingView, overlay → KiploOverlaySettingView, each over the manager's processor.
EditorPanel* makeEffectPanel(VRXEffectCategory tab, VRXEffectManager& manager, QWidget* parent = nullptr);

} // namespace kiplo
