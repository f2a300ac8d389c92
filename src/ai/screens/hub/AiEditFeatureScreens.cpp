// The hub's feature table: one row per tile, each making a fresh screen.
#include "ai/screens/hub/AiEditFeatures.h"

namespace kiplo::ai {

FeatureScreenTable defaultFeatureScreens()
{
    return {
        {"profile", [] { return featureStandIn(QStringLiteral("SimpleBananaProfileHorizontalView")); }},
        {"style", [] { return featureStandIn(QStringLiteral("AiEdit_Style")); }},
        {"removePeople", [] { return featureStandIn(QStringLiteral("AiEdit_RemovePeople")); }},
        {"restore", [] { return featureStandIn(QStringLiteral("AiEdit_Restore")); }},
        {"upscale", [] { return featureStandIn(QStringLiteral("AiEdit_Upscale")); }},
    };
}

} // namespace kiplo::ai
