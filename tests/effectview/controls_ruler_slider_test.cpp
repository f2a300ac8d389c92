// The editors' ruler sliders: value lists on the even grid, the texts of each kind, restoring a
// stored value (any number; anything else reads as 0.5), storing while scrolling after the first
// pick, one report with currentValue already new, the double tap, the label's turn, and the
// rulers as painted and driven by real events on a shown window.
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "platform/MotionProvider.h"
#include "platform/UserDefaults.h"
#include "ui/controls/WheelPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Reads currentValue during the report, which shows whether the slider updates itself before it
// tells its delegate. Without a slider NAN is noted, which equals nothing, so such a pair cannot
// match by accident.
struct Recorder : Kiplo_AdjustCommonSliderDelegate {
    Kiplo_AdjustCommonSlider* slider = nullptr;
    // Each report with the slider's currentValue at that moment.
    std::vector<std::pair<float, float>> reports;
    void sliderValueChanged(float value) override
    {
        reports.emplace_back(value, slider ? slider->currentValue() : NAN);
    }
};

UserDefaults& defaults() { return UserDefaults::standard(); }

// The editors are laid out for the desktop's rest: landscape left.
class RulerSlider : public ::testing::Test {
protected:
    void SetUp() override { MotionProvider::shared().setRestingOrientation(DeviceOrientation::landscapeLeft); }
};

// A ruler shown in a window, as a panel places one.
template <class Slider = Kiplo_AdjustCommonSlider>
struct Shown {
    QWidget window;
    Slider* slider;
    Recorder recorder;
    // The delegate is set before configure runs, so a range set there is already reported.
    // Configure in turn runs before the geometry is set and the window shown, because the key,
    // prefix, default and reversal have to be in place at the first layout.
    explicit Shown(SliderOrientation o = SliderOrientation::vertical, std::function<void(Slider&)> configure = {})
    {
        window.setStyleSheet(QStringLiteral("background: #101010;"));
        slider = new Slider(o, &window);
        recorder.slider = slider;
        slider->delegate = &recorder;
        if (configure)
            configure(*slider);
        slider->setGeometry(o == SliderOrientation::vertical ? QRect(40, 20, 60, 300) : QRect(20, 20, 300, 90));
    }
    bool show() { return showWindow(&window, QSize(360, 340)); }
    QPoint centre() const { return slider->geometry().center(); }
};

} // namespace

TEST_F(RulerSlider, ValueListsLieOnTheGrid)
{
    // The default list exists from construction, before any window or layout.
    Kiplo_AdjustCommonSlider base(SliderOrientation::vertical);
    ASSERT_EQ(base.sliderValues().size(), 21u) << "0 … 1 by 0.05 by default";
    EXPECT_EQ(base.sliderValues()[3], 0.15f);
    EXPECT_EQ(base.sliderValues().back(), 1.0f);

    struct Case {
        float lo, hi, step;
        std::vector<float> rows;
    };
    // The highest value ends the list even when the step misses it: from 0.3 by 0.3 come 0.6 and
    // 0.9, the next step would be 1.2, and 1 is added as a shorter last step.
    for (const Case& c : {Case{0.5f, 4, 0.5f, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}},
                          Case{0.3f, 1, 0.3f, {0.3f, 0.6f, 0.9f, 1}}}) {
        Kiplo_AdjustCommonSlider slider(SliderOrientation::vertical);
        slider.setRange(c.lo, c.hi, c.step);
        EXPECT_EQ(slider.sliderValues(), c.rows);
    }
    Kiplo_AdjustCustomSlider cinematic(SliderOrientation::horizontal);
    cinematic.setRange(-1, 1, 0.1f);
    ASSERT_EQ(cinematic.sliderValues().size(), 21u);
    // Compared exactly, because a sum of float steps from -1 could miss zero slightly.
    EXPECT_EQ(cinematic.sliderValues()[10], 0.0f);
    EXPECT_EQ(cinematic.sliderValues()[13], 0.3f);
    Kiplo_ToneSlider tone(SliderOrientation::vertical);
    tone.setRange(-1, 1, 0.1f);
    // This kind lists its highest value first, unlike the two kinds above, so a row number stands
    // for a different value here.
    EXPECT_EQ(tone.sliderValues().front(), 1.0f);
    EXPECT_EQ(tone.sliderValues().back(), -1.0f);
    EXPECT_EQ(tone.sliderValues()[10], 0.0f);
}

