// The picker dials: their values and drawings as plain data, and the dials driven by real input
// in a shown window, read back from the painted window.

#include "controls/PickerDialValues.h"
#include "controls/PickerDials.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/SyntheticCamera.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "controls_test_support.h"

using namespace kiplo;
using namespace kiplo::controls;
using kiplo::testing::Reports;
using kiplo::testing::Stage;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns a row back into its denominator so the cases can name exposures instead of row numbers.
// The lookup has no bounds check, so it relies on shutterRowForDuration returning a row inside the
// table for odd input too.
double shutterForDuration(double seconds) { return shutterDenominators()[std::size_t(shutterRowForDuration(seconds))]; }

} // namespace

// --- values --------------------------------------------------------------------------------------

TEST(PickerDialValues, NearestRowKeepsTheEarlierRowOnATie)
{
    struct Case {
        const char* name;
        double seconds;
        double denominator;
    };
    // The row is found from the duration in seconds while the table holds denominators: 0.0225 s
    // is 1/44.4, which is 3.6 from 48 and 4.4 from 40. Zero, negative, NaN and infinite durations
    // must all land on row 0, the longest exposure. Zero is the one to watch, since its reciprocal
    // would otherwise point to the far end, 5000.
    const Case shutter[] = {
        {"1/44.4 lies nearer 48 than 40", 0.0225, 48},
        {"exactly 1/60", 1.0 / 60, 60},
        {"longer than every row", 2, 4},
        {"shorter than every row", 1e-6, 5000},
        {"zero", 0, 4},
        {"negative", -0.01, 4},
        {"not a number", kNaN, 4},
        {"infinite", kInf, 4},
    };
    for (const Case& c : shutter) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shutterForDuration(c.seconds), c.denominator);
    }
    // 150 is 50 away from both neighbours, so a later row may replace the best one so far only
    // when it is strictly nearer.
    EXPECT_EQ(isoValues()[std::size_t(nearestRow(isoValues(), 150))], 100) << "100 and 200 tie: the earlier row";
    const auto kelvins = whiteBalanceKelvins();
    // 81 values from 1800 to 9800 make 80 steps of 100. That puts 3850 midway between 3800 and
    // 3900, where the tie rule again gives the lower value, and 20000 past the end, where the last
    // row is taken.
    ASSERT_EQ(kelvins.size(), 81u);
    EXPECT_EQ(kelvins.front(), 1800.0f);
    EXPECT_EQ(kelvins.back(), 9800.0f);
    EXPECT_EQ(kelvins[std::size_t(nearestRow(kelvins, 3850.0f))], 3800.0f);
    EXPECT_EQ(kelvins[std::size_t(nearestRow(kelvins, 20000.0f))], 9800.0f);
    // An empty list also gives 0, which is no valid index there, so a caller has to check for
    // emptiness before it uses the row.
    EXPECT_EQ(nearestRow(std::vector<int>{}, 5), 0);
}

TEST(PickerDialValues, IsoValuesLieStrictlyInsideTheWholeNumberBounds)
{
    struct Case {
        const char* name;
        float lo, hi;
        std::vector<int> expected;
    };
    const std::vector<int>& all = isoValues();
    // The expected lists are slices of the full table, which keeps them in step with it. The first
    // entry falls out at a minimum of 32, and the second slice also drops the last entry, 2600.
    const std::vector<int> fromForty(all.begin() + 1, all.end());
    const std::vector<int> fortyTo2200(all.begin() + 1, all.end() - 1);
    // Both bounds are cut to whole numbers first and then excluded. With 2600.7 the upper bound
    // becomes 2600, so the value 2600 is left out, although it would pass a plain comparison with
    // 2600.7. Bounds of 40 and 80 are neighbours in the table, so excluding both leaves nothing,
    // and a NaN bound gives an empty list too.
    const Case cases[] = {
        {"a back camera", 32, 3072, fromForty},
        {"a maximum on a value leaves it out", 32, 2600, fortyTo2200},
        {"whole-number parts", 32.9f, 2600.7f, fortyTo2200},
        {"a narrow format", 100, 1000, {200, 300, 400, 500, 600, 700, 800}},
        {"nothing inside", 2600, 2700, {}},
        {"bounds on neighbours", 40, 80, {}},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 3072, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isoValuesInside(c.lo, c.hi), c.expected);
    }
    // Ties the slice to a known length: 19 values in the full table less the first. The dial tests
    // below count on the same 18.
    EXPECT_EQ(fromForty.size(), 18u);
}

