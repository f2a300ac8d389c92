/*
 * Builds a two-page film picker, a film grid and a series page with one grid per series, above an
 * opacity row, and keeps it in step with a view model. Clicks hand a film, tab or opacity to the
 * view model, whose subscriptions rebuild pages, move the check marks and store the opacity. The
 * constructor creates the widgets before subscribing, because the callbacks use them, then fills
 * both pages itself. A non-spontaneous show reloads films, selection and opacity and scrolls to
 * the selected film. Delayed scrolls find their target by name or id when they run, since a
 * rebuild deletes the old rows.
 */
#include "film/FilterSelectView.h"

#include "core/film/FilterSettings.h"
#include "film/CameraStyleSlider.h"
#include "platform/Bundle.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

namespace {

using style::white;

QFont themeFont(double size, double letterSpacing)
{
    QFont f = KiploViewTheme::font(size);
    // Absolute spacing is an extra distance between letters, not a percentage of their width. Code
    // that measures a text has to use the same size and spacing as the code that paints it, or
    // elision and heights come out wrong.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// A widget that paints one fill and optionally an outline.
class Fill : public QWidget {
public:
    Fill(QColor fill, QWidget* parent = nullptr, QColor outline = Qt::transparent, double outlineWidth = 0)
        : QWidget(parent), fill_(fill), outline_(outline), outlineWidth_(outlineWidth)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        if (outlineWidth_ > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(outline_, outlineWidth_));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the rectangle moves in by half the width; a 1-point
            // outline runs 0.5 inside the edge and is not cut off by the widget's bounds.
            const double h = outlineWidth_ / 2;
            p.drawRect(QRectF(rect()).adjusted(h, h, -h, -h));
        }
    }

private:
    QColor fill_, outline_;
    double outlineWidth_;
};

