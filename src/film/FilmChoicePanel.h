#pragma once
// What the editors' film panels share (the image editor's and the portrait editor's): the tab
// strip, the default-film grid and the series list, the opacity slider, and what a choice does:
// the film or opacity stored under the panel's key. Whoever shows the film observes the key, from
// the end of the panel's load on: the grid and the series list here (whoever chose the film: the
// grid, the series list, the editor's swipes), each followed once per write, and the panel's
// editor, which renders again. Main thread.

#include "film/FilmPanelViews.h"
#include "platform/Cancellable.h"

#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QScrollArea;
class QSlider;

namespace kiplo {

class FilmChoicePanel : public QWidget {
public:
    void showDefaultFilms();
    void showSeriesFilms();
    // The grid's selection of row r (0 … 17; other rows are ignored).
    void selectItem(int row);
    // The slider's report (when the finger lifts); a value that is not a number is ignored.
    void handle_opacityChange(float value);
    // Shows the film's tab, stores the film and scrolls it into view (where the panel scrolls).
    void setFilterByName(const std::string& name);
    // The grid's highlight follows the panel's film.
    virtual void reloadFilmGrid();

    // Parts and state, for tests and the editors.
    QAbstractButton* defaultButton() const { return views_.defaultButton; }
    QAbstractButton* seriesButton() const { return views_.seriesButton; }
    QScrollArea* collectionView() const { return views_.collectionView; }
    FilmSeriesView* seriesCollectionView() const { return views_.seriesCollectionView; }
    QSlider* opacitySlider() const;
    FilmCell* cellAt(int row) const { return views_.cellAt(row); }
    bool showsDefaultFilms() const { return views_.showsDefaultFilms(); }
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

protected:
    // `filmKey`: the key of the panel's film; `scrollsToChoice`: whether a film set by name is
    // scrolled into view.
    FilmChoicePanel(const char* filmKey, bool scrollsToChoice, QWidget* parent);

    // The film after (`step` 1) or before (−1) the panel's, wrapping round; nothing for a film in
    // no list.
    void stepFilm(int step);
    // From now on each write of the film's key reloads the grid and refreshes the series list
    // (called at the end of the load, whose own writes are followed by the load itself).
    void followFilm();

    // The panel's film and opacity: its shared values, which write its keys.
    virtual std::string currentFilm() const = 0;
    virtual void setCurrentFilm(const std::string& name) = 0;
    virtual void setCurrentOpacity(float opacity) = 0;

    FilmPanelViews views_;

private:
    const char* filmKey_;
    bool scrollsToChoice_;
    std::optional<int> lastGridScroll_;
    Cancellable filmObservation_;
};

} // namespace kiplo