TEST(PickerDialValues, TextsAndRowDrawings)
{
    EXPECT_EQ(shutterText(60), "1 / 60");
    EXPECT_EQ(shutterText(5000), "1 / 5000");
    EXPECT_EQ(zoomStepText(1.1), "1.1 x");
    EXPECT_EQ(zoomStepText(1.0), "1.0 x");
    EXPECT_EQ(isoText(200), "ISO 200");

    struct Case {
        const char* name;
        QRectF drawn, expected;
    };
    // The centre of this row is at y 109, so a tick 2 thick starts at 108 and one 1 thick at
    // 108.5. The lengths are shares of the 55-point width: 0.3 gives 16.5 and 0.2 gives 11.
    const QRectF shutterRow(0, 100, 55, 18);
    // The centre lies at x 17.5. Both kinds of tick start at 16.5, so the 2-point one straddles
    // the centre and the 1-point one ends on it.
    const QRectF turnedRow(10, 0, 15, 25); // a white-balance row 15 along, 25 across
    // For the turned row, the distance along the picker is measured up from the bottom: a row 10
    // long at 0 in a picker 60 high starts at 60 - 0 - 10 = 50, and its thickness of 2 becomes the
    // width. The ISO label and its box are both 30 high, at y 10 and y 9, which is the one-point
    // lift.
    const Case cases[] = {
        {"every fifth shutter row: long and thick, on the row's centre", shutterTick(shutterRow, 5), {0, 108, 16.5, 2}},
        {"other shutter rows", shutterTick(shutterRow, 6), {0, 108.5, 11, 1}},
        {"odd white-balance rows cross the strip", whiteBalanceTick(turnedRow, 1), {16.5, 0, 1, 25}},
        {"even ones stop 3 points short of each edge", whiteBalanceTick(turnedRow, 0), {16.5, 3, 2, 19}},
        {"even zoom steps", zoomStepTick(QRectF(0, 40, 50, 20), 2), {8, 49, 10, 2}},
        {"odd zoom steps", zoomStepTick(QRectF(0, 40, 50, 20), 1), {8, 49.5, 5, 1}},
        {"an ISO label centred across the strip", isoRowLabel(QRectF(100, -15, 70, 80)), {100, 10, 70, 30}},
        {"the ISO box on the picker's centre, a point higher", isoSelectionBox(200, 80), {64, 9, 72, 30}},
        {"the shutter label beside the ticks", shutterLabelFrame(200), {28, 91, 100, 20}},
        {"the shutter mark a point before the picker", shutterCentreMark(200), {-1, 98.5, 24, 3}},
        {"a turned picker's bottom is its left", turnedRowRect(QRectF(0, 0, 40, 60), QRectF(0, 0, 10, 2)),
         {0, 50, 2, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QRectF compares approximately, so products such as 0.3 times 55 need not match the
        // literals to the last bit.
        EXPECT_EQ(c.drawn, c.expected);
    }
}

// --- the dials -----------------------------------------------------------------------------------

class PickerDialTest : public kiplo::testing::ControlTest {};

TEST_F(PickerDialTest, ShutterDialSelectsTheNearestRowWithoutReportingItself)
{
    Reports reports;
    KSlider dial;
    dial.delegate = &reports;
    dial.setFrame(QRect(0, 0, 55, 200));
    // The delegate was attached before the frame was set, and laying out the rows may already
    // report one. Clearing here makes the emptiness check below speak for setNearValue alone.
    reports.shutter.clear();

    dial.setNearValue(0.0225);
    // The selected row and the label change at once, while the wheel is still travelling: the
    // manual clock stands still, so the animation stays pending until it is finished by hand.
    EXPECT_EQ(dial.picker()->selectedRow(), 8);
    EXPECT_EQ(dial.labelText(), "1 / 48");
    EXPECT_TRUE(reports.shutter.empty()) << "no report of its own";
    EXPECT_TRUE(dial.picker()->positionAnimation()) << "animated";

    // A second value arrives while the first animation is still pending, and the newer target has
    // to win.
    dial.setNearValue(1.0 / 60);
    EXPECT_EQ(dial.data()[std::size_t(dial.picker()->selectedRow())], 60);

    // As the wheel turns, the rows on show ask again: the delegate hears the selection.
    dial.finishAnimations();
    ASSERT_FALSE(reports.shutter.empty());
    // Only the last report is compared, since rows passed on the way may report as well. The first
    // number is the dial's key, which this test leaves at its default of 0.
    EXPECT_EQ(reports.shutter.back(), std::make_pair(0, 60.0));

    dial.setNearValue(0);
    EXPECT_EQ(dial.picker()->selectedRow(), 0);
    EXPECT_EQ(dial.labelText(), "1 / 4");
}

TEST_F(PickerDialTest, IsoDialKeepsTheValuesInsideEachFormatFromTheFullList)
{
    Reports reports;
    IsoSlider dial;
    // Before a format is given the dial shows the full table of 19. Row 4 is 200 in this list, but
    // once a minimum of 32 removes the first value the same 200 sits at row 3, so the test checks
    // values rather than row numbers.
    EXPECT_EQ(dial.data().size(), 19u);
    EXPECT_EQ(dial.data()[std::size_t(dial.selectedRow())], 200) << "row 4 from the start";

    media::CaptureDeviceFormat format;
    struct Step {
        const char* name;
        float lo, hi;
        int value;
        std::size_t count;
        int selected;
    };
    // The steps run in order on one dial, and each starts from the list the previous one left. The
    // last step depends on this: it must get back 18 values after the third cut the list to 7,
    // which works only if filtering starts from the full table. A value outside the list goes to
    // the nearest end, so 900 selects 800, and 2600 under an excluded maximum of 2600 selects
    // 2200.
    const Step steps[] = {
        {"a back camera; 150 ties between 100 and 200", 32, 3072, 150, 18, 100},
        {"a strict maximum", 32, 2600, 2600, 17, 2200},
        {"a narrow format", 100, 1000, 900, 7, 800},
        {"a wide format again brings every value back", 32, 3072, 2600, 18, 2600},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        format.minISO = s.lo;
        format.maxISO = s.hi;
        dial.refreshRange(format, s.value);
        EXPECT_EQ(dial.data().size(), s.count);
        // The picker keeps a row count of its own, so it must be reloaded whenever the list
        // changes, or its rows would no longer match the data.
        EXPECT_EQ(dial.rowCount(), int(s.count)) << "the picker reloaded";
        EXPECT_EQ(dial.data()[std::size_t(dial.selectedRow())], s.selected);
    }

    // Nothing inside: the list and the selection stay, with one line saying why.
    kiplo::testing::LogCapture log;
    // 2600 equals the excluded minimum and the table has nothing above it, so the filtered list is
    // empty. The 18 values and the selected 2600 are those of the last step, and the capture
    // begins after the steps, so it counts the line of this call alone.
    format.minISO = 2600;
    format.maxISO = 2700;
    dial.refreshRange(format, 2650);
    EXPECT_EQ(dial.data().size(), 18u);
    EXPECT_EQ(dial.data()[std::size_t(dial.selectedRow())], 2600);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("[IsoSlider]"));
}

TEST_F(PickerDialTest, IsoDialFollowsTheCamerasItIsGiven)
{
    // The override outlives this test unless it is cleared, and would then decide which cameras
    // later tests find.
    media::SyntheticCamera::use(media::SyntheticCamera::Capabilities::parse("front,back"));
    // A destructor does the clearing because a failed ASSERT returns from the test early and would
    // skip a call placed at the end.
    struct Restore {
        ~Restore() { media::SyntheticCamera::clearOverride(); }
    } restore;
    const auto back = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                          media::DevicePosition::back);
    const auto front = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                           media::DevicePosition::front);
    ASSERT_TRUE(back && front);
    IsoSlider dial;
    // Here the ISO limits come from the device instead of a format filled in by hand. Going back,
    // front, back shows that the front camera's list does not narrow the next one.
    dial.refreshRange(*back, 2000);
    EXPECT_EQ(dial.data().size(), 18u);
    dial.refreshRange(*front, 2000); // 25 … 2304: 2600 is out
    EXPECT_EQ(dial.data().back(), 2200);
    dial.refreshRange(*back, 2600);
    EXPECT_EQ(dial.data().back(), 2600) << "a value removed for one camera returns with the next";
    EXPECT_EQ(dial.data()[std::size_t(dial.selectedRow())], 2600);
}

