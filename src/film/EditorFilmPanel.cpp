#include "film/EditorFilmPanel.h"

#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/AppStorage.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"

#include <mutex>

namespace kiplo {

namespace {

struct LoadedPanel {
    std::mutex mutex;
    FilterViewControllerEdit* panel = nullptr;
};

LoadedPanel& loadedPanel()
{
    static SharedInstance<LoadedPanel> shared;
    return shared.get();
}

AppStorage<std::string> editorFilm() { return {FilterViewControllerEdit::filterNameKey, "Nature.png"}; }
AppStorage<double> editorOpacity() { return {FilterViewControllerEdit::filterOpacityKey, 1.0}; }

} // namespace

// --- statics -------------------------------------------------------------------------------------

std::string FilterViewControllerEdit::filterName() { return editorFilm().value(); }

void FilterViewControllerEdit::setFilterName(const std::string& name) { editorFilm().set(name); }

double FilterViewControllerEdit::filterOpacity() { return editorOpacity().value(); }

void FilterViewControllerEdit::setFilterOpacity(double opacity) { editorOpacity().set(opacity); }

FilterViewControllerEdit* FilterViewControllerEdit::instance()
{
    auto& c = loadedPanel();
    std::lock_guard lock(c.mutex);
    return c.panel;
}

// --- the panel -----------------------------------------------------------------------------------

FilterViewControllerEdit::FilterViewControllerEdit(QWidget* parent, bool inImageEditor)
    : FilmChoicePanel(filterNameKey, /*scrollsToChoice*/ inImageEditor, parent)
{
    viewDidLoad();
}

FilterViewControllerEdit::~FilterViewControllerEdit()
{
    auto& c = loadedPanel();
    std::lock_guard lock(c.mutex);
    if (c.panel == this)
        c.panel = nullptr;
}

void FilterViewControllerEdit::viewDidLoad()
{
    {
        auto& c = loadedPanel();
        std::lock_guard lock(c.mutex);
        c.panel = this;
    }
    views_.seriesCollectionView->isEditMode = true;

    auto& defaults = UserDefaults::standard();
    if (!defaults.contains(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(1.0));
    if (!defaults.optionalDouble(filterOpacityKey))
        setFilterOpacity(0.7);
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
    print("FilterViewControllerEdit.filterName :", filterName());

    if (defaultFilterIndex(filterName()) >= 0)
        showDefaultFilms();
    else
        showSeriesFilms();
    reloadFilmGrid();
}

} // namespace kiplo
