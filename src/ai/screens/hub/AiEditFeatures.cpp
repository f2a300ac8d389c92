#include "ai/screens/hub/AiEditFeatures.h"

#include "ui/screens/PlaceholderScreen.h"

#include <QAbstractButton>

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

QWidget* featureStandIn(const QString& screenName)
{
    auto* standIn = new PlaceholderScreen(screenName);
    // The hub's header button leads out; the stand-in has no way of its own.
    standIn->closeButton()->hide();
    return standIn;
}

} // namespace kiplo::ai