TEST_F(PickerDialTest, EveryMoveOfTheRowsReportsAgainThoughNothingChanged)
{
    Reports reports;
    IsoSlider dial;
    dial.setFrame(QRect(0, 0, 200, 80));
    // With no delegate attached, the layout has nobody to report to, and nothing is kept to be
    // delivered later.
    EXPECT_TRUE(reports.iso.empty());
    dial.delegate = &reports;
    dial.setFrame(QRect(0, 0, 200, 80));
    dial.setFrame(QRect(10, 0, 200, 80));
    // Two frames were set since the delegate was attached, the first identical to the one before,
    // and the reports number two. Both carry the unchanged selection of 200, so a receiver must
    // cope with repeats.
    EXPECT_EQ(reports.iso, (std::vector<int>{200, 200}));
}

TEST_F(PickerDialTest, WhiteBalanceDialReportsOnlyOnceTheUserHasDraggedIt)
{
    Reports reports;
    Stage stage;
    auto* dial = kiplo::testing::placeControl<WbSlider>(stage, reports, QRect(30, 100, 340, 25));
    ASSERT_TRUE(stage.show());
    dial->finishAnimations();
    EXPECT_EQ(dial->data()[std::size_t(dial->selectedRow())], 3800.0f);

    // 3850 ties between 3800 and 3900 and stays on 3800. The delegate is attached from the start,
    // so the silence checked below comes from delegateEnable and not from a missing receiver.
    dial->selectValue(3850);
    dial->finishAnimations();
    EXPECT_EQ(dial->data()[std::size_t(dial->selectedRow())], 3800.0f);
    dial->selectValue(20000);
    dial->finishAnimations();
    EXPECT_EQ(dial->data()[std::size_t(dial->selectedRow())], 9800.0f);
    EXPECT_TRUE(reports.whiteBalance.empty()) << "nothing while delegateEnable is false";

    // A drag to the right lights the blue box on the left, and reports from its first move on.
    kiplo::testing::press(stage.host(), {200, 112});
    // The first move of the drag switches reporting on. The picture is taken right after it,
    // before any animation time has passed, so it still shows the boxes at rest although the drag
    // has begun.
    kiplo::testing::moveTo(stage.host(), {215, 112});
    EXPECT_TRUE(dial->delegateEnable);
    const QImage rest = kiplo::testing::paintedWindow(stage.host());
    kiplo::testing::moveTo(stage.host(), {245, 112});
    EXPECT_EQ(dial->boxAnimation(), AnimationCurve::easeInOut(0.2));
    // The finger is now 45 points right of the press, which is three rows of 15 and so 300 kelvins
    // down from 9800.
    dial->finishAnimations();
    EXPECT_EQ(dial->leftBoxLight(), 1);
    EXPECT_EQ(dial->rightBoxLight(), 0);
    // Lit, the blue box is opaque and a fifth larger: 12 points wide about its centre.
    const QImage lit = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    // The dial starts at x 30 and its resting box covers 30 to 40, so this patch lies inside it in
    // both pictures. Lit, the box covers 29 to 41, which is why the column at x 29 is blue only in
    // the second picture and shows the dark window in the first.
    EXPECT_GT(meanColor(lit, QRect(31, 106, 8, 12)).b, meanColor(rest, QRect(31, 106, 8, 12)).b + 40);
    EXPECT_GT(meanColor(lit, QRect(29, 106, 1, 12)).b, 120) << "past the box's edge at rest";
    EXPECT_LT(meanColor(rest, QRect(29, 106, 1, 12)).b, 60);
    ASSERT_FALSE(reports.whiteBalance.empty());
    EXPECT_EQ(reports.whiteBalance.back(), 9500.0f) << "three 15-point rows back from 9800";

    // Back left of the press: the yellow box on the right.
    kiplo::testing::moveTo(stage.host(), {170, 112});
    // The side is judged against the press at x 200, not against the last move. The list already
    // ends at 9800, so the 30 points past the press cannot go further and the value stays there.
    dial->finishAnimations();
    EXPECT_EQ(dial->leftBoxLight(), 0);
    EXPECT_EQ(dial->rightBoxLight(), 1);
    kiplo::testing::release(stage.host(), {170, 112});
    dial->finishAnimations();
    EXPECT_EQ(dial->leftBoxLight(), 0);
    EXPECT_EQ(dial->rightBoxLight(), 0);
    EXPECT_EQ(reports.whiteBalance.back(), 9800.0f);
    // Code that selects a value after a drag will therefore be reported as well, until the flag is
    // set back to false.
    EXPECT_TRUE(dial->delegateEnable) << "cleared only by its owner";
}

