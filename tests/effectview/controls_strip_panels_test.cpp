// The strip panels (film, cinema, print): the looks each offers, stored indexes checked on load,
// the strip brought to the stored item, choices by tap and by a drag at rest told to the host, the
// steps they run for their hosts, and what the panel paints.
#include "effects/print/BasicEffectClass.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_FilmFrame_Control.h"
#include "film/FilmCatalogue.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QLabel>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effectview_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// One recorder stands in for all three panels' delegates. Tests compare the whole list, so a
// doubled or stray call fails just as a missing one does.
struct Host : FilterViewDelegate, Kiplo_CinemaEffectCellectViewDelegate, Kiplo_FilmFrame_Control_delegate {
    std::vector<std::string> calls;
    void filterChanged() override { calls.push_back("filterChanged"); }
    void cinemaEffectDidChange() override { calls.push_back("cinemaEffectDidChange"); }
    void framePresetChanged() override { calls.push_back("framePresetChanged"); }
};

const QRect kFrame(0, 0, 300, 600);

// Settles every glide and delayed step on the manual clock.
void settle()
{
    // Sixty steps of 0.05 s make 3 s. The clock has to be the manual one, which the fixture's
    // SetUp sees to.
    for (int i = 0; i < 60; ++i)
        advance(0.05);
}

// Waits for the table loads on the worker to come back.
bool loadsDone(FilterView& panel, const std::string& name)
{
    // The queue is drained inside the poll because a finished load reports back on the main queue;
    // without that the name would not change and the wait would run out.
    return pumpUntil([&] {
        runMainQueue();
        return panel.loadedTableName() == name;
    });
}

class StripPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock comes before any panel is added: adding one can start a delayed step,
        // as the cinema panel does, and that step must wait for the test's advance().
        useManualScheduler();
        window.resize(kFrame.size());
    }
    QWidget window;
    Host host;
};

} // namespace

TEST_F(StripPanels, TheFilmListIsTheWholeCatalogueSoAStoredIndexNamesOneFilm)
{
    const auto names = FilterView::presetNames();
    // ASSERT, since the lines below index the list and step back 18 from its end. More than 19
    // names leaves at least one film between "Nature.png" in front and the 18 default names
    // behind.
    ASSERT_GT(names.size(), 19u);
    EXPECT_EQ(names.front(), "Nature.png");
    EXPECT_EQ(std::vector<std::string>(names.end() - 18, names.end()),
              std::vector<std::string>(defaultFilterNames.begin(), defaultFilterNames.end()));
    EXPECT_EQ(FilterView::displayName("KD Gold 200.jpg"), "KD Gold 200");
    EXPECT_EQ(FilterView::displayName("Nature.png"), "Nature.png");

    // What is stored is a bare position, so a catalogue that grew or reordered between two
    // openings would silently turn the user's film into another. Panels made before and after the
    // series rebuild must therefore name the same film at 3.
    const int k = 3;
    UserDefaults::standard().set(FilterView::savekey, Value(k));
    auto* before = FilterView::addToView(&window, kFrame);
    const std::string named = before->lutImageName();
    FilmSeriesList::rebuildShownSeries();
    auto* after = FilterView::addToView(&window, kFrame);
    EXPECT_EQ(after->savedIndex(), k);
    EXPECT_EQ(after->lutImageName(), named) << "the series views' refresh moves no film";
    EXPECT_EQ(named, names[k]);
}

