/*
 * Keeps the editor's film name and opacity for the whole process and sets up the panel that shows
 * them. The static accessors go to one shared record, which works with or without an open panel
 * and also remembers the current panel. Opening a panel registers it, repairs missing or mistyped
 * stored settings, restores the choice from them and then picks the list to show. The repairs must
 * precede the restore, and the restore must precede the choice of list.
 */
#include "film/EditorFilmPanel.h"

#include "core/film/EditorFilmChoices.h"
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
    EditorFilm film{FilterViewControllerEdit::filterNameKey, FilterViewControllerEdit::filterOpacityKey};
    std::mutex mutex; // guards panel
    FilterViewControllerEdit* panel = nullptr;
};

EditorChoice& editorChoice()
{
    static SharedInstance<EditorChoice> shared;
    return shared.get();
}

} // namespace

// --- statics -------------------------------------------------------------------------------------

std::string FilterViewControllerEdit::filterName() { return editorChoice().film.film(); }

void FilterViewControllerEdit::setFilterName(const std::string& name) { editorChoice().film.setFilm(name); }

double FilterViewControllerEdit::filterOpacity() { return editorChoice().film.opacity(); }

void FilterViewControllerEdit::setFilterOpacity(double opacity) { editorChoice().film.setOpacity(opacity); }

// Null when no panel is registered. The lock ends with the return, so the pointer holds only while
// the panel lives.
FilterViewControllerEdit* FilterViewControllerEdit::instance()
{
    auto& c = editorChoice();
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
    auto& c = editorChoice();
    std::lock_guard lock(c.mutex);
    // A newer panel may have registered since: if B opened before A is destroyed, A leaves B's
    // entry alone.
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
    // Two different defaults: a missing opacity becomes 1.0, while a stored value that cannot be
    // read as a number becomes 0.7.
    if (!defaults.contains(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(1.0));
    if (!defaults.optionalDouble(filterOpacityKey))
        defaults.set(filterOpacityKey, Value(0.7));
    const double opacity = defaults.optionalDouble(filterOpacityKey).value_or(0.7);
    print("FilterViewControllerEdit.filterOpacity :", opacity);

    // The slider takes its value a moment later and reports only when the finger lifts.
    runOnMainAfter(this, 0.3, [this] {
        // Reads the shared opacity when it runs, so a change made within the 0.3 seconds is taken
        // in.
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
    // The editor's last choice, of this run or an earlier one, taken back without a write.
    editorChoice().film.restore(defaults.string(filterNameKey).value_or("Nature.png"), opacity);
    print("FilterViewControllerEdit.filterName :", filterName());

    // A negative index means the film is not among the default ones, so the series are shown
    // instead.
    if (defaultFilterIndex(filterName()) >= 0)
        showDefaultFilms();
    else
        showSeriesFilms();
    reloadFilmGrid();
    followFilm();
}

} // namespace kiplo
