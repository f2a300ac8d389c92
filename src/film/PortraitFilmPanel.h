#pragma once
// The portrait editor's film panel (`FilterViewControllerPortrait`): the default films as a grid
// and the film series in portrait mode, and the film's opacity. Each load starts from the
// camera's film and opacity; from then on the portrait film is its own, in the shared values of
// FilterViewControllerPortrait (core/film) and under "key_portrait_filterName" /
// "key_portrait_filterOpacity". Every change asks the portrait editor's edit panel to render its
// preview again. Main thread.

#include "core/film/EditorFilmChoices.h"
#include "film/FilmPanelViews.h"

#include <QWidget>

#include <optional>
#include <string>

class QScrollArea;
class QSlider;

namespace kiplo {

class PortraitFilmPanel : public QWidget, public FilterViewControllerPortrait::Panel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = "key_portrait_filterName";
    static constexpr const char* filterOpacityKey = "key_portrait_filterOpacity";

    // Builds the panel and runs viewDidLoad; the panel becomes FilterViewControllerPortrait's
    // instance until it goes.
    explicit PortraitFilmPanel(QWidget* parent = nullptr);
    ~PortraitFilmPanel() override;

    void showDefaultFilms();
    void showSeriesFilms();
    // The film after (before) the current one in the default films followed by the series
    // films, wrapping round; nothing when the current film is in neither (the editor's swipes).
    void selectNextFilm() override;
    void selectPreviousFilm() override;
    // Shows its tab, stores the film, renders again and scrolls it into view.
    void setFilterByName(const std::string& name);
    // The grid's selection of row r (0 … 17; other rows are ignored).
    void selectItem(int row);
    // The slider's report (when the finger lifts); a value that is not a number is ignored.
    void handle_opacityChange(float value);
    // The grid's highlight follows the portrait film.
    void reloadFilmGrid() override;

    // Parts and state, for tests and the editor.
    QAbstractButton* defaultButton() const { return views_.defaultButton; }
    QAbstractButton* seriesButton() const { return views_.seriesButton; }
    QWidget* typeButtonArea() const { return views_.typeButtonArea; }
    QScrollArea* collectionView() const { return views_.collectionView; }
    FilmSeriesView* seriesCollectionView() const { return views_.seriesCollectionView; }
    QSlider* opacitySlider() const;
    FilmCell* cellAt(int row) const { return views_.cellAt(row); }
    bool showsDefaultFilms() const { return views_.showsDefaultFilms(); }
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

private:
    void viewDidLoad();
    void renderPreview();

    FilmPanelViews views_;
    std::optional<int> lastGridScroll_;
};

} // namespace kiplo
