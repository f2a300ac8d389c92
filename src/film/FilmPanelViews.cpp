/*
 * Builds the tab strip, the grid and series list stacked on one spot, and the opacity slider, and
 * passes what the user does to the callbacks given to build. The widgets belong to their Qt
 * parents; the struct holds plain pointers to them. Both lists stay in the stack, and showList
 * switches between them by alpha, which showsDefaultFilms reads back in place of a flag. A cell's
 * place in cells, its row and its place in defaultFilterNames are one and the same index, on which
 * marking and scrolling rely.
 */
#include "film/FilmPanelViews.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "ui/controls/FilterOpacitySlider.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kiplo {

namespace {

// The tab strip's 0.5-point white border.
class BorderedArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 0.5));
        // The pen is centred on the path, so half its width, 0.25, is taken off each side to keep
        // the line inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    }
};

} // namespace

// --- the grid cell -------------------------------------------------------------------------------

FilmCell::FilmCell(int row, const QString& label, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent), row_(row)
{
    setText(label);
    setFixedHeight(kHeight);
}

void FilmCell::setSelectedStyle(bool selected)
{
    selected_ = selected;
    // Only the state changes here; paintFace reads it when the update arrives.
    background_ = selected ? QColor(253, 32, 29) : QColor(Qt::transparent);
    borderWidth_ = selected ? 0 : 1;
    update();
}