TEST_F(PickerDialTest, ShutterDialFollowsTheFingerRowByRowAndGrowsWhileHeld)
{
    Reports reports;
    Stage stage;
    auto* dial = kiplo::testing::placeControl<KSlider>(stage, reports, QRect(20, 100, 55, 200));
    ASSERT_TRUE(stage.show());
    // Taken before the press, as the reference for the unscaled mark.
    const QImage atRest = kiplo::testing::paintedWindow(stage.host());

    // Up by two rows of 18 points: two shorter exposures on.
    kiplo::testing::press(stage.host(), {40, 200});
    kiplo::testing::moveTo(stage.host(), {40, 185});
    kiplo::testing::moveTo(stage.host(), {40, 164});
    // From y 200 to 164 is 36 points, two rows of 18, which leads from 4 to the third denominator,
    // 12.
    EXPECT_EQ(dial->selectedRow(), 2);
    EXPECT_EQ(reports.shutter.back().second, 12) << "live, while the finger is down";
    EXPECT_EQ(dial->feedbackAnimation(), AnimationCurve::easeIn(0.2));
    dial->finishAnimations();
    EXPECT_DOUBLE_EQ(dial->feedbackScale(), 1.2);
    const QImage held = kiplo::testing::paintedWindow(stage.host());
    // The whole dial is drawn a fifth larger about its centre: the 24-point mark grows to 29,
    // starting left of the dial's frame.
    EXPECT_NEAR(kiplo::testing::redPixelsInRow(atRest, 200, 0, 120), 24, 1);
    // The row at y 200 passes through the dial's centre, so scaling leaves the mark on it. About
    // the centre x 47.5 the mark's left end moves from 19 to 13.3 and its right end from 43 to
    // 42.1, 28.8 points in all. The tolerance of one pixel allows for blended edges.
    EXPECT_NEAR(kiplo::testing::redPixelsInRow(held, 200, 0, 120), 29, 1);
    // At rest a single column of the mark lies left of x 20, and enlarged it is between six and
    // seven, so more than four shows that the drawing is not clipped to the frame.
    EXPECT_GT(kiplo::testing::redPixelsInRow(held, 200, 0, 20), 4);

    kiplo::testing::release(stage.host(), {40, 164});
    EXPECT_EQ(dial->feedbackAnimation(), AnimationCurve::easeOut(0.2));
    dial->finishAnimations();
    EXPECT_DOUBLE_EQ(dial->feedbackScale(), 1.0);
    EXPECT_EQ(dial->labelText(), "1 / 12");
    EXPECT_EQ(reports.shutter.back(), std::make_pair(0, 12.0));

    // One mouse-wheel notch towards the user: the next row, as a choice of the user.
    reports.shutter.clear();
    kiplo::testing::wheel(stage.host(), {40, 200}, {0, -120});
    EXPECT_EQ(dial->selectedRow(), 3);
    ASSERT_FALSE(reports.shutter.empty());
    EXPECT_EQ(reports.shutter.back().second, 15);
}

