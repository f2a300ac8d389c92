// The hub's feature table: one row per tile, each making a fresh screen.
#include "ai/screens/features/AiEdit_Style.h"
#include "ai/screens/features/GenerativeDemoScreens.h"
#include "ai/screens/hub/AiEditFeatures.h"
#include "ai/screens/profile/SimpleBananaProfileHorizontalView.h"

namespace kiplo::ai {

FeatureScreenTable defaultFeatureScreens()
{
    return {
        {"profile", [] { return new SimpleBananaProfileHorizontalView; }},
        {"style", [] { return new AiEdit_Style; }},
        {"removePeople", [] { return new AiEdit_RemovePeople; }},
        {"restore", [] { return new AiEdit_Restore; }},
        {"upscale", [] { return new AiEdit_Upscale; }},
    };
}

} // namespace kiplo::ai
