// The camera's film panel: the tab it opens on, the films the swipes step to, the choice by name
// with its scroll, the grid's cells and the opacity slider under real input, and every film
// choice (its own or made elsewhere) reaching its grid and series list through the film's key.
#include "camera/film/FilterViewController.h"

#include "camera/ViewController.h"
#include "camera/layout/PreviewControls.h"
#include "camera/screen/ScreenControls.h"
#include "core/film/FilterSettings.h"
#include "film/EditorFilmPanel.h"
#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "platform/UserDefaults.h"
#include "ui/controls/FilterOpacitySlider.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <functional>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

FilterSettings& settings() { return FilterSettings::shared(); }

// A panel of its own (the screen's panel stays transparent), loaded with `stored` as the film.
std::unique_ptr<FilterViewController> loadedPanel(const std::string& stored, std::int64_t index = 0)
{
    settings().setFilterName(stored);
    settings().setFilterIndex(index);
    auto panel = std::make_unique<FilterViewController>();
    panel->resize(300, 420);
    panel->viewDidLoad();
    return panel;
}

std::string lastDefaultFilm() { return std::string(defaultFilterNames.back()); }

// The first series and one of its films.
std::string seriesFilm() { return FilmSeriesList::allSeries().at(2)->filmname.at(1); }

class FilmPanelTest : public CameraScreenTest {
protected:
    void SetUp() override { load(); }
    QString filmLabel() { return screen().outlets().filmLabel->text(); }
};

// The screen loaded over the last default film, stored by an earlier run: no film has been
// written since, so no series list has been built yet.
class FilmPanelOverAStoredFilmTest : public FilmPanelTest {
protected:
    void SetUp() override
    {
        settings().setFilterName(lastDefaultFilm());
        settings().setFilterIndex(17);
        load();
    }
};

} // namespace

