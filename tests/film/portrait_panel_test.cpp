// The portrait editor's film panel: what it takes over from the camera at load, the portrait film
// a relaunch starts on, the grid chosen by a click on the shown window, the opacity slider,
// stepping through the default and series films, setFilterByName's tabs and scrolls, and names in
// neither list.
#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "film/FilmSeriesView.h"
#include "film/PortraitFilmPanel.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QSlider>

#include <cmath>
#include <limits>
#include <memory>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "film_test_support.h"

using namespace kiplo;
using Portrait = FilterViewControllerPortrait;

namespace {

// The portrait editor's edit panel, which follows the portrait film's keys from the moment it is
// made (after the film panel's load), recording the film and opacity each render used.
struct EditView {
    std::vector<std::pair<std::string, float>> renders;
    // Starts following, in place of any earlier following.
    void follow()
    {
        keys = std::make_unique<kiplo::film::testing::KeyWatch>(
            std::initializer_list<const char*>{Portrait::filterNameKey, Portrait::filterOpacityKey},
            [this] { renders.emplace_back(Portrait::filterName(), Portrait::filterOpacity()); });
    }
    std::unique_ptr<kiplo::film::testing::KeyWatch> keys;
};

class PortraitPanelTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    static void cameraFilm(const std::string& name, double opacity)
    {
        FilterSettings::shared().setFilterName(name);
        FilterSettings::shared().setFilterOpacity(opacity);
    }
    EditView view;
};

std::string lastSeriesFilm() { return FilmSeriesList::seriesFilmNames().back(); }

} // namespace

TEST_F(PortraitPanelTest, LoadingTakesTheCamerasFilmAndShowsItsList)
{
    struct Case {
        std::string film;
        bool defaultList;
    };
    FilmSeriesList::rebuildShownSeries();
    for (const Case& c : {Case{"FJ C200.jpg", true}, Case{lastSeriesFilm(), false}, Case{"Gone.jpg", false}}) {
        cameraFilm(c.film, 0.6);
        kiplo::testing::LogCapture log;
        PortraitFilmPanel panel;
        EXPECT_EQ(Portrait::instance(), &panel) << c.film;
        EXPECT_EQ(Portrait::filterName(), c.film);
        EXPECT_FLOAT_EQ(Portrait::filterOpacity(), 0.6f);
        EXPECT_EQ(defaults().string("key_portrait_filterName"), c.film);
        EXPECT_EQ(defaults().optionalDouble("key_portrait_filterOpacity"), double(0.6f)) << "a 32-bit float";
        EXPECT_EQ(panel.opacitySlider()->value(), 600);
        EXPECT_TRUE(log.contains("FilterViewControllerPortrait.filterName : " + c.film));
        EXPECT_EQ(panel.showsDefaultFilms(), c.defaultList) << c.film;
        EXPECT_TRUE(panel.seriesCollectionView()->isPortraitMode);
        EXPECT_FALSE(panel.seriesCollectionView()->isEditMode);
        EXPECT_EQ(panel.cellAt(3)->isSelectedStyle(), c.film == "FJ C200.jpg");
    }
    EXPECT_EQ(Portrait::instance(), nullptr) << "gone with the panel";
}

// The portrait film lives for the process: a new run renders with "Nature.png" at full strength
// until the panel loads, whatever the run before chose, and the load starts from the camera's
// film, which the relaunch kept.
TEST_F(PortraitPanelTest, ARelaunchStartsOnNatureUntilTheLoadTakesTheCamerasFilm)
{
    cameraFilm("FJ C200.jpg", 0.6);
    kiplo::film::testing::chooseThenRelaunch<PortraitFilmPanel>("KD Gold 200.jpg", 0.3f);
    EXPECT_EQ(Portrait::filterName(), "Nature.png");
    EXPECT_FLOAT_EQ(Portrait::filterOpacity(), 1.0f);
    EXPECT_EQ(defaults().string("key_portrait_filterName"), "KD Gold 200.jpg") << "the stored choice stays";
    EXPECT_EQ(defaults().optionalDouble("key_portrait_filterOpacity"), double(0.3f));
    EXPECT_EQ(FilterSettings::shared().filterName(), "FJ C200.jpg") << "the camera keeps its film";

    PortraitFilmPanel panel;
    view.follow();
    EXPECT_EQ(Portrait::filterName(), "FJ C200.jpg");
    EXPECT_FLOAT_EQ(Portrait::filterOpacity(), 0.6f);
    EXPECT_TRUE(panel.cellAt(3)->isSelectedStyle());
    panel.selectNextFilm();
    ASSERT_EQ(view.renders.size(), 1u);
    EXPECT_EQ(view.renders[0], std::make_pair(std::string("BB White.jpg"), 0.6f)) << "what the render reads";
}

