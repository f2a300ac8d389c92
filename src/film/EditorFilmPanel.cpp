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

FilterViewControllerEdit::FilterViewControllerEdit(QWidget* parent)
    : FilmChoicePanel({filterNameKey, filterOpacityKey}, /*scrollsWithoutRenderer*/ false, parent)
{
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

void FilterViewControllerEdit::reloadFilmGrid()
{
    ++gridReloads_;
    FilmChoicePanel::reloadFilmGrid();
}

bool FilterViewControllerEdit::render()
{
    auto* editor = imageEditViewControllerInstance();
    if (editor)
        editor->applyEffectChange();
    return editor != nullptr;
}

} // namespace kiplo
