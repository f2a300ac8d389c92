/*
 * Shows the film series as a scrolling column of cells and turns a tap on a film button into a
 * write for the camera, the image editor or the portrait editor. refreshSeriesFilm rebuilds the
 * shown series, and reloadData makes new cells from them, handing each the stored film to
 * highlight. A tap goes through chooseSeriesFilm, whose write can set off a reload while the
 * tapped cell is still at work, so the cells check that they still exist afterwards. The mode
 * flags decide which key is read and written; a change of them reaches the cells at the next
 * reload.
 */
#include "film/FilmSeriesView.h"

#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "film/EditorFilmPanel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace kiplo {

namespace {

// The button a compact cell highlighted last (FilmSeriesCell.selectedButton), shared by them all.
struct CompactSelection {
    std::mutex mutex;
    // Turns null by itself when its button is destroyed, so a reload leaves no dangling pointer
    // here.
    QPointer<QAbstractButton> button;
};

CompactSelection& compactSelection()
{
    static SharedInstance<CompactSelection> shared;
    return shared.get();
}

} // namespace

// --- contexts ------------------------------------------------------------------------------------

const char* currentFilmKey(FilmPickerMode mode)
{
    switch (mode) {
    case FilmPickerMode::editor: return FilterViewControllerEdit::filterNameKey;
    case FilmPickerMode::portrait: return FilterViewControllerPortrait::filterNameKey;
    default: return FilterSettings::filterNameKey;
    }
}

// Reads the stored key and not the value the settings or panels hold in memory, so it sees a
// choice once that choice has been stored.
std::optional<std::string> currentFilm(FilmPickerMode mode) { return UserDefaults::standard().string(currentFilmKey(mode)); }

void chooseSeriesFilm(FilmPickerMode mode, const std::string& film)
{
    // Only the choice is stored: the screens showing the context's film observe its key (the
    // camera's film label and film panel, an editor film panel's grid and series list, the editor
    // rendering it).
    switch (mode) {
    // The camera's film belongs to the shared settings object, whose change signal is fired here
    // by hand after the write; for the editors the static setter is all that is called.
    case FilmPickerMode::camera: {
        auto& settings = FilterSettings::shared();
        settings.setFilterName(film);
        settings.objectWillChange.fire();
        break;
    }
    case FilmPickerMode::editor: FilterViewControllerEdit::setFilterName(film); break;
    case FilmPickerMode::portrait: FilterViewControllerPortrait::setFilterName(film); break;
    }
}

std::string seriesButtonTitle(const FilmSeries& series, std::size_t index)
{
    // A display name takes precedence over the file name. An index past both lists gives an empty
    // title.
    if (index < series.displayNames.size())
        return series.displayNames[index];
    std::string name = index < series.filmname.size() ? series.filmname[index] : std::string();
    // Removes every occurrence of each extension, in lower case only, so "A.jpg.png" ends as "A".
    // Other full stops stay, unlike in filmLabel: "A 1.5.png" becomes "A 1.5". Each pass shortens
    // the name, so the inner loop ends.
    for (std::string_view ext : {".jpg", ".png", ".jpeg"})
        for (auto at = name.find(ext); at != std::string::npos; at = name.find(ext))
            name.erase(at, ext.size());
    return name;
}

static FilmPickerMode modeOf(bool editMode, bool portraitMode)
{
    // With both flags set the image editor wins.
    return editMode ? FilmPickerMode::editor : portraitMode ? FilmPickerMode::portrait : FilmPickerMode::camera;
}

// --- buttons -------------------------------------------------------------------------------------

SeriesFilmButton::SeriesFilmButton(int tag, QColor highlight, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent), tag_(tag),
      highlight_(highlight)
{
}

void SeriesFilmButton::setHighlighted(bool on)
{
    highlighted_ = on;
    update();
}

