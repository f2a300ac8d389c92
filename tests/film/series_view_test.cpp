// The film series view and its cells: timing of the first refresh, heights, button titles and
// the three contexts a tap writes to.
#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "film/EditorFilmPanel.h"
#include "film/FilmSeriesView.h"
#include "film/PortraitFilmPanel.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>

#include "TestSupport.h"
#include "film_test_support.h"

using namespace kiplo;
using kiplo::film::testing::KeyWatch;

namespace {

// These tests run the series list on a manual clock, because it fills itself in after a delay and
// has no cells before that. A tap goes from a film button to the store: the list's mode picks the
// key for the camera, the editor or the portrait editor, and whoever observes that key hears the
// write. The highlight tests go the other way, from a stored key to the lit button. The compact
// cells add a static selected button that separate cells share, so its handover and its clearing
// are tested with more than one cell.
class SeriesViewTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    // The mode flags are set before the clock moves, so they are in place when the cells are first
    // built. With both left false the view is in camera mode. The 0.3 s advance is what makes the
    // cells exist; a test that needs the empty state builds its own view.
    std::unique_ptr<FilmSeriesView> makeView(bool edit = false, bool portrait = false)
    {
        auto view = std::make_unique<FilmSeriesView>();
        view->isEditMode = edit;
        view->isPortraitMode = portrait;
        view->resize(300, 600);
        view->show();
        kiplo::testing::advance(0.3);
        kiplo::testing::pumpEvents();
        return view;
    }
    // Gives null when the row has no cell yet as well as when the cell is of another type. Most
    // callers use the result unchecked, so call it after makeView() or after advancing the clock
    // past the first refresh.
    static FilmSeriesCell_Enhanced* cell(FilmSeriesView& view, int row)
    {
        return dynamic_cast<FilmSeriesCell_Enhanced*>(view.cellAt(row));
    }
};

// One film fewer than the compact cell's four buttons, which leaves button 3 as the spare. The
// extensions differ in kind and length, so a title made by cutting a fixed four characters would
// turn "Two.jpeg" into "Two.".
struct ThreeFilms : FilmSeries {
    ThreeFilms()
    {
        title = "THREE";
        filmname = {"One.jpg", "Two.jpeg", "Three.png"};
    }
};

} // namespace

TEST_F(SeriesViewTest, FirstRefreshComesAfterAThirdOfASecond)
{
    auto view = std::make_unique<FilmSeriesView>();
    EXPECT_EQ(view->cellAt(0), nullptr);
    EXPECT_EQ(view->numberOfItems(), 0);
    // The two advances bracket the deadline: at 0.29 s nothing has loaded, at 0.31 s the first
    // reload has run.
    kiplo::testing::advance(0.29);
    EXPECT_EQ(view->reloadCount(), 0);
    kiplo::testing::advance(0.02);
    EXPECT_EQ(view->reloadCount(), 1);
    ASSERT_NE(cell(*view, 6), nullptr);
    const auto& all = FilmSeriesList::allSeries();
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(cell(*view, r)->title().toStdString(), all[size_t(r)]->title);
    // The clock now stands at 0.61 s, just past a second reload due 0.3 s after the first.
    kiplo::testing::advance(0.3);
    EXPECT_EQ(view->reloadCount(), 2) << "a second reload 0.3 s after the refresh";
    // The capture has to exist before numberOfItems() is called, since that call is what writes
    // the count to the log.
    kiplo::testing::LogCapture log;
    EXPECT_EQ(view->numberOfItems(), 7);
    EXPECT_TRUE(log.contains(">>>> Series count > 7"));
}

TEST_F(SeriesViewTest, HeightsAndTitles)
{
    // The four heights fit two buttons to a row, with 30 plus 40 for each row begun: 3 and 4 films
    // make two rows (110), 5 make three (150) and 8 make four (190).
    EXPECT_EQ(FilmSeriesView::itemHeight(3), 110);
    EXPECT_EQ(FilmSeriesView::itemHeight(4), 110);
    EXPECT_EQ(FilmSeriesView::itemHeight(5), 150);
    EXPECT_EQ(FilmSeriesView::itemHeight(8), 190);

    auto view = makeView();
    auto* ziro = cell(*view, 0);
    ASSERT_EQ(ziro->filterButtons().size(), 4u);
    const char* ziroTitles[] = {"X100VI", "XT400", "XT400II", "GFX100II"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ziro->filterButtons()[size_t(i)]->text(), ziroTitles[i]);
    EXPECT_EQ(cell(*view, 1)->filterButtons()[1]->text(), "Kodak Gold 400");
    EXPECT_EQ(view->cellAt(0)->height(), 110);
    EXPECT_EQ(seriesButtonTitle(ThreeFilms(), 1), "Two");
}

