#pragma once
// The film looks of the video editor, in the order it shows them.

#include "effects/Kiplo_Effector.h"

#include <memory>
#include <vector>

namespace kiplo {

// New looks: Day, Cinema, Nagative, Dica, Teal, Glow, Halo, Mini (with its kernel), Ghibli,
// VHS, 90cam, 8mm, 16mm, BW, Sparkle, LALA, Polaroid, Blossom, LongExposure.
std::vector<std::unique_ptr<Kiplo_Effector>> makeVideoEffectorList();

} // namespace kiplo