void SeriesFilmButton::paintFace(QPainter& p, const QRectF& frame) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (highlighted_)
        p.fillRect(frame, highlight_);
    p.setPen(QPen(Qt::black, 0.2));
    p.drawRect(frame.adjusted(0.1, 0.1, -0.1, -0.1));
    QFont f = KiploViewTheme::font(10);
    // Leaves 2 points free on either side; the lower bound of 1 keeps the sum sensible for a
    // button that has no width yet.
    const double room = std::max(1, width() - 4);
    const double natural = QFontMetricsF(f).horizontalAdvance(text());
    // Shrinks the font in proportion, but not below 7. A text 100 wide in a room of 80 gets 10 *
    // 80 / 100 = 8; one 200 wide would need 4, stays at 7 and is cut with an ellipsis when drawn.
    if (natural > room)
        f.setPointSizeF(std::max(7.0, 10.0 * room / natural));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(room)));
}

// --- the enhanced cell ---------------------------------------------------------------------------

QColor FilmSeriesCell_Enhanced::highlightColour() { return QColor::fromRgbF(0.886f, 0.035f, 0.075f, 1.0f); }

FilmSeriesCell_Enhanced::FilmSeriesCell_Enhanced(QWidget* parent) : QWidget(parent)
{
    titleContainerView_ = new QWidget(this);
    // Without this a plain child widget would not paint the Window colour set below.
    titleContainerView_->setAutoFillBackground(true);
    QPalette pal = titleContainerView_->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 77));
    titleContainerView_->setPalette(pal);
    auto* titleRow = new QVBoxLayout(titleContainerView_);
    titleRow->setContentsMargins(8, 6, 8, 6);
    titleLabel_ = new QLabel(titleContainerView_);
    titleLabel_->setFont(KiploViewTheme::font(14));
    QPalette labelPal = titleLabel_->palette();
    labelPal.setColor(QPalette::WindowText, Qt::white);
    titleLabel_->setPalette(labelPal);
    titleRow->addWidget(titleLabel_);
    // Has no layout of its own; layoutButtons places it and the buttons in it.
    buttonsContainerView_ = new QWidget(this);
}

QString FilmSeriesCell_Enhanced::title() const { return titleLabel_->text(); }

FilmPickerMode FilmSeriesCell_Enhanced::mode() const { return modeOf(isEditMode_, isPortraitMode_); }

