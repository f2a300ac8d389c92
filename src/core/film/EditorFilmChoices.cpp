#include "core/film/EditorFilmChoices.h"

#include "platform/AppStorage.h"
#include "platform/SharedInstance.h"

#include <atomic>

namespace kiplo {

namespace {

struct Choices {
    std::atomic<FilterViewControllerPortrait::Panel*> portraitPanel{nullptr};
    std::atomic<float> filmBurnOpacity{0.7f};
};

Choices& choices()
{
    static SharedInstance<Choices> shared;
    return shared.get();
}

AppStorage<std::string> portraitFilm() { return {FilterViewControllerPortrait::filterNameKey, "Nature.png"}; }
AppStorage<double> portraitOpacity() { return {FilterViewControllerPortrait::filterOpacityKey, 1.0}; }

} // namespace

std::string FilterViewControllerPortrait::filterName() { return portraitFilm().value(); }

void FilterViewControllerPortrait::setFilterName(const std::string& name) { portraitFilm().set(name); }

float FilterViewControllerPortrait::filterOpacity() { return float(portraitOpacity().value()); }

void FilterViewControllerPortrait::setFilterOpacity(float opacity) { portraitOpacity().set(double(opacity)); }

FilterViewControllerPortrait::Panel* FilterViewControllerPortrait::instance() { return choices().portraitPanel.load(); }

void FilterViewControllerPortrait::setInstance(Panel* panel) { choices().portraitPanel = panel; }

void FilterViewControllerPortrait::clearInstance(Panel* panel)
{
    Panel* expected = panel;
    choices().portraitPanel.compare_exchange_strong(expected, nullptr);
}

float filmBurnOpacity() { return choices().filmBurnOpacity.load(); }

void setFilmBurnOpacity(float opacity) { choices().filmBurnOpacity = opacity; }

} // namespace kiplo