TEST_F(PortraitPanelTest, AClickedFilmIsSelectedStoredAndRenderedWhileTheCameraKeepsItsOwn)
{
    cameraFilm("Nature.png", 0.8);
    PortraitFilmPanel panel;
    view.follow();
    ASSERT_TRUE(kiplo::testing::showWindow(&panel, QSize(300, 560)));
    FilmCell* cell = panel.cellAt(3);
    EXPECT_EQ(cell->text(), "FJ C200");
    const int gridWidth = panel.collectionView()->viewport()->width();
    EXPECT_EQ(cell->width(), gridWidth / 2 - 2) << "half the grid less 2";
    EXPECT_EQ(cell->height(), 45);

    kiplo::testing::LogCapture log;
    kiplo::testing::click(cell, cell->rect().center());
    EXPECT_TRUE(cell->isSelectedStyle());
    EXPECT_FALSE(panel.cellAt(0)->isSelectedStyle());
    EXPECT_EQ(defaults().string("key_portrait_filterName"), "FJ C200.jpg");
    EXPECT_TRUE(log.contains("필름 변경 처리 FJ C200.jpg"));
    ASSERT_EQ(view.renders.size(), 1u);
    EXPECT_EQ(view.renders[0].first, "FJ C200.jpg");
    EXPECT_EQ(FilterSettings::shared().filterName(), "Nature.png") << "the camera's film is its own";

    // The window shows the chosen cell in the selection red.
    const QImage shown = kiplo::testing::paintedWindow(&panel);
    const QRect at(cell->mapTo(&panel, QPoint(0, 0)), cell->size());
    const auto red = kiplo::testing::meanColor(shown, at.adjusted(4, 4, -4, -4));
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 80);
}

