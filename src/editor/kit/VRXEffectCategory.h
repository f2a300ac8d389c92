#pragma once
// The seven effect tabs of the photo and video editors, in tab order: filter, cinema, effect,
// print, edit, frame, overlay. They are the engine's effect categories under the editors' name,
// so their titles ("Filter" … "Overlay", parsed exactly and case-sensitively by
// effectCategoryFromRawValue) live in one table.

#include "engine/KiploFrameViewModel.h"

namespace kiplo {

using VRXEffectCategory = KiploUI_EffectCategory;

} // namespace kiplo
