/*
 * Holds the film state shared by the process in one Choices object, which the static and free
 * functions here reach through choices(). Film and opacity sit behind the EditorFilm mutex, while
 * the panel pointer and the burn strength are atomics. Each value is guarded on its own, so a
 * reader that asks for the film and then the opacity can get one from before a change and one from
 * after it.
 */
#include "core/film/EditorFilmChoices.h"

#include "platform/AppStorage.h"
#include "platform/SharedInstance.h"

#include <atomic>

namespace kiplo {

namespace {

struct Choices {
    EditorFilm portrait{FilterViewControllerPortrait::filterNameKey, FilterViewControllerPortrait::filterOpacityKey};
    std::atomic<FilterViewControllerPortrait::Panel*> portraitPanel{nullptr};
    std::atomic<float> filmBurnOpacity{0.7f};
};

Choices& choices()
{
    static SharedInstance<Choices> shared;
    return shared.get();
}

} // namespace

std::string EditorFilm::film() const
{
    std::lock_guard lock(mutex_);
    return film_;
}

void EditorFilm::setFilm(const std::string& name)
{
    {
        std::lock_guard lock(mutex_);
        film_ = name;
    }
    // Written after the lock is released: an observer that runs during set() and calls film()
    // would otherwise block on the mutex this thread still holds.
    AppStorage<std::string>(filmKey_, "Nature.png").set(name);
}

double EditorFilm::opacity() const
{
    std::lock_guard lock(mutex_);
    return opacity_;
}

void EditorFilm::setOpacity(double opacity)
{
    {
        std::lock_guard lock(mutex_);
        opacity_ = opacity;
    }
    AppStorage<double>(opacityKey_, 1.0).set(opacity);
}

void EditorFilm::restore(std::string name, double opacity)
{
    std::lock_guard lock(mutex_);
    film_ = std::move(name);
    opacity_ = opacity;
}

std::string FilterViewControllerPortrait::filterName() { return choices().portrait.film(); }

void FilterViewControllerPortrait::setFilterName(const std::string& name) { choices().portrait.setFilm(name); }

float FilterViewControllerPortrait::filterOpacity() { return float(choices().portrait.opacity()); }

// Widening to double and narrowing again in filterOpacity() is exact, so a caller gets back the
// float it set.
void FilterViewControllerPortrait::setFilterOpacity(float opacity) { choices().portrait.setOpacity(double(opacity)); }

FilterViewControllerPortrait::Panel* FilterViewControllerPortrait::instance() { return choices().portraitPanel.load(); }

void FilterViewControllerPortrait::setInstance(Panel* panel) { choices().portraitPanel = panel; }

void FilterViewControllerPortrait::clearInstance(Panel* panel)
{
    Panel* expected = panel;
    // Compare and swap as one step: if panel B registered after A, A's late call finds B and
    // changes nothing.
    choices().portraitPanel.compare_exchange_strong(expected, nullptr);
}

float filmBurnOpacity() { return choices().filmBurnOpacity.load(); }

void setFilmBurnOpacity(float opacity) { choices().filmBurnOpacity = opacity; }

} // namespace kiplo
