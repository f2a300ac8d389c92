#include "film/EditorFilmPanel.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"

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

} // namespace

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
    views_ = FilmPanelViews::build(this, {[this](int row) { selectItem(row); }, [this] { showDefaultFilms(); },
                                          [this] { showSeriesFilms(); },
                                          [this](FilterOpacitySlider& slider) { handle_opacityChange(slider.value()); }});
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
    views_.seriesCollectionView->isEditMode = true;

    auto& defaults = UserDefaults::standard();
    if (!defaults.contains(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(1.0));
    std::optional<double> opacity = defaults.optionalDouble(filterOpacityKey);
    if (!opacity) {
        opacity = 0.7;
        defaults.set(filterOpacityKey, Value(*opacity));
    }
    setFilterOpacity(*opacity);
    print("FilterViewControllerEdit.filterOpacity :", filterOpacity());

    // The slider takes its value a moment later and reports only when the finger lifts.
    runOnMainAfter(this, 0.3, [this] {
        views_.opacitySlider->setValue(float(filterOpacity()), false);
        views_.opacitySlider->setContinuous(false);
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

QSlider* FilterViewControllerEdit::opacitySlider() const { return views_.opacitySlider; }

void FilterViewControllerEdit::showDefaultFilms() { views_.showList(true); }

void FilterViewControllerEdit::showSeriesFilms()
{
    log("touch_seriesButton");
    views_.showList(false);
}

void FilterViewControllerEdit::reloadFilmGrid()
{
    ++gridReloads_;
    views_.markCurrent(filterName());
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
    views_.seriesCollectionView->refreshSeriesFilm();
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
    if (const auto next = FilmSeriesList::steppedFilm(filterName(), 1))
        setFilterByName(*next);
}

void FilterViewControllerEdit::selectPreviousFilm()
{
    if (const auto previous = FilmSeriesList::steppedFilm(filterName(), -1))
        setFilterByName(*previous);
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
    views_.seriesCollectionView->refreshSeriesFilm();

    auto* editor = imageEditViewControllerInstance();
    if (!editor)
        return;
    editor->applyEffectChange();
    if (const auto row = views_.scrollToFilm(name))
        lastGridScroll_ = row;
}

} // namespace kiplo