// The tab labels: title over a 2-point bar, red and white when shown.
class TabButton : public PaintedButton {
public:
    // The paint callback captures this before shown_ is initialised, so it must not run until
    // construction is over.
    TabButton(const QString& title, QWidget* parent)
        : PaintedButton(
              [this](QPainter& p, const QRectF& frame) {
                  // Without antialiasing the 2-point bar keeps hard edges.
                  p.setRenderHint(QPainter::Antialiasing, false);
                  p.setFont(themeFont(11, 0.5));
                  p.setPen(shown_ ? white(1) : white(0.4));
                  const int textHeight = QFontMetrics(p.font()).height();
                  p.drawText(QRectF(0, 0, frame.width(), textHeight), Qt::AlignCenter,
                             QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width()));
                  if (shown_)
                      p.fillRect(QRectF(0, frame.height() - 2, frame.width(), 2), KiploViewTheme::red());
              },
              parent)
    {
        setText(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setShown(bool shown)
    {
        shown_ = shown;
        update();
    }
    // Text height, 16 points of room and the 2-point bar: a 14-point line gives 32. The font must
    // match the one the painter sets.
    QSize sizeHint() const override { return QSize(40, QFontMetrics(themeFont(11, 0.5)).height() + 16 + 2); }
    // A minimum width of zero lets both tabs shrink with the sheet; the painter then elides the
    // title.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

private:
    bool shown_ = false;
};

// A text or symbol centred on a square outline (close, minus, plus, the per-cent label).
class OutlinedButton : public PaintedButton {
public:
    // A non-empty symbol replaces the text, and the font then gives just the symbol's point size.
    OutlinedButton(QSize size, QString text, QFont font, QColor colour, double outlineWidth, QColor outline,
                   QWidget* parent, QString symbol = {})
        : PaintedButton(
              size,
              [this, font = std::move(font), colour, outline, outlineWidth, symbol = std::move(symbol)](
                  QPainter& p, const QRectF& frame) {
                  const double h = outlineWidth / 2;
                  p.setPen(QPen(outline, outlineWidth));
                  p.drawRect(frame.adjusted(h, h, -h, -h));
                  if (!symbol.isEmpty()) {
                      drawSymbol(p, symbol, font.pointSizeF(), colour, frame.center());
                      return;
                  }
                  p.setFont(font);
                  p.setPen(colour);
                  // Inside the constructor the parameter hides the method of the same name, hence
                  // this->. Reading the label at paint time is what lets the per-cent text change
                  // after construction.
                  p.drawText(frame, Qt::AlignCenter, this->text());
              },
              parent)
    {
        setText(std::move(text));
    }
};

// The whole sheet's 1-point outline, drawn over everything.
class Outline : public QWidget {
public:
    // It covers the entire sheet and is raised above the other children, so it has to let mouse
    // events through to the controls beneath.
    explicit Outline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(white(0.15), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

QGridLayout* filmGrid()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(0, 0, 0, 0);
    // Equal stretch shares spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

// Snaps to the nearest tenth first and then steps down, so repeated clicks land on whole tenths:
// 0.44 becomes 4, then 0.3, while 0.75 rounds to 8 and gives 0.7. At 0 the result of -0.1 is
// clamped back to 0.
float decreasedOpacity(float opacity)
{
    const float n = std::round(opacity * 10.0f);
    return std::clamp((n - 1.0f) / 10.0f, 0.0f, 1.0f);
}

// The same snapping, one step up: 0.44 gives 0.5, and 1.0 would give 1.1 but is clamped to 1.0.
float increasedOpacity(float opacity)
{
    const float n = std::round(opacity * 10.0f);
    return std::clamp((n + 1.0f) / 10.0f, 0.0f, 1.0f);
}

// The cast drops the fraction instead of rounding, so 0.456 shows as "45%".
QString opacityPercentText(float opacity)
{
    const float percent = opacity * 100.0f;
    return QString::number(static_cast<long long>(percent)) + "%";
}

// Keeps what stands before the first dot, in capitals: "gold.200.jpg" gives "GOLD". Empty parts
// are skipped, so ".jpg" gives "JPG", and a name that is empty or just dots gives an empty label.
QString filmRowLabel(const std::string& displayName)
{
    const QStringList parts = QString::fromStdString(displayName).split('.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first().toUpper();
}

// --- film rows -----------------------------------------------------------------------------------

FilmRowButton::FilmRowButton(FilterInfo film, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent), film_(std::move(film)),
      label_(filmRowLabel(film_.displayName))
{
    // The fixed vertical policy takes the row's height from sizeHint(), while the width follows
    // the grid column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(sizeHint().height());
}

void FilmRowButton::setCurrent(bool current)
{
    // refreshHighlights() calls this on the rows of both pages for each selection change; leaving
    // early limits repainting to the rows whose state differs.
    if (current_ == current)
        return;
    current_ = current;
    update();
}

QString FilmRowButton::checkSymbol() const { return current_ ? "checkmark.square.fill" : "square"; }

QSize FilmRowButton::sizeHint() const
{
    const int text = QFontMetrics(themeFont(14, 0.3)).height();
    // The taller of the text line and the 14-point check box, plus 20 points of padding: a
    // 17-point line gives 37.
    return QSize(80, std::max(text, 14) + 20);
}

void FilmRowButton::paintFace(QPainter& p, const QRectF& frame) const
{
    if (current_)
        p.fillRect(frame, white(0.05));
    p.setPen(QPen(white(0.1), 0.5));
    p.drawRect(frame.adjusted(0.25, 0.25, -0.25, -0.25));

    // The check box, 14 points high at the left edge.
    const double x = 2;
    // The symbol may be narrower or wider than 14 points, so the size it was drawn at decides
    // where the label starts.
    const QSizeF drawn = drawSymbol(p, checkSymbol(), QRectF(x, (frame.height() - 14) / 2, frame.width() - x, 14),
                                    current_ ? white(1) : white(0.4), Qt::AlignLeft | Qt::AlignVCenter);
    // When nothing was drawn, a 14-point box is assumed so that the label keeps its indent.
    const QSizeF boxSize = drawn.isEmpty() ? QSizeF(14, 14) : drawn;
    p.setFont(themeFont(14, 0.3));
    p.setPen(Qt::white);
    const double textX = x + boxSize.width() + 10;
    // In a 160-point row with a 14-point box the text starts at 26 and has 160 - 26 - 2 = 132
    // points. The lower bound of 0 covers rows too narrow for any text.
    const int room = std::max(0, int(width() - textX - 2));
    p.drawText(QRectF(textX, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(p.font()).elidedText(label_, Qt::ElideRight, room));
}

// --- the sheet -----------------------------------------------------------------------------------

FilterSelectView_Enhanced::FilterSelectView_Enhanced(QWidget* parent)
    : QWidget(parent), viewModel_(std::make_unique<FilterSelectViewModel_Enhanced>()),
      scroll_(std::make_unique<AnimatedValue>(0))
{
    setAttribute(Qt::WA_StyledBackground, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The black window colour is painted by Qt only when auto-fill is on.
    setAutoFillBackground(true);
    // Taken before the opacity subscription exists, so that its comparison starts from the view
    // model's present value and the starting opacity is not stored as a change.
    lastOpacity_ = viewModel_->filterOpacity.value();
    buildLayout();

    // The animation runs in fractions, while a scroll bar takes whole positions, so each step is
    // rounded to the nearest one.
    connect(scroll_.get(), &AnimatedValue::changed, this, [this](double v) {
        list_->verticalScrollBar()->setValue(int(std::lround(v)));
    });

    // The sheet follows its view model; equal values change nothing, as with value observers.
    auto& vm = *viewModel_;
    // Ties the callbacks below to lifetime_, which the destructor ends. These subscriptions do not
    // deliver the initial state; the calls at the end of the constructor do.
    const OwnerGuard owner(lifetime_);
    vm.defaultFilters.subscribeDropFirst(owner.guard([this](const auto&) { rebuildFilmPage(); })).store(subscriptions_);
    vm.seriesFilms.subscribeDropFirst(owner.guard([this](const auto&) { rebuildSeriesPage(); })).store(subscriptions_);
    vm.selectedFilter.subscribeDropFirst(owner.guard([this](const auto&) { refreshHighlights(); })).store(subscriptions_);
    // Compares with the last tab the model reported, not with the shown one. After a click on a
    // tab the view has already switched, so the call to setSelectedTab() here finds nothing to do.
    vm.selectedTab.subscribeDropFirst(owner.guard([this](const FilterTab& tab) {
        if (lastModelTab_ == tab)
            return;
        lastModelTab_ = tab;
        setSelectedTab(static_cast<int>(tab));
    })).store(subscriptions_);
    // The label is refreshed in any case, but the settings are written just for a new value.
    // lastOpacity_ is updated before storing, so a notification caused by the store with the same
    // value stops at the check.
    vm.filterOpacity.subscribeDropFirst(owner.guard([this](const float& opacity) {
        refreshOpacity();
        if (opacity == lastOpacity_)
            return;
        lastOpacity_ = opacity;
        storeOpacity();
    })).store(subscriptions_);
    lastModelTab_ = vm.selectedTab.value();
    // Set directly, because setSelectedTab() would also schedule a scroll; showTab() below applies
    // it to the widgets.
    selectedTab_ = static_cast<int>(vm.selectedTab.value());
    rebuildFilmPage();
    rebuildSeriesPage();
    showTab();
    refreshOpacity();
}

FilterSelectView_Enhanced::~FilterSelectView_Enhanced()
{
    // Both steps come before the child widgets are deleted by the QWidget destructor, because the
    // callbacks reach into those widgets.
    lifetime_.end();
    subscriptions_.clear();
}

// Called once, from the constructor. It creates the two pages empty and the per-cent label without
// text; the rebuild and refresh calls fill them afterwards.
void FilterSelectView_Enhanced::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: black 0.8 over a dark translucent ground standing in for the blur material.
    auto* header = new Fill(QColor(8, 8, 8, 250), this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 8, 0, 0);
    headerColumn->setSpacing(0);
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(40, 12, 16, 0);
    tabsRow->setSpacing(16);
    const char* titles[] = {"FILM", "SERIES"};
    for (int i = 0; i < 2; ++i) {
        auto* tab = new TabButton(titles[i], header);
        // The index is captured by value, as the loop variable is gone by the time of a click.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
        tabs_[i] = tab;
        tabsRow->addWidget(tab, 1, Qt::AlignVCenter);
    }
    QFont xmarkFont;
    xmarkFont.setPointSizeF(12);
    closeButton_ = new OutlinedButton(QSize(32, 32), {}, xmarkFont, white(0.7), 1, white(0.3), header, "xmark");
    // Reads dismissAction_ at the click, so an action set after construction is the one that runs.
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { dismissAction_(); });
    // Shifted 8 points up: the row's bottom margin takes the 8 points the button gives up.
    auto* closeHolder = new QVBoxLayout;
    closeHolder->setContentsMargins(0, 0, 0, 8);
    closeHolder->addWidget(closeButton_);
    tabsRow->addLayout(closeHolder);
    headerColumn->addLayout(tabsRow);
    root->addWidget(header);

    // The film list.
    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setWidgetResizable(true);
    // Created without a parent; setWidget() below hands its ownership to the scroll area.
    auto* content = new Fill(Qt::black);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(40, 0, 0, 0);
    contentColumn->setSpacing(0);
    filmPage_ = new QWidget(content);
    seriesPage_ = new QWidget(content);
    contentColumn->addWidget(filmPage_);
    contentColumn->addWidget(seriesPage_);
    // Takes up the spare height, so a page shorter than the list stays at the top instead of being
    // stretched.
    contentColumn->addStretch(1);
    list_->setWidget(content);
    root->addWidget(list_, 1);

    root->addWidget(new Fill(white(0.2), this));
    // Fixes the height of the divider just added, found as the layout's last item; nothing may be
    // added to root between these two lines.
    root->itemAt(root->count() - 1)->widget()->setFixedHeight(1);

    // Opacity row.
    auto* opacityRow = new Fill(Qt::black, this);
    auto* row = new QHBoxLayout(opacityRow);
    row->setContentsMargins(40, 12, 16, 12);
    row->setSpacing(12);
    minusButton_ = new OutlinedButton(QSize(20, 20), QString(QChar(0x2212)), KiploViewTheme::font(14), white(0.7), 0.5,
                                      white(0.4), opacityRow);
    plusButton_ = new OutlinedButton(QSize(20, 20), "+", KiploViewTheme::font(14), white(0.7), 0.5, white(0.4), opacityRow);
    // The slider works on the view model's opacity through the binding. The callback stores the
    // value once more when editing ends, even if the last notification brought no change.
    slider_ = new CameraStyleSlider(Binding<float>::of(viewModel_->filterOpacity), 0.0f, 1.0f,
                                    [this](bool editing) {
                                        if (!editing)
                                            storeOpacity();
                                    },
                                    opacityRow);
    // Lets the slider give way first when the sheet is narrow, as the buttons and the label beside
    // it have fixed sizes.
    slider_->setMinimumWidth(0);
    percentLabel_ = new OutlinedButton(QSize(44, 20), {}, themeFont(11, 0.3), white(0.8), 0.5, white(0.4), opacityRow);
    // The label is a button just for its outlined look; it must not react to the mouse.
    percentLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(minusButton_, &QAbstractButton::clicked, this, [this] { decreaseOpacity(); });
    connect(plusButton_, &QAbstractButton::clicked, this, [this] { increaseOpacity(); });
    row->addWidget(minusButton_);
    row->addWidget(slider_, 1);
    row->addWidget(plusButton_);
    row->addWidget(percentLabel_);
    root->addWidget(opacityRow);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(8);
    root->addWidget(bottom);

    // Kept out of the layout because it overlaps the other widgets; resizeEvent() gives it its
    // size.
    outline_ = new Outline(this);
    outline_->raise();
}

void FilterSelectView_Enhanced::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    outline_->setGeometry(rect());
    outline_->raise();
}

// Replaces the rows of the film page. Pointers to old rows are invalid afterwards, so callers
// should look rows up again through rowNamed().
void FilterSelectView_Enhanced::rebuildFilmPage()
{
    // A widget accepts no second layout while it has one. Deleting a layout leaves its widgets
    // alive, so the rows are deleted separately. On the first call there is no layout, and
    // deleting null does nothing.
    delete filmPage_->layout();
    for (auto* row : filmRows_)
        delete row;
    filmRows_.clear();
    auto* column = new QVBoxLayout(filmPage_);
    column->setContentsMargins(0, 8, 0, 8);
    auto* grid = filmGrid();
    const auto films = viewModel_->defaultFilters.value();
    for (size_t i = 0; i < films.size(); ++i) {
        auto* row = new FilmRowButton(films[i], filmPage_);
        connect(row, &QAbstractButton::clicked, this, [this, row] { viewModel_->selectFilter(row->film()); });
        // Fills row by row from the left: the film at index 5 goes to row 2, column 1.
        grid->addWidget(row, int(i / 2), int(i % 2));
        filmRows_.push_back(row);
    }
    column->addLayout(grid);
    refreshHighlights();
}

void FilterSelectView_Enhanced::rebuildSeriesPage()
{
    delete seriesPage_->layout();
    // Deleting the sections also deletes their title bars and film rows, so seriesRows_ and
    // sections_ hold dead pointers until they are cleared just below.
    qDeleteAll(seriesPage_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    seriesRows_.clear();
    sections_.clear();
    auto* column = new QVBoxLayout(seriesPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& series : viewModel_->seriesFilms.value()) {
        auto* section = new QWidget(seriesPage_);
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 8, 0, 0);
        sectionColumn->setSpacing(0);
        auto* bar = new Fill(white(0.03), section);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(12, 8, 0, 8);
        auto* title = new QLabel(QString::fromStdString(series.title).toUpper(), bar);
        title->setFont(themeFont(12, 1));
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, white(0.5));
        title->setPalette(pal);
        barRow->addWidget(title);
        barRow->addStretch(1);
        sectionColumn->addWidget(bar);
        auto* gridHolder = new QVBoxLayout;
        gridHolder->setContentsMargins(0, 12, 0, 8);
        auto* grid = filmGrid();
        for (size_t i = 0; i < series.filters.size(); ++i) {
            auto* row = new FilmRowButton(series.filters[i], section);
            connect(row, &QAbstractButton::clicked, this, [this, row] { viewModel_->selectFilter(row->film()); });
            grid->addWidget(row, int(i / 2), int(i % 2));
            seriesRows_.push_back(row);
        }
        gridHolder->addLayout(grid);
        sectionColumn->addLayout(gridHolder);
        column->addWidget(section);
        // Lets sectionOf() find the scroll target; if two series shared an id, the later section
        // would replace the earlier one here.
        sections_[series.id] = section;
    }
    refreshHighlights();
}

// Marks rows by film name on both pages, so a film listed in the grid and in a series is checked
// in both places. With no selection the marks are all removed. Both rebuilds end with this call,
// because new rows start unmarked.
void FilterSelectView_Enhanced::refreshHighlights()
{
    const auto selected = viewModel_->selectedFilter.value();
    for (auto* rows : {&filmRows_, &seriesRows_})
        for (auto* row : *rows)
            row->setCurrent(selected && selected->name == row->film().name);
}

void FilterSelectView_Enhanced::refreshOpacity()
{
    percentLabel_->setText(opacityLabelText());
    percentLabel_->update();
}

QString FilterSelectView_Enhanced::opacityLabelText() const { return opacityPercentText(viewModel_->filterOpacity.value()); }

QAbstractButton* FilterSelectView_Enhanced::tabButton(int tab) const { return tab == 1 ? tabs_[1] : tabs_[0]; }

std::vector<FilmRowButton*> FilterSelectView_Enhanced::shownRows() const { return selectedTab_ == 0 ? filmRows_ : seriesRows_; }

// Searches just the page on show and returns the first match, or null when the film is not on that
// page.
FilmRowButton* FilterSelectView_Enhanced::rowNamed(const std::string& name) const
{
    for (auto* row : shownRows())
        if (row->film().name == name)
            return row;
    return nullptr;
}

QWidget* FilterSelectView_Enhanced::sectionOf(const QUuid& seriesId) const
{
    auto it = sections_.find(seriesId);
    return it == sections_.end() ? nullptr : it->second;
}

// Switches the view before telling the model, so the model's notification finds the tab already
// shown and does not schedule a second scroll.
void FilterSelectView_Enhanced::selectTab(int tab)
{
    setSelectedTab(tab);
    viewModel_->selectedTab = tab == 1 ? FilterTab::series : FilterTab::default_;
}

// Changes the shown page without writing to the view model; selectTab() does both.
void FilterSelectView_Enhanced::setSelectedTab(int tab)
{
    if (tab == selectedTab_)
        return;
    selectedTab_ = tab;
    showTab();
    // A change of tab brings the current film's row into the middle, 0.1 s later.
    const auto selected = viewModel_->selectedFilter.value();
    if (!selected)
        return;
    // The name is copied and the row is looked up when the delay ends, as the rows may have been
    // rebuilt by then. If the film is not on the page, scrollTo() receives null and moves nothing.
    const std::string name = selected->name;
    runOnMainAfter(lifetime_, 0.1, [this, name] { scrollTo("row", name, rowNamed(name), true); });
}

void FilterSelectView_Enhanced::showTab()
{
    filmPage_->setVisible(selectedTab_ == 0);
    seriesPage_->setVisible(selectedTab_ != 0);
    // The cast holds because buildLayout() puts nothing but TabButton objects into tabs_.
    static_cast<TabButton*>(tabs_[0])->setShown(selectedTab_ == 0);
    static_cast<TabButton*>(tabs_[1])->setShown(selectedTab_ == 1);
}

void FilterSelectView_Enhanced::decreaseOpacity()
{
    // The assignment may already store the value through the subscription. The explicit call below
    // also covers a step that changes nothing, such as one down from 0.
    viewModel_->filterOpacity = decreasedOpacity(viewModel_->filterOpacity.value());
    storeOpacity();
}

void FilterSelectView_Enhanced::increaseOpacity()
{
    viewModel_->filterOpacity = increasedOpacity(viewModel_->filterOpacity.value());
    storeOpacity();
}

void FilterSelectView_Enhanced::storeOpacity()
{
    auto& settings = viewModel_->filterSettings;
    // Widening float to double loses nothing, and appear() narrows it back to float.
    settings.setFilterOpacity(double(viewModel_->filterOpacity.value()));
    settings.objectWillChange.fire();
}

// Brings the view model up to date with the settings, then the view with the view model. The films
// and the selection must be in place before the scroll at the end, which searches the series for
// the selected name.
void FilterSelectView_Enhanced::appear()
{
    auto& vm = *viewModel_;
    vm.filterOpacity = float(vm.filterSettings.filterOpacity());
    vm.loadDefaultFilters();
    vm.loadSeriesFilms();
    vm.syncSelectionFromSettings();
    // Recorded here so that a later notification of the same tab is ignored by the subscription.
    lastModelTab_ = vm.selectedTab.value();
    setSelectedTab(static_cast<int>(vm.selectedTab.value()));
    scrollToSelectedFilter();
}

void FilterSelectView_Enhanced::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; reloading then would needlessly move the user's scroll position.
    if (!event->spontaneous())
        appear();
}

// On the film page the selected row is centred; on the series page the first series containing the
// film is brought to the top. Without a selection, or when no series has the film, nothing is
// scheduled.
void FilterSelectView_Enhanced::scrollToSelectedFilter()
{
    const auto selected = viewModel_->selectedFilter.value();
    if (!selected)
        return;
    if (selectedTab_ != 0) {
        for (const auto& series : viewModel_->seriesFilms.value())
            for (const auto& film : series.filters)
                if (film.name == selected->name) {
                    // Copies the id, because the series list may be replaced before the delayed
                    // call runs.
                    const QUuid id = series.id;
                    runOnMainAfter(lifetime_, 0.1, [this, id] {
                        scrollTo("section", id.toString().toStdString(), sectionOf(id), false);
                    });
                    return;
                }
        return;
    }
    const std::string name = selected->name;
    runOnMainAfter(lifetime_, 0.1, [this, name] { scrollTo("row", name, rowNamed(name), true); });
}

void FilterSelectView_Enhanced::scrollTo(const std::string& kind, const std::string& identity, QWidget* target,
                                         bool centred)
{
    // Requests are recorded and counted even without a target; the third field tells whether one
    // was found.
    lastScroll_ = ScrollRequest{kind, identity, target != nullptr};
    ++scrollCount_;
    if (!target)
        return;
    QWidget* content = list_->widget();
    // After a rebuild or a change of page the positions may be out of date until the layout runs,
    // so it is forced to run before they are read.
    if (content->layout())
        content->layout()->activate();
    const QPoint at = target->mapTo(content, QPoint(0, 0));
    const int viewport = list_->viewport()->height();
    // Centring puts the target's middle on the viewport's middle: a 40-point row at 600 in a
    // 400-point viewport gives 600 + 20 - 200 = 420.
    double y = centred ? at.y() + target->height() / 2.0 - viewport / 2.0 : at.y();
    // The furthest the list can scroll. With content 700 high and a 400-point viewport it is 300,
    // so the 420 above becomes 300; a row near the top gives a negative value, which becomes 0.
    // Content shorter than the viewport gives 0.
    const int maximum = std::max(0, content->height() - viewport);
    y = std::clamp(y, 0.0, double(maximum));
    // Starts from where the list stands now; the user may have scrolled since the last animation,
    // and the list would otherwise jump.
    scroll_->set(list_->verticalScrollBar()->value());
    scroll_->animateTo(y, AnimationCurve::easeInOut(0.35));
}

// Finishes the running animations; a scroll still waiting for its 0.1 s delay is not affected and
// starts later.
void FilterSelectView_Enhanced::finishAnimations()
{
    scroll_->finish();
    slider_->finishAnimations();
}

} // namespace kiplo
