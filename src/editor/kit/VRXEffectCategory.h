#pragma once
// The seven effect tabs of the photo and video editors, in tab order: filter, cinema, effect,
// print, edit, frame, overlay. They are the engine's effect categories under the editors' name,
// so their titles ("Filter" … "Overlay", parsed exactly and case-sensitively by
// effectCategoryFromRawValue) live in one table.

#include "engine/KiploFrameViewModel.h"

namespace kiplo {

class VRXEffectManager;

using VRXEffectCategory = KiploUI_EffectCategory;

// The has-effect dot of a tab: its processor's own test; the print tab's: a print chosen (index
// above 0).
bool categoryHasEffect(const VRXEffectManager& manager, VRXEffectCategory tab);

} // namespace kiplo
