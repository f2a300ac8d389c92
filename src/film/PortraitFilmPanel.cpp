#include "film/PortraitFilmPanel.h"

#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "film/FilmHosts.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"

#include <cmath>

namespace kiplo {

PortraitFilmPanel::PortraitFilmPanel(QWidget* parent) : QWidget(parent)
{
    views_ = FilmPanelViews::build(this, {[this](int row) { selectItem(row); }, [this] { showDefaultFilms(); },
                                          [this] { showSeriesFilms(); },
                                          [this](FilterOpacitySlider& slider) { handle_opacityChange(slider.value()); }});
    viewDidLoad();
}

PortraitFilmPanel::~PortraitFilmPanel() { FilterViewControllerPortrait::clearInstance(this); }

void PortraitFilmPanel::viewDidLoad()
{
    // 1. The tabs' strip has its border (FilmPanelViews). 2.
    FilterViewControllerPortrait::setInstance(this);
    // 3. The camera's film and opacity, from now on the portrait's own.
    const FilterSettings& camera = FilterSettings::shared();
    const std::string name = camera.filterName();
    const float opacity = float(camera.filterOpacity());
    FilterViewControllerPortrait::setFilterName(name);
    FilterViewControllerPortrait::setFilterOpacity(opacity);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(filterNameKey, Value(name));
    defaults.set(filterOpacityKey, Value(opacity));
    // 4. The slider reports only when the finger lifts: one render per move.
    views_.opacitySlider->setValue(opacity, false);
    views_.opacitySlider->setContinuous(false);
    print("FilterViewControllerPortrait.filterName :", name);
    // 6.
    views_.seriesCollectionView->isEditMode = false;
    views_.seriesCollectionView->isPortraitMode = true;
    // 7.
    defaultFilterIndex(name) >= 0 ? showDefaultFilms() : showSeriesFilms();
    reloadFilmGrid();
}

QSlider* PortraitFilmPanel::opacitySlider() const { return views_.opacitySlider; }

void PortraitFilmPanel::showDefaultFilms() { views_.showList(true); }

void PortraitFilmPanel::showSeriesFilms()
{
    log("touch_seriesButton");
    views_.showList(false);
}

void PortraitFilmPanel::reloadFilmGrid() { views_.markCurrent(FilterViewControllerPortrait::filterName()); }

void PortraitFilmPanel::renderPreview()
{
    if (auto* view = portraitEditViewInstance())
        view->renderPreview();
}

void PortraitFilmPanel::selectItem(int row)
{
    if (row < 0 || size_t(row) >= defaultFilterNames.size())
        return;
    FilterViewControllerPortrait::setFilterName(std::string(defaultFilterNames[size_t(row)]));
    UserDefaults::standard().set(filterNameKey, Value(FilterViewControllerPortrait::filterName()));
    reloadFilmGrid();
    print("필름 변경 처리", UserDefaults::standard().string(filterNameKey).value_or(""));
    renderPreview();
    views_.seriesCollectionView->refreshSeriesFilm();
}

void PortraitFilmPanel::handle_opacityChange(float value)
{
    if (!std::isfinite(value))
        return;
    UserDefaults::standard().set(filterOpacityKey, Value(value));
    FilterViewControllerPortrait::setFilterOpacity(value);
    renderPreview();
}

void PortraitFilmPanel::selectNextFilm()
{
    if (const auto next = FilmSeriesList::steppedFilm(FilterViewControllerPortrait::filterName(), 1))
        setFilterByName(*next);
}

void PortraitFilmPanel::selectPreviousFilm()
{
    if (const auto previous = FilmSeriesList::steppedFilm(FilterViewControllerPortrait::filterName(), -1))
        setFilterByName(*previous);
}

void PortraitFilmPanel::setFilterByName(const std::string& name)
{
    defaultFilterIndex(name) >= 0 ? showDefaultFilms() : showSeriesFilms();
    print("setFilterByName filterName :", name);
    FilterViewControllerPortrait::setFilterName(name);
    UserDefaults::standard().set(filterNameKey, Value(name));
    reloadFilmGrid();
    views_.seriesCollectionView->refreshSeriesFilm();
    renderPreview();
    if (const auto row = views_.scrollToFilm(name))
        lastGridScroll_ = row;
}

} // namespace kiplo
