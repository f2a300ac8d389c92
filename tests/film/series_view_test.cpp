// The film series view and its cells: timing of the first refresh, heights, button titles and
// the three contexts a tap writes to.
#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "film/EditorFilmPanel.h"
#include "film/FilmHosts.h"
#include "film/FilmSeriesView.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTest>

#include "TestSupport.h"

using namespace kiplo;

namespace {

struct Recorder : FilmGridPanel, ImageEditorHost, PortraitPreviewHost, FilterViewControllerPortrait::Panel {
    int gridReloads = 0, renders = 0, previews = 0;
    void reloadFilmGrid() override { ++gridReloads; }
    void applyEffectChange() override { ++renders; }
    void renderPreview() override { ++previews; }
};

struct Hosts {
    Recorder camera, editor, portraitGrid, portraitView;
    void registerAll()
    {
        setFilterViewControllerInstance(&camera);
        setImageEditViewControllerInstance(&editor);
        FilterViewControllerPortrait::setInstance(&portraitGrid);
        setPortraitEditViewInstance(&portraitView);
    }
    ~Hosts()
    {
        setFilterViewControllerInstance(nullptr);
        setImageEditViewControllerInstance(nullptr);
        FilterViewControllerPortrait::setInstance(nullptr);
        setPortraitEditViewInstance(nullptr);
    }
};

class SeriesViewTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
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
    static FilmSeriesCell_Enhanced* cell(FilmSeriesView& view, int row)
    {
        return dynamic_cast<FilmSeriesCell_Enhanced*>(view.cellAt(row));
    }
};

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
    kiplo::testing::advance(0.29);
    EXPECT_EQ(view->reloadCount(), 0);
    kiplo::testing::advance(0.02);
    EXPECT_EQ(view->reloadCount(), 1);
    ASSERT_NE(cell(*view, 6), nullptr);
    const auto& all = FilmSeriesList::allSeries();
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(cell(*view, r)->title().toStdString(), all[size_t(r)]->title);
    kiplo::testing::advance(0.3);
    EXPECT_EQ(view->reloadCount(), 2) << "a second reload 0.3 s after the refresh";
    kiplo::testing::LogCapture log;
    EXPECT_EQ(view->numberOfItems(), 7);
    EXPECT_TRUE(log.contains(">>>> Series count > 7"));
}

TEST_F(SeriesViewTest, HeightsAndTitles)
{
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

TEST_F(SeriesViewTest, NothingStoredHighlightsNothing)
{
    auto view = makeView();
    for (int r = 0; r < 7; ++r)
        for (auto* b : cell(*view, r)->filterButtons())
            EXPECT_FALSE(b->isHighlighted());
}

TEST_F(SeriesViewTest, CameraModeTap)
{
    Hosts hosts;
    hosts.registerAll();
    auto view = makeView();
    int announced = 0;
    auto sub = FilterSettings::shared().objectWillChange.connect([&] { ++announced; });
    auto* wd = cell(*view, 3);
    QTest::mouseClick(wd->filterButtons()[2], Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().string("key_filterFileName"), "WD Delight.jpg");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(hosts.camera.gridReloads, 1);
    EXPECT_FALSE(UserDefaults::standard().contains("key_edit_filterName"));
    EXPECT_EQ(hosts.editor.renders, 0);
    EXPECT_TRUE(wd->filterButtons()[2]->isHighlighted());
    EXPECT_FALSE(wd->filterButtons()[0]->isHighlighted());
    EXPECT_EQ(wd->currentFileName(), "WD Delight.jpg");

    wd->handleFilterSelection(4); // beyond the films: nothing
    EXPECT_EQ(hosts.camera.gridReloads, 1);
}

TEST_F(SeriesViewTest, EditorModeTap)
{
    Hosts hosts;
    hosts.registerAll();
    UserDefaults::standard().set("key_edit_filterName", Value("RETRO 1974.jpg"));
    FilterViewControllerEdit panel; // the editor film panel whose grid follows
    const int reloadsBefore = panel.gridReloads();
    auto view = makeView(true);
    EXPECT_TRUE(cell(*view, 4)->filterButtons()[1]->isHighlighted());
    cell(*view, 6)->handleFilterSelection(0);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "LOMO Blue.jpg");
    EXPECT_EQ(UserDefaults::standard().string("key_edit_filterName"), "LOMO Blue.jpg");
    EXPECT_EQ(panel.gridReloads(), reloadsBefore + 1);
    EXPECT_EQ(hosts.editor.renders, 1);
    EXPECT_EQ(FilterSettings::shared().filterName(), "Nature.png");
    EXPECT_FALSE(UserDefaults::standard().contains("key_filterFileName"));
    EXPECT_EQ(hosts.camera.gridReloads, 0);
}