TEST_F(StripPanels, FilterStartsNeutralAndChecksTheStoredIndex)
{
    auto* panel = FilterView::addToView(&window, kFrame);
    panel->delegate.set(&host);
    EXPECT_EQ(panel->savedIndex(), 0);
    EXPECT_EQ(panel->lutImageName(), "Nature.png");
    ASSERT_TRUE(showWindow(&window));
    EXPECT_FLOAT_EQ(panel->intensityValue(), 0.5f) << "the ruler's first layout reports its default";
    ASSERT_TRUE(loadsDone(*panel, "Nature.png"));

    for (const Value& stored : {Value(9999), Value(-5)}) {
        UserDefaults::standard().set(FilterView::savekey, stored);
        // Made anew for each value, so the message logged for 9999 cannot answer for -5.
        LogCapture log;
        auto* bad = FilterView::addToView(&window, kFrame);
        EXPECT_EQ(bad->savedIndex(), 0);
        EXPECT_TRUE(log.contains("인덱스가 범위를 초과했습니다.")) << stored.coerceDouble();
    }
    // Values that are not whole numbers fall back to 0 as well. 3 would be a valid film, so 3.7
    // giving 0 shows that it is refused, not cut down to 3.
    for (const Value& stored : {Value(std::string("abc")), Value(3.7)}) {
        UserDefaults::standard().set(FilterView::savekey, stored);
        EXPECT_EQ(FilterView::addToView(&window, kFrame)->savedIndex(), 0);
    }
}

TEST_F(StripPanels, FilterAppliesTheChosenTableAtTheIntensityOnceItIsIn)
{
    const auto names = FilterView::presetNames();
    // Looked up by name, as the film's position depends on the catalogue. Were the name gone, gold
    // would equal the list's size, a choice the panel ignores, and the stored value checked below
    // would not match.
    const int gold = int(std::find(names.begin(), names.end(), std::string("KD Gold 200.jpg")) - names.begin());
    auto* panel = FilterView::addToView(&window, kFrame);
    panel->delegate.set(&host);
    const gpu::Image photo = texturedPhoto();
    EXPECT_EQ(difference(panel->applyFilter(photo), photo), 0) << "no table yet: the input";

    // A choice has two moments: the index is stored at once, while the host hears of it after the
    // table has loaded, so a host that renders on filterChanged gets the new film and not the
    // previous one.
    panel->chageEffect(gold);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(FilterView::savekey), gold);
    EXPECT_TRUE(host.calls.empty()) << "told once the table is in";
    ASSERT_TRUE(loadsDone(*panel, "KD Gold 200.jpg"));
    EXPECT_EQ(host.calls, std::vector<std::string>{"filterChanged"});
    panel->sliderValueChanged(1);
    // Built at intensity 1 but measured after the slider has gone to 0, so the image must carry
    // the intensity it was made with.
    const gpu::Image full = panel->applyFilter(photo);
    panel->sliderValueChanged(0);
    EXPECT_LT(difference(panel->applyFilter(photo), photo), 1e-3) << "intensity 0: the photo";
    EXPECT_GT(difference(full, photo), 0.02) << "the film changes the photo";
    panel->sliderValueChanged(0.5f);
    // Halfway has to lie between the two ends, which shows that the intensity mixes film and photo
    // rather than switching the film on.
    const float half = difference(panel->applyFilter(photo), photo);
    EXPECT_GT(half, 0.005);
    EXPECT_LT(half, difference(full, photo));

    host.calls.clear();
    // The first index outside each end of the list. The queue is run before the check so that a
    // call still waiting there would be seen.
    panel->chageEffect(-1);
    panel->chageEffect(int(panel->preset().size()));
    runMainQueue();
    EXPECT_TRUE(host.calls.empty()) << "outside the list: ignored";
    EXPECT_EQ(panel->savedIndex(), gold);
}

