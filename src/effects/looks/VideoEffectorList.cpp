/*
 * Builds a fresh set of look objects and hands their ownership to the caller. The position in the
 * vector is the display order, so inserting or moving an entry shifts the looks after it. Since
 * nothing is shared between two calls, each list has its own filters and frame counters.
 */
#include "effects/looks/VideoEffectorList.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"

namespace kiplo {

std::vector<std::unique_ptr<Kiplo_Effector>> makeVideoEffectorList()
{
    std::vector<std::unique_ptr<Kiplo_Effector>> list;
    list.push_back(std::make_unique<Kiplo_Effector_Day>());
    list.push_back(std::make_unique<Kiplo_Effector_Cinema>());
    list.push_back(std::make_unique<Kiplo_Effector_Nagative>());
    list.push_back(std::make_unique<Kiplo_Effector_Dica>());
    list.push_back(std::make_unique<Kiplo_Effector_Teal>());
    list.push_back(std::make_unique<Kiplo_Effector_Glow>());
    list.push_back(std::make_unique<Kiplo_Effector_Halo>());
    auto mini = std::make_unique<Kiplo_Effector_Mini>();
    // Unlike the black-and-white look, which loads its kernels in its constructor, this one needs
    // its kernel set from outside. That has to happen before the move below, which leaves mini
    // null.
    mini->effect = gpu::Kernel::named("VideoEffectShader_mini");
    list.push_back(std::move(mini));
    list.push_back(std::make_unique<Kiplo_Effector_Ghibli>());
    list.push_back(std::make_unique<Kiplo_Effector_VHS>());
    list.push_back(std::make_unique<Kiplo_Effector_90cam>());
    list.push_back(std::make_unique<Kiplo_Effector_8mm>());
    list.push_back(std::make_unique<Kiplo_Effector_16mm>());
    list.push_back(std::make_unique<Kiplo_Effector_BW>());
    list.push_back(std::make_unique<Kiplo_Effector_Sparkle>());
    list.push_back(std::make_unique<Kiplo_Effector_LALA>());
    list.push_back(std::make_unique<Kiplo_Effector_Polaroid>());
    list.push_back(std::make_unique<Kiplo_Effector_Blossom>());
    list.push_back(std::make_unique<Kiplo_Effector_LongExposure>());
    return list;
}

} // namespace kiplo
