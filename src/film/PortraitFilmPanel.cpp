#include "film/PortraitFilmPanel.h"

#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "ui/controls/FilterOpacitySlider.h"

namespace kiplo {

PortraitFilmPanel::PortraitFilmPanel(QWidget* parent)
    : FilmChoicePanel(filterNameKey, /*scrollsToChoice*/ true, parent)
{
    viewDidLoad();
}

PortraitFilmPanel::~PortraitFilmPanel() { FilterViewControllerPortrait::clearInstance(this); }

void PortraitFilmPanel::viewDidLoad()
{
    FilterViewControllerPortrait::setInstance(this);
    // The camera's film and opacity, from now on the portrait's own.
    const FilterSettings& camera = FilterSettings::shared();
    const std::string name = camera.filterName();
    const float opacity = float(camera.filterOpacity());
    FilterViewControllerPortrait::setFilterName(name);
    FilterViewControllerPortrait::setFilterOpacity(opacity);
    // The slider reports only when the finger lifts: one render per move.
    views_.opacitySlider->setValue(opacity, false);
    views_.opacitySlider->setContinuous(false);
    print("FilterViewControllerPortrait.filterName :", name);
    // The series list in portrait mode, and the film's tab.
    views_.seriesCollectionView->isEditMode = false;
    views_.seriesCollectionView->isPortraitMode = true;
    defaultFilterIndex(name) >= 0 ? showDefaultFilms() : showSeriesFilms();
    reloadFilmGrid();
    followFilm();
}

} // namespace kiplo