TEST_F(StripPanels, CinemaStartsAtOriginalAndShowsTheStoredPresetAfterAMoment)
{
    auto* fresh = Kiplo_CinemaEffectCellectView::addToView(&window, kFrame);
    ASSERT_EQ(fresh->preset().size(), 17u);
    EXPECT_EQ(fresh->preset()[0]->name, "Original");
    EXPECT_EQ(fresh->savedIndex(), 0);
    const gpu::Image photo = texturedPhoto();
    EXPECT_EQ(difference(fresh->applyCinema(photo), photo), 0) << "Original leaves the photo";

    // The index is read on creation, but the pager is still on 0 until a delayed step moves it;
    // 0.31 s is enough for that step to have run.
    UserDefaults::standard().set(Kiplo_CinemaEffectCellectView::savekey, Value(13));
    auto* panel = Kiplo_CinemaEffectCellectView::addToView(&window, kFrame);
    EXPECT_EQ(panel->savedIndex(), 13);
    EXPECT_EQ(panel->pagerView()->currentIndex(), 0);
    advance(0.31);
    EXPECT_EQ(panel->pagerView()->currentIndex(), 13);
    PagerViewCell* cell = panel->pagerView()->cellForItem(13);
    // ASSERT, because the next line reads through the pointer.
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "8mm");
    EXPECT_GT(difference(panel->applyCinema(photo), photo), 0.01);

    // With 17 presets the last index is 16, so 17 is the first one out of range.
    UserDefaults::standard().set(Kiplo_CinemaEffectCellectView::savekey, Value(17));
    EXPECT_EQ(Kiplo_CinemaEffectCellectView::addToView(&window, kFrame)->savedIndex(), 0) << "checked on load";
}

TEST_F(StripPanels, ASettledCinemaDragStoresAndAsksForARenderWhenTheBundleHasTheTable)
{
    auto* panel = Kiplo_CinemaEffectCellectView::addToView(&window, kFrame);
    panel->delegate.set(&host);
    // Lets the delayed move to the stored item pass first; otherwise it could shift the strip in
    // the middle of the drag.
    settle();
    // Dragged up by two items and let go slowly: it rests on 2.
    for (int i = 1; i <= 8; ++i) {
        // Each call gives the whole distance so far, not an increment: -20, -40 and on to -160,
        // which is two items of 80. At 0.1 s per 20 points the drag is slow enough not to be
        // thrown past item 2.
        advance(0.1);
        panel->pagerView()->dragChanged(-20.0 * i);
    }
    panel->pagerView()->dragEnded(-160);
    settle();
    EXPECT_EQ(panel->savedIndex(), 2);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(Kiplo_CinemaEffectCellectView::savekey), 2);
    EXPECT_EQ(host.calls, std::vector<std::string>{"cinemaEffectDidChange"});

    host.calls.clear();
    // With its table missing, the choice of 4 and the slider move each leave the host alone, yet
    // the choice itself is kept. Index 17 is then refused outright and 4 stays.
    panel->lutImageName = "missing.png";
    panel->chageEffect(4);
    panel->sliderValueChanged(0.2f);
    EXPECT_EQ(panel->savedIndex(), 4) << "still chosen and stored";
    EXPECT_TRUE(host.calls.empty()) << "no table in the bundle: no render asked";
    panel->chageEffect(17);
    EXPECT_EQ(panel->savedIndex(), 4);
}

TEST_F(StripPanels, CinemaCellsTurnWithTheDevice)
{
    struct Case {
        DeviceOrientation orientation;
        double expected;
    };
    const double pi = std::numbers::pi;
    // The second argument is the angle the cells have now. Lying flat, face up or face down, says
    // nothing about which way is up, so 0.25 comes back unchanged, while an unknown orientation
    // goes to 0. 0.25 is no quarter turn, so it cannot be mistaken for a computed angle.
    for (const Case& c : {Case{DeviceOrientation::portrait, -pi / 2}, Case{DeviceOrientation::portraitUpsideDown, pi / 2},
                          Case{DeviceOrientation::landscapeLeft, 0}, Case{DeviceOrientation::landscapeRight, pi},
                          Case{DeviceOrientation::faceUp, 0.25}, Case{DeviceOrientation::faceDown, 0.25},
                          Case{DeviceOrientation::unknown, 0}})
        EXPECT_EQ(Kiplo_CinemaEffectCellectView::cellRotation(c.orientation, 0.25), c.expected);
}

namespace {

struct NamedPrint : BasicEffectClass {
    explicit NamedPrint(std::string n) : n_(std::move(n)) {}
    std::string name() const override { return n_; }
    std::string n_;
};

// Each print carries its position in its name, so a page's label tells which list entry it shows.
PrintEffectList prints(int count)
{
    PrintEffectList out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::make_shared<NamedPrint>("PRINT " + std::to_string(i)));
    return out;
}

} // namespace

