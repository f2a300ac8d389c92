#pragma once
// The hub's features: the five tiles in grid order, and the table that makes each feature's
// screen. A feature's row makes a fresh screen every time the tile is chosen.

#include <QColor>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace kiplo {

// One tile of the hub. `shadowColor` is white for every tile and drawn by none.
struct FeatureButtonData {
    std::string viewType; // the feature's key, also "source" in "ProcessingStateChanged"
    std::string iconName; // a symbol name
    std::string title;
    std::string subtitle;
    QColor shadowColor = Qt::white;
};

} // namespace kiplo

namespace kiplo::ai {

// profile, style, removePeople, restore, upscale.
const std::vector<FeatureButtonData>& aiEditFeatures();

// Makes a feature's screen (the hub takes it).
using FeatureScreenFactory = std::function<QWidget*()>;
// `viewType` → factory.
using FeatureScreenTable = std::map<std::string, FeatureScreenFactory>;

// The feature screens the hub shows (AiEditFeatureScreens.cpp holds the rows).
FeatureScreenTable defaultFeatureScreens();

} // namespace kiplo::ai