TEST_F(RulerSlider, InvalidRangesKeepTheListTheBaseSaysSo)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float lo, hi, step;
    };
    // The cases are an empty range, a zero step, an endless bound and a range that would need
    // 20001 rows. The last is well formed and is refused for its length.
    for (const Case& c : {Case{1, 1, 0.1f}, Case{0, 1, 0}, Case{0, inf, 0.1f}, Case{0, 20000, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.lo << " … " << c.hi << " by " << c.step);
        Kiplo_AdjustCommonSlider base(SliderOrientation::vertical);
        // The key is set before the refused call, so a value stored by mistake would be found
        // below.
        base.saveKey = "rulerKey";
        LogCapture log;
        base.setRange(c.lo, c.hi, c.step);
        EXPECT_EQ(base.sliderValues(), Kiplo_AdjustCommonSlider::defaultValues());
        EXPECT_TRUE(log.contains("잘못된 범위 또는 스텝 값입니다."));
        EXPECT_FALSE(defaults().contains("rulerKey"));
        Kiplo_AdjustCustomSlider custom(SliderOrientation::vertical);
        // A second capture is opened after the base kind has logged its message, so that the check
        // for silence covers the custom kind alone.
        LogCapture quiet;
        custom.setRange(c.lo, c.hi, c.step);
        EXPECT_EQ(custom.sliderValues(), Kiplo_AdjustCommonSlider::defaultValues());
        EXPECT_TRUE(quiet.lines().empty()) << "the signed kinds say nothing";
    }
}

TEST_F(RulerSlider, SetRangeStoresTheFirstValueAndTellsTheDelegateTheCustomKindsDoNot)
{
    Recorder recorder;
    Kiplo_AdjustCommonSlider base(SliderOrientation::horizontal);
    base.delegate = &recorder;
    base.saveKey = "speedKey";
    LogCapture log;
    // Setting a range on the base kind is more than building a list: it also writes the first
    // value under saveKey, reports it and puts it in the label. A caller who wants to keep a
    // stored value has to allow for this.
    base.setRange(0.5f, 4, 0.5f);
    EXPECT_EQ(defaults().optionalDouble("speedKey"), 0.5);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].first, 0.5f);
    // The label is the prefix, a space and the value's text. With no prefix the space stays in
    // front.
    EXPECT_EQ(base.labelText(), " .5");
    EXPECT_TRUE(log.contains("sliderValues : [0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0]"));

    Kiplo_AdjustCustomSlider custom(SliderOrientation::horizontal);
    custom.delegate = &recorder;
    custom.saveKey = "vintageKey";
    // The custom kind shares the recorder, so a count still at 1 proves that it reported nothing.
    custom.setRange(-1, 1, 0.5f);
    EXPECT_FALSE(defaults().contains("vintageKey"));
    EXPECT_EQ(recorder.reports.size(), 1u);
    EXPECT_TRUE(log.contains("self.sliderValues : [-1.0, -0.5, 0.0, 0.5, 1.0]"));
}

TEST_F(RulerSlider, TextsOfEachKind)
{
    struct Case {
        float value;
        const char* base;
        const char* custom;
    };
    Kiplo_AdjustCommonSlider base(SliderOrientation::vertical);
    Kiplo_AdjustCustomSlider custom(SliderOrientation::vertical);
    // The base kind keeps two decimals where the custom kind rounds to one: 0.37 gives ".37" and
    // ".4", and 0.05 gives ".05" and ".1". Both drop the zero before the point, except that the
    // custom kind writes zero itself as "0.0".
    for (const Case& c : {Case{0.5f, ".5", ".5"}, Case{0.05f, ".05", ".1"}, Case{0, ".0", "0.0"}, Case{1, "1.0", "1.0"},
                          Case{0.37f, ".37", ".4"}, Case{-1, "-1.0", "-1.0"}, Case{-0.3f, "-.3", "-.3"}}) {
        EXPECT_EQ(base.valueText(c.value), c.base) << c.value;
        EXPECT_EQ(custom.valueText(c.value), c.custom) << c.value;
    }
    Kiplo_AdjustSpeedSlider speed(SliderOrientation::horizontal);
    LogCapture log;
    // The returned text has no unit; the "x" appears only in the log line written by the same
    // call.
    EXPECT_EQ(speed.valueText(1.5f), "1.5");
    EXPECT_TRUE(log.contains("1.5x"));

    // Without a wheel: the prefix alone, then the prefix and the value's plain text.
    Kiplo_AdjustCommonSlider grain(SliderOrientation::horizontal);
    Recorder recorder;
    grain.delegate = &recorder;
    grain.setPrefix("Grain");
    EXPECT_EQ(grain.labelText(), "Grain");
    grain.scrollToValue(0);
    // The value's plain text is used here, "0.0", and not the ".0" that valueText gives for zero.
    EXPECT_EQ(grain.labelText(), "Grain 0.0");
    EXPECT_EQ(grain.currentValue(), 0);
    EXPECT_TRUE(recorder.reports.empty()) << "no wheel: the delegate is not told";
}

