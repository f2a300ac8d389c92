#pragma once
// The views the film panels with a default-film grid are made of (the camera's and the image
// editor's): a bordered strip with the two tab buttons, and below it the grid of the 18 default
// films and the series list stacked on one spot. The panels own the behaviour; these only show.

#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kiplo {

class FilmSeriesView;
class FilterOpacitySlider;

// A cell of the default film grids: the film's label before its first full stop, 45 points high.
class FilmCell : public PaintedButton {
public:
    static constexpr int kHeight = 45;

    FilmCell(int row, const QString& label, QWidget* parent = nullptr);
    int row() const { return row_; }
    // White border 1, clear background; selected: red 253/32/29 and no border.
    void setSelectedStyle(bool selected);
    bool isSelectedStyle() const { return selected_; }
    QColor backgroundColour() const { return background_; }
    double borderWidth() const { return borderWidth_; }
    QColor borderColour() const { return Qt::white; }

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    int row_;
    bool selected_ = false;
    QColor background_ = Qt::transparent;
    double borderWidth_ = 1;
};

// A tab button of the strip: white with a black title when active, clear with a white title.
class FilmPanelTab : public PaintedButton {
public:
    FilmPanelTab(const QString& title, QWidget* parent);
    void setActive(bool on);
    // The title's colour in the normal state.
    QColor titleColour() const { return active_ ? Qt::black : Qt::white; }
    QColor backgroundColour() const { return active_ ? QColor(Qt::white) : QColor(Qt::transparent); }

private:
    bool active_ = false;
};

struct FilmPanelViews {
    // Two columns of cells 4 points apart: a cell is half the grid's width less 2 points.
    static constexpr int kCellSpacing = 4;

    // The strip with a 0.5-point white border around the two tabs.
    QWidget* typeButtonArea = nullptr;
    FilmPanelTab* defaultButton = nullptr;
    FilmPanelTab* seriesButton = nullptr;
    QScrollArea* collectionView = nullptr;
    std::vector<FilmCell*> cells;
    FilmSeriesView* seriesCollectionView = nullptr;
    // The opacity slider below the lists.
    FilterOpacitySlider* opacitySlider = nullptr;
    // The panel's column: the strip, the lists, the slider.
    QVBoxLayout* column = nullptr;

    // What the panel does when a cell (its row), a tab or the slider is used.
    struct Actions {
        std::function<void(int row)> cellTapped;
        std::function<void()> defaultTapped, seriesTapped;
        std::function<void(FilterOpacitySlider&)> opacityChanged;
    };
    // Makes the views in `panel` (which gets the column as its layout), wired to `actions`.
    static FilmPanelViews build(QWidget* panel, Actions actions);

    // The tabs styled for the default films (true) or the series.
    void styleTabs(bool defaultFilms) const;
    // The grid of the default films (true) or the series list shown, the other at alpha 0, and
    // the tabs styled to match.
    void showList(bool defaultFilms) const;
    bool showsDefaultFilms() const;
    // The cell whose film is `current` selected, the others not.
    void markCurrent(const std::string& current) const;
    FilmCell* cellAt(int row) const;
    // Scrolls the grid so that the cell of `row` stands in the middle.
    void scrollGridTo(int row) const;
    // Scrolls the list that holds `film` to it: a default film's cell ("film scroll set > " and
    // its place in the combined list logged; its row returned), else every series that has it.
    // Nothing for a film in neither list.
    std::optional<int> scrollToFilm(const std::string& film) const;
};

} // namespace kiplo
