// The filter selection sheet and its presenter: opacity steps and label, rows, tabs, scrolling,
// dismissal.
#include "core/film/FilterSettings.h"
#include "film/CameraStyleSlider.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

// The sheet tests follow a choice from the widgets to the store and back: a tapped row, an opacity
// step or a tab goes through the sheet's view model, which writes the shared settings, and
// highlight, label and tab follow the model. Scrolls to the current film wait a tenth of a second,
// so the clock is manual and is moved by hand. The presenter tests cover the layer around the
// sheet: a container laid over the camera view, faded in and out, and used again at the next
// opening.
class FilterSheetTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    FilterSettings& settings() { return FilterSettings::shared(); }

    // Store the film and opacity before calling this, because the sheet takes them over when it
    // appears. The clock is not moved, so on return the scroll to the current film is still
    // waiting for its 0.1 s.
    std::unique_ptr<FilterSelectView_Enhanced> showSheet()
    {
        auto sheet = std::make_unique<FilterSelectView_Enhanced>();
        sheet->resize(360, 500);
        sheet->show();
        kiplo::testing::pumpEvents();
        return sheet;
    }
    // Searches the rows of the tab on show, so a film of the other tab gives null. The tests look
    // a row up again after each change instead of keeping the pointer.
    static FilmRowButton* row(FilterSelectView_Enhanced& sheet, const std::string& name)
    {
        for (auto* r : sheet.shownRows())
            if (r->film().name == name)
                return r;
        return nullptr;
    }
};

} // namespace