// Needs a start with no series film under the camera's key, as the test stores nothing itself.
TEST_F(SeriesViewTest, NothingStoredHighlightsNothing)
{
    auto view = makeView();
    for (int r = 0; r < 7; ++r)
        for (auto* b : cell(*view, r)->filterButtons())
            EXPECT_FALSE(b->isHighlighted());
}

TEST_F(SeriesViewTest, EachContextHighlightsItsOwnStoredFilm)
{
    auto& defaults = UserDefaults::standard();
    // All three keys hold a film at the same time, so a view that read another context's key would
    // light a different button instead of none.
    defaults.set("key_filterFileName", Value("WD Delight.jpg"));
    defaults.set("key_edit_filterName", Value("RETRO 1974.jpg"));
    defaults.set("key_portrait_filterName", Value("Fuji Superia 800.jpg"));
    struct Case {
        bool edit, portrait;
        int row, button;
    };
    for (const Case& c : {Case{false, false, 3, 2}, Case{true, false, 4, 1}, Case{false, true, 2, 3}}) {
        SCOPED_TRACE(std::to_string(c.row));
        auto view = makeView(c.edit, c.portrait);
        // Counting over the seven rows catches a second lit button, which the check of the
        // expected one alone would miss.
        int highlighted = 0;
        for (int r = 0; r < 7; ++r)
            for (auto* b : cell(*view, r)->filterButtons())
                highlighted += b->isHighlighted();
        EXPECT_EQ(highlighted, 1);
        EXPECT_TRUE(cell(*view, c.row)->filterButtons()[size_t(c.button)]->isHighlighted());
    }
}

TEST_F(SeriesViewTest, CameraModeTap)
{
    auto view = makeView();
    int announced = 0;
    auto sub = FilterSettings::shared().objectWillChange.connect([&] { ++announced; });
    KeyWatch cameraFilm({FilterSettings::filterNameKey});
    // One watch covers both editors' keys, so its zero count below rules out a write to either.
    KeyWatch editorFilm({"key_edit_filterName", "key_portrait_filterName"});
    auto* wd = cell(*view, 3);
    QTest::mouseClick(wd->filterButtons()[2], Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().string("key_filterFileName"), "WD Delight.jpg");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(cameraFilm.writes(), 1);
    EXPECT_EQ(editorFilm.writes(), 0);
    EXPECT_FALSE(UserDefaults::standard().contains("key_edit_filterName"));
    EXPECT_TRUE(wd->filterButtons()[2]->isHighlighted());
    EXPECT_FALSE(wd->filterButtons()[0]->isHighlighted());
    EXPECT_EQ(wd->currentFileName(), "WD Delight.jpg");

    wd->handleFilterSelection(4); // beyond the films: nothing
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(cameraFilm.writes(), 1);
}

