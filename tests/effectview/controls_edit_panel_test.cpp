// The adjustment panel: the first control selected after 0.3 s, values from the ruler into the
// shared controls and the host, the reset and the reselection 0.1 s later, the gauge's arc, the
// shared stored index checked against the table, and the slide in and out, on a shown window.
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "platform/UserDefaults.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Drives the adjustment panel through its ruler, list, reset and close button, and follows a value
// into the shared control objects, the host's recorded calls and the cell's gauge. The control
// tables and the stored index in UserDefaults outlive a single panel, so SetUp zeroes the tables
// and tests write the index they need. With the manual clock, useManualScheduler comes before
// make, and nothing is selected until 0.3 s have been advanced. Cells take new values on the main
// queue, so it is run before their text or progress is read.
struct Host : Kiplo_PhotoEditControlDelegate {
    std::vector<std::string> calls;
    void controlClosed() override { calls.push_back("controlClosed"); }
    void imageEdited() override { calls.push_back("imageEdited"); }
};

class EditPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tables are shared objects, so a value left by an earlier test would otherwise show
        // up in the next panel.
        for (const auto* table : {&EditControl_Photo_List::controls(), &EditControl_Video_List::controls()})
            for (const auto& control : *table)
                control->value = 0;
        window.resize(400, 700);
    }
    Kiplo_EditControl* make(bool video = false)
    {
        panel = Kiplo_EditControl::addToView(&window, &host, video, QRect(100, 0, 300, 700));
        return panel;
    }
    float sliderValue() const
    {
        const auto* slider = panel->sliderView();
        // With no row selected, a negative index turns into a huge size_t and at() throws, so the
        // test fails instead of reading outside the vector.
        return slider->sliderValues().at(std::size_t(slider->selectedRow()));
    }

    QWidget window;
    Host host;
    Kiplo_EditControl* panel = nullptr;
};

} // namespace

TEST_F(EditPanel, TheFirstControlIsSelectedAfterAMomentAndValuesReachTheControlAndTheHost)
{
    useManualScheduler();
    make();
    EXPECT_EQ(panel->controlListView()->controls().size(), 10u);
    EXPECT_TRUE(panel->isPhotoMode);
    EXPECT_EQ(panel->controlListView()->selectedControl, nullptr);
    advance(0.29);
    EXPECT_EQ(panel->controlListView()->selectedControl, nullptr);
    advance(0.02);
    ASSERT_NE(panel->controlListView()->selectedControl, nullptr);
    EXPECT_EQ(panel->sliderView()->labelText(), "Exposure");
    EXPECT_EQ(sliderValue(), 0);
    // Selecting a control also stores its index; the reset reads that index back to know what to
    // reselect.
    EXPECT_EQ(UserDefaults::standard().optionalInteger(Kiplo_EditControl_List::lastSelectedControlKey), 0);
    EXPECT_TRUE(panel->controlListView()->cell(0)->isSelectedLook());
    EXPECT_FALSE(panel->controlListView()->cell(1)->isSelectedLook());

    // Contrast at −0.5: the control, the host, then the gauge and label a turn of the queue later.
    panel->controlListView()->selectControl(2);
    EXPECT_EQ(panel->sliderView()->labelText(), "Contrast");
    // Calls the ruler's handler directly, so the ruler itself does not move here.
    panel->sliderValueChanged(-0.5f);
    EXPECT_EQ(float(EditControl_Photo_List::controls()[2]->value), -0.5f);
    EXPECT_EQ(host.calls, std::vector<std::string>{"imageEdited"});
    EXPECT_EQ(float(panel->editControlRender.controls[2]->value), -0.5f) << "the render reads the same control";
    Kiplo_PhotoEditControl_Cell* cell = panel->controlListView()->cell(2);
    runMainQueue();
    EXPECT_EQ(cell->valueText(), "-50");
    EXPECT_EQ(cell->gaugeView()->progress(), -0.5);
    // Qt counts arc degrees from three o'clock, counter-clockwise when positive: 90 is the top,
    // and a progress of −0.5 gives a sweep of 0.5 × 360 = +180.
    EXPECT_EQ(cell->gaugeView()->arcStartDegrees(), 90) << "from the top";
    EXPECT_EQ(cell->gaugeView()->arcSweepDegrees(), 180) << "half the ring, counter-clockwise";
}