TEST_F(StripPanels, PrintsAnnounceEveryRestAndTapAndAnEmptyListHasNoPages)
{
    auto* panel = Kiplo_FilmFrame_Control::addToView(&window, prints(6), kFrame);
    panel->delegate.set(&host);
    // This window is not shown in the test, so the pages are loaded by hand before they are
    // counted.
    panel->pagerView()->reloadData();
    EXPECT_EQ(panel->pagerView()->numberOfItems(), 6);
    panel->pagerView()->scrollToItem(3, false);
    ASSERT_NE(panel->pagerView()->cellForItem(3), nullptr);
    EXPECT_EQ(panel->pagerView()->cellForItem(3)->textLabel()->text(), "PRINT 3");
    // Each round nudges the strip by 5 points, too little to leave print 3. Settling inside the
    // loop finishes one rest before the next drag begins, so two rests are counted and not one.
    for (int i = 0; i < 2; ++i) {
        panel->pagerView()->dragChanged(-5);
        panel->pagerView()->dragEnded(5);
        settle();
    }
    EXPECT_EQ(panel->selectedIndex(), 3);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"framePresetChanged", "framePresetChanged"}))
        << "resting on the same print twice tells twice";

    host.calls.clear();
    // Prints run from 0 to 5, so these are the nearest indexes outside; neither is announced nor
    // replaces print 3.
    panel->selectPreset(6);
    panel->selectPreset(-1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(panel->selectedIndex(), 3);

    auto* empty = Kiplo_FilmFrame_Control::addToView(&window, {}, kFrame);
    empty->delegate.set(&host);
    empty->pagerView()->reloadData();
    EXPECT_EQ(empty->pagerView()->numberOfItems(), 0);
    EXPECT_TRUE(empty->pagerView()->visibleItems().empty());
    // An empty strip can still be dragged. Settling afterwards gives a late announcement time to
    // show up before the list is checked.
    empty->pagerView()->dragChanged(-50);
    empty->pagerView()->dragEnded(-80);
    settle();
    EXPECT_TRUE(host.calls.empty()) << "no pages: nothing announced";
    const gpu::Image photo = midGrey();
    EXPECT_EQ(difference(empty->applyPrint(photo, QDateTime::currentDateTime()), photo), 0);
}

TEST_F(StripPanels, ATapOnAPageBringsItToTheFrameAndChoosesIt)
{
    auto* panel = Kiplo_FilmFrame_Control::addToView(&window, prints(6), kFrame);
    panel->delegate.set(&host);
    panel->showAnimated();
    ASSERT_TRUE(showWindow(&window));
    settle();
    // The panel must have finished sliding in before the page's frame is taken, or the click would
    // land where the page no longer is.
    finishSlide(panel);
    const QRectF below = panel->pagerView()->itemFrame(1);
    click(&window, panel->pagerView()->mapTo(&window, below.center().toPoint()));
    // Checked before the clock moves: the tap chooses and tells the host at once, and the glide to
    // the middle follows.
    EXPECT_EQ(panel->selectedIndex(), 1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"framePresetChanged"});
    settle();
    EXPECT_EQ(panel->pagerView()->currentIndex(), 1) << "glided into the red frame";
    EXPECT_TRUE(panel->pagerView()->selectedItems().empty()) << "the tap leaves nothing selected";

    // Painted: the gradient from the dark surface to black, the red frame around the middle.
    const QImage painted = paintedWindow(&window);
    const QRect red = panel->redView()->geometry();
    // A single pixel of the frame's left edge at mid-height, so neither its corners nor the page
    // inside affects the reading.
    EXPECT_GT(meanColor(painted, QRect(red.left(), red.center().y(), 1, 1)).r, 150) << "the red border";
    EXPECT_GT(meanColor(painted, QRect(2, 2, 4, 4)).luma(), meanColor(painted, QRect(kFrame.width() - 60, 2, 4, 4)).luma())
        << "lighter at the left";
}