TEST(FilterSheetArithmeticTest, OpacitySteps)
{
    struct Case {
        float value, minus, plus;
    };
    // The results fit rounding to the nearest tenth with halves going up, then stepping by a
    // tenth, then limiting to 0 to 1. So 0.73 becomes 0.7 and gives 0.6 and 0.8, while 0.75
    // becomes 0.8 and gives 0.7 and 0.9. For 1.7 even the step down, 1.6, is limited to 1.
    const Case cases[] = {
        {0.73f, 0.6f, 0.8f}, {0.75f, 0.7f, 0.9f}, {0.0f, 0.0f, 0.1f}, {1.0f, 0.9f, 1.0f},
        {0.05f, 0.0f, 0.2f}, {0.95f, 0.9f, 1.0f}, {1.7f, 1.0f, 1.0f}, {-0.4f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(decreasedOpacity(c.value), c.minus);
        EXPECT_FLOAT_EQ(increasedOpacity(c.value), c.plus);
    }
}

TEST(FilterSheetArithmeticTest, LabelsAndPercent)
{
    // 0.7f lies slightly below 0.7. Widened to double, multiplied by 100 and cut, it would read
    // 69%, so the precision of the product matters here.
    EXPECT_EQ(opacityPercentText(0.7f), "70%");
    EXPECT_EQ(opacityPercentText(0.6f), "60%");
    EXPECT_EQ(opacityPercentText(0.8f), "80%");
    // The fraction is cut off, not rounded: 69.5 reads 69%.
    EXPECT_EQ(opacityPercentText(0.695f), "69%");
    EXPECT_EQ(opacityPercentText(1.0f), "100%");
    // The label does not limit its value; the limit to 1 belongs to the step functions.
    EXPECT_EQ(opacityPercentText(1.5f), "150%");
    EXPECT_EQ(filmRowLabel("KD Ektar 100"), "KD EKTAR 100");
    EXPECT_EQ(filmRowLabel(""), "");
    // A leading dot is skipped and the text up to the next dot is kept, so a name that starts with
    // a dot does not give an empty label.
    EXPECT_EQ(filmRowLabel(".hidden.name"), "HIDDEN");
    EXPECT_EQ(filmRowLabel("X100VI"), "X100VI");
}

TEST_F(FilterSheetTest, NoCurrentFilmHighlightsAndScrollsNothing)
{
    // A name in neither list. With no current film the sheet does not even ask for a scroll,
    // unlike a film that is merely on the other tab, for which a request is counted.
    settings().setFilterName("Gone.jpg");
    auto sheet = showSheet();
    for (auto* r : sheet->shownRows()) {
        EXPECT_FALSE(r->isCurrent());
        EXPECT_EQ(r->checkSymbol(), "square");
    }
    sheet->selectTab(1);
    sheet->selectTab(0);
    // Well past the 0.1 s wait, so scrolls due from the appearance and from both tab changes would
    // have run by now.
    kiplo::testing::advance(1.0);
    EXPECT_EQ(sheet->scrollCount(), 0);
}

TEST_F(FilterSheetTest, AppearanceTakesTheSettingsAndScrollsToTheRow)
{
    settings().setFilterName("KD TMax 100.jpg");
    settings().setFilterOpacity(0.7);
    auto sheet = showSheet();
    EXPECT_EQ(sheet->selectedTab(), 0);
    EXPECT_EQ(sheet->opacityLabelText(), "70%");
    ASSERT_NE(row(*sheet, "KD TMax 100.jpg"), nullptr);
    EXPECT_TRUE(row(*sheet, "KD TMax 100.jpg")->isCurrent());
    EXPECT_EQ(row(*sheet, "KD TMax 100.jpg")->checkSymbol(), "checkmark.square.fill");
    EXPECT_EQ(sheet->scrollCount(), 0) << "the scroll waits 0.1 s";
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(sheet->lastScroll());
    EXPECT_EQ(sheet->lastScroll()->kind, "row");
    EXPECT_EQ(sheet->lastScroll()->identity, "KD TMax 100.jpg");
    // The scroll is animated, so the bar's value means something only once the animation has been
    // brought to its end.
    sheet->finishAnimations();
    EXPECT_GT(sheet->filmList()->verticalScrollBar()->value(), 0);
}

TEST_F(FilterSheetTest, SeriesFilmScrollsToItsSection)
{
    settings().setFilterName("QV_Modern.jpg");
    auto sheet = showSheet();
    EXPECT_EQ(sheet->selectedTab(), 1);
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(sheet->lastScroll());
    EXPECT_EQ(sheet->lastScroll()->kind, "section");
    // A series film is scrolled to by the id of the section that holds it, not by its file name as
    // on the default tab.
    const auto series = sheet->viewModel().seriesFilms.value();
    EXPECT_EQ(sheet->lastScroll()->identity, series[5].id.toString().toStdString());

    // On the series tab a default film has no section: appearance leaves the list alone.
    const int before = sheet->scrollCount();
    // Assigned directly to keep the series tab on show. Going through selectFilter() would move
    // the sheet to the default tab, as the tapping test below shows.
    sheet->viewModel().selectedFilter = sheet->viewModel().defaultFilters.value()[3];
    sheet->scrollToSelectedFilter();
    kiplo::testing::advance(0.5);
    EXPECT_EQ(sheet->scrollCount(), before);
}

TEST_F(FilterSheetTest, TappingAFilmWritesTheKeysAndMovesHighlightAndTab)
{
    auto sheet = showSheet();
    QTest::mouseClick(row(*sheet, "Pelro.jpg"), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().string("key_filterFileName"), "Pelro.jpg");
    EXPECT_EQ(UserDefaults::standard().optionalInteger("key_filterIndex"), 12);
    EXPECT_TRUE(row(*sheet, "Pelro.jpg")->isCurrent());
    EXPECT_FALSE(row(*sheet, "Nature.png")->isCurrent());

    QTest::mouseClick(sheet->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(sheet->selectedTab(), 1);
    EXPECT_EQ(sheet->viewModel().selectedTab.value(), FilterTab::series);
    // Gives the queued show and layout work of the new tab a turn before one of its rows is
    // clicked.
    kiplo::testing::pumpEvents();
    QTest::mouseClick(row(*sheet, "LOMO Pink.jpg"), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().string("key_filterFileName"), "LOMO Pink.jpg");
    // A series film changes the stored name and leaves the index alone, so 12 still belongs to
    // "Pelro.jpg". The index by itself does not tell which film is current.
    EXPECT_EQ(UserDefaults::standard().optionalInteger("key_filterIndex"), 12) << "index kept";
    EXPECT_TRUE(row(*sheet, "LOMO Pink.jpg")->isCurrent());

    // Another writer chooses a default film: the sheet follows the model to "FILM".
    sheet->viewModel().selectFilter(sheet->viewModel().defaultFilters.value()[2]);
    EXPECT_EQ(sheet->selectedTab(), 0);
}

TEST_F(FilterSheetTest, TabSwitchesScrollAfterATenthOfASecond)
{
    settings().setFilterName("Ilford 100.jpg");
    auto sheet = showSheet();
    // Lets the appearance's own scroll run first, so that the counts below come from the tab
    // changes alone.
    kiplo::testing::advance(0.2);
    const int afterAppearance = sheet->scrollCount();

    sheet->selectTab(1);
    kiplo::testing::pumpEvents();
    kiplo::testing::advance(0.05);
    EXPECT_EQ(sheet->scrollCount(), afterAppearance);
    // 0.05 and 0.06 add up to 0.11 s, just past the wait; the switch back is bracketed in the same
    // way with 0.09 and 0.02.
    kiplo::testing::advance(0.06);
    // The request is counted even where the tab has no such row; `moved` tells whether the list
    // had anything to scroll to.
    ASSERT_EQ(sheet->scrollCount(), afterAppearance + 1);
    EXPECT_EQ(sheet->lastScroll()->identity, "Ilford 100.jpg");
    EXPECT_FALSE(sheet->lastScroll()->moved) << "no row of that film on the series tab";

    sheet->selectTab(0);
    kiplo::testing::pumpEvents();
    kiplo::testing::advance(0.09);
    EXPECT_EQ(sheet->scrollCount(), afterAppearance + 1);
    kiplo::testing::advance(0.02);
    ASSERT_EQ(sheet->scrollCount(), afterAppearance + 2);
    EXPECT_EQ(sheet->lastScroll()->identity, "Ilford 100.jpg");
    EXPECT_TRUE(sheet->lastScroll()->moved);

    sheet->selectTab(0); // the same tab: no change, no scroll
    kiplo::testing::advance(0.5);
    EXPECT_EQ(sheet->scrollCount(), afterAppearance + 2);
}

TEST_F(FilterSheetTest, RowLabels)
{
    settings().setFilterName("fuji_x100vi_BB.png");
    auto sheet = showSheet();
    sheet->selectTab(0);
    EXPECT_EQ(row(*sheet, "KD Ektar 100.jpg")->labelText(), "KD EKTAR 100");
    sheet->selectTab(1);
    // A series row takes its label from the film's button title, which need not resemble the file
    // name. The default row above shows its file name in capitals without the extension.
    EXPECT_EQ(row(*sheet, "Fuji_XT4002.png")->labelText(), "XT400II");
}

TEST_F(FilterSheetTest, OpacityButtonsAndSliderStoreTheOpacity)
{
    settings().setFilterOpacity(0.73);
    auto sheet = showSheet();
    int announcements = 0;
    auto sub = settings().objectWillChange.connect([&] { ++announcements; });

    // 0.73 counts as 0.7, so one step down gives 0.6, and the two steps up further on give 0.7 and
    // then 0.8.
    QTest::mouseClick(sheet->minusButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(sheet->viewModel().filterOpacity.value(), 0.6f);
    // The stored number is a 32-bit float widened to double, so it equals double(0.6f) and not
    // 0.6.
    EXPECT_DOUBLE_EQ(*UserDefaults::standard().optionalDouble("key_filterOpacity"), double(0.6f));
    EXPECT_EQ(sheet->opacityLabelText(), "60%");
    // A lower bound, since the model's follow-up write can announce the same value again.
    EXPECT_GE(announcements, 1);

    QTest::mouseClick(sheet->plusButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->plusButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(float(settings().filterOpacity()), 0.8f);
    EXPECT_EQ(sheet->opacityLabelText(), "80%");

    // The model's own follow-up comes back once with the same value and stops there.
    kiplo::testing::runMainQueue();
    // Taken after the first run of the queue. If model and settings kept answering each other's
    // writes, the second run would raise the count.
    const int settled = announcements;
    kiplo::testing::runMainQueue();
    EXPECT_EQ(announcements, settled);

    // Only the buttons go by tenths: a value set on the model is stored as it is, and the label
    // cuts it to 69%.
    sheet->viewModel().filterOpacity = 0.695f; // as a drag would set it
    EXPECT_EQ(sheet->opacityLabelText(), "69%");
    EXPECT_FLOAT_EQ(float(settings().filterOpacity()), 0.695f);
}

TEST_F(FilterSheetTest, CloseWithoutADismissActionDoesNothing)
{
    auto sheet = showSheet();
    // Clicked before an action is set, to show that the button copes with having none; the count
    // further down starts with the action.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    int closed = 0;
    sheet->setDismissAction(DismissAction{[&] { ++closed; }});
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

TEST_F(FilterSheetTest, PresenterShowsTheSameSheetAndFadesOut)
{
    QWidget host;
    host.resize(390, 844);
    auto* camera = new QWidget(&host);
    // Shorter than the host, so the geometry checks can tell a container fitted to the camera view
    // from one fitted to the host.
    camera->setGeometry(0, 0, 390, 780);
    host.show();
    auto* presenter = new FilterSheetPresenter(&host, camera);
    kiplo::testing::pumpEvents();

    presenter->dismissFilterSelectPopup(); // nothing built yet: nothing happens
    EXPECT_EQ(presenter->container(), nullptr);

    presenter->touch_filterBtn();
    EXPECT_DOUBLE_EQ(presenter->containerAlpha(), 0.0) << "fades in from 0";
    kiplo::testing::pumpEvents();
    QWidget* container = presenter->container();
    ASSERT_NE(container, nullptr);
    auto* sheet = presenter->sheet();
    // Sheet and model are remembered here to check at the second opening that they are the same
    // objects, and so keep their state between showings.
    auto* model = &sheet->viewModel();
    EXPECT_EQ(viewWithTag(camera, 9999), container);
    EXPECT_EQ(container->geometry(), camera->rect());
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, FilterSheetPresenter::sheetWidth({390, 780}), 780));
    presenter->finishAnimations();
    EXPECT_DOUBLE_EQ(presenter->containerAlpha(), 1.0);

    presenter->touch_filterBtn(); // already shown: nothing
    // The two children are the sheet and the area that catches taps beside it. Building the sheet
    // again on a second touch would add more.
    EXPECT_EQ(container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2u);

    // A tap on the uncovered part fades out, then takes the container off.
    QWidget* catcher = container->childAt(375, 400);
    ASSERT_NE(catcher, nullptr);
    ASSERT_NE(catcher, sheet);
    // The point is given in the container's coordinates and has to be mapped into the catcher's.
    // At this camera width the sheet is 351 wide, so x = 375 falls in the uncovered strip.
    QTest::mouseClick(catcher, Qt::LeftButton, Qt::NoModifier, catcher->mapFrom(container, QPoint(375, 400)));
    EXPECT_EQ(container->parent(), camera) << "still there while fading";
    presenter->finishAnimations();
    EXPECT_DOUBLE_EQ(presenter->containerAlpha(), 0.0);
    // Taken off the camera view but not destroyed: the next touch puts the same container back.
    EXPECT_EQ(container->parent(), nullptr);
    EXPECT_EQ(viewWithTag(camera, 9999), nullptr);

    presenter->touch_filterBtn();
    kiplo::testing::pumpEvents();
    EXPECT_EQ(presenter->sheet(), sheet);
    EXPECT_EQ(&presenter->sheet()->viewModel(), model);
    EXPECT_EQ(container->parent(), camera);

    // The close button goes through the same dismissal.
    presenter->finishAnimations();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    presenter->finishAnimations();
    EXPECT_EQ(container->parent(), nullptr);
}

// In a wide camera view the sheet takes its share; in a tall one that share would elide the film
// names and squeeze the opacity slider out, so it takes the width it has in the wide view.
TEST_F(FilterSheetTest, TheSheetKeepsItsNamesAndSliderInWideAndTallWindows)
{
    struct Case {
        QSize window;
        int sheetWidth;
    };
    // 379 is 45% of 844 (379.8) with the fraction dropped, and 351 is nine tenths of 390, which
    // leaves a strip of 39 to tap.
    for (const Case c : {Case{{844, 390}, 379}, Case{{390, 844}, 351}}) {
        SCOPED_TRACE(c.window.width());
        QWidget host;
        auto* camera = new QWidget(&host);
        camera->setGeometry(QRect(QPoint(0, 0), c.window));
        ASSERT_TRUE(kiplo::testing::showWindow(&host, c.window));
        auto* presenter = new FilterSheetPresenter(&host, camera);
        presenter->touch_filterBtn();
        presenter->finishAnimations();
        FilterSelectView_Enhanced* sheet = presenter->sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->width(), c.sheetWidth);
        EXPECT_GT(camera->width() - sheet->width(), 30) << "a strip is left to tap out of the sheet";

        // The slider's red track is painted on the window.
        const QRect track = sheet->slider()->geometry().translated(sheet->slider()->parentWidget()->mapTo(&host, QPoint()));
        const QImage painted = kiplo::testing::paintedWindow(&host);
        int red = 0;
        // Reads one row of pixels through the middle of the slider and counts the clearly red
        // ones. A slider squeezed to almost nothing would still exist as a widget but could not
        // reach the count.
        for (int x = track.left(); x <= track.right(); ++x) {
            const QColor px = painted.pixelColor(x, track.center().y());
            red += px.red() > 150 && px.green() < 80 && px.blue() < 80;
        }
        EXPECT_GT(red, 60) << "the opacity slider is drawn";
    }
}

TEST_F(FilterSheetTest, DismissActionDoesNothingOnceTheHostIsGone)
{
    // The camera view outlives the camera screen here, so the shown sheet stays behind.
    QWidget camera;
    camera.resize(390, 780);
    camera.show();
    auto host = std::make_unique<QWidget>();
    // The presenter belongs to the host, while the container it builds hangs on the camera view.
    // Destroying the host therefore takes the presenter and leaves the sheet.
    auto* presenter = new FilterSheetPresenter(host.get(), &camera);
    presenter->touch_filterBtn();
    presenter->finishAnimations();
    // A QPointer turns null when its widget is destroyed, so the check after the reset can tell
    // whether the sheet is still there without touching freed memory.
    QPointer<QWidget> container = presenter->container();
    QPointer<FilterSelectView_Enhanced> sheet = presenter->sheet();
    host.reset();
    ASSERT_FALSE(sheet.isNull());
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton); // must not reach the destroyed presenter
    kiplo::testing::pumpEvents();
    // With the presenter gone nothing handles the dismissal, so the container stays where it was.
    EXPECT_EQ(container->parent(), &camera);
}