TEST_F(RulerSlider, RestoringShowsTheStoredValueOnTheNearestListedRow)
{
    struct Case {
        const char* what;
        std::optional<Value> stored;
        // The value reported and written in the label, kept apart from the row because the two can
        // differ.
        float shown;
        int row;
        const char* label;
    };
    const Case cases[] = {
        {"a listed value", Value(0.25), 0.25f, 5, "Grain .25"},
        {"a value in no row", Value(0.37), 0.37f, 10, "Grain .37"},
        {"a whole number", Value(1), 1, 20, "Grain 1.0"},
        {"text", Value("abc"), 0.5f, 10, "Grain .5"},
        {"a Boolean", Value(true), 0.5f, 10, "Grain .5"},
        {"nothing", std::nullopt, 0.5f, 10, "Grain .5"},
        {"not a number", Value(std::nan("")), 0.5f, 10, "Grain .5"},
        {"endless", Value(std::numeric_limits<double>::infinity()), 0.5f, 10, "Grain .5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one key, so the case without a value has to remove what the case before
        // it stored.
        if (c.stored)
            defaults().set("grainKey", *c.stored);
        else
            defaults().removeObject("grainKey");
        Shown<> s(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) {
            // The key has to be known before the window is shown, because the stored value is read
            // when the slider is first laid out.
            r.saveKey = "grainKey";
            r.setPrefix("Grain");
        });
        ASSERT_TRUE(s.show());
        EXPECT_EQ(s.slider->selectedRow(), c.row);
        EXPECT_EQ(s.slider->labelText(), c.label);
        // A restore reports the value to the delegate but leaves currentValue at its initial 0, so
        // a host has to take the restored value from the report.
        EXPECT_EQ(s.slider->currentValue(), 0) << "not changed by a restore";
        ASSERT_EQ(s.recorder.reports.size(), 1u);
        EXPECT_EQ(s.recorder.reports[0].first, c.shown);
        const auto now = defaults().object("grainKey");
        // A missing key stays missing: the fallback of 0.5 is shown and reported but not written.
        ASSERT_EQ(now.has_value(), c.stored.has_value());
        if (now) {
            EXPECT_EQ(now->describe(), c.stored->describe()) << "the stored value is left as it was";
        }
    }
}

