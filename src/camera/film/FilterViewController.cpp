#include "camera/film/FilterViewController.h"

#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/KeyObserver.h"
#include "platform/LiveInstance.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/FilterOpacitySlider.h"
#include "ui/util/ViewUtils.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiplo {

namespace {

// Keeps the panel's background view under its content and as large as the panel.
class BackgroundFit : public QObject {
public:
    BackgroundFit(QWidget* panel, QWidget* background) : QObject(panel), background_(background)
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            background_->setGeometry(static_cast<QWidget*>(watched)->rect());
            background_->lower();
        }
        return false;
    }

private:
    QWidget* background_;
};

} // namespace

FilterViewController::FilterViewController(QWidget* parent) : QWidget(parent), filterSettings(FilterSettings::shared())
{
    setObjectName(QStringLiteral("FilterViewController"));
    filterPanelBg_ = new QWidget(this);
    filterPanelBg_->setObjectName(QStringLiteral("filterPanelBg"));
    new BackgroundFit(this, filterPanelBg_);
    views_ = FilmPanelViews::build(this, {[this](int row) { didSelectItem(row); }, [this] { touch_defaultButton(); },
                                          [this] { touch_seriesButton(); },
                                          [this](FilterOpacitySlider& slider) { handle_opacityChange(slider); }});
    views_.opacitySlider->setObjectName(QStringLiteral("opacitySlider"));
    // Reports where the finger lifts until the view's load makes it continuous.
    views_.opacitySlider->setContinuous(false);
}

FilterViewController::~FilterViewController() { LiveInstance<FilterViewController>::clear(this); }

FilterViewController* FilterViewController::instance() { return LiveInstance<FilterViewController>::get(); }

void FilterViewController::viewDidLoad()
{
    if (loaded_)
        return;
    loaded_ = true;
    // The tab strip draws its white 0.5-point border itself.
    LiveInstance<FilterViewController>::set(this);
    // The grid on a clear background.
    views_.collectionView->setStyleSheet(QStringLiteral("background: transparent;"));
    // The grid and the series list follow the film, whoever writes it (this panel, the film
    // sheet, a series list, the swipes): once per write, in the writer's turn.
    filmObservation_ = observeKey(this, FilterSettings::filterNameKey, [this] { filmChanged(); });
    // The stored opacity, and every movement reported from then on.
    runOnMainAfter(this, kOpacityRestoreDelay, [this] {
        views_.opacitySlider->setValue(float(filterSettings.filterOpacity()), true);
        views_.opacitySlider->setContinuous(true);
    });
    addBlurBackground(filterPanelBg_, kBlurStyle);
    // The stored film's place in the default list, where it has one.
    if (const int index = defaultFilterIndex(filterSettings.filterName()); index >= 0) {
        filterSettings.setFilterIndex(index);
        filterSettings.objectWillChange.fire();
    }
    if (defaultFilterIndex(filterSettings.filterName()) >= 0)
        showDefaultFilms();
    else
        showSeriesFilms();
    reloadFilmGrid();
}

void FilterViewController::filmChanged()
{
    reloadFilmGrid();
    views_.seriesCollectionView->refreshSeriesFilm();
}

// ---- tabs

void FilterViewController::showDefaultFilms() { views_.showList(true); }

void FilterViewController::showSeriesFilms() { views_.showList(false); }

bool FilterViewController::showsDefaultFilms() const { return views_.showsDefaultFilms(); }

// ---- the grid

QSizeF FilterViewController::itemSize() const
{
    return QSizeF(views_.collectionView->width() * 0.5 - 2, kCellHeight);
}

void FilterViewController::reloadFilmGrid() { views_.markCurrent(filterSettings.filterName()); }

void FilterViewController::didSelectItem(int row)
{
    if (row < 0 || size_t(row) >= defaultFilterNames.size())
        return;
    filterSettings.setFilterName(std::string(defaultFilterNames[size_t(row)]));
    filterSettings.objectWillChange.fire();
    filterSettings.setFilterIndex(row);
    filterSettings.objectWillChange.fire();
}

void FilterViewController::handle_opacityChange(FilterOpacitySlider& slider)
{
    filterSettings.setFilterOpacity(double(slider.value()));
    filterSettings.objectWillChange.fire();
}

// ---- stepping and choosing by name

void FilterViewController::selectNextFilm()
{
    if (const auto next = FilmSeriesList::steppedFilm(filterSettings.filterName(), 1))
        setFilterByName(*next);
}

void FilterViewController::selectPreviousFilm()
{
    if (const auto previous = FilmSeriesList::steppedFilm(filterSettings.filterName(), -1))
        setFilterByName(*previous);
}

void FilterViewController::setFilterByName(const std::string& name)
{
    // A series film keeps the default list's index.
    if (const int index = defaultFilterIndex(name); index >= 0) {
        showDefaultFilms();
        filterSettings.setFilterName(name);
        filterSettings.objectWillChange.fire();
        filterSettings.setFilterIndex(index);
    } else {
        showSeriesFilms();
        filterSettings.setFilterName(name);
    }
    filterSettings.objectWillChange.fire();
    print("setFilterByName filterName :", name);
    // The lists have followed the film by now: the scroll finds its cell.
    if (const auto row = views_.scrollToFilm(filterSettings.filterName()))
        lastGridScroll_ = row;
}

void FilterViewController::refreshSeriesFilm()
{
    // The other panels' series lists show the same shared lists (the catalogue's series never
    // change) and follow their own film's key: this panel reaches none of them.
    views_.seriesCollectionView->refreshSeriesFilm();
}

} // namespace kiplo
