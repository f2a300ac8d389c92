#pragma once
// The image editor's film panel: two tabs (the default films as a grid, the film series in editor
// mode) and an opacity slider. The editor's film stays apart from the camera's: it lives in the
// panel's statics and under "key_edit_filterName" / "key_edit_filterOpacity", and every change asks
// the image editor to render again.

#include "film/FilmHosts.h"
#include "film/FilmPanelViews.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QSlider;

namespace kiplo {

class FilmSeriesView;

class FilterViewControllerEdit : public QWidget, public FilmGridPanel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = "key_edit_filterName";
    static constexpr const char* filterOpacityKey = "key_edit_filterOpacity";

    // The editor's film ("Nature.png" at start) and opacity (1.0), readable from any thread.
    static std::string filterName();
    static void setFilterName(const std::string& name);
    static double filterOpacity();
    static void setFilterOpacity(double opacity);
    // The panel that loaded last; not owned (the panel belongs to its editor and clears the
    // reference when it goes).
    static FilterViewControllerEdit* instance();

    // Builds the panel and runs viewDidLoad.
    explicit FilterViewControllerEdit(QWidget* parent = nullptr);
    ~FilterViewControllerEdit() override;

    void showDefaultFilms();
    void showSeriesFilms();
    void selectNextFilm() override;
    void selectPreviousFilm() override;
    void setFilterByName(const std::string& name);
    // The grid's selection of row r (0 … 17; other rows are ignored).
    void selectItem(int row);
    // The slider's report (only when the finger lifts).
    void handle_opacityChange(float value);
    void reloadFilmGrid() override;

    // Parts and state, for tests and the editor.
    QAbstractButton* defaultButton() const { return views_.defaultButton; }
    QAbstractButton* seriesButton() const { return views_.seriesButton; }
    FilmSeriesView* seriesCollectionView() const { return views_.seriesCollectionView; }
    QSlider* opacitySlider() const;
    FilmCell* cellAt(int row) const { return views_.cellAt(row); }
    bool showsDefaultFilms() const { return views_.showsDefaultFilms(); }
    int gridReloads() const { return gridReloads_; }
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

private:
    void viewDidLoad();

    FilmPanelViews views_;
    int gridReloads_ = 0;
    std::optional<int> lastGridScroll_;
};

} // namespace kiplo
