#include "film/EditorFilmPanel.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace kiplo {

namespace {

struct EditorChoice {
    std::mutex mutex;
    std::string name = "Nature.png";
    double opacity = 1.0;
    FilterViewControllerEdit* panel = nullptr;
};

EditorChoice& editorChoice()
{
    static SharedInstance<EditorChoice> shared;
    return shared.get();
}

constexpr int kSliderSteps = 1000; // the slider's 0 … 1 in thousandths

// A white-bordered tab button: white with a black title when active, clear with a white title.
class PanelTab : public QAbstractButton {
public:
    PanelTab(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setMinimumHeight(30);
        setCursor(Qt::PointingHandCursor);
    }
    void setActive(bool on)
    {
        active_ = on;
        update();
    }
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (active_)
            p.fillRect(rect(), Qt::white);
        p.setFont(KiploViewTheme::font(12));
        p.setPen(active_ ? Qt::black : Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool active_ = false;
};

// The tab area's 0.5-point white border.
class BorderedArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 0.5));
        p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    }
};

} // namespace

// --- the grid cell -------------------------------------------------------------------------------

FilmCell::FilmCell(int row, const QString& label, QWidget* parent) : QAbstractButton(parent), row_(row)
{
    setText(label);
    setFixedHeight(45);
    setCursor(Qt::PointingHandCursor);
}

void FilmCell::setSelectedStyle(bool selected)
{
    selected_ = selected;
    background_ = selected ? QColor(253, 32, 29) : QColor(Qt::transparent);
    borderWidth_ = selected ? 0 : 1;
    update();
}

void FilmCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (borderWidth_ > 0) {
        p.setPen(QPen(Qt::white, borderWidth_));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setClipRect(rect());
    p.setFont(KiploViewTheme::font(12));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- statics -------------------------------------------------------------------------------------

std::string FilterViewControllerEdit::filterName()
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    return c.name;
}

void FilterViewControllerEdit::setFilterName(const std::string& name)
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    c.name = name;
}

double FilterViewControllerEdit::filterOpacity()
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    return c.opacity;
}

void FilterViewControllerEdit::setFilterOpacity(double opacity)
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    c.opacity = opacity;
}

FilterViewControllerEdit* FilterViewControllerEdit::instance()
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    return c.panel;
}

// --- the panel -----------------------------------------------------------------------------------

FilterViewControllerEdit::FilterViewControllerEdit(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    typeButtonArea_ = new BorderedArea(this);
    auto* tabs = new QHBoxLayout(typeButtonArea_);
    tabs->setContentsMargins(1, 1, 1, 1);
    tabs->setSpacing(0);
    defaultButton_ = new PanelTab("FILM", typeButtonArea_);
    seriesButton_ = new PanelTab("SERIES", typeButtonArea_);
    tabs->addWidget(defaultButton_);
    tabs->addWidget(seriesButton_);
    connect(defaultButton_, &QAbstractButton::clicked, this, [this] { showDefaultFilms(); });
    connect(seriesButton_, &QAbstractButton::clicked, this, [this] { showSeriesFilms(); });
    column->addWidget(typeButtonArea_);

    auto* lists = new QWidget(this);
    auto* stack = new QStackedLayout(lists);
    stack->setStackingMode(QStackedLayout::StackAll);
    collectionView_ = new QScrollArea(lists);
    collectionView_->setFrameShape(QFrame::NoFrame);
    collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setWidgetResizable(true);
    collectionView_->viewport()->setAutoFillBackground(false);
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(4); // (width / 2 − 2) per cell
    gridLayout->setVerticalSpacing(4);
    for (int r = 0; r < int(defaultFilterNames.size()); ++r) {
        auto* cell = new FilmCell(r, QString::fromStdString(filmLabel(defaultFilterNames[size_t(r)])), grid);
        connect(cell, &QAbstractButton::clicked, this, [this, r] { selectItem(r); });
        gridLayout->addWidget(cell, r / 2, r % 2);
        cells_.push_back(cell);
    }
    gridLayout->setRowStretch(int(defaultFilterNames.size() + 1) / 2, 1);
    collectionView_->setWidget(grid);
    // Clear, so the panel shows through; a scroll area's content fills its background otherwise.
    grid->setAutoFillBackground(false);
    series_ = new FilmSeriesView(lists);
    stack->addWidget(collectionView_);
    stack->addWidget(series_);
    column->addWidget(lists, 1);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kSliderSteps);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { handle_opacityChange(float(v) / kSliderSteps); });
    column->addWidget(slider_);

    viewDidLoad();
}

FilterViewControllerEdit::~FilterViewControllerEdit()
{
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    if (c.panel == this)
        c.panel = nullptr;
}