TEST_F(RulerSlider, APickStoresAndReportsOnceWithCurrentValueNew)
{
    // One of the log lines checked below comes after a delay, so time is moved by hand with
    // advance().
    useManualScheduler();
    Shown<> s(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) { r.saveKey = "pickKey"; });
    ASSERT_TRUE(s.show());
    s.slider->pickerView()->finishAnimations();
    // Nothing is stored under this key, so the slider starts at 0.5, which is row 10 of the
    // default list.
    ASSERT_EQ(s.slider->selectedRow(), 10);
    // Showing the slider has already made one report, which must not count as a pick.
    s.recorder.reports.clear();

    // Scrolling before the first pick stores nothing.
    press(&s.window, s.centre());
    // Up to the release this is only scrolling. Until a first row has been picked, the values
    // passing under the centre are neither stored nor reported.
    moveTo(&s.window, s.centre() - QPoint(0, 20));
    moveTo(&s.window, s.centre() - QPoint(0, 45));
    EXPECT_FALSE(defaults().contains("pickKey"));
    EXPECT_TRUE(s.recorder.reports.empty());
    LogCapture log;
    release(&s.window, s.centre() - QPoint(0, 45));
    // Three rows of 15 points further down the list.
    ASSERT_EQ(s.recorder.reports.size(), 1u) << "one report";
    EXPECT_EQ(s.recorder.reports[0], std::make_pair(0.65f, 0.65f)) << "currentValue already new";
    // The float is widened when stored, so the expected number is double(0.65f); the double 0.65
    // differs from it slightly.
    EXPECT_EQ(defaults().optionalDouble("pickKey"), double(0.65f));
    EXPECT_TRUE(s.slider->didSelected());
    EXPECT_EQ(s.slider->labelText(), " .65");
    EXPECT_TRUE(log.contains("Kiplo_AdjustCommonSlider didSelectRow : 13"));
    // The pick logs the row at once and the row with its value later, so this line is looked for
    // only after time has moved on.
    advance(1.0);
    EXPECT_TRUE(log.contains("Kiplo_AdjustCommonSlider selected row 13 : 0.65"));

    // After the first pick the wheel's value is stored while it turns; the delegate hears nothing.
    press(&s.window, s.centre());
    // Dragging down goes back up the list: 30 points are two rows, from 13 to 11, whose value is
    // 0.55. That is stored during the drag, while currentValue stays at 0.65, so the stored value
    // and currentValue may differ until the release.
    moveTo(&s.window, s.centre() + QPoint(0, 15));
    moveTo(&s.window, s.centre() + QPoint(0, 30));
    EXPECT_EQ(defaults().optionalDouble("pickKey"), double(0.55f));
    EXPECT_EQ(s.recorder.reports.size(), 1u);
    EXPECT_EQ(s.slider->currentValue(), 0.65f);
    release(&s.window, s.centre() + QPoint(0, 30));
    EXPECT_EQ(s.recorder.reports.size(), 2u);
}

TEST_F(RulerSlider, ADoubleTapReturnsToTheDefaultWithCurrentValueFirst)
{
    // The default 0.3 is row 6 of the list from 0 by 0.05.
    Shown<> s(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) { r.defaultValue = 0.3f; });
    ASSERT_TRUE(s.show());
    s.recorder.reports.clear();
    doubleClick(&s.window, s.centre());
    // Only the last report is checked, which leaves room for reports made by the single taps
    // within the double click.
    ASSERT_FALSE(s.recorder.reports.empty());
    EXPECT_EQ(s.recorder.reports.back(), std::make_pair(0.3f, 0.3f)) << "hosts rendering currentValue see the default";
    EXPECT_EQ(s.slider->selectedRow(), 6);
    EXPECT_EQ(s.slider->currentValue(), 0.3f);

    // A default in no row: logged, nothing changes.
    s.slider->defaultValue = 0.33f;
    LogCapture log;
    s.slider->resetToDefaultValue();
    EXPECT_TRUE(log.contains("지정된 기본값이 슬라이더 범위를 벗어났습니다."));
    EXPECT_EQ(s.slider->currentValue(), 0.3f);
}

TEST_F(RulerSlider, ReversedAtTheFirstLayoutOnly)
{
    Shown<> s(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) { r.reversedUI = true; });
    ASSERT_TRUE(s.show());
    EXPECT_EQ(s.slider->sliderValues().front(), 1.0f);
    s.slider->reversedUI = false;
    // The new size forces another layout, which shows that the order is settled at the first one
    // and that a later change of reversedUI has no effect on it.
    s.slider->resize(60, 280);
    EXPECT_EQ(s.slider->sliderValues().front(), 1.0f);
}

TEST_F(RulerSlider, TheLabelTurnsWithTheDevice)
{
    struct Case {
        DeviceOrientation orientation;
        double angle;
    };
    const double pi = std::numbers::pi;
    Shown<> s;
    ASSERT_TRUE(s.show());
    EXPECT_EQ(s.slider->labelRotation(), 0) << "the desktop rests in landscape left";
    // The order of the cases matters. An unknown orientation expects pi, the angle left by
    // landscapeRight just before it, so moving that case would change its result.
    for (const Case& c : {Case{DeviceOrientation::portrait, -pi / 2}, Case{DeviceOrientation::faceUp, -pi / 2},
                          Case{DeviceOrientation::portraitUpsideDown, pi / 2},
                          Case{DeviceOrientation::landscapeRight, pi}, Case{DeviceOrientation::unknown, pi},
                          Case{DeviceOrientation::landscapeLeft, 0}}) {
        MotionProvider::shared().setDeviceOrientation(c.orientation);
        pumpEvents();
        EXPECT_DOUBLE_EQ(s.slider->labelRotation(), c.angle) << int(c.orientation);
    }
    // The last case left the label at angle 0, so a turn to portrait that is wrongly followed
    // would show as -pi / 2.
    s.slider->autoRotateUI = false;
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    pumpEvents();
    EXPECT_EQ(s.slider->labelRotation(), 0);
}

