#pragma once
// The film series list shared by the three film panels: one cell per shown series, each with its
// films as buttons. A tap stores the film for the hosting panel's context (camera, image editor or
// portrait editor); the screens showing that context's film observe its key and follow.

#include "film/FilmCatalogue.h"
#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace kiplo {

enum class FilmPickerMode { camera, editor, portrait };

// The user-defaults key holding the current film of a context.
const char* currentFilmKey(FilmPickerMode mode);
// The stored current film of a context (none when absent or not a string).
std::optional<std::string> currentFilm(FilmPickerMode mode);
// What a tap on a series film does in a context: the film stored under the context's key (the
// camera's through its film settings, which announce the change; an editor's through its shared
// value, set before the key is written).
void chooseSeriesFilm(FilmPickerMode mode, const std::string& film);
// A series button's title: the display name at `index`, else the file name without ".jpg",
// ".png" and ".jpeg".
std::string seriesButtonTitle(const FilmSeries& series, std::size_t index);

// A film button of a series cell: its position in the series as its tag, the title shrinking to
// 0.7 of 10 points to fit, a thin black border, the highlight colour when chosen.
class SeriesFilmButton : public PaintedButton {
public:
    SeriesFilmButton(int tag, QColor highlight, QWidget* parent);
    int tag() const { return tag_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    int tag_;
    QColor highlight_;
    bool highlighted_ = false;
};

// The cell of every series of four films or more: a title bar and two columns of 40-point rows.
class FilmSeriesCell_Enhanced : public QWidget {
public:
    // Red 0.886, green 0.035, blue 0.075.
    static QColor highlightColour();
    explicit FilmSeriesCell_Enhanced(QWidget* parent = nullptr);
    void configure(FilmSeriesPtr series, std::optional<std::string> current, bool editMode, bool portraitMode);
    void handleFilterSelection(int tag);

    const std::vector<SeriesFilmButton*>& filterButtons() const { return filterButtons_; }
    QString title() const;
    const std::string& currentFileName() const { return currentFileName_; }
    FilmPickerMode mode() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutButtons();
    QWidget* titleContainerView_;
    QLabel* titleLabel_;
    QWidget* buttonsContainerView_;
    std::vector<SeriesFilmButton*> filterButtons_;
    FilmSeriesPtr selectedSeries_;
    std::string currentFileName_;
    bool isEditMode_ = false, isPortraitMode_ = false;
};

// The compact cell for a series of three films or fewer (no built-in series uses it).
class FilmSeriesCell : public QWidget {
public:
    explicit FilmSeriesCell(QWidget* parent = nullptr);
    void configure(FilmSeriesPtr series, std::optional<std::string> current);
    void handle_button(int tag);
    bool isEditMode = false, isPortraitMode = false;

    SeriesFilmButton* button(int index) const { return buttons_[size_t(index)]; }
    // The button highlighted last by any compact cell (null once that cell is gone).
    static SeriesFilmButton* selectedButton();

private:
    QLabel* filterName_;
    std::vector<SeriesFilmButton*> buttons_;
    FilmSeriesPtr selectedSeries_;
};

class FilmSeriesView : public QScrollArea {
public:
    static constexpr const char* reuseIdentifier = "FilmSeriesCell";
    static constexpr const char* adaptiveReuseIdentifier = "FilmSeriesCell_Adaptive";

    // Schedules the first refreshSeriesFilm 0.3 s later.
    explicit FilmSeriesView(QWidget* parent = nullptr);

    bool isEditMode = false;
    bool isPortraitMode = false;
    FilmPickerMode mode() const;

    // Rebuilds the shown series and reloads, then reloads once more 0.3 s later.
    void refreshSeriesFilm();
    // Rebuilds every cell from the shown series.
    void reloadData();
    // Logs ">>>> Series count > " and the count.
    int numberOfItems() const;
    // ceil(n / 2) × 40 + 30 for four films or more, else 110.
    static int itemHeight(std::size_t films);
    // The cell of row r (FilmSeriesCell_Enhanced or FilmSeriesCell), or null.
    QWidget* cellAt(int row) const;
    int reloadCount() const { return reloadCount_; }
    // Scrolls so that item `row` stands in the middle.
    void scrollToItem(int row);
    std::optional<int> lastScrolledItem() const { return lastScrolledItem_; }

private:
    QWidget* content_;
    std::vector<QWidget*> cells_;
    int reloadCount_ = 0;
    std::optional<int> lastScrolledItem_;
};

} // namespace kiplo