void FilmCell::paintFace(QPainter& p, const QRectF& frame) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(frame, background_);
    // The test is needed because a QPen of width 0 still draws a one-pixel line.
    if (borderWidth_ > 0) {
        p.setPen(QPen(Qt::white, borderWidth_));
        p.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Clips the text, so that a long label cannot run past the cell.
    p.setClipRect(frame);
    p.setFont(KiploViewTheme::font(12));
    p.setPen(Qt::white);
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- the tab -------------------------------------------------------------------------------------

FilmPanelTab::FilmPanelTab(const QString& title, QWidget* parent)
    : PaintedButton(
          [this](QPainter& p, const QRectF& frame) {
              p.setRenderHint(QPainter::Antialiasing, false);
              p.fillRect(frame, backgroundColour());
              p.setFont(KiploViewTheme::font(12));
              // Both colours are read from active_ at paint time, which is why setActive needs no
              // more than an update.
              p.setPen(titleColour());
              p.drawText(frame, Qt::AlignCenter, text());
          },
          parent)
{
    setText(title);
    setMinimumHeight(30);
}

void FilmPanelTab::setActive(bool on)
{
    active_ = on;
    update();
}

// --- the views -----------------------------------------------------------------------------------

FilmPanelViews FilmPanelViews::build(QWidget* panel, Actions actions)
{
    FilmPanelViews v;
    v.column = new QVBoxLayout(panel);
    v.column->setContentsMargins(8, 8, 8, 8);
    v.column->setSpacing(8);

    v.typeButtonArea = new BorderedArea(panel);
    auto* tabs = new QHBoxLayout(v.typeButtonArea);
    tabs->setContentsMargins(1, 1, 1, 1);
    tabs->setSpacing(0);
    v.defaultButton = new FilmPanelTab("FILM", v.typeButtonArea);
    v.seriesButton = new FilmPanelTab("SERIES", v.typeButtonArea);
    tabs->addWidget(v.defaultButton);
    tabs->addWidget(v.seriesButton);
    v.column->addWidget(v.typeButtonArea);

    auto* lists = new QWidget(panel);
    auto* stack = new QStackedLayout(lists);
    // StackAll keeps both lists visible to Qt. In the default mode the list that is not current
    // would be hidden, and setting its alpha could not bring it up.
    stack->setStackingMode(QStackedLayout::StackAll);
    v.collectionView = new QScrollArea(lists);
    v.collectionView->setFrameShape(QFrame::NoFrame);
    v.collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.collectionView->setWidgetResizable(true);
    v.collectionView->viewport()->setAutoFillBackground(false);
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(kCellSpacing);
    gridLayout->setVerticalSpacing(kCellSpacing);
    for (int r = 0; r < int(defaultFilterNames.size()); ++r) {
        auto* cell = new FilmCell(r, QString::fromStdString(filmLabel(defaultFilterNames[size_t(r)])), grid);
        // Each connection keeps its own copy of the callback, because actions ends with this call.
        // With the panel as context the connection goes when the panel does.
        QObject::connect(cell, &QAbstractButton::clicked, panel, [tapped = actions.cellTapped, r] { tapped(r); });
        // Fills the grid row by row in two columns: film 5 goes to row 2, column 1.
        gridLayout->addWidget(cell, r / 2, r % 2);
        v.cells.push_back(cell);
    }
    // Gives the spare height to the first row below the cells. With 18 films rows 0 to 8 are taken
    // and (18 + 1) / 2 = 9 stretches; without it the spare height would be spread among the cell
    // rows.
    gridLayout->setRowStretch(int(defaultFilterNames.size() + 1) / 2, 1);
    v.collectionView->setWidget(grid);
    // Clear, so the panel shows through; a scroll area's content fills its background otherwise.
    grid->setAutoFillBackground(false);
    v.seriesCollectionView = new FilmSeriesView(lists);
    stack->addWidget(v.collectionView);
    stack->addWidget(v.seriesCollectionView);
    v.column->addWidget(lists, 1);
    // The remaining callbacks are used once each and can be moved.
    QObject::connect(v.defaultButton, &QAbstractButton::clicked, panel, std::move(actions.defaultTapped));
    QObject::connect(v.seriesButton, &QAbstractButton::clicked, panel, std::move(actions.seriesTapped));
    v.opacitySlider = new FilterOpacitySlider(panel);
    v.opacitySlider->valueChangedAction = std::move(actions.opacityChanged);
    v.column->addWidget(v.opacitySlider);
    return v;
}

void FilmPanelViews::styleTabs(bool defaultFilms) const
{
    defaultButton->setActive(defaultFilms);
    seriesButton->setActive(!defaultFilms);
}

void FilmPanelViews::showList(bool defaultFilms) const
{
    styleTabs(defaultFilms);
    setAlpha(collectionView, defaultFilms ? 1 : 0);
    setAlpha(seriesCollectionView, defaultFilms ? 0 : 1);
}

// An exact comparison will do, since showList sets the alpha to 1 or 0 and nothing between.
bool FilmPanelViews::showsDefaultFilms() const { return alpha(collectionView) == 1; }

// A series film matches no cell and so clears the highlight from the whole grid.
void FilmPanelViews::markCurrent(const std::string& current) const
{
    for (auto* cell : cells)
        cell->setSelectedStyle(defaultFilterNames[size_t(cell->row())] == current);
}

FilmCell* FilmPanelViews::cellAt(int row) const
{
    return row >= 0 && size_t(row) < cells.size() ? cells[size_t(row)] : nullptr;
}

void FilmPanelViews::scrollGridTo(int row) const
{
    // The margin of half the viewport makes the wanted area taller than the viewport, and Qt then
    // centres a cell that was out of view. In a viewport 300 high, a cell of 45 asks for 45 + 2 *
    // 150 = 345. Near the ends the scroll range limits this.
    if (FilmCell* cell = cellAt(row))
        collectionView->ensureWidgetVisible(cell, 0, collectionView->viewport()->height() / 2);
}

std::optional<int> FilmPanelViews::scrollToFilm(const std::string& film) const
{
    const auto films = FilmSeriesList::combinedFilmNames();
    const auto it = std::find(films.begin(), films.end(), film);
    if (it == films.end())
        return std::nullopt;
    if (const int row = defaultFilterIndex(film); row >= 0) {
        print("film scroll set >", int(it - films.begin()));
        scrollGridTo(row);
        return row;
    }
    // The series list makes its cells in the order of shownSeries, so a series' place here is also
    // its row there. The loop does not stop at the first hit: with a film held by two series, the
    // later one sets the final position.
    const auto shown = FilmSeriesList::shownSeries();
    for (size_t j = 0; j < shown.size(); ++j)
        if (std::find(shown[j]->filmname.begin(), shown[j]->filmname.end(), film) != shown[j]->filmname.end())
            seriesCollectionView->scrollToItem(int(j));
    // Also the result after scrolling to a series, so an empty result does not mean that the film
    // was not found.
    return std::nullopt;
}

} // namespace kiplo
