/*
 * Keeps the tile rows in one static list, built on the first call and returned by reference; each
 * key also picks the row in the screen table.
 */
#include "ai/screens/hub/AiEditFeatures.h"

namespace kiplo::ai {

const std::vector<FeatureButtonData>& aiEditFeatures()
{
    static const std::vector<FeatureButtonData> features{
        {"profile", "person.crop.circle.fill", "Profile", "AI Avatar"},
        {"style", "paintbrush.fill", "Style", "Transformation"},
        {"removePeople", "person.2.slash", "Remove", "People & Objects"},
        {"restore", "sparkles", "Restore", "Old Photos"},
        {"upscale", "aspectratio", "Upscale", "Resolution"},
    };
    return features;
}

} // namespace kiplo::ai