TEST_F(FilmPanelTest, ThePanelOpensOnTheTabOfTheStoredFilmAndRepairsADefaultFilmsIndex)
{
    struct Case {
        std::string stored;
        bool defaultTab;
        std::int64_t indexAfter;
    };
    const Case cases[] = {{"Nature.png", true, 0}, {"KD Portra 400.jpg", true, 7}, {seriesFilm(), false, 5}, {"Nope.jpg", false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto panel = loadedPanel(c.stored, 5);
        EXPECT_EQ(FilterViewController::instance(), panel.get());
        EXPECT_EQ(settings().filterIndex(), c.indexAfter);
        EXPECT_EQ(panel->showsDefaultFilms(), c.defaultTab);
        EXPECT_EQ(alpha(panel->collectionView()), c.defaultTab ? 1.0 : 0.0);
        EXPECT_EQ(alpha(panel->seriesCollectionView()), c.defaultTab ? 0.0 : 1.0);
        EXPECT_EQ(panel->defaultButton()->titleColour(), c.defaultTab ? QColor(Qt::black) : QColor(Qt::white));
        EXPECT_EQ(panel->seriesButton()->backgroundColour(), c.defaultTab ? QColor(Qt::transparent) : QColor(Qt::white));
        for (int row = 0; row < FilterViewController::numberOfItems(); ++row)
            EXPECT_EQ(panel->cellAt(row)->isSelectedStyle(), defaultFilterNames[size_t(row)] == c.stored) << row;
        EXPECT_EQ(panel->cellAt(0)->text(), "Nature");
        EXPECT_EQ(panel->cellAt(2)->text(), "FJ Provia 400");
    }
    EXPECT_EQ(FilterViewController::instance(), nullptr) << "a panel that goes clears the slot";
}

TEST_F(FilmPanelOverAStoredFilmTest, NextAndPreviousStepThroughTheCombinedListAndWrapRound)
{
    // Before the series lists are first built, the combined list is the default films alone.
    ASSERT_TRUE(FilmSeriesList::seriesFilmNames().empty());
    FilterViewController* panel = screen().outlets().filterViewController;
    panel->selectNextFilm();
    EXPECT_EQ(settings().filterName(), "Nature.png");
    EXPECT_EQ(settings().filterIndex(), 0);

    // Every choice rebuilds the series lists: from now on the series films follow the defaults.
    const auto combined = FilmSeriesList::combinedFilmNames();
    ASSERT_GT(combined.size(), defaultFilterNames.size());
    panel->selectPreviousFilm();
    EXPECT_EQ(settings().filterName(), combined.back());
    EXPECT_FALSE(panel->showsDefaultFilms());
    EXPECT_EQ(settings().filterIndex(), 0) << "a series film keeps the index";
    panel->selectNextFilm();
    EXPECT_EQ(settings().filterName(), "Nature.png") << "wrapped round";
    EXPECT_TRUE(panel->showsDefaultFilms());
    panel->setFilterByName(lastDefaultFilm());
    panel->selectNextFilm();
    EXPECT_EQ(settings().filterName(), combined[18]) << "after the last default film, the first series film";
    EXPECT_EQ(settings().filterIndex(), 17);

    // A film in neither list: nothing moves.
    panel->setFilterByName("Nope.jpg");
    log.clear();
    panel->selectNextFilm();
    panel->selectPreviousFilm();
    EXPECT_EQ(settings().filterName(), "Nope.jpg");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FilmPanelTest, ChoosingByNameStoresShowsAndScrollsToTheFilmsList)
{
    auto panel = loadedPanel("Nature.png");
    FilmSeriesList::rebuildShownSeries();
    panel->setFilterByName("KD TMax 100.jpg");
    EXPECT_EQ(settings().filterName(), "KD TMax 100.jpg");
    EXPECT_EQ(settings().filterIndex(), 16);
    EXPECT_TRUE(panel->showsDefaultFilms());
    EXPECT_EQ(panel->lastGridScroll(), 16);
    EXPECT_EQ(count("setFilterByName filterName : KD TMax 100.jpg"), 1);
    EXPECT_EQ(count("film scroll set > 16"), 1);
    EXPECT_TRUE(panel->cellAt(16)->isSelectedStyle());
    EXPECT_EQ(filmLabel(), "KD TMax 100") << "the camera screen's label";

    const auto& series = FilmSeriesList::allSeries();
    panel->setFilterByName(seriesFilm());
    EXPECT_EQ(settings().filterName(), seriesFilm());
    EXPECT_EQ(settings().filterIndex(), 16) << "kept";
    EXPECT_FALSE(panel->showsDefaultFilms());
    EXPECT_EQ(panel->seriesCollectionView()->lastScrolledItem(), 2) << series.at(2)->title;
    EXPECT_FALSE(panel->cellAt(16)->isSelectedStyle());

    panel->setFilterByName("Nope.jpg");
    EXPECT_EQ(settings().filterName(), "Nope.jpg") << "stored";
    EXPECT_EQ(panel->seriesCollectionView()->lastScrolledItem(), 2) << "no scroll";
    EXPECT_EQ(panel->lastGridScroll(), 16);
}

TEST_F(FilmPanelTest, AClickedCellChoosesItsFilmAndTheContinuousSliderStoresEveryValue)
{
    UserDefaults::standard().set(FilterSettings::filterOpacityKey, Value("abc"));
    auto panel = loadedPanel("Nature.png");
    ASSERT_TRUE(showWindow(panel.get(), QSize(300, 420)));
    FilterOpacitySlider* slider = panel->opacitySlider();
    EXPECT_FALSE(slider->isContinuous());
    advance(0.29);
    EXPECT_FALSE(slider->isContinuous()) << "0.3 s after the load";
    advance(0.02);
    slider->finishAnimations();
    EXPECT_FLOAT_EQ(slider->value(), 0.7f) << "not a number: the default";
    EXPECT_TRUE(slider->isContinuous());
    EXPECT_EQ(panel->itemSize().height(), 45);
    EXPECT_EQ(panel->itemSize().width(), panel->collectionView()->width() * 0.5 - 2);
    EXPECT_EQ(panel->cellAt(3)->width(), int(panel->itemSize().width()));

    FilmCell* cell = panel->cellAt(3);
    click(panel.get(), cell->mapTo(panel.get(), cell->rect().center()));
    EXPECT_EQ(settings().filterName(), "FJ C200.jpg");
    EXPECT_EQ(settings().filterIndex(), 3);
    EXPECT_TRUE(cell->isSelectedStyle());
    EXPECT_FALSE(panel->cellAt(0)->isSelectedStyle());
    EXPECT_EQ(filmLabel(), "FJ C200");

    // Dragging the thumb: every step stored.
    std::vector<double> stored;
    Cancellable watch = settings().objectWillChange.connect([&] { stored.push_back(settings().filterOpacity()); });
    const QRect groove(slider->mapTo(panel.get(), QPoint(0, 0)), slider->size());
    const int y = groove.center().y();
    const int thumb = groove.left() + int(0.7 * groove.width());
    drag(panel.get(), QPoint(thumb, y), QPoint(groove.left() + groove.width() / 5, y), 8);
    ASSERT_GE(stored.size(), 5u);
    EXPECT_TRUE(std::is_sorted(stored.rbegin(), stored.rend())) << "each step lower";
    EXPECT_LT(settings().filterOpacity(), 0.35);
    EXPECT_DOUBLE_EQ(settings().filterOpacity(), double(slider->value()));
}

// A series film chosen in the camera's film panel (its series list's own selection) reaches
// every screen showing the camera's film without a call from the list: the film label and the
// panel's grid, which observe the film.
TEST_F(FilmPanelTest, ASeriesFilmChosenInThePanelReachesTheLabelAndTheGridItObserves)
{
    FilterViewController* panel = screen().outlets().filterViewController;
    panel->setFilterByName("KD Gold 200.jpg");
    runMainQueue();
    ASSERT_TRUE(panel->cellAt(6)->isSelectedStyle());
    ASSERT_EQ(filmLabel(), "KD Gold 200");
    advance(0.3); // the series list fills in
    auto* lomo = dynamic_cast<FilmSeriesCell_Enhanced*>(panel->seriesCollectionView()->cellAt(6));
    ASSERT_NE(lomo, nullptr);
    lomo->handleFilterSelection(0);
    EXPECT_EQ(settings().filterName(), "LOMO Blue.jpg");
    EXPECT_EQ(filmLabel(), "LOMO Blue");
    runMainQueue();
    EXPECT_FALSE(panel->cellAt(6)->isSelectedStyle()) << "the grid lets go of the film before";
    EXPECT_TRUE(lomo->filterButtons()[0]->isHighlighted());
    EXPECT_FALSE(UserDefaults::standard().contains("key_edit_filterName")) << "the editors keep their films";
}

TEST_F(FilmPanelTest, AChoiceMadeElsewhereReachesTheLabelAndTheGridAtOnce)
{
    FilmSeriesList::rebuildShownSeries();
    FilterViewController* panel = screen().outlets().filterViewController;
    ASSERT_EQ(FilterViewController::instance(), panel) << "the screen's panel loads with it";
    runMainQueue();
    const int rebuilt = panel->seriesCollectionView()->reloadCount();
    settings().setFilterName("AG 400C.jpg");
    EXPECT_EQ(filmLabel(), "AG 400C") << "the label follows the film's key";
    EXPECT_TRUE(panel->cellAt(8)->isSelectedStyle()) << "so does the grid, in the writer's turn";
    settings().objectWillChange.fire();
    settings().setFilterIndex(8);
    settings().objectWillChange.fire();
    runMainQueue();
    EXPECT_TRUE(panel->cellAt(8)->isSelectedStyle());
    EXPECT_EQ(panel->seriesCollectionView()->reloadCount(), rebuilt + 1) << "a name and an index: one refresh";

    // The panel's refresh reloads its own series list and leaves the image editor's film panel
    // alone: that one follows the editor's film.
    FilterViewControllerEdit editor;
    const int editorReloads = editor.seriesCollectionView()->reloadCount();
    const int reloads = panel->seriesCollectionView()->reloadCount();
    panel->refreshSeriesFilm();
    EXPECT_EQ(panel->seriesCollectionView()->reloadCount(), reloads + 1);
    EXPECT_EQ(editor.seriesCollectionView()->reloadCount(), editorReloads);
    FilterViewControllerEdit::setFilterName("KD Ektar 100.jpg");
    EXPECT_EQ(editor.seriesCollectionView()->reloadCount(), editorReloads + 1);
    EXPECT_EQ(panel->seriesCollectionView()->reloadCount(), reloads + 1) << "the camera's film did not change";
}

// However a film is chosen (a click on the grid or on the series list where the window shows
// them, the screen's swipe, the film sheet's write), every view of the camera's film follows the
// film's key in the chooser's turn, with no call from the chooser: the film label, the grid of
// the clicked panel and of the screen's own, and each panel's series list, rebuilt once (its
// reload now and the one every refresh makes 0.3 s later), whatever the main queue runs after.
TEST_F(FilmPanelTest, EveryWayOfChoosingAFilmRebuildsEachSeriesListOnceThroughTheFilmsKey)
{
    struct Case {
        const char* how;
        std::function<void(FilterViewController& clicked)> choose;
        std::string film; // after "Nature.png"
    };
    // A click on a series film where the clicked panel's window shows it.
    const auto clickSeriesFilm = [](FilterViewController& panel) {
        click(&panel, panel.seriesButton()->mapTo(&panel, panel.seriesButton()->rect().center()));
        auto* cell = dynamic_cast<FilmSeriesCell_Enhanced*>(panel.seriesCollectionView()->cellAt(2));
        ASSERT_NE(cell, nullptr);
        SeriesFilmButton* film = cell->filterButtons().at(1);
        const QPoint at = film->mapTo(&panel, film->rect().center());
        QWidget* hit = panel.childAt(at);
        ASSERT_NE(hit, nullptr);
        click(hit, hit->mapFrom(&panel, at));
    };
    const std::string afterNature(defaultFilterNames[1]);
    const Case cases[] = {
        {"a grid cell clicked",
         [](FilterViewController& panel) {
             FilmCell* cell = panel.cellAt(3);
             click(&panel, cell->mapTo(&panel, cell->rect().center()));
         },
         "FJ C200.jpg"},
        {"a series film clicked", clickSeriesFilm, seriesFilm()},
        {"the screen's swipe to the left",
         [this](FilterViewController&) { screen().parts().screenControls.handleGesture(SwipeDirection::left); },
         afterNature},
        {"the film sheet's write",
         [](FilterViewController&) {
             settings().setFilterName("KD Portra 160.jpg");
             settings().objectWillChange.fire();
             settings().setFilterIndex(10);
             settings().objectWillChange.fire();
         },
         "KD Portra 160.jpg"},
    };
    FilterViewController* own = screen().outlets().filterViewController;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto clicked = loadedPanel("Nature.png");
        ASSERT_TRUE(showWindow(clicked.get(), QSize(300, 420)));
        // The series lists filled in, then reloaded once more.
        advance(0.3);
        advance(0.3);
        runMainQueue();
        ASSERT_TRUE(own->cellAt(0)->isSelectedStyle());
        const int clickedBefore = clicked->seriesCollectionView()->reloadCount();
        const int ownBefore = own->seriesCollectionView()->reloadCount();

        c.choose(*clicked);
        ASSERT_EQ(settings().filterName(), c.film);
        const int row = defaultFilterIndex(c.film);
        for (FilterViewController* panel : {clicked.get(), own}) {
            for (int r = 0; r < FilterViewController::numberOfItems(); ++r)
                EXPECT_EQ(panel->cellAt(r)->isSelectedStyle(), r == row) << r;
            // The rebuilt list marks a series film in its cell.
            auto* series = dynamic_cast<FilmSeriesCell_Enhanced*>(panel->seriesCollectionView()->cellAt(2));
            ASSERT_NE(series, nullptr);
            EXPECT_EQ(series->filterButtons().at(1)->isHighlighted(), c.film == seriesFilm());
        }
        EXPECT_EQ(filmLabel(), QString::fromStdString(layout::filmLabelText(c.film)));
        EXPECT_EQ(clicked->seriesCollectionView()->reloadCount(), clickedBefore + 1);
        EXPECT_EQ(own->seriesCollectionView()->reloadCount(), ownBefore + 1);
        runMainQueue();
        EXPECT_EQ(clicked->seriesCollectionView()->reloadCount(), clickedBefore + 1) << "nothing follows again a turn later";
        EXPECT_EQ(own->seriesCollectionView()->reloadCount(), ownBefore + 1);
        advance(0.3);
        advance(0.3);
        EXPECT_EQ(clicked->seriesCollectionView()->reloadCount(), clickedBefore + 2) << "the refresh's own second reload";
        EXPECT_EQ(own->seriesCollectionView()->reloadCount(), ownBefore + 2);
        settings().setFilterName("Nature.png");
        settings().setFilterIndex(0);
        runMainQueue();
    }
}
