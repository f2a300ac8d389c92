// The image editor's film panel: first load, bad stored values, a relaunch, grid selection,
// stepping through the combined list, setFilterByName, the grid and series list following the
// editor's film whoever writes it, and the cell style.
#include "core/film/FilterSettings.h"
#include "film/EditorFilmPanel.h"
#include "film/FilmSeriesView.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <functional>
#include <limits>

#include "TestSupport.h"
#include "film_test_support.h"

using namespace kiplo;

namespace {

// The image editor as the panel's choices reach it: through the editor film's keys.
struct Editor : kiplo::film::testing::KeyWatch {
    // Both keys are watched, so a write to the film name and a write to the opacity count alike.
    Editor() : KeyWatch({FilterViewControllerEdit::filterNameKey, FilterViewControllerEdit::filterOpacityKey}) {}
    // One write to a watched key stands for one render by the editor.
    int renders() const { return writes(); }
};

// Each test starts with the manual scheduler, so the panel's delayed steps run when the test
// advances the time and not by the real clock.
class EditorPanelTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    UserDefaults& defaults() { return UserDefaults::standard(); }
};

} // namespace

TEST_F(EditorPanelTest, FirstLoadWritesTheDefaults)
{
    kiplo::testing::LogCapture log;
    EXPECT_DOUBLE_EQ(FilterViewControllerEdit::filterOpacity(), 1.0) << "the full film before any panel";
    FilterViewControllerEdit panel;
    // The panel registers itself as the instance while it is being made.
    EXPECT_EQ(FilterViewControllerEdit::instance(), &panel);
    EXPECT_EQ(defaults().string("key_edit_filterName"), "Nature.png");
    // Loading with nothing stored also writes the defaults to storage, so later readers of the
    // keys find real values.
    EXPECT_EQ(defaults().optionalDouble("key_edit_filterOpacity"), 1.0);
    EXPECT_TRUE(panel.showsDefaultFilms());
    EXPECT_TRUE(panel.cellAt(0)->isSelectedStyle());
    EXPECT_EQ(panel.cellAt(0)->text(), "Nature");
    EXPECT_EQ(panel.cellAt(1)->text(), "KD Ektar 100");
    EXPECT_FALSE(panel.cellAt(1)->isSelectedStyle());
    EXPECT_TRUE(log.contains("FilterViewControllerEdit.filterName : Nature.png"));
    EXPECT_TRUE(log.contains("FilterViewControllerEdit.filterOpacity : 1.0"));

    EXPECT_EQ(panel.opacitySlider()->value(), 0) << "set 0.3 s after load";
    kiplo::testing::advance(0.3);
    // The slider counts in thousandths: a strength of 1.0 stands at 1000.
    EXPECT_EQ(panel.opacitySlider()->value(), 1000);
    EXPECT_FALSE(panel.opacitySlider()->hasTracking()) << "reports only on release";
    EXPECT_FALSE(defaults().contains("key_filterFileName")) << "the camera film is not touched";
}

TEST_F(EditorPanelTest, BadStoredValues)
{
    // Both values are of the wrong kind, text for the opacity and a number for the name. They must
    // be in place before the panel is made, because it reads them as it loads.
    defaults().set("key_edit_filterOpacity", Value("abc"));
    defaults().set("key_edit_filterName", Value(42));
    kiplo::testing::LogCapture log;
    FilterViewControllerEdit panel;
    // An unreadable opacity falls back to 0.7, not to the 1.0 used when nothing is stored. The
    // replacement is written back to the key.
    EXPECT_EQ(defaults().optionalDouble("key_edit_filterOpacity"), 0.7);
    EXPECT_DOUBLE_EQ(FilterViewControllerEdit::filterOpacity(), 0.7);
    EXPECT_TRUE(log.contains("이름 잘못 저장됨"));
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "Nature.png");
    EXPECT_EQ(defaults().string("key_edit_filterName"), "Nature.png");
}

