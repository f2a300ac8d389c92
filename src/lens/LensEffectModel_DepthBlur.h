#pragma once
// The Focus lens (lens index 3). Until its depth-blur pass is built it hands its input on.

#include "lens/LensEffectModel.h"

namespace kiplo {

class LensEffectModel_DepthBlur : public LensEffectModel {
public:
    std::string name() const override { return "Focus"; }
};

} // namespace kiplo
