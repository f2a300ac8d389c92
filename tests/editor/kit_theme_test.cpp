// The editors' palette, the tab titles and the panel arithmetic shared by every panel.

#include "editor/kit/EditorPanel.h"
#include "editor/kit/VRXEffectCategory.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace kiplo;

// Checks the small rules the editor panels share: palette colours, fonts, tab titles, hex parsing,
// value labels and the mapping between a stored fraction and a ruler step. Several of the tests
// walk a table of literal inputs and expected results, so a new case is usually one more row. The
// last test joins the pieces: it builds a step ruler around a local step and a report callback,
// then compares its cells, label and reported fraction with the same rules.
TEST(EditorTheme, ColoursAreTheirHexValuesMadeOnceForEveryThread)
{
    struct Case {
        const QColor& (*member)();
        const char* hex;
    };
    const Case cases[] = {
        {&KiploUITheme::red, "E20912"},        {&KiploUITheme::amber, "F3AD3D"},   {&KiploUITheme::brick, "AF3026"},
        {&KiploUITheme::yellow, "F3C11B"},     {&KiploUITheme::background, "121212"},
        {&KiploUITheme::surface, "212121"},    {&KiploUITheme::surfaceDark, "171717"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.member(), colorHex(c.hex));
        EXPECT_EQ(c.member().alphaF(), 1.0f);
    }
    const QColor blue = KiploUITheme::translucentBlue();
    EXPECT_EQ(blue.red(), 0);
    EXPECT_EQ(blue.green(), 122);
    EXPECT_EQ(blue.blue(), 255);
    // alphaF() comes back from QColor's 16-bit storage in single precision, so it is compared with
    // a tolerance, not with the double 0.6.
    EXPECT_NEAR(blue.alphaF(), 0.6, 1e-4);

    // First touched from several threads at once: every caller gets the one value.
    std::vector<const QColor*> seen(8);
    std::vector<std::thread> threads;
    // The vector is sized beforehand and each thread writes only its own slot, so no lock is
    // needed. i is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &KiploUITheme::surfaceDark(); });
    for (auto& t : threads)
        t.join();
    // Addresses are compared, not colours: two equal colours built separately would fail here.
    for (const QColor* c : seen)
        EXPECT_EQ(c, &KiploUITheme::surfaceDark());
}

TEST(EditorTheme, TheInterfaceFontKeepsItsSize)
{
    // QFont::pixelSize() is -1 for a font set up in points, so these checks also hold the sizes to
    // pixels.
    EXPECT_EQ(KiploUITheme::font(14).pixelSize(), 14);
    EXPECT_EQ(KiploUITheme::font(14).family(), KiploViewTheme::font(14).family());
    EXPECT_EQ(KiploUITheme::typewriterFont(17).pixelSize(), 17);
}

