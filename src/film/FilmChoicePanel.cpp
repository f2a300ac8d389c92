/*
 * Turns taps, slider reports and steps into writes of the panel's film or opacity through the
 * virtual setters. The highlights are not set by the tap itself: once followFilm has run, the
 * write of the film's key reloads the grid and refreshes the series list.
 */
#include "film/FilmChoicePanel.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"

#include <cmath>

namespace kiplo {

FilmChoicePanel::FilmChoicePanel(const char* filmKey, bool scrollsToChoice, QWidget* parent)
    : QWidget(parent), filmKey_(filmKey), scrollsToChoice_(scrollsToChoice)
{
    // currentFilm is still pure virtual at this point, so no film is read or marked during
    // construction.
    views_ = FilmPanelViews::build(this, {[this](int row) { selectItem(row); }, [this] { showDefaultFilms(); },
                                          [this] { showSeriesFilms(); },
                                          [this](FilterOpacitySlider& slider) { handle_opacityChange(slider.value()); }});
}

void FilmChoicePanel::followFilm()
{
    filmObservation_ = observeKey(this, filmKey_, [this] {
        reloadFilmGrid();
        views_.seriesCollectionView->refreshSeriesFilm();
    });
}

QSlider* FilmChoicePanel::opacitySlider() const { return views_.opacitySlider; }

void FilmChoicePanel::showDefaultFilms() { views_.showList(true); }

void FilmChoicePanel::showSeriesFilms()
{
    log("touch_seriesButton");
    views_.showList(false);
}

void FilmChoicePanel::reloadFilmGrid() { views_.markCurrent(currentFilm()); }

void FilmChoicePanel::selectItem(int row)
{
    if (row < 0 || size_t(row) >= defaultFilterNames.size())
        return;
    setCurrentFilm(std::string(defaultFilterNames[size_t(row)]));
    print("필름 변경 처리", UserDefaults::standard().string(filmKey_).value_or(""));
}

void FilmChoicePanel::handle_opacityChange(float value)
{
    if (!std::isfinite(value))
        return;
    setCurrentOpacity(value);
}

void FilmChoicePanel::stepFilm(int step)
{
    // A film that is in no list gives no step, and the panel keeps its film and its tab.
    if (const auto film = FilmSeriesList::steppedFilm(currentFilm(), step))
        setFilterByName(*film);
}

void FilmChoicePanel::setFilterByName(const std::string& name)
{
    // Any name outside the default list brings up the series tab, even one that no series holds.
    defaultFilterIndex(name) >= 0 ? showDefaultFilms() : showSeriesFilms();
    print("setFilterByName filterName :", name);
    setCurrentFilm(name);
    if (!scrollsToChoice_)
        return;
    // Only a grid cell yields a row, so after a series film lastGridScroll_ keeps its earlier
    // value.
    if (const auto row = views_.scrollToFilm(name))
        lastGridScroll_ = row;
}

} // namespace kiplo