// Can be called again on the same cell: the old buttons go and new ones are made for the new
// series. A null series leaves a blank title and no buttons.
void FilmSeriesCell_Enhanced::configure(FilmSeriesPtr series, std::optional<std::string> current, bool editMode,
                                        bool portraitMode)
{
    selectedSeries_ = std::move(series);
    currentFileName_ = current.value_or("");
    isEditMode_ = editMode;
    isPortraitMode_ = portraitMode;
    titleLabel_->setText(selectedSeries_ ? QString::fromStdString(selectedSeries_->title) : QString());
    // Deletes at once, so this must not run from inside a click of one of these buttons.
    for (auto* b : filterButtons_)
        delete b;
    filterButtons_.clear();
    if (!selectedSeries_)
        return;
    for (size_t i = 0; i < selectedSeries_->filmname.size(); ++i) {
        auto* button = new SeriesFilmButton(int(i), highlightColour(), buttonsContainerView_);
        button->setText(QString::fromStdString(seriesButtonTitle(*selectedSeries_, i)));
        // Without a stored film no button is highlighted.
        button->setHighlighted(current && selectedSeries_->filmname[i] == *current);
        connect(button, &QAbstractButton::clicked, this, [this, button] { handleFilterSelection(button->tag()); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        filterButtons_.push_back(button);
    }
    layoutButtons();
}

void FilmSeriesCell_Enhanced::resizeEvent(QResizeEvent*) { layoutButtons(); }

void FilmSeriesCell_Enhanced::layoutButtons()
{
    const int titleHeight = titleContainerView_->sizeHint().height();
    titleContainerView_->setGeometry(0, 0, width(), titleHeight);
    // Rounds up, so an odd film gets a row of its own: 4 films make 2 rows and 80 points, 5 make 3
    // rows and 120.
    const int rows = int((filterButtons_.size() + 1) / 2);
    buttonsContainerView_->setGeometry(0, titleHeight, width(), rows * 40);
    const double w = width();
    // Even places go left and odd ones right. In a cell 301 wide, button 3 lands at x = 150, y =
    // 40 with a width of 150, and the odd point is left over at the right edge.
    for (size_t i = 0; i < filterButtons_.size(); ++i)
        filterButtons_[i]->setGeometry(int(w / 2 * double(i % 2)), int(40 * (i / 2)), int(w / 2), 40);
}

void FilmSeriesCell_Enhanced::handleFilterSelection(int tag)
{
    if (!selectedSeries_ || tag < 0 || size_t(tag) >= selectedSeries_->filmname.size())
        return;
    // Taken as a copy, because the series may be released with the cell during the write and the
    // name is needed after it.
    const std::string film = selectedSeries_->filmname[size_t(tag)];
    QPointer<FilmSeriesCell_Enhanced> self = this;
    chooseSeriesFilm(mode(), film);
    if (!self) // a reload may have taken the cell away
        return;
    // Moves the highlight within this cell only; buttons in other cells change when a reload makes
    // them anew.
    for (auto* b : filterButtons_)
        b->setHighlighted(b->tag() == tag);
    currentFileName_ = film;
}

// --- the compact cell ----------------------------------------------------------------------------

FilmSeriesCell::FilmSeriesCell(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 26));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    filterName_ = new QLabel(this);
    filterName_->setFont(KiploViewTheme::font(14));
    QPalette labelPal = filterName_->palette();
    labelPal.setColor(QPalette::WindowText, Qt::white);
    filterName_->setPalette(labelPal);
    column->addWidget(filterName_);
    auto* row = new QHBoxLayout;
    // The four buttons are made once and reused by each configure, which hides the spare ones.
    // reloadData uses this cell for series of fewer than four films.
    for (int i = 0; i < 4; ++i) {
        auto* button = new SeriesFilmButton(i, QColor(226, 9, 19), this);
        button->setMinimumHeight(36);
        connect(button, &QAbstractButton::clicked, this, [this, i] { handle_button(i); });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    column->addLayout(row);
}

SeriesFilmButton* FilmSeriesCell::selectedButton()
{
    auto& c = compactSelection();
    std::lock_guard lock(c.mutex);
    // The cast holds because setCompactSelected, the one writer of the pointer, takes nothing but
    // a SeriesFilmButton. The result is null before the first selection and after the button has
    // been destroyed.
    return static_cast<SeriesFilmButton*>(c.button.data());
}

// Takes the highlight off the former button, which may be the very one passed in, so callers
// highlight the new button after this call and not before.
static void setCompactSelected(SeriesFilmButton* button)
{
    // Must come before the lock below: selectedButton takes the same mutex, which is not
    // recursive, and would deadlock inside it.
    if (auto* old = FilmSeriesCell::selectedButton())
        old->setHighlighted(false);
    auto& c = compactSelection();
    std::lock_guard lock(c.mutex);
    c.button = button;
}

void FilmSeriesCell::configure(FilmSeriesPtr series, std::optional<std::string> current)
{
    selectedSeries_ = std::move(series);
    filterName_->setText(selectedSeries_ ? QString::fromStdString(selectedSeries_->title) : QString());
    const size_t films = selectedSeries_ ? selectedSeries_->filmname.size() : 0;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = buttons_[i];
        button->setVisible(i < films);
        // Stops before the title and film are read, as the series has no entry at this place; with
        // a null series this skips every button.
        if (i >= films)
            continue;
        button->setText(QString::fromStdString(seriesButtonTitle(*selectedSeries_, i)));
        if (current && selectedSeries_->filmname[i] == *current) {
            print(">> select filter :", selectedSeries_->filmname[i]);
            setCompactSelected(button);
            button->setHighlighted(true);
        } else {
            // Clears this button alone. When the stored film belongs to another cell, the shared
            // selection is left as it is.
            button->setHighlighted(false);
        }
    }
}

void FilmSeriesCell::handle_button(int tag)
{
    if (!selectedSeries_ || tag < 0 || size_t(tag) >= selectedSeries_->filmname.size())
        return;
    // Clears the row before the write; the tapped button is lit again only if the cell outlives
    // it.
    for (auto* b : buttons_)
        b->setHighlighted(false);
    QPointer<FilmSeriesCell> self = this;
    chooseSeriesFilm(modeOf(isEditMode, isPortraitMode), selectedSeries_->filmname[size_t(tag)]);
    if (self) {
        setCompactSelected(buttons_[size_t(tag)]);
        buttons_[size_t(tag)]->setHighlighted(true);
    }
}

// --- the view ------------------------------------------------------------------------------------

