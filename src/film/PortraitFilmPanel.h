#pragma once
// The portrait editor's film panel (`FilterViewControllerPortrait`): the default films as a grid
// and the film series in portrait mode, and the film's opacity. Each load starts from the
// camera's film and opacity; from then on the portrait film is its own, in the shared values of
// FilterViewControllerPortrait (core/film), each write of which is stored under
// "key_portrait_filterName" / "key_portrait_filterOpacity", which the portrait editor's edit panel
// observes to render its preview again. Main thread.

#include "core/film/EditorFilmChoices.h"
#include "film/FilmChoicePanel.h"

#include <string>

namespace kiplo {

class PortraitFilmPanel : public FilmChoicePanel, public FilterViewControllerPortrait::Panel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = FilterViewControllerPortrait::filterNameKey;
    static constexpr const char* filterOpacityKey = FilterViewControllerPortrait::filterOpacityKey;

    // Builds the panel and runs viewDidLoad; the panel becomes FilterViewControllerPortrait's
    // instance until it goes.
    explicit PortraitFilmPanel(QWidget* parent = nullptr);
    ~PortraitFilmPanel() override;

    // The film after (before) the current one in the default films followed by the series
    // films, wrapping round; nothing when the current film is in neither (the editor's swipes).
    void selectNextFilm() override { stepFilm(1); }
    void selectPreviousFilm() override { stepFilm(-1); }
    void reloadFilmGrid() override { FilmChoicePanel::reloadFilmGrid(); }

protected:
    std::string currentFilm() const override { return FilterViewControllerPortrait::filterName(); }
    void setCurrentFilm(const std::string& name) override { FilterViewControllerPortrait::setFilterName(name); }
    void setCurrentOpacity(float opacity) override { FilterViewControllerPortrait::setFilterOpacity(opacity); }

private:
    void viewDidLoad();
};

} // namespace kiplo
