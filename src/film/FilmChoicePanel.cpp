#include "film/FilmChoicePanel.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"

#include <cmath>

namespace kiplo {

FilmChoicePanel::FilmChoicePanel(Keys keys, bool scrollsWithoutRenderer, QWidget* parent)
    : QWidget(parent), keys_(keys), scrollsWithoutRenderer_(scrollsWithoutRenderer)
{
    views_ = FilmPanelViews::build(this, {[this](int row) { selectItem(row); }, [this] { showDefaultFilms(); },
                                          [this] { showSeriesFilms(); },
                                          [this](FilterOpacitySlider& slider) { handle_opacityChange(slider.value()); }});
}

QSlider* FilmChoicePanel::opacitySlider() const { return views_.opacitySlider; }

void FilmChoicePanel::showDefaultFilms() { views_.showList(true); }

void FilmChoicePanel::showSeriesFilms()
{
    log("touch_seriesButton");
    views_.showList(false);
}

void FilmChoicePanel::reloadFilmGrid() { views_.markCurrent(currentFilm()); }

void FilmChoicePanel::storeFilm(const std::string& name)
{
    setCurrentFilm(name);
    UserDefaults::standard().set(keys_.film, Value(name));
}

void FilmChoicePanel::selectItem(int row)
{
    if (row < 0 || size_t(row) >= defaultFilterNames.size())
        return;
    storeFilm(std::string(defaultFilterNames[size_t(row)]));
    reloadFilmGrid();
    print("필름 변경 처리", UserDefaults::standard().string(keys_.film).value_or(""));
    render();
    views_.seriesCollectionView->refreshSeriesFilm();
}

void FilmChoicePanel::handle_opacityChange(float value)
{
    if (!std::isfinite(value))
        return;
    UserDefaults::standard().set(keys_.opacity, Value(value));
    setCurrentOpacity(value);
    render();
}

void FilmChoicePanel::stepFilm(int step)
{
    if (const auto film = FilmSeriesList::steppedFilm(currentFilm(), step))
        setFilterByName(*film);
}

void FilmChoicePanel::setFilterByName(const std::string& name)
{
    defaultFilterIndex(name) >= 0 ? showDefaultFilms() : showSeriesFilms();
    print("setFilterByName filterName :", name);
    storeFilm(name);
    reloadFilmGrid();
    views_.seriesCollectionView->refreshSeriesFilm();
    if (!render() && !scrollsWithoutRenderer_)
        return;
    if (const auto row = views_.scrollToFilm(name))
        lastGridScroll_ = row;
}

} // namespace kiplo
