// What each panel shows when it comes on screen: the processor's stored values, including the
// values a hand-edited settings file may hold.

#include "editor/panels/EffectPanels.h"
#include "editor/panels/KiploEditSettingView.h"
#include "editor/panels/KiploEffectAdjustView.h"
#include "editor/panels/KiploFrameSettingView.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/KiploPrintSettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "editor_test_support.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "film/FilmCatalogue.h"
#include "ui/controls/IntensityControl.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Opens panels over stored settings and checks what they show, and that opening them leaves the
// stored values as they were. The order is fixed: values go into the store, then the manager is
// made, then shown() takes ownership of the new panel, casts it to its real type and shows it,
// after which its selections can be read. Events are pumped before a test looks for writes, so
// that late ones are caught too. The tables hold ordinary values next to ones no control could
// produce, such as 1e300 or an index far past its list.
template <class Panel>
std::unique_ptr<Panel> shown(EditorPanel* made)
{
    std::unique_ptr<Panel> panel(dynamic_cast<Panel*>(made));
    EXPECT_TRUE(panel);
    EXPECT_TRUE(showWindow(panel.get(), QSize(240, 420)));
    return panel;
}

} // namespace

TEST(PanelSync, NothingStoredShowsTheDefaultsAndWritesNothing)
{
    ManagerFixture<> f;
    VRXEffectManager& m = f.make();
    auto filter = shown<KiploFilterSettingView>(makeEffectPanel(VRXEffectCategory::filter, m));
    EXPECT_EQ(filter->selectedPresetIndex.value(), 0);
    EXPECT_EQ(filter->label(0), "Nature");
    // Step 20 of 20: with nothing stored, a film applies at full strength.
    EXPECT_EQ(filter->selectedIntensityIndex.value(), 20);
    auto cinema = shown<KiploCinemaSettingView>(makeEffectPanel(VRXEffectCategory::cinema, m));
    // The label is looked up through the selected index, so "Original" is not tied to a place in
    // the list.
    EXPECT_EQ(cinema->label(cinema->selectedPresetIndex.value()), "Original");
    EXPECT_EQ(cinema->selectedIntensityIndex.value(), 20);
    auto effect = shown<KiploEffectAdjustView>(makeEffectPanel(VRXEffectCategory::effect, m));
    for (auto row : {KiploEffectAdjustView::grain, KiploEffectAdjustView::bloom, KiploEffectAdjustView::vignette})
        EXPECT_EQ(effect->ruler(row)->labelText(), "0");
    auto edit = shown<KiploEditSettingView>(makeEffectPanel(VRXEffectCategory::edit, m));
    EXPECT_EQ(edit->selectedControlIndex.value(), 0);
    EXPECT_EQ(edit->controls()[0]->name, "Exposure");
    // Exposure runs from -1 to 1, so its zero is the middle step, 10, not step 0.
    EXPECT_EQ(edit->selectedIntensityIndex.value(), 10);
    EXPECT_EQ(edit->ruler()->labelText(), "0");
    auto print = shown<KiploPrintSettingView>(makeEffectPanel(VRXEffectCategory::print, m));
    EXPECT_EQ(print->selectedEffectIndex.value(), 0);
    auto overlay = shown<KiploOverlaySettingView>(makeEffectPanel(VRXEffectCategory::overlay, m));
    EXPECT_EQ(overlay->selectedOverlayIndex.value(), -1);
    // Step 14 is 14 / 20 = 0.7; unlike the film panels, the overlay does not start at full
    // strength.
    EXPECT_EQ(overlay->selectedIntensityIndex.value(), 14);
    auto frame = shown<KiploFrameSettingView>(makeEffectPanel(VRXEffectCategory::frame, m));
    EXPECT_EQ(frame->selectedRatioIndex.value(), 0);
    EXPECT_EQ(frame->selectedBackgroundColor.value(), QColor(Qt::white));

    pumpEvents();
    // Only the edit panel's sync writes: it remembers its adjustment again, which the processor
    // stores and announces like any other change.
    EXPECT_EQ(f.reprocessMarks, 1);
    EXPECT_EQ(ManagerFixture<>::stored("vrx_basic.currentControlIndex"), Value(0));
    // The keys must be absent, not merely hold the defaults: a panel that stored what it had just
    // read would fail here.
    for (const char* key : {"vrx_filter.preset", "vrx_filter.intensity", "vrx_cinema.preset", "vrx_effect.grain",
                            "vrx_print.selectedEffect", "vrx_overlay.overlayIndex", "vrx_frame.ratio",
                            "vrx_frame.backgroundColor.blue"})
        EXPECT_FALSE(ManagerFixture<>::stored(key)) << key;
}