// The editor's film lives for the process: a new run starts on "Nature.png" at full strength
// until a panel loads, and each load takes back the choice stored by an earlier run.
TEST_F(EditorPanelTest, ARelaunchStartsOnNatureUntilAPanelLoadsTheStoredChoice)
{
    kiplo::film::testing::chooseThenRelaunch<FilterViewControllerEdit>("KD Gold 200.jpg", 0.4f);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "Nature.png");
    EXPECT_DOUBLE_EQ(FilterViewControllerEdit::filterOpacity(), 1.0);
    EXPECT_EQ(defaults().string("key_edit_filterName"), "KD Gold 200.jpg") << "the stored choice stays";
    // The strength was chosen as the float 0.4f, which is not exactly the double 0.4, hence the
    // tolerance.
    EXPECT_NEAR(defaults().optionalDouble("key_edit_filterOpacity").value_or(0), 0.4, 1e-6);

    // The watch starts before the panel is made, so a write during loading would be counted.
    Editor editor;
    FilterViewControllerEdit panel;
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "KD Gold 200.jpg");
    EXPECT_NEAR(FilterViewControllerEdit::filterOpacity(), 0.4, 1e-6);
    // "KD Gold 200.jpg" sits in row 6 of the default list, just before "KD Portra 400.jpg" in row
    // 7.
    EXPECT_TRUE(panel.cellAt(6)->isSelectedStyle());
    EXPECT_FALSE(panel.cellAt(0)->isSelectedStyle());
    EXPECT_EQ(editor.renders(), 0) << "taking the stored choice back writes nothing";
}

TEST_F(EditorPanelTest, OpacityOutsideTheRangeIsShownLimitedAndKept)
{
    defaults().set("key_edit_filterOpacity", Value(1.6));
    FilterViewControllerEdit panel;
    kiplo::testing::advance(0.3);
    // The slider stops at its upper end, where 1.6 would need 1600, while the stored value stays
    // as it was.
    EXPECT_EQ(panel.opacitySlider()->value(), 1000);
    EXPECT_EQ(defaults().optionalDouble("key_edit_filterOpacity"), 1.6);

    Editor editor;
    // 0.25 is exact in both float and double, so the stored value can be compared without a
    // tolerance.
    panel.handle_opacityChange(0.25f);
    EXPECT_EQ(defaults().optionalDouble("key_edit_filterOpacity"), 0.25);
    EXPECT_DOUBLE_EQ(FilterViewControllerEdit::filterOpacity(), 0.25);
    EXPECT_EQ(editor.renders(), 1);

    // A value that is not a number is stored nowhere and renders nothing.
    panel.handle_opacityChange(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(defaults().optionalDouble("key_edit_filterOpacity"), 0.25);
    EXPECT_DOUBLE_EQ(FilterViewControllerEdit::filterOpacity(), 0.25);
    EXPECT_EQ(editor.renders(), 1);
}

TEST_F(EditorPanelTest, UnknownStoredFilmShowsSeriesAndStepsNowhere)
{
    // This name is proper text, so it is kept and not replaced by "Nature.png", although no list
    // holds it.
    defaults().set("key_edit_filterName", Value("Gone.jpg"));
    FilterViewControllerEdit panel;
    EXPECT_FALSE(panel.showsDefaultFilms());
    for (int r = 0; r < 18; ++r)
        EXPECT_FALSE(panel.cellAt(r)->isSelectedStyle());
    // A film outside the combined list has no position to step from, so both directions leave the
    // name alone.
    panel.selectNextFilm();
    panel.selectPreviousFilm();
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "Gone.jpg");
}

TEST_F(EditorPanelTest, GridSelection)
{
    FilterViewControllerEdit panel;
    // Made after the panel, so the defaults written by the first load are not counted as renders.
    Editor editor;
    kiplo::testing::LogCapture log;
    QTest::mouseClick(panel.cellAt(5), Qt::LeftButton);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "BB Wedding.jpg");
    EXPECT_EQ(defaults().string("key_edit_filterName"), "BB Wedding.jpg");
    EXPECT_TRUE(panel.cellAt(5)->isSelectedStyle());
    EXPECT_FALSE(panel.cellAt(0)->isSelectedStyle());
    EXPECT_TRUE(log.contains("필름 변경 처리 BB Wedding.jpg"));
    // One click makes one write: the name changes and the opacity key is left alone.
    EXPECT_EQ(editor.renders(), 1);
    EXPECT_EQ(FilmSeriesList::seriesFilmNames().size(), 28u) << "the series view refreshed";
    EXPECT_FALSE(defaults().contains("key_filterFileName"));
    // The rows run from 0 to 17, so 18 is the first index past the end and must leave the film as
    // it was.
    panel.selectItem(18); // beyond the grid
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "BB Wedding.jpg");
}