void FilterViewControllerEdit::viewDidLoad()
{
    {
        auto& c = editorChoice();
        std::lock_guard lock(c.mutex);
        c.panel = this;
    }
    series_->isEditMode = true;

    auto& defaults = UserDefaults::standard();
    if (!defaults.contains(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(1.0));
    if (!defaults.optionalDouble(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(0.7));
    setFilterOpacity(defaults.optionalDouble(filterOpacityKey).value_or(0.7));
    print("FilterViewControllerEdit.filterOpacity :", filterOpacity());

    // The slider takes its value a moment later and reports only when the finger lifts.
    runOnMainAfter(this, 0.3, [this] {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(std::lround(std::clamp(filterOpacity(), 0.0, 1.0) * kSliderSteps)));
        slider_->setTracking(false);
    });

    if (!defaults.contains(filterNameKey))
        defaults.set(filterNameKey, Value("Nature.png"));
    const auto stored = defaults.object(filterNameKey);
    log(stored ? stored->describe() : std::string("nil"));
    if (!defaults.string(filterNameKey)) {
        log("이름 잘못 저장됨");
        log(stored ? stored->describe() : std::string("nil"));
        defaults.set(filterNameKey, Value("Nature.png"));
    }
    setFilterName(defaults.string(filterNameKey).value_or("Nature.png"));
    print("FilterViewControllerEdit.filterName :", filterName());

    if (defaultFilterIndex(filterName()) >= 0)
        showDefaultFilms();
    else
        showSeriesFilms();
    reloadFilmGrid();
}

void FilterViewControllerEdit::styleTab(QAbstractButton* button, bool active) { static_cast<PanelTab*>(button)->setActive(active); }

void FilterViewControllerEdit::showDefaultFilms()
{
    styleTab(defaultButton_, true);
    styleTab(seriesButton_, false);
    gridAlpha_ = 1;
    seriesAlpha_ = 0;
    collectionView_->setVisible(true);
    series_->setVisible(false);
}

void FilterViewControllerEdit::showSeriesFilms()
{
    log("touch_seriesButton");
    styleTab(seriesButton_, true);
    styleTab(defaultButton_, false);
    gridAlpha_ = 0;
    seriesAlpha_ = 1;
    collectionView_->setVisible(false);
    series_->setVisible(true);
}

FilmCell* FilterViewControllerEdit::cellAt(int row) const
{
    return row >= 0 && size_t(row) < cells_.size() ? cells_[size_t(row)] : nullptr;
}

void FilterViewControllerEdit::reloadFilmGrid()
{
    ++gridReloads_;
    const std::string current = filterName();
    for (auto* cell : cells_)
        cell->setSelectedStyle(defaultFilterNames[size_t(cell->row())] == current);
}

void FilterViewControllerEdit::selectItem(int row)
{
    if (row < 0 || size_t(row) >= defaultFilterNames.size())
        return;
    setFilterName(std::string(defaultFilterNames[size_t(row)]));
    UserDefaults::standard().set(filterNameKey, Value(filterName()));
    reloadFilmGrid();
    print("필름 변경 처리", UserDefaults::standard().string(filterNameKey).value_or(""));
    if (auto* editor = imageEditViewControllerInstance())
        editor->applyEffectChange();
    series_->refreshSeriesFilm();
}

void FilterViewControllerEdit::handle_opacityChange(float value)
{
    UserDefaults::standard().set(filterOpacityKey, Value(double(value)));
    setFilterOpacity(double(value));
    if (auto* editor = imageEditViewControllerInstance())
        editor->applyEffectChange();
}

void FilterViewControllerEdit::selectNextFilm()
{
    const auto films = FilmSeriesList::combinedFilmNames();
    const auto it = std::find(films.begin(), films.end(), filterName());
    if (it == films.end())
        return;
    const auto next = std::next(it) == films.end() ? films.begin() : std::next(it);
    setFilterByName(*next);
}

void FilterViewControllerEdit::selectPreviousFilm()
{
    const auto films = FilmSeriesList::combinedFilmNames();
    const auto it = std::find(films.begin(), films.end(), filterName());
    if (it == films.end())
        return;
    setFilterByName(it == films.begin() ? films.back() : *std::prev(it));
}

void FilterViewControllerEdit::setFilterByName(const std::string& name)
{
    if (defaultFilterIndex(name) >= 0)
        showDefaultFilms();
    else
        showSeriesFilms();
    print("setFilterByName filterName :", name);
    setFilterName(name);
    UserDefaults::standard().set(filterNameKey, Value(name));
    reloadFilmGrid();
    series_->refreshSeriesFilm();

    auto* editor = imageEditViewControllerInstance();
    if (!editor)
        return;
    editor->applyEffectChange();
    const auto films = FilmSeriesList::combinedFilmNames();
    const auto it = std::find(films.begin(), films.end(), name);
    if (it == films.end())
        return;
    if (const int i = defaultFilterIndex(name); i >= 0) {
        print("film scroll set >", int(it - films.begin()));
        lastGridScroll_ = i;
        if (FilmCell* cell = cellAt(i))
            collectionView_->ensureWidgetVisible(cell, 0, collectionView_->viewport()->height() / 2);
        return;
    }
    const auto shown = FilmSeriesList::shownSeries();
    for (size_t j = 0; j < shown.size(); ++j)
        if (std::find(shown[j]->filmname.begin(), shown[j]->filmname.end(), name) != shown[j]->filmname.end())
            series_->scrollToItem(int(j));
}

} // namespace kiplo
