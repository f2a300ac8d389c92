#pragma once
// The image editor's film panel: two tabs (the default films as a grid, the film series in editor
// mode) and an opacity slider. The editor's film stays apart from the camera's: it lives in the
// panel's statics and under "key_edit_filterName" / "key_edit_filterOpacity", and every change asks
// the image editor to render again.

#include "film/FilmHosts.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QSlider;

namespace kiplo {

class FilmSeriesView;

// A cell of the default film grids: the film's label before its first full stop.
class FilmCell : public QAbstractButton {
public:
    FilmCell(int row, const QString& label, QWidget* parent = nullptr);
    int row() const { return row_; }
    // White border 1, clear background; selected: red 253/32/29 and no border.
    void setSelectedStyle(bool selected);
    bool isSelectedStyle() const { return selected_; }
    QColor backgroundColour() const { return background_; }
    double borderWidth() const { return borderWidth_; }
    QColor borderColour() const { return Qt::white; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int row_;
    bool selected_ = false;
    QColor background_ = Qt::transparent;
    double borderWidth_ = 1;
};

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
    QAbstractButton* defaultButton() const { return defaultButton_; }
    QAbstractButton* seriesButton() const { return seriesButton_; }
    FilmSeriesView* seriesCollectionView() const { return series_; }
    QSlider* opacitySlider() const { return slider_; }
    FilmCell* cellAt(int row) const;
    bool showsDefaultFilms() const { return gridAlpha_ == 1; }
    double gridAlpha() const { return gridAlpha_; }
    double seriesAlpha() const { return seriesAlpha_; }
    int gridReloads() const { return gridReloads_; }
    std::optional<int> lastGridScroll() const { return lastGridScroll_; }

private:
    void viewDidLoad();
    void styleTab(QAbstractButton* button, bool active);

    QWidget* typeButtonArea_ = nullptr;
    QAbstractButton* defaultButton_ = nullptr;
    QAbstractButton* seriesButton_ = nullptr;
    QScrollArea* collectionView_ = nullptr;
    std::vector<FilmCell*> cells_;
    FilmSeriesView* series_ = nullptr;
    QSlider* slider_ = nullptr;
    double gridAlpha_ = 1, seriesAlpha_ = 0;
    int gridReloads_ = 0;
    std::optional<int> lastGridScroll_;
};

} // namespace kiplo