TEST_F(PickerDialTest, DialsAreDrawnAsTheirTablesSay)
{
    Reports reports;
    // The three dials share one window and must not overlap, or a patch measured for one would
    // pick up another. The extra width leaves room for the white-balance strip, which ends at x
    // 380.
    Stage stage({420, 400});
    auto* shutter = kiplo::testing::placeControl<KSlider>(stage, reports, QRect(20, 100, 55, 200));
    auto* iso = new IsoSlider(stage.host());
    iso->setFrame(QRect(110, 10, 200, 80));
    auto* wb = new WbSlider(stage.host());
    wb->setFrame(QRect(40, 340, 340, 25));
    ASSERT_TRUE(stage.show());
    wb->finishAnimations();
    const QImage image = kiplo::testing::paintedWindow(stage.host());

    using kiplo::testing::meanColor;
    // The red centre mark, and "1 / 4" in white right of it.
    const auto mark = meanColor(image, QRect(21, 199, 20, 2));
    EXPECT_GT(mark.r, 180);
    EXPECT_LT(mark.g, 60);
    EXPECT_EQ(shutter->labelText(), "1 / 4");
    // This patch is the bare window. It starts at x 150, just past the end of the shutter label at
    // 148, and lies below the ISO dial. The brightness checks that follow are relative to it.
    const double ground = meanColor(image, QRect(150, 150, 40, 40)).luma();
    EXPECT_GT(meanColor(image, QRect(48, 192, 40, 16)).luma(), ground + 15);
    // Ticks below the mark (the later rows), none above it (row 0 is at the centre).
    EXPECT_GT(meanColor(image, QRect(20, 210, 12, 90)).luma(), ground + 8);
    EXPECT_LT(meanColor(image, QRect(20, 110, 12, 80)).luma(), ground + 1);
    // "ISO 200" at the centre over its faint box, "ISO 100" and "ISO 300" beside it.
    EXPECT_GT(meanColor(image, QRect(180, 28, 60, 14)).luma(), ground + 15);
    EXPECT_GT(meanColor(image, QRect(115, 28, 50, 14)).luma(), ground + 15);
    EXPECT_GT(meanColor(image, QRect(255, 28, 50, 14)).luma(), ground + 15);
    EXPECT_LT(meanColor(image, QRect(176, 20, 68, 4)).luma(), ground - 0.5) << "the box, darker above the text";
    // The box is the surface colour (33) at a fifth over the ground.
    EXPECT_NEAR(meanColor(image, QRect(176, 20, 68, 4)).luma(), 0.8 * ground + 0.2 * 33, 1.0);
    // The white-balance dial: a blue end and a yellow end, each at half strength at rest.
    const auto blue = meanColor(image, QRect(41, 342, 8, 21));
    const auto yellow = meanColor(image, QRect(371, 342, 8, 21));
    EXPECT_GT(blue.b, blue.r + 60);
    EXPECT_GT(yellow.r, yellow.b + 40);
    EXPECT_GT(yellow.g, yellow.b + 40);
    // (Over a grey ground and white ticks the channels' differences are the box's alone.)
    EXPECT_NEAR(blue.b - blue.r, 0.5 * (0xFF - 0x3E), 3);
    EXPECT_NEAR(blue.g - blue.r, 0.5 * (0xBA - 0x3E), 3);
}

