#include "core/film/EditorFilmChoices.h"

#include "platform/SharedInstance.h"

#include <atomic>
#include <mutex>

namespace kiplo {

namespace {

struct Choices {
    std::mutex mutex;
    std::string portraitFilterName = "Nature.png";
    std::atomic<float> portraitFilterOpacity{1.0f};
    std::atomic<FilterViewControllerPortrait::Panel*> portraitPanel{nullptr};
    std::atomic<float> filmBurnOpacity{0.7f};
};

Choices& choices()
{
    static SharedInstance<Choices> shared;
    return shared.get();
}

} // namespace

std::string FilterViewControllerPortrait::filterName()
{
    auto& c = choices();
    std::lock_guard lock(c.mutex);
    return c.portraitFilterName;
}

void FilterViewControllerPortrait::setFilterName(const std::string& name)
{
    auto& c = choices();
    std::lock_guard lock(c.mutex);
    c.portraitFilterName = name;
}

float FilterViewControllerPortrait::filterOpacity() { return choices().portraitFilterOpacity.load(); }

void FilterViewControllerPortrait::setFilterOpacity(float opacity) { choices().portraitFilterOpacity = opacity; }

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