TEST(EditorTheme, TabTitlesParseOnlyExactly)
{
    struct Case {
        const char* text;
        std::optional<VRXEffectCategory> category;
    };
    const Case cases[] = {
        {"Frame", VRXEffectCategory::frame}, {"Filter", VRXEffectCategory::filter},
        {"Overlay", VRXEffectCategory::overlay}, {"frame", std::nullopt}, {"filter", std::nullopt},
        {"Frames", std::nullopt}, {"", std::nullopt}, {" Frame", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectCategoryFromRawValue(c.text), c.category) << '"' << c.text << '"';
    // Tab order, each title read back to its tab.
    const char* order[] = {"Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay"};
    // The bound comes from allEffectCategories() while order holds seven titles, so a new category
    // needs its title here too.
    for (size_t i = 0; i < allEffectCategories().size(); ++i) {
        EXPECT_EQ(rawValue(allEffectCategories()[i]), order[i]);
        EXPECT_EQ(effectCategoryFromRawValue(order[i]), allEffectCategories()[i]);
    }
}

TEST(EditorTheme, HexCodesAreReadByTheirLength)
{
    struct Case {
        const char* text;
        QColor colour;
    };
    // Six digits are red, green, blue. Three are doubled, so F0A is FF, 00, AA. Eight begin with
    // alpha, so 80 gives 128. White space and # are dropped at the ends; a wrong length, a non-hex
    // digit or an inner space gives opaque black.
    const Case cases[] = {
        {"242424", QColor(0x24, 0x24, 0x24)}, {" #242424\n", QColor(0x24, 0x24, 0x24)},
        {"F0A", QColor(255, 0, 170)},         {"80FF0000", QColor(255, 0, 0, 128)},
        {"12345", QColor(0, 0, 0)},           {"zzzzzz", QColor(0, 0, 0)},
        {"#24 2424", QColor(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorHexCode(c.text).rgba(), c.colour.rgba()) << '"' << c.text << '"';
}

TEST(PanelRules, ValueTextWritesAValueOfItsRange)
{
    struct Case {
        double value, lo, hi;
        const char* text;
    };
    // Narrow ranges keep up to two decimals and drop the leading zero of positive values only: .5
    // but -0.5. The 0..10 and 0..100 ranges give whole numbers. Whatever rounds to zero is "0",
    // never "-0".
    const Case cases[] = {
        {0, -1, 1, "0"},     {0.5, -1, 1, ".5"},   {-0.5, -1, 1, "-0.5"}, {0.05, -1, 1, ".05"},
        {1, -1, 1, "1"},     {-1, -1, 1, "-1"},    {0.25, -1, 1, ".25"},  {0.3, 0, 1, ".3"},
        {0.001, -1, 1, "0"}, {-0.001, -1, 1, "0"}, {0.004, 0, 1, "0"},    {0.006, 0, 1, ".01"},
        {50, 0, 100, "50"},  {100, 0, 100, "100"}, {0.4, 0, 100, "0"},    {-0.4, 0, 100, "0"},
        {10, 0, 10, "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueText(c.value, c.lo, c.hi), QString::fromUtf8(c.text)) << c.value << " in " << c.lo << ".." << c.hi;
    // The ruler's label is the same rule on the value its step stands for.
    EXPECT_EQ(IntensityControl_horizon::formattedValue(13 * 0.05, -1, 1), valueText(0.3, -1, 1));
}

TEST(PanelRules, AStoredFractionOpensTheRulerOnItsNearestStep)
{
    struct Case {
        double value;
        int step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Steps are twentieths: 0.72 × 20 = 14.4 gives 14, 0.73 × 20 = 14.6 gives 15. Values out of
    // range stop at 0 or 20 and NaN opens on 0; the limits must apply before the conversion to
    // int, which is undefined for 1e300 or infinity.
    const Case cases[] = {{0.7, 14},  {0.72, 14}, {0.73, 15}, {1.0, 20}, {0, 0},    {0.025, 1}, {0.35, 7},
                          {1e300, 20}, {-3, 0},   {nan, 0},   {inf, 20}, {-inf, 0}, {1.02, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(stepFromFraction(c.value), c.step) << c.value;
    // A reported step is written as step / 20, unchanged.
    EXPECT_EQ(fractionOfStep(7), 0.35);
    EXPECT_EQ(fractionOfStep(0), 0.0);
    EXPECT_EQ(fractionOfStep(20), 1.0);
}

TEST(PanelRules, TheStepRulerIsTheEditorsTwentyOneSteps)
{
    int step = 3;
    std::vector<double> reports;
    // The binding and the callback hold references to step and reports, so both are declared
    // before the widget's owner and outlive it.
    const StepRuler r = makeStepRuler(Binding<int>([&] { return step; }, [&](const int& s) { step = s; }),
                                      [&](double f) { reports.push_back(f); }, {60, -1, 1});
    std::unique_ptr<QWidget> owner(r.frame);
    EXPECT_EQ(r.frame->maximumHeight(), 60);
    EXPECT_EQ(r.frame->minimumHeight(), 60);
    EXPECT_EQ(r.ruler->items().size(), 21u);
    EXPECT_EQ(r.ruler->items().back(), 20);
    EXPECT_EQ(r.ruler->cellWidth, 60);
    EXPECT_EQ(r.ruler->spacing, 0);
    EXPECT_FALSE(r.ruler->liveUpdate());
    EXPECT_EQ(r.ruler->intensity(), 0.7);
    // Step 3 on -1..1 is -1 + 2 × 3 / 20 = -0.7.
    EXPECT_EQ(r.ruler->labelText(), "-0.7");
    r.ruler->handleValueChanged(13);
    ASSERT_EQ(reports.size(), 1u);
    // The report is the 0..1 fraction, 0.65, not the 0.3 that step 13 means on -1..1.
    EXPECT_EQ(reports[0], 13 / 20.0);
}