TEST_F(PickerDialTest, ZoomStepDialShowsItsStepAndGrowsItsLabelWhileHeld)
{
    Reports reports;
    Stage stage;
    auto* dial = new ZoomSlider2(stage.host());
    dial->delegate = &reports;
    // A key other than the default shows that the reports carry the dial's own key. It is set
    // before the frame, so that layout reports would carry it too.
    dial->delegateKey = 3;
    dial->setFrame(QRect(50, 50, 100, 120));
    ASSERT_TRUE(stage.show());
    EXPECT_EQ(dial->labelText(), "1.0 x");
    kiplo::testing::press(stage.host(), {70, 110});
    kiplo::testing::moveTo(stage.host(), {70, 95});
    kiplo::testing::moveTo(stage.host(), {70, 88});
    EXPECT_EQ(dial->labelAnimation(), AnimationCurve::easeIn(0.2));
    dial->finishAnimations();
    EXPECT_DOUBLE_EQ(dial->labelScale(), 1.2);
    EXPECT_DOUBLE_EQ(dial->feedbackScale(), 1.0) << "only the label grows";
    kiplo::testing::release(stage.host(), {70, 88});
    EXPECT_EQ(dial->labelAnimation(), AnimationCurve::easeOut(0.2));
    dial->finishAnimations();
    EXPECT_DOUBLE_EQ(dial->labelScale(), 1.0);
    EXPECT_EQ(dial->labelText(), "1.1 x");
    // The step is compared exactly, so the dial must hand out the table's own 1.1. Adding 0.1 to
    // 1.1 in double gives 1.2000000000000002, which would fail against the 1.2 below.
    EXPECT_EQ(reports.zoomSteps.back(), std::make_pair(3, 1.1));
    // The third notch finds no further row: 1.3 is the last step and stays selected.
    for (double step : {1.2, 1.3, 1.3}) {
        kiplo::testing::wheel(stage.host(), {70, 110}, {0, -120});
        dial->finishAnimations();
        EXPECT_EQ(reports.zoomSteps.back(), std::make_pair(3, step));
    }
}