TEST_F(EditorPanelTest, SteppingThroughTheCombinedList)
{
    struct Case {
        const char* from;
        bool seriesFilled;
        bool next;
        const char* to;
    };
    // Stepping wraps at both ends, and the end depends on whether the series are filled. Going
    // back from "Nature.png" at index 0 leads to index 45, "LOMO Yellow.jpg", in the list of 46,
    // but to index 17, "Ilford 100.jpg", in the list of 18.
    const Case cases[] = {
        {"Ilford 100.jpg", true, true, "fuji_x100vi_BB.png"},
        {"Ilford 100.jpg", false, true, "Nature.png"},
        {"Nature.png", true, false, "LOMO Yellow.jpg"},
        {"Nature.png", false, false, "Ilford 100.jpg"},
        {"LOMO Yellow.jpg", true, true, "Nature.png"},
        {"KD Gold 200.jpg", true, true, "KD Portra 400.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.next ? " next" : " previous"));
        kiplo::testing::useManualScheduler();
        // Rows that need the short list follow rows that filled the series, so each pass starts
        // from fresh shared state. The film is stored after this and before the panel is made,
        // because loading reads it.
        resetSharedInstances();
        defaults().set("key_edit_filterName", Value(c.from));
        FilterViewControllerEdit panel;
        // The rebuild comes after the panel is made, so the step must use the combined list as it
        // stands when called, not a copy taken at load.
        if (c.seriesFilled)
            FilmSeriesList::rebuildShownSeries();
        c.next ? panel.selectNextFilm() : panel.selectPreviousFilm();
        EXPECT_EQ(FilterViewControllerEdit::filterName(), c.to);
        EXPECT_EQ(defaults().string("key_edit_filterName"), c.to);
    }
}

TEST_F(EditorPanelTest, SetFilterByNameShowsTheTabAndScrolls)
{
    FilterViewControllerEdit panel(nullptr, /*inImageEditor*/ true);
    Editor editor;
    panel.resize(300, 500);
    panel.show();
    kiplo::testing::LogCapture log;
    panel.setFilterByName("RETRO 1988.jpg");
    EXPECT_FALSE(panel.showsDefaultFilms());
    // The retro series is the fifth in display order, hence item 4.
    EXPECT_EQ(panel.seriesCollectionView()->lastScrolledItem(), 4);
    EXPECT_EQ(editor.renders(), 1);

    panel.setFilterByName("AG 400C.jpg");
    EXPECT_TRUE(panel.showsDefaultFilms());
    // "AG 400C.jpg" is in row 8 of the default list, so the panel returns to that tab and scrolls
    // its grid.
    EXPECT_EQ(panel.lastGridScroll(), 8);
    EXPECT_TRUE(log.contains("film scroll set > 8"));
    EXPECT_TRUE(panel.cellAt(8)->isSelectedStyle());

    // A panel outside an image editor stores and shows the film, and scrolls nothing.
    FilterViewControllerEdit alone;
    alone.resize(300, 500);
    alone.show();
    alone.setFilterByName("KD E25W.jpg");
    EXPECT_EQ(defaults().string("key_edit_filterName"), "KD E25W.jpg");
    EXPECT_TRUE(alone.cellAt(14)->isSelectedStyle());
    // The scroll position is still unset, which tells "did not scroll" apart from a scroll to row
    // 0.
    EXPECT_EQ(alone.lastGridScroll(), std::nullopt);
    EXPECT_TRUE(panel.cellAt(14)->isSelectedStyle()) << "the editor's panel follows the key as well";
}

// Whoever writes the editor's film (a click on the grid or the series list, the editor's swipe,
// another panel of the editor's film), the grid and the series list follow its key at once: the
// series list rebuilt once (its reload, then the one every refresh makes 0.3 s later) and marking
// a series film.
TEST_F(EditorPanelTest, TheGridAndTheSeriesListFollowTheEditorsFilmWhoeverWritesIt)
{
    FilmSeriesList::rebuildShownSeries();
    // Series 4 and film 2 are the same positions that are clicked and checked below, so the name
    // is taken from the catalogue and not written out.
    const std::string seriesFilm = FilmSeriesList::allSeries().at(4)->filmname.at(2);
    struct Case {
        const char* how;
        std::function<void(FilterViewControllerEdit&)> choose;
        std::string film; // from "Nature.png"
    };
    const Case cases[] = {
        {"a grid cell clicked", [](FilterViewControllerEdit& panel) { QTest::mouseClick(panel.cellAt(5), Qt::LeftButton); },
         "BB Wedding.jpg"},
        {"a series film clicked",
         [](FilterViewControllerEdit& panel) {
             // The series tab is opened first, so that the next click lands on a cell of the view
             // being shown.
             QTest::mouseClick(panel.seriesButton(), Qt::LeftButton);
             auto* cell = dynamic_cast<FilmSeriesCell_Enhanced*>(panel.seriesCollectionView()->cellAt(4));
             // A failed assertion here leaves only the lambda. The assertion on the film name
             // after choose() is what then ends the test.
             ASSERT_NE(cell, nullptr);
             QTest::mouseClick(cell->filterButtons().at(2), Qt::LeftButton);
         },
         seriesFilm},
        {"the editor's swipe", [](FilterViewControllerEdit& panel) { panel.selectNextFilm(); }, "KD Ektar 100.jpg"},
        {"another panel of the editor's film",
         [](FilterViewControllerEdit&) {
             // This panel is gone when the lambda returns, so the first panel must have followed
             // the key itself and cannot lean on the other one.
             FilterViewControllerEdit other;
             other.setFilterByName("AG O100W.jpg");
         },
         "AG O100W.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts from the same film. "KD Ektar 100.jpg" is the right answer to the swipe
        // only from "Nature.png".
        defaults().set("key_edit_filterName", Value("Nature.png"));
        FilterViewControllerEdit panel;
        panel.resize(300, 500);
        panel.show();
        // The panel's own first refresh, then its second reload.
        kiplo::testing::advance(0.3);
        kiplo::testing::advance(0.3);
        // The baseline is taken once the panel's own reloads are over, so the later counts contain
        // just those caused by the choice.
        const int before = panel.seriesCollectionView()->reloadCount();

        c.choose(panel);
        ASSERT_EQ(FilterViewControllerEdit::filterName(), c.film);
        // A series film gives -1, which equals no row, so the loop then requires all 18 cells to
        // be unmarked.
        const int row = defaultFilterIndex(c.film);
        for (int r = 0; r < 18; ++r)
            EXPECT_EQ(panel.cellAt(r)->isSelectedStyle(), r == row) << r;
        // The cell is fetched after the choice, so the check does not rely on one obtained before
        // the list was reloaded.
        auto* series = dynamic_cast<FilmSeriesCell_Enhanced*>(panel.seriesCollectionView()->cellAt(4));
        ASSERT_NE(series, nullptr);
        // The mark is expected in the series click case alone. In the others this button must stay
        // plain.
        EXPECT_EQ(series->filterButtons().at(2)->isHighlighted(), c.film == seriesFilm);
        EXPECT_EQ(panel.seriesCollectionView()->reloadCount(), before + 1);
        kiplo::testing::advance(0.3);
        kiplo::testing::advance(0.3);
        // After two more steps the count has risen by one, not two, so the delayed reload does not
        // set off another.
        EXPECT_EQ(panel.seriesCollectionView()->reloadCount(), before + 2);
    }
}

TEST(FilmCellTest, SelectedStyle)
{
    FilmCell cell(0, "Nature");
    cell.setSelectedStyle(true);
    EXPECT_EQ(cell.backgroundColour(), QColor(253, 32, 29));
    EXPECT_EQ(cell.borderWidth(), 0);
    // Deselecting comes after selecting on the same cell, so a red fill or missing border left
    // behind would show up here.
    cell.setSelectedStyle(false);
    EXPECT_EQ(cell.backgroundColour(), QColor(Qt::transparent));
    EXPECT_EQ(cell.borderWidth(), 1);
    EXPECT_EQ(cell.borderColour(), QColor(Qt::white));
}