FilmSeriesView::FilmSeriesView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    // A stretch at the end keeps the cells together at the top when they do not fill the view;
    // reloadData inserts in front of it.
    column->addStretch(1);
    setWidget(content_);
    // Clear, so the panel shows through; a scroll area's content fills its background otherwise.
    content_->setAutoFillBackground(false);
    // The lists are rebuilt even when the view is gone by then; only the reload needs it.
    MainQueue::asyncAfter(0.3, [owner = OwnerGuard(this), this] {
        if (owner.alive())
            refreshSeriesFilm();
        else
            FilmSeriesList::rebuildShownSeries();
    });
}

FilmPickerMode FilmSeriesView::mode() const { return modeOf(isEditMode, isPortraitMode); }

// Reloads twice, at once and again 0.3 seconds later. The second round reads the stored film anew
// and replaces every cell, so a cell pointer kept across the delay goes stale. Each refresh brings
// its own late reload.
void FilmSeriesView::refreshSeriesFilm()
{
    FilmSeriesList::rebuildShownSeries();
    reloadData();
    runOnMainAfter(this, 0.3, [this] { reloadData(); });
}

int FilmSeriesView::numberOfItems() const
{
    const int count = int(FilmSeriesList::shownSeries().size());
    print(">>>> Series count >", count);
    return count;
}

int FilmSeriesView::itemHeight(std::size_t films)
{
    // Two buttons to a row of 40, plus 30 for the title: 4 films give 2 * 40 + 30 = 110 and 5 give
    // 150. The limit of 4 must match the choice of cell in reloadData; compact cells are 110 high
    // whatever their number of films.
    return films >= 4 ? int((films + 1) / 2) * 40 + 30 : 110;
}

void FilmSeriesView::reloadData()
{
    ++reloadCount_;
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    // The reload may have been set off by a click in one of these cells, whose handler is still
    // running, so deletion waits for the event loop. Hiding takes the cell out of sight and out of
    // the layout's space right away.
    for (auto* cell : cells_) {
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
    const auto shown = FilmSeriesList::shownSeries();
    // Reads the list a second time, while shown is a copy from just before. The two agree because
    // the list is rebuilt on the main thread, where this runs too.
    const int count = numberOfItems();
    // Read once, so that all cells of one reload highlight the same film.
    const auto current = currentFilm(mode());
    for (int r = 0; r < count; ++r) {
        const auto& series = shown[size_t(r)];
        QWidget* cell;
        if (series->filmname.size() >= 4) {
            auto* enhanced = new FilmSeriesCell_Enhanced(content_);
            enhanced->configure(series, current, isEditMode, isPortraitMode);
            cell = enhanced;
        } else {
            auto* compact = new FilmSeriesCell(content_);
            compact->isEditMode = isEditMode;
            compact->isPortraitMode = isPortraitMode;
            compact->configure(series, current);
            cell = compact;
        }
        cell->setFixedHeight(itemHeight(series->filmname.size()));
        // Old cells awaiting deletion are still in the layout, so inserting at r puts the new ones
        // ahead of them and of the closing stretch.
        column->insertWidget(r, cell);
        cell->show(); // now, not when the layout gets round to it: a scroll to it may follow at once
        cells_.push_back(cell);
    }
}

QWidget* FilmSeriesView::cellAt(int row) const
{
    return row >= 0 && size_t(row) < cells_.size() ? cells_[size_t(row)] : nullptr;
}

void FilmSeriesView::scrollToItem(int row)
{
    QWidget* cell = cellAt(row);
    // A row without a cell scrolls nothing and leaves lastScrolledItem_ unchanged. This is also
    // the case for every row before the first reload.
    if (!cell)
        return;
    lastScrolledItem_ = row;
    // Cells made by a reload just now are not laid out yet, nor the scroll range grown for them,
    // nor the view itself sized when it was shown just now: settle the pending layouts first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Puts the middle of the cell at the middle of the viewport. In a viewport 300 high, a cell
    // 110 high at y = 358 gives 358 + 55 - 150 = 263. The first cell, at y = 4, gives -91, which
    // the clamp below turns into 0.
    const int y = cell->y() + cell->height() / 2 - viewport()->height() / 2;
    verticalScrollBar()->setValue(std::clamp(y, 0, verticalScrollBar()->maximum()));
}

} // namespace kiplo