TEST(PanelSync, StoredPresetsAreFoundByTheirExactName)
{
    const auto& series = FilmSeriesList::allSeries();
    ASSERT_GE(series.size(), 2u);
    // The last film of the second series shows that the search goes through the catalogue beyond
    // the defaults and the first series.
    const std::string seriesFilm = series[1]->filmname.back();
    struct Case {
        VRXEffectCategory tab;
        Value preset;
        std::optional<std::string> label; // none: the first cell
    };
    // A difference in case, an unknown name and an empty name all fall back to the first cell.
    // NAGATIVE is spelled as it is stored and shown; changing the spelling in one place would lose
    // the match.
    const Case cases[] = {
        {VRXEffectCategory::filter, "KD Gold 200.jpg", "KD Gold 200"},
        {VRXEffectCategory::filter, Value(seriesFilm), KiploFilterSettingView::presetLabel(seriesFilm)},
        {VRXEffectCategory::filter, "kd gold 200.jpg", std::nullopt},
        {VRXEffectCategory::filter, "Missing.jpg", std::nullopt},
        {VRXEffectCategory::cinema, "LALA", "LALA"},
        {VRXEffectCategory::cinema, "day", std::nullopt},
        {VRXEffectCategory::cinema, "", std::nullopt},
        {VRXEffectCategory::cinema, "NAGATIVE", "NAGATIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.describe());
        const std::string key = c.tab == VRXEffectCategory::filter ? "vrx_filter.preset" : "vrx_cinema.preset";
        ManagerFixture<>::store(key, c.preset);
        ManagerFixture<> f;
        auto panel = shown<PresetListPanel>(makeEffectPanel(c.tab, f.make()));
        const int index = panel->selectedPresetIndex.value();
        EXPECT_EQ(panel->label(index).toStdString(), c.label.value_or(panel->label(0).toStdString()));
        if (!c.label) {
            // The index is checked as well, because a later cell with the same label would satisfy
            // the check above.
            EXPECT_EQ(index, 0);
        }
        panel->list()->finishAnimations();
        if (index > 3) { // a cell further down the list is scrolled to the centre, or as near as the list goes
            const RollingScrollView* list = panel->list();
            // More than half a point short of the end, the list had room to centre the cell.
            // Otherwise it has run out of travel and the cell stays below the middle.
            if (list->scrollOffset() < list->maxScrollOffset() - 0.5) {
                EXPECT_NEAR(list->itemFrame(index).center().y(), list->height() / 2.0, 1);
            } else {
                EXPECT_GT(list->itemFrame(index).center().y(), list->height() / 2.0);
            }
            EXPECT_GT(list->scrollOffset(), 0);
        }
        pumpEvents();
        EXPECT_EQ(ManagerFixture<>::stored(key), c.preset); // kept until a tap
    }
    // The series films follow the 18 defaults, catalogue order.
    const auto films = KiploFilterSettingView::filmList();
    // The total is added up from the catalogue, so new films do not break the test; only a change
    // in the number of defaults does.
    EXPECT_EQ(films.size(), 18 + [&] {
        size_t n = 0;
        for (const auto& s : series)
            n += s->filmname.size();
        return n;
    }());
    EXPECT_EQ(films[18], series[0]->filmname.front());
    EXPECT_EQ(films.back(), series.back()->filmname.back());
}

TEST(PanelSync, StoredFractionsOpenTheRulersOnTheirSteps)
{
    struct Case {
        double value;
        int roundedStep; // the fraction panels
        int cutStep;     // the overlay panel: × 20 in single precision, cut
    };
    // 0.73 separates the two rules: 0.73 × 20 = 14.6 rounds to 15 but is cut to 14. 0.7 and 0.05
    // make sure the cut does not lose a step to single precision. 1e300 is too large for a float
    // and -5 lies below the range, yet they end on 20 and 0.
    const Case cases[] = {{0.7, 14, 14},   {0.73, 15, 14}, {0.72, 14, 14},
                          {1.0, 20, 20},   {1e300, 20, 20}, {-5, 0, 0}, {0.05, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // One value goes to three panels, so each row compares rounding and cutting on the same
        // input.
        ManagerFixture<>::store("vrx_cinema.intensity", c.value);
        ManagerFixture<>::store("vrx_effect.vignette", c.value);
        ManagerFixture<>::store("vrx_overlay.intensity", c.value);
        ManagerFixture<> f;
        VRXEffectManager& m = f.make();
        auto cinema = shown<KiploCinemaSettingView>(makeEffectPanel(VRXEffectCategory::cinema, m));
        EXPECT_EQ(cinema->selectedIntensityIndex.value(), c.roundedStep);
        auto effect = shown<KiploEffectAdjustView>(makeEffectPanel(VRXEffectCategory::effect, m));
        EXPECT_EQ(effect->selectedIndex_vignette.value(), c.roundedStep);
        auto overlay = shown<KiploOverlaySettingView>(makeEffectPanel(VRXEffectCategory::overlay, m));
        EXPECT_EQ(overlay->selectedIntensityIndex.value(), c.cutStep);
    }
}

TEST(PanelSync, TheRememberedAdjustmentOpensOnTheStepOfItsValue)
{
    struct Case {
        int control;
        const char* name;
        double value;
        int step;
        const char* label;
    };
    // The step depends on the adjustment's range. Highlight runs 0..1, so 0.5 is step 10; exposure
    // runs -1..1, so -0.25 is (-0.25 + 1) × 10 = 7.5, rounded to 8. The label is written from the
    // step, not from the stored value: step 8 reads -1 + 0.8 = -0.2, and contrast 0.33 reads .3.
    const Case cases[] = {
        {4, "highlight", 0.5, 10, ".5"}, {9, "noise", 0, 0, "0"},   {2, "contrast", 0.33, 13, ".3"},
        {0, "exposure", -0.25, 8, "-0.2"}, {0, "exposure", 1, 20, "1"}, {1, "brightness", -1, 0, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerFixture<>::store("vrx_basic.currentControlIndex", c.control);
        ManagerFixture<>::store(std::string("vrx_basic.") + c.name, c.value);
        ManagerFixture<> f;
        // The capture starts before the panel is made because the line it looks for is logged
        // while the panel opens.
        LogCapture log;
        auto edit = shown<KiploEditSettingView>(makeEffectPanel(VRXEffectCategory::edit, f.make()));
        EXPECT_EQ(edit->selectedControlIndex.value(), c.control);
        EXPECT_EQ(edit->selectedIntensityIndex.value(), c.step);
        EXPECT_EQ(edit->ruler()->labelText(), c.label);
        EXPECT_TRUE(log.contains("selectedIntensityIndex: " + std::to_string(c.step)));
        // The next rows share the store, so this value is removed; the control index needs no
        // removal, as each row overwrites it. UserDefaults is addressed directly here and needs
        // the full key, with the prefix that store() is not given.
        UserDefaults::standard().set(std::string("com.kiplo.effect.vrx_basic.") + c.name, std::nullopt);
    }
}

TEST(PanelSync, IndicesOutsideTheListsHighlightNothingAndStay)
{
    ManagerFixture<>::store("vrx_print.selectedEffect", 25);
    ManagerFixture<>::store("vrx_overlay.overlayIndex", 99999);
    ManagerFixture<>::store("vrx_frame.ratio", 9);
    ManagerFixture<>::store("vrx_basic.currentControlIndex", 12);
    ManagerFixture<> f;
    VRXEffectManager& m = f.make();
    auto print = shown<KiploPrintSettingView>(makeEffectPanel(VRXEffectCategory::print, m));
    EXPECT_EQ(print->selectedEffectIndex.value(), 25);
    auto overlay = shown<KiploOverlaySettingView>(makeEffectPanel(VRXEffectCategory::overlay, m));
    EXPECT_EQ(overlay->selectedOverlayIndex.value(), 99999);
    auto frame = shown<KiploFrameSettingView>(makeEffectPanel(VRXEffectCategory::frame, m));
    EXPECT_EQ(frame->selectedRatioIndex.value(), 9);
    // An index without a cell gives null, so callers have to check the result.
    EXPECT_FALSE(frame->ratioCell(9));
    auto edit = shown<KiploEditSettingView>(makeEffectPanel(VRXEffectCategory::edit, m));
    EXPECT_EQ(edit->selectedControlIndex.value(), 12);
    // No adjustment has index 12, so there is no range to build a ruler from and the value row is
    // left out.
    EXPECT_FALSE(edit->hasValueRow());
    pumpEvents();
    // The stored numbers must come back as they were, not pulled into the range of the lists.
    EXPECT_EQ(ManagerFixture<>::stored("vrx_print.selectedEffect"), Value(25));
    EXPECT_EQ(ManagerFixture<>::stored("vrx_overlay.overlayIndex"), Value(99999));
    EXPECT_EQ(ManagerFixture<>::stored("vrx_frame.ratio"), Value(9));
    EXPECT_EQ(ManagerFixture<>::stored("vrx_basic.currentControlIndex"), Value(12));
    EXPECT_EQ(f.reprocessMarks, 1); // the edit panel remembering 12 again
}

TEST(PanelSync, TheFramePanelOpensOnRatioWithTheStoredChoices)
{
    ManagerFixture<>::store("vrx_frame.ratio", 4);
    ManagerFixture<>::store("vrx_frame.padding", 2);
    ManagerFixture<>::store("vrx_frame.corner", 3);
    ManagerFixture<> f;
    VRXEffectManager& m = f.make();
    auto frame = shown<KiploFrameSettingView>(makeEffectPanel(VRXEffectCategory::frame, m));
    EXPECT_EQ(frame->selectedSetting.value(), KiploFrameSettingType::ratio);
    // Checked through the label, so the index must also lead to the right option. Using it as a
    // subscript is valid only because the stored values lie inside the lists.
    EXPECT_EQ(FrameSettingCell::ratioLabel(frame->ratioOptions[size_t(frame->selectedRatioIndex.value())]), "16:9");
    EXPECT_EQ(frame->selectedPaddingLevel.value(), 2);
    EXPECT_EQ(FrameCorner::label(frame->cornerOptions[size_t(frame->selectedCornerIndex.value())].cornerRadiusRatio),
              "3");
    // Left on the corner sub-panel, a panel built again opens on the ratio.
    const QWidget* ratioPanel = frame->shownSubPanel();
    frame->selectedSetting = KiploFrameSettingType::corner;
    // Each setting has a widget of its own, so comparing pointers is enough to see the switch.
    EXPECT_NE(frame->shownSubPanel(), ratioPanel);
    auto again = shown<KiploFrameSettingView>(makeEffectPanel(VRXEffectCategory::frame, m));
    EXPECT_EQ(again->selectedSetting.value(), KiploFrameSettingType::ratio);
    pumpEvents();
    // Opening on stored choices and switching sub-panels ask for no render, since neither changes
    // the picture.
    EXPECT_EQ(f.reprocessMarks, 0);
}