TEST_F(EditPanel, ResetZeroesEveryControlTellsTheHostAtOnceAndReselectsTheStoredControl)
{
    useManualScheduler();
    make();
    advance(0.31);
    panel->controlListView()->selectControl(2);
    panel->sliderValueChanged(0.35f);
    panel->controlListView()->selectControl(4);
    panel->sliderValueChanged(0.8f);
    // Goes back to 2 so that the stored index differs from the last control changed, 4.
    panel->controlListView()->selectControl(2);
    // Drops the calls made by the two value changes, leaving only what the reset sends.
    host.calls.clear();

    panel->resetButtonTapped();
    for (const auto& control : panel->controlListView()->controls())
        EXPECT_EQ(float(control->value), 0) << control->name;
    EXPECT_EQ(host.calls, std::vector<std::string>{"imageEdited"}) << "told at once";
    // Parks the ruler at 0.5, so the 0 read later can only come from the reselection. It is still
    // 0.5 at 0.09 s and replaced by 0.11 s.
    panel->sliderView()->setSliderRange(0.5f, 0, 1, 0.05f); // something else meanwhile
    advance(0.09);
    EXPECT_EQ(sliderValue(), 0.5f);
    advance(0.02);
    EXPECT_EQ(panel->controlListView()->selectedIndex(), 2);
    EXPECT_EQ(panel->sliderView()->labelText(), "Contrast");
    EXPECT_EQ(sliderValue(), 0);
}

TEST_F(EditPanel, AStoredIndexPastTheTableReselectsTheFirstControl)
{
    useManualScheduler();
    make();
    advance(0.31);
    // Past the end, negative, fractional and not a number: each one falls back to index 0. Had 3.7
    // been cut to 3, the selection would have stayed on 3 and failed the check.
    for (const Value& stored : {Value(12), Value(-5), Value(3.7), Value(std::string("abc"))}) {
        UserDefaults::standard().set(Kiplo_EditControl_List::lastSelectedControlKey, stored);
        panel->controlListView()->selectControl(3);
        // Written again because selecting control 3 has just stored 3 over the bad value.
        UserDefaults::standard().set(Kiplo_EditControl_List::lastSelectedControlKey, stored);
        panel->resetButtonTapped();
        advance(0.11);
        EXPECT_EQ(panel->controlListView()->selectedIndex(), 0);
        EXPECT_EQ(panel->sliderView()->labelText(), "Exposure");
    }
    // The video table has eleven: 10 is its Vignette.
    panel->hide();
    // From here on the fixture's pointer means the video panel; the photo panel is only hidden.
    make(true);
    advance(0.31);
    EXPECT_FALSE(panel->isPhotoMode);
    ASSERT_EQ(panel->controlListView()->controls().size(), 11u);
    // Index 10 is out of range for the ten photo controls but the last valid one of eleven, so the
    // limit has to come from the panel's own table.
    UserDefaults::standard().set(Kiplo_EditControl_List::lastSelectedControlKey, Value(10));
    panel->resetButtonTapped();
    advance(0.11);
    EXPECT_EQ(panel->controlListView()->selectedIndex(), 10);
}

TEST_F(EditPanel, CellRangesNeedAMinimumBelowTheMaximumAndHoldTheGaugeInside)
{
    useManualScheduler();
    make();
    advance(0.31);
    Kiplo_PhotoEditControl_Cell* cell = panel->controlListView()->cell(5);
    struct Case {
        float min, max, value;
        double progress;
        const char* text;
    };
    // Progress is held to the ends of the range while the text shows the raw value times 100: 1.4
    // in 0 to 1 gives progress 1 and "140", and −3 in −1 to 1 gives −1 and "-300". NAN fills the
    // gauge, and its text is not compared.
    for (const Case& c : {Case{0, 1, 1, 1, "100"}, Case{-1, 1, 0.35f, 0.35, "35"}, Case{0, 1, 1.4f, 1, "140"},
                          Case{-1, 1, -3, -1, "-300"}, Case{0, 1, NAN, 1, "nan"}}) {
        cell->setRange(c.min, c.max, c.value);
        runMainQueue();
        EXPECT_NEAR(cell->gaugeView()->progress(), c.progress, 1e-6) << c.value;
        if (std::isfinite(c.value)) {
            EXPECT_EQ(cell->valueText(), c.text) << c.value;
        }
    }
    cell->setRange(0, 1, 0.5f);
    runMainQueue();
    // Minimum equals maximum, so the call is ignored as a whole. Had it been taken, the text would
    // read "20" and min would be 1.
    cell->setRange(1, 1, 0.2f);
    runMainQueue();
    EXPECT_EQ(cell->valueText(), "50") << "an empty range changes nothing";
    EXPECT_EQ(cell->min, 0);
}

