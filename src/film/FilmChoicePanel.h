#pragma once
// What the editors' film panels share (the image editor's and the portrait editor's): the tab
// strip, the default-film grid and the series list, the opacity slider, and what a choice does:
// the film or opacity stored in the panel's shared value and under its key, the grid and the
// series following it, the panel's editor rendering again. Each panel says where its film lives
// and who renders it. Main thread.

#include "film/FilmPanelViews.h"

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
    // Shows the film's tab, stores the film, renders again and scrolls the film into view.
    void setFilterByName(const std::string& name);
    // The grid's highlight follows the panel's film.
    virtual void reloadFilmGrid();

    // Parts and state, for tests and the editors.
    QAbstractButton* defaultButton() const { return views_.defaultButton; }
    QAbstractButton* seriesButton() const { return views_.seriesButton; }
    QWidget* typeButtonArea() const { return views_.typeButtonArea; }
    QScrollArea* collectionView() const { return views_.collectionView; }
    FilmSeriesView* seriesCollectionView() const { return views_.seriesCollectionView; }
    QSlider* opacitySlider() const;
    FilmCell* cellAt(int row) const { return views_.cellAt(row); }
    bool showsDefaultFilms() const { return views_.showsDefaultFilms(); }
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

protected:
    struct Keys {
        const char* film;
        const char* opacity;
    };
    // `scrollsWithoutRenderer`: whether a film set by name is scrolled into view also when no
    // editor rendered it.
    FilmChoicePanel(Keys keys, bool scrollsWithoutRenderer, QWidget* parent);

    // The film after (`step` 1) or before (−1) the panel's, wrapping round; nothing for a film in
    // no list.
    void stepFilm(int step);

    // The panel's film and opacity in its shared values (the keys are written by the panel).
    virtual std::string currentFilm() const = 0;
    virtual void setCurrentFilm(const std::string& name) = 0;
    virtual void setCurrentOpacity(float opacity) = 0;
    // Asks the panel's editor to render again; false when there is none.
    virtual bool render() = 0;

    FilmPanelViews views_;

private:
    void storeFilm(const std::string& name);

    Keys keys_;
    bool scrollsWithoutRenderer_;
    std::optional<int> lastGridScroll_;
};

} // namespace kiplo