TEST_F(SeriesViewTest, PortraitModeTap)
{
    Hosts hosts;
    hosts.registerAll();
    auto view = makeView(false, true);
    cell(*view, 2)->handleFilterSelection(3);
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "Fuji Superia 800.jpg");
    EXPECT_EQ(UserDefaults::standard().string("key_portrait_filterName"), "Fuji Superia 800.jpg");
    EXPECT_EQ(hosts.portraitGrid.gridReloads, 1);
    EXPECT_EQ(hosts.portraitView.previews, 1);

    // Without the portrait film panel the preview does not render.
    FilterViewControllerPortrait::setInstance(nullptr);
    cell(*view, 2)->handleFilterSelection(0);
    EXPECT_EQ(hosts.portraitView.previews, 1);
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "Fuji Fortia SP.jpg");
}

TEST_F(SeriesViewTest, AbsentScreensAreSkipped)
{
    auto view = makeView();
    for (bool edit : {false, true})
        chooseSeriesFilm(edit ? FilmPickerMode::editor : FilmPickerMode::camera, "QV_Flower.jpg");
    chooseSeriesFilm(FilmPickerMode::portrait, "QV_Flower.jpg");
    EXPECT_EQ(FilterSettings::shared().filterName(), "QV_Flower.jpg");
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "QV_Flower.jpg");
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "QV_Flower.jpg");
}

TEST_F(SeriesViewTest, CompactCell)
{
    Hosts hosts;
    hosts.registerAll();
    auto series = std::make_shared<ThreeFilms>();
    FilmSeriesCell first, second;
    first.configure(series, std::string("Two.jpeg"));
    EXPECT_TRUE(first.button(1)->isHighlighted());
    EXPECT_FALSE(first.button(3)->isVisibleTo(&first));
    EXPECT_EQ(first.button(2)->text(), "Three");
    EXPECT_EQ(FilmSeriesCell::selectedButton(), first.button(1));

    second.isEditMode = true;
    second.configure(series, std::nullopt);
    second.handle_button(2);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), "Three.png");
    EXPECT_FALSE(first.button(1)->isHighlighted()) << "one highlighted compact button at a time";
    EXPECT_EQ(FilmSeriesCell::selectedButton(), second.button(2));
    EXPECT_EQ(hosts.camera.gridReloads, 1) << "the camera grid reloads in every mode";
    second.handle_button(3); // beyond the films
    EXPECT_EQ(hosts.camera.gridReloads, 1);
}

TEST_F(SeriesViewTest, SelectedButtonDoesNotOutliveItsCell)
{
    auto series = std::make_shared<ThreeFilms>();
    {
        FilmSeriesCell cell;
        cell.configure(series, std::string("One.jpg"));
        EXPECT_NE(FilmSeriesCell::selectedButton(), nullptr);
    }
    EXPECT_EQ(FilmSeriesCell::selectedButton(), nullptr);
    FilmSeriesCell other;
    other.handle_button(0); // no series: nothing, and no stale button touched
    other.configure(series, std::string("Three.png"));
    EXPECT_EQ(FilmSeriesCell::selectedButton(), other.button(2));
}