TEST_F(PickerDialTest, EachDialCoversItsFrameAndWhatItDrawsPastIt)
{
    // Placed by its frame, a dial's widget grows by what it draws outside it (labels, a dial
    // scaled while dragged, lit end boxes); a geometry set directly is the frame itself.
    Stage stage;
    struct Case {
        const char* name;
        controls::InsetControl* control;
        QRect frame;
        QMargins margins;
    };
    // The margins are the overhang rounded up to whole points. For the shutter dial, the centre is
    // 27.5, so the left end at -1 moves to -6.7 and gives 7, while the right end at 128 moves to
    // 148.1, which is 93.1 past the width of 55 and gives 94. For zoom steps the label spans 20 to
    // 100 and grows to 12 to 108, so it passes the right edge by 8 and the left not at all.
    const Case cases[] = {
        // The mark starts at −1 and the label runs to x 128; all grow by a fifth about the centre.
        {"shutter", new KSlider(stage.host()), {20, 100, 55, 200}, {7, 20, 94, 20}},
        // The labels reach 10 past each end; all grow by 0.15 about the centre.
        {"ISO", new IsoSlider(stage.host()), {110, 10, 200, 80}, {27, 6, 27, 6}},
        // The lit boxes are 12 × 30.
        {"white balance", new WbSlider(stage.host()), {40, 340, 340, 25}, {1, 3, 1, 3}},
        // The 80-point label from x 20 grows by a fifth about its centre.
        {"zoom steps", new ZoomSlider2(stage.host()), {50, 50, 100, 120}, {0, 12, 8, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.control->setFrame(c.frame);
        EXPECT_EQ(c.control->frame(), c.frame);
        // The widget is larger than the frame it was given, and the content is shifted by the left
        // and top margins so that the dial still appears exactly at that frame.
        EXPECT_EQ(c.control->geometry(), c.frame.marginsAdded(c.margins));
        EXPECT_EQ(c.control->content().topLeft(), QPointF(c.margins.left(), c.margins.top()));
        // Runs after setFrame on purpose: the margins from before must be dropped, or the frame
        // read back would be smaller than the geometry.
        c.control->setGeometry(c.frame);
        EXPECT_EQ(c.control->frame(), c.frame);
        EXPECT_EQ(c.control->content(), QRectF(QPointF(0, 0), c.frame.size()));
    }
}