TEST_F(PortraitPanelTest, TheOpacitySliderStoresAFloatAndRendersOnce)
{
    cameraFilm("Nature.png", 1.0);
    PortraitFilmPanel panel;
    view.follow();
    panel.opacitySlider()->setValue(350); // the finger lifts at 0.35
    EXPECT_EQ(defaults().optionalDouble("key_portrait_filterOpacity"), double(0.35f));
    EXPECT_FLOAT_EQ(Portrait::filterOpacity(), 0.35f);
    EXPECT_EQ(view.renders.size(), 1u);
    EXPECT_DOUBLE_EQ(FilterSettings::shared().filterOpacity(), 1.0);

    // Not a number: nothing stored, nothing rendered.
    panel.handle_opacityChange(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(defaults().optionalDouble("key_portrait_filterOpacity"), double(0.35f));
    EXPECT_EQ(view.renders.size(), 1u);

    // A drag of the shown slider reports once, when it is let go.
    ASSERT_TRUE(kiplo::testing::showWindow(&panel, QSize(300, 560)));
    QSlider* slider = panel.opacitySlider();
    const int y = slider->height() / 2;
    kiplo::testing::drag(slider, QPoint(slider->width() * 35 / 100, y), QPoint(slider->width() * 80 / 100, y));
    EXPECT_EQ(view.renders.size(), 2u);
    EXPECT_GT(Portrait::filterOpacity(), 0.6f);
}

TEST_F(PortraitPanelTest, SteppingGoesThroughTheDefaultThenTheSeriesFilmsAndWraps)
{
    FilmSeriesList::rebuildShownSeries();
    struct Case {
        std::string from;
        bool next;
        std::optional<std::string> to; // none: nothing happens
        bool defaultList;
    };
    const std::vector<Case> cases = {
        {lastSeriesFilm(), true, "Nature.png", true},
        {"Nature.png", false, lastSeriesFilm(), false},
        {"KD Gold 200.jpg", true, "KD Portra 400.jpg", true},
        {"Ilford 100.jpg", true, FilmSeriesList::seriesFilmNames().front(), false},
        {"Gone.jpg", true, std::nullopt, false},
        {"Gone.jpg", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.from + (c.next ? " next" : " previous");
        cameraFilm(c.from, 0.5);
        PortraitFilmPanel panel;
        view.follow();
        view.renders.clear();
        c.next ? panel.selectNextFilm() : panel.selectPreviousFilm();
        EXPECT_EQ(Portrait::filterName(), c.to.value_or(c.from)) << what;
        EXPECT_EQ(defaults().string("key_portrait_filterName"), c.to.value_or(c.from)) << what;
        EXPECT_EQ(view.renders.size(), c.to ? 1u : 0u) << what;
        EXPECT_EQ(panel.showsDefaultFilms(), c.defaultList) << what;
    }
}

TEST_F(PortraitPanelTest, SetFilterByNameShowsTheTabAndScrollsToTheFilm)
{
    FilmSeriesList::rebuildShownSeries();
    cameraFilm("Nature.png", 0.5);
    PortraitFilmPanel panel;
    view.follow();
    ASSERT_TRUE(kiplo::testing::showWindow(&panel, QSize(300, 400)));
    kiplo::testing::LogCapture log;

    panel.setFilterByName("KD TMax 100.jpg");
    EXPECT_TRUE(panel.showsDefaultFilms());
    EXPECT_EQ(panel.lastGridScroll(), 16);
    EXPECT_TRUE(log.contains("setFilterByName filterName : KD TMax 100.jpg"));
    EXPECT_TRUE(log.contains("film scroll set > 16"));
    EXPECT_TRUE(panel.cellAt(16)->isSelectedStyle());
    const QRect cell(panel.cellAt(16)->mapTo(panel.collectionView()->viewport(), QPoint(0, 0)), panel.cellAt(16)->size());
    EXPECT_TRUE(panel.collectionView()->viewport()->rect().contains(cell)) << "scrolled into view";

    panel.setFilterByName("RETRO 1988.jpg");
    EXPECT_FALSE(panel.showsDefaultFilms());
    EXPECT_EQ(panel.seriesCollectionView()->lastScrolledItem(), 4);

    // In neither list: stored and rendered, nothing scrolled.
    const auto gridScroll = panel.lastGridScroll();
    const auto seriesScroll = panel.seriesCollectionView()->lastScrolledItem();
    const std::size_t renders = view.renders.size();
    panel.setFilterByName("Gone.jpg");
    EXPECT_EQ(defaults().string("key_portrait_filterName"), "Gone.jpg");
    EXPECT_EQ(view.renders.size(), renders + 1);
    EXPECT_EQ(panel.lastGridScroll(), gridScroll);
    EXPECT_EQ(panel.seriesCollectionView()->lastScrolledItem(), seriesScroll);
    for (int r = 0; r < 18; ++r)
        EXPECT_FALSE(panel.cellAt(r)->isSelectedStyle());
}

TEST_F(PortraitPanelTest, TheTabsSitInAHalfPointWhiteFrame)
{
    cameraFilm("Nature.png", 0.5);
    PortraitFilmPanel panel;
    // On the portrait editor's black.
    QPalette black = panel.palette();
    black.setColor(QPalette::Window, Qt::black);
    panel.setPalette(black);
    panel.setAutoFillBackground(true);
    ASSERT_TRUE(kiplo::testing::showWindow(&panel, QSize(300, 400)));
    const QImage shown = kiplo::testing::paintedWindow(&panel);
    QWidget* frame = panel.defaultButton()->parentWidget();
    // Along the top edge, above the clear series tab.
    const QPoint top = frame->mapTo(&panel, QPoint(panel.seriesButton()->geometry().center().x(), 0));
    const int ground = qGray(shown.pixel(top - QPoint(0, 2)));
    const int line = qGray(shown.pixel(top));
    EXPECT_EQ(ground, 0);
    // A half-point line covers part of one pixel row: a dim grey on black (a one-point line
    // drawn the same way gives twice as much).
    EXPECT_NEAR(line, 96, 10);
    EXPECT_EQ(qGray(shown.pixel(top + QPoint(0, 1))), ground) << "one pixel row only";
}

TEST_F(PortraitPanelTest, ASeriesFilmClickedOnTheShownListIsThePortraitsOwn)
{
    FilmSeriesList::rebuildShownSeries();
    cameraFilm("Nature.png", 0.5);
    PortraitFilmPanel panel;
    view.follow();
    ASSERT_TRUE(kiplo::testing::showWindow(&panel, QSize(300, 560)));
    kiplo::testing::click(panel.seriesButton(), panel.seriesButton()->rect().center());
    ASSERT_FALSE(panel.showsDefaultFilms());
    kiplo::testing::advance(0.3); // the series list fills in
    auto* cell = static_cast<FilmSeriesCell_Enhanced*>(panel.seriesCollectionView()->cellAt(0));
    ASSERT_TRUE(cell);
    SeriesFilmButton* film = cell->filterButtons().at(1);
    // Clicked where the window shows it: the grid behind lets the click through.
    const QPoint at = film->mapTo(&panel, film->rect().center());
    QWidget* hit = panel.childAt(at);
    ASSERT_TRUE(hit);
    kiplo::testing::click(hit, hit->mapFrom(&panel, at));
    const std::string chosen = FilmSeriesList::shownSeries().front()->filmname.at(1);
    EXPECT_EQ(Portrait::filterName(), chosen);
    EXPECT_EQ(defaults().string("key_portrait_filterName"), chosen);
    EXPECT_EQ(FilterSettings::shared().filterName(), "Nature.png") << "the camera's film is its own";
    ASSERT_EQ(view.renders.size(), 1u);
    EXPECT_EQ(view.renders[0].first, chosen);
}