TEST_F(RulerSlider, GeometryOfBothOrientations)
{
    Shown<> vertical(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) { r.valueTextAlignCenter = true; });
    ASSERT_TRUE(vertical.show());
    // The slider is 60 × 300. The picker is 30 wide and centred at x = 15, and it runs 40 points
    // past each end, which gives 300 + 80 = 380.
    EXPECT_EQ(vertical.slider->pickerFrame(), QRectF(15, -40, 30, 380));
    // A label of 34 × 24 centred on (30, 150) starts at (13, 138). Without the centred setting the
    // same label starts 25 points further left, at -12.
    EXPECT_EQ(vertical.slider->labelFrame(), QRectF(13, 138, 34, 24)) << "centred on the badge";
    Shown<> plain;
    ASSERT_TRUE(plain.show());
    EXPECT_EQ(plain.slider->labelFrame(), QRectF(-12, 138, 34, 24)) << "25 points left of the middle";
    Shown<> horizontal(SliderOrientation::horizontal);
    ASSERT_TRUE(horizontal.show());
    // The slider is 300 × 90, so the picker is 90 + 80 = 170 long and starts at (300 - 170) / 2 =
    // 65. Its middle is at y = 50, a little below the slider's own middle, 45.
    EXPECT_EQ(horizontal.slider->pickerFrame(), QRectF(65, 32.5, 170, 35)) << "as long as the slider is high, + 80";
    EXPECT_EQ(horizontal.slider->labelFrame(), QRectF(0, 0, 300, 40));
}

TEST_F(RulerSlider, PaintsTheRedBadgeAndTheToneBands)
{
    Shown<> badge(SliderOrientation::vertical, [](Kiplo_AdjustCommonSlider& r) {
        r.valueTextAlignCenter = true;
        r.setPrefix("");
    });
    ASSERT_TRUE(badge.show());
    const QImage shown = paintedWindow(&badge.window);
    const QPoint c = badge.centre();
    // The badge reaches 17 points left of the centre and 12 above it, so this patch lies just
    // inside its corner, away from the value in the middle.
    const auto corner = meanColor(shown, QRect(c.x() - 15, c.y() - 10, 3, 3));
    EXPECT_GT(corner.r, 190);
    EXPECT_LT(corner.g, 40) << "the theme's red";
    // Ticks below it (row 0 sits at the centre): a major tick every fifth row.
    int ticks = 0;
    // The count starts below the badge, which ends 12 points under the centre, and stops before
    // the slider's lower edge at 320. It adds up the pixels in the centre column that are clearly
    // brighter than the window's dark background, so one tick may count more than once.
    for (int y = c.y() + 20; y < 310; ++y)
        ticks += qGreen(shown.pixel(c.x(), y)) > 50;
    EXPECT_GT(ticks, 4);

    // The range is set before the first layout, so the wheel is built with the signed list.
    Shown<Kiplo_ToneSlider> tone(SliderOrientation::vertical, [](Kiplo_ToneSlider& r) { r.setRange(-1, 1, 0.1f); });
    ASSERT_TRUE(tone.show());
    const QImage bands = paintedWindow(&tone.window);
    const QPoint t = tone.centre();
    // The row at the centre holds 1.0 (the list starts at its maximum): the palette's last colour.
    const Rgba expected = VideoEditor_Filter_Temperature::paletteColor(tone.slider->sliderValues()[0]);
    // The patch lies 8 to 11 pixels right of the centre, within the centre row's band. The
    // palette's parts run from 0 to 1 and are scaled to 255 for the comparison; the tolerance of
    // 12 allows for small differences in painting.
    const auto band = meanColor(bands, QRect(t.x() + 8, t.y() - 1, 4, 2));
    EXPECT_NEAR(band.r, expected.r * 255, 12);
    EXPECT_NEAR(band.g, expected.g * 255, 12);
    EXPECT_NEAR(band.b, expected.b * 255, 12);
}
