// The camera's film panel: the tab it opens on, the films the swipes step to, the choice by name
// with its scroll, the grid's cells and the opacity slider under real input, and the settings'
// changes made elsewhere reaching it.
#include "camera/film/FilterViewController.h"

#include "camera/ViewController.h"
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

TEST_F(FilmPanelTest, NextAndPreviousStepThroughTheCombinedListAndWrapRound)
{
    // Before the series lists are first built, the combined list is the default films alone.
    ASSERT_TRUE(FilmSeriesList::seriesFilmNames().empty());
    auto panel = loadedPanel(lastDefaultFilm(), 17);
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

TEST_F(FilmPanelTest, AChoiceMadeElsewhereReachesTheLabelAtOnceAndTheGridOneHopLater)
{
    FilmSeriesList::rebuildShownSeries();
    FilterViewController* panel = screen().outlets().filterViewController;
    ASSERT_EQ(FilterViewController::instance(), panel) << "the screen's panel loads with it";
    runMainQueue();
    const int rebuilt = panel->seriesCollectionView()->reloadCount();
    settings().setFilterName("AG 400C.jpg");
    EXPECT_EQ(filmLabel(), "AG 400C") << "the label follows the film's key";
    settings().objectWillChange.fire();
    settings().setFilterIndex(8);
    settings().objectWillChange.fire();
    EXPECT_FALSE(panel->cellAt(8)->isSelectedStyle()) << "not yet";
    runMainQueue();
    EXPECT_TRUE(panel->cellAt(8)->isSelectedStyle()) << "two changes in one go, followed once";
    EXPECT_GT(panel->seriesCollectionView()->reloadCount(), rebuilt);

    // The series lists of this panel and of the image editor's panel are rebuilt together.
    FilterViewControllerEdit editor;
    const int editorReloads = editor.seriesCollectionView()->reloadCount();
    panel->refreshSeriesFilm();
    EXPECT_EQ(count("refreshSeriesFilm!!!"), 1);
    EXPECT_GT(editor.seriesCollectionView()->reloadCount(), editorReloads);
}
