#pragma once
// The camera's film panel: the default films as a two-column grid and the film series, on one
// spot behind two tab buttons, and the film's opacity slider. It renders nothing itself: it
// writes the choice into the shared filter settings, which the live preview and the captures
// read. Its grid and series list, like the camera screen's film label, follow the film's key
// ("key_filterFileName"), whoever writes it: this panel, the film popup, a series list, the
// camera screen's swipes, which step through the films with it. It lives in the screen's
// `filterPanel`, which stays transparent (the popup is the film picker people see). Main thread.

#include "film/FilmPanelViews.h"
#include "platform/Cancellable.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QScrollArea;

namespace kiplo {

class FilmSeriesView;
class FilterOpacitySlider;
class FilterSettings;

class FilterViewController : public QWidget {
public:
    // The opacity slider takes the stored opacity this long after the view loads.
    static constexpr double kOpacityRestoreDelay = 0.3;
    // The grid's cells: two columns, each half the grid less 2 points, 45 high.
    static constexpr double kCellHeight = 45;
    // The blur behind the panel (dark).
    static constexpr int kBlurStyle = 2;

    // Every outlet made empty-handed in code; the view loads with viewDidLoad.
    explicit FilterViewController(QWidget* parent = nullptr);
    ~FilterViewController() override;

    // The panel that loaded last, or null.
    static FilterViewController* instance();

    // Border, registration, the film followed, the slider's restore, blur, index repair, tab.
    void viewDidLoad();

    // The tab buttons' actions.
    void touch_defaultButton() { showDefaultFilms(); }
    void touch_seriesButton() { showSeriesFilms(); }
    void showDefaultFilms();
    void showSeriesFilms();
    bool showsDefaultFilms() const;

    // The grid: always 18 items; a cell's size for the grid's width; the selection of row r.
    static int numberOfItems() { return 18; }
    QSizeF itemSize() const;
    void didSelectItem(int row);
    // The slider's value-changed action: the value stored as the opacity.
    void handle_opacityChange(FilterOpacitySlider& slider);

    // The camera's swipes: the film after / before the current one in the combined list.
    void selectNextFilm();
    void selectPreviousFilm();
    // Selects a film by file name, shows its list and scrolls to it.
    void setFilterByName(const std::string& name);
    // The shared series lists rebuilt and this panel's series list reloaded.
    void refreshSeriesFilm();
    // The grid's highlight follows the stored film.
    void reloadFilmGrid();

    // The outlets.
    QScrollArea* collectionView() const { return views_.collectionView; }
    FilmSeriesView* seriesCollectionView() const { return views_.seriesCollectionView; }
    QWidget* filterPanelBg() const { return filterPanelBg_; }
    FilterOpacitySlider* opacitySlider() const { return views_.opacitySlider; }
    FilmPanelTab* seriesButton() const { return views_.seriesButton; }
    FilmPanelTab* defaultButton() const { return views_.defaultButton; }
    FilmCell* cellAt(int row) const { return views_.cellAt(row); }
    // The row the grid was last scrolled to, for tests.
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

private:
    // What follows each write of the film: the grid's highlight and the series list.
    void filmChanged();

    FilmPanelViews views_;
    QWidget* filterPanelBg_ = nullptr;
    FilterSettings& filterSettings;
    Cancellable filmObservation_;
    bool loaded_ = false;
    std::optional<int> lastGridScroll_;
};

} // namespace kiplo