TEST_F(EditPanel, TheGaugeIsPaintedAsTheValueSweepsTheRing)
{
    // This plain widget shadows the fixture's Host of the same name inside the test.
    QWidget host;
    auto* gauge = new Kiplo_PhotoEditControl_Cell_GaugeView(&host);
    gauge->setGeometry(0, 0, 100, 100);
    ASSERT_TRUE(showWindow(&host, {100, 100}));
    const auto whiteAt = [&](QPoint p) {
        // Paints anew on each call, so one lambda serves all three progress values.
        const QImage painted = paintedWindow(&host);
        return meanColor(painted, QRect(p - QPoint(1, 1), QSize(2, 2))).luma() > 120;
    };
    // The arc runs on the ring (radius 48) from the top.
    const QPoint right(98, 50), left(2, 50), bottom(50, 98);
    // 0.3 × 360 = 108 degrees clockwise from the top: past the right point at 90, short of the
    // bottom at 180. With −0.3 the same arc is mirrored and passes the left point.
    gauge->setProgress(0.3);
    pumpEvents();
    EXPECT_TRUE(whiteAt(right)) << "a positive value sweeps clockwise";
    EXPECT_FALSE(whiteAt(left));
    EXPECT_FALSE(whiteAt(bottom)) << "0.3 of the ring, not the whole half";
    gauge->setProgress(-0.3);
    pumpEvents();
    EXPECT_TRUE(whiteAt(left)) << "a negative one counter-clockwise";
    EXPECT_FALSE(whiteAt(right));
    gauge->setProgress(1);
    pumpEvents();
    EXPECT_TRUE(whiteAt(bottom) && whiteAt(left) && whiteAt(right)) << "the whole ring";
}

TEST_F(EditPanel, TappingAControlCellAndCloseOnTheWindow)
{
    // No manual clock here: the selection and the slides run in real time, so the test pumps
    // events until each has happened.
    make();
    ASSERT_TRUE(showWindow(&window, {400, 700}));
    ASSERT_TRUE(pumpUntil([&] { return panel->controlListView()->selectedControl != nullptr; }));
    // Its alpha takes the new value at once; the slide still moves it into place.
    ASSERT_TRUE(pumpUntil([&] { return alpha(panel) == 1 && !isSliding(panel); })) << "slid in";
    auto* list = panel->controlListView();
    // Item frames are in the list's scrolled content, so the scroll offset is taken off before
    // mapping to the window. The panel must be at rest by now, or the click would land beside the
    // cell.
    const QPoint third = list->mapTo(&window, list->itemFrame(3).translated(0, -list->scrollOffset()).center().toPoint());
    click(&window, third);
    EXPECT_EQ(list->selectedIndex(), 3);
    EXPECT_EQ(panel->sliderView()->labelText(), "Saturation");

    // The button's geometry is relative to the panel, which sits at x = 100; adding its position
    // gives window coordinates.
    click(&window, panel->closeButton()->geometry().center() + panel->pos());
    // Comparing the whole vector also shows that tapping a cell told the host nothing.
    EXPECT_EQ(host.calls, std::vector<std::string>{"controlClosed"});
    ASSERT_TRUE(pumpUntil([&] { return panel->isHidden(); })) << "slid out and hidden";
    panel->showAnimated();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(list->selectedIndex(), 3) << "the panel keeps its state";
}