// A tap in an editor's context stores the film under the editor's key alone: the editor film panel
// hosting the list follows it (its grid lets go of the film before), and so does whoever renders
// the film, observing the same key.
TEST_F(SeriesViewTest, EditorAndPortraitTapsReachTheirPanelAndTheirEditorThroughTheKey)
{
    // The panel is held as a function because it has to be made inside the loop, after the stored
    // films are set: what it reads at load is part of the test.
    struct Case {
        const char* name;
        FilmPickerMode mode;
        std::function<std::unique_ptr<FilmChoicePanel>()> panel;
        const char* key;
        std::function<std::string()> film;
    };
    const Case cases[] = {
        {"editor", FilmPickerMode::editor, [] { return std::make_unique<FilterViewControllerEdit>(); },
         FilterViewControllerEdit::filterNameKey, [] { return FilterViewControllerEdit::filterName(); }},
        {"portrait", FilmPickerMode::portrait, [] { return std::make_unique<PortraitFilmPanel>(); },
         FilterViewControllerPortrait::filterNameKey, [] { return FilterViewControllerPortrait::filterName(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor's film (the portrait panel takes over the camera's) is a default film.
        UserDefaults::standard().set(c.key, Value("KD Gold 200.jpg"));
        // Needed before the panel is made, since the portrait panel loads the camera's film over
        // its own key. It is also the value that the last check expects to find untouched.
        FilterSettings::shared().setFilterName("KD Gold 200.jpg");
        const std::unique_ptr<FilmChoicePanel> panel = c.panel();
        ASSERT_TRUE(panel->cellAt(6)->isSelectedStyle());
        // Watched from here and not earlier: the portrait panel's load writes this key itself, and
        // that write would be counted along with the tap.
        KeyWatch editor({c.key});
        panel->resize(300, 560);
        panel->show();
        kiplo::testing::advance(0.3);
        FilmSeriesView* list = panel->seriesCollectionView();
        ASSERT_EQ(list->mode(), c.mode);
        // Row 6 of the series list, which is unrelated to row 6 of the panel's grid, where "KD
        // Gold 200.jpg" sits.
        auto* lomo = dynamic_cast<FilmSeriesCell_Enhanced*>(list->cellAt(6));
        ASSERT_NE(lomo, nullptr);
        QTest::mouseClick(lomo->filterButtons()[0], Qt::LeftButton);
        EXPECT_EQ(c.film(), "LOMO Blue.jpg");
        EXPECT_EQ(UserDefaults::standard().string(c.key), "LOMO Blue.jpg");
        EXPECT_TRUE(lomo->filterButtons()[0]->isHighlighted());
        EXPECT_FALSE(panel->cellAt(6)->isSelectedStyle()) << "the panel's grid follows";
        EXPECT_EQ(editor.writes(), 1) << "the editor hears the choice once";
        EXPECT_EQ(FilterSettings::shared().filterName(), "KD Gold 200.jpg") << "the camera's film is its own";
    }
}

TEST_F(SeriesViewTest, WithNoScreenShowingTheFilmTheChoiceIsStillStored)
{
    auto view = makeView();
    // The camera and the editor go through the loop and the portrait editor follows, with no film
    // panel made for any of them. The names are then read back through the static getters, which
    // work without a panel.
    for (bool edit : {false, true})
        chooseSeriesFilm(edit ? FilmPickerMode::editor : FilmPickerMode::camera, "QV_Flower.jpg");
    chooseSeriesFilm(FilmPickerMode::portrait, "QV_Flower.jpg");
    EXPECT_EQ(FilterSettings::shared().filterName(), "QV_Flower.jpg");
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "QV_Flower.jpg");
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "QV_Flower.jpg");
}

TEST_F(SeriesViewTest, CompactCell)
{
    auto series = std::make_shared<ThreeFilms>();
    FilmSeriesCell first, second;
    // The current film is matched by its full file name, extension included, though the button
    // shows only "Two".
    first.configure(series, std::string("Two.jpeg"));
    EXPECT_TRUE(first.button(1)->isHighlighted());
    // isVisibleTo() asks whether the button would show if the cell did. The cell is never shown
    // here, so isVisible() would be false for the used buttons too.
    EXPECT_FALSE(first.button(3)->isVisibleTo(&first));
    EXPECT_EQ(first.button(2)->text(), "Three");
    EXPECT_EQ(FilmSeriesCell::selectedButton(), first.button(1));

    second.isEditMode = true;
    second.configure(series, std::nullopt);
    KeyWatch editor({"key_edit_filterName"});
    // Choosing in the second cell has to put out the button lit in the first, which works because
    // the selected button is static and not kept per cell.
    second.handle_button(2);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "Three.png");
    EXPECT_EQ(editor.writes(), 1);
    EXPECT_FALSE(first.button(1)->isHighlighted()) << "one highlighted compact button at a time";
    EXPECT_EQ(FilmSeriesCell::selectedButton(), second.button(2));
    second.handle_button(3); // beyond the films
    EXPECT_EQ(editor.writes(), 1);
    EXPECT_EQ(FilmSeriesCell::selectedButton(), second.button(2));
}

TEST_F(SeriesViewTest, SelectedButtonDoesNotOutliveItsCell)
{
    auto series = std::make_shared<ThreeFilms>();
    {
        FilmSeriesCell cell;
        cell.configure(series, std::string("One.jpg"));
        EXPECT_NE(FilmSeriesCell::selectedButton(), nullptr);
    }
    // The static pointer has to be cleared when the cell that owns the button goes. Otherwise the
    // next choice in another cell would try to put out a destroyed button.
    EXPECT_EQ(FilmSeriesCell::selectedButton(), nullptr);
    FilmSeriesCell other;
    other.handle_button(0); // no series: nothing, and no stale button touched
    other.configure(series, std::string("Three.png"));
    EXPECT_EQ(FilmSeriesCell::selectedButton(), other.button(2));
}
