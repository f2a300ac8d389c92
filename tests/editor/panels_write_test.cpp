// What each panel writes: the processor's stored values after taps, ruler releases and resets,
// and the reprocess marks they cause.

#include "editor/panels/EffectPanels.h"
#include "editor/panels/KiploEditSettingView.h"
#include "editor/panels/KiploEffectAdjustView.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/KiploPrintSettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "editor_test_support.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "engine/VRXEffectManager.h"
#include "ui/controls/IntensityControl.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The cast fails unless makeEffectPanel() gives the tab the expected class. The caller owns the
// panel, and the tests declare the fixture first, so a panel is destroyed before the manager it
// works on.
template <class Panel>
std::unique_ptr<Panel> panelOf(VRXEffectCategory tab, VRXEffectManager& manager)
{
    std::unique_ptr<Panel> panel(dynamic_cast<Panel*>(makeEffectPanel(tab, manager)));
    EXPECT_TRUE(panel);
    panel->resize(240, 420);
    panel->show();
    return panel;
}

// A ruler released on `step`: the step bound, then the fraction reported.
void release(IntensityControl_horizon* ruler, Published<int>& bound, int step)
{
    bound = step;
    // The ruler has steps 0 to 20 and reports step / 20, so step 7 is stored as 0.35 and step 20
    // as 1.0. A panel whose values start below zero still has to map this fraction into its own
    // range.
    ruler->handleValueChanged(step);
}

using Photo = ManagerFixture<VRXEffectManager_Photo>;

} // namespace

TEST(PanelWrites, TapsWriteTheTappedPresetAndRulersTheirFraction)
{
    Photo f;
    VRXEffectManager& m = f.make();
    auto filter = panelOf<KiploFilterSettingView>(VRXEffectCategory::filter, m);
    filter->selectPreset(7);
    release(filter->ruler(), filter->selectedIntensityIndex, 7);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_filter.preset"), Value("KD Portra 400.jpg"));
    EXPECT_EQ(Photo::stored("vrx_filter.intensity"), Value(0.35));
    filter->selectPreset(0); // "Nature": the filter goes off, the ruler keeps its step
    pumpEvents();
    // The intensity is still 0.35 here, so the preset alone decides that the filter is off.
    EXPECT_EQ(Photo::stored("vrx_filter.preset"), Value("Nature.png"));
    EXPECT_FALSE(m.filterProcessor.hasEffect());
    EXPECT_EQ(filter->selectedIntensityIndex.value(), 7);

    auto cinema = panelOf<KiploCinemaSettingView>(VRXEffectCategory::cinema, m);
    cinema->selectPreset(12);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_cinema.preset"), Value("90's Cam"));
    EXPECT_TRUE(m.cinemaProcessor.hasEffect());
    cinema->selectPreset(0);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_cinema.preset"), Value("Original"));
    EXPECT_FALSE(m.cinemaProcessor.hasEffect());
    // The selected cell again writes again.
    const int marks = f.reprocessMarks;
    // Preset 0 is already stored, so the stored value cannot show a second write. The mark count
    // can, which is why it is read just before the tap.
    cinema->selectPreset(0);
    pumpEvents();
    EXPECT_EQ(f.reprocessMarks, marks + 1);
    release(cinema->ruler(), cinema->selectedIntensityIndex, 0);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_cinema.intensity"), Value(0.0));
}

TEST(PanelWrites, AnEffectRulerWritesOnlyItsRow)
{
    // Stored before make(), so that the new manager starts from it. On the ruler 0.42 is 8.4
    // steps, which opens on step 8.
    Photo::store("vrx_effect.vignette", 0.42);
    Photo f;
    VRXEffectManager& m = f.make();
    auto effect = panelOf<KiploEffectAdjustView>(VRXEffectCategory::effect, m);
    EXPECT_EQ(effect->selectedIndex_vignette.value(), 8);
    release(effect->ruler(KiploEffectAdjustView::bloom), effect->selectedIndex_bloom, 6);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_effect.bloom"), Value(0.3));
    // A row nobody has moved has no stored value at all, not even a default one.
    EXPECT_FALSE(Photo::stored("vrx_effect.grain"));
    // Opening on step 8 must not round the stored value to that step's 0.4.
    EXPECT_EQ(Photo::stored("vrx_effect.vignette"), Value(0.42)); // until its own ruler reports
    // The release is the only source of a mark: opening the panel with a stored vignette adds
    // none.
    EXPECT_EQ(f.reprocessMarks, 1);
    EXPECT_EQ(effect->ruler(KiploEffectAdjustView::bloom)->labelText(), ".3");
}

TEST(PanelWrites, AdjustmentsMapStepsIntoTheirRangeAndResetToZero)
{
    Photo f;
    VRXEffectManager& m = f.make();
    auto edit = panelOf<KiploEditSettingView>(VRXEffectCategory::edit, m);
    struct Case {
        int control;
        const char* key;
        int step;
        double value;
        const char* text;
    };
    // The value is minimum + step / 20 * (1 - minimum). Contrast starts at -1, so step 13 gives -1
    // + 0.65 * 2 = 0.3; noise starts at 0, so step 10 gives 0.5. The text drops the leading zero
    // of a positive fraction but keeps it in "-0.5".
    const Case cases[] = {
        {2, "contrast", 13, 0.3, ".3"}, {0, "exposure", 5, -0.5, "-0.5"}, {9, "noise", 10, 0.5, ".5"},
        {1, "brightness", 0, -1, "-1"}, {6, "temperature", 20, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // All the adjustments share one ruler, so the control has to be selected before the
        // release, or the value would go to the one selected earlier.
        edit->selectControl(c.control);
        release(edit->ruler(), edit->selectedIntensityIndex, c.step);
        pumpEvents();
        // Compared with a tolerance because mapping into -1 to 1 leaves a rounding error: 1.3 - 1
        // is not exactly 0.3 in a double.
        EXPECT_NEAR(Photo::stored(std::string("vrx_basic.") + c.key)->coerceDouble(), c.value, 1e-12);
        EXPECT_EQ(valueText(edit->valueBinding(*edit->controls()[size_t(c.control)]).get(),
                            edit->controls()[size_t(c.control)]->minValue, 1),
                  c.text);
        EXPECT_EQ(Photo::stored("vrx_basic.currentControlIndex"), Value(c.control));
    }
    // Tapping "Noise" at 0 puts the ruler on its first step; "Exposure" at 0 sits in the middle.
    edit->applyValue(*edit->controls()[9], 0);
    // The loop left noise at 0.5, which is step 10. Selecting the control after the new value is
    // applied makes the ruler take its step from 0.
    edit->selectControl(9);
    EXPECT_EQ(edit->selectedIntensityIndex.value(), 0);

    edit->selectControl(6); // temperature at 1: step 20
    EXPECT_EQ(edit->selectedIntensityIndex.value(), 20);
    edit->resetValues();
    pumpEvents();
    // The reset writes an explicit zero for all ten adjustments, including those this test never
    // moved, such as tint and shadow.
    for (const char* key : {"brightness", "contrast", "saturation", "exposure", "highlight", "shadow", "temperature",
                            "tint", "sharpness", "noise"})
        EXPECT_EQ(Photo::stored(std::string("vrx_basic.") + key), Value(0.0)) << key;
    EXPECT_FALSE(m.basicProcessor.hasEffect());
    // The ruler follows to the step of 0, and the selection stays.
    EXPECT_EQ(edit->selectedIntensityIndex.value(), 10);
    EXPECT_EQ(edit->selectedControlIndex.value(), 6);
}

TEST(PanelWrites, AStoredAdjustmentOpensOnItsStepWhateverItHolds)
{
    struct Case {
        double value, minimum;
        int step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The step is (value - minimum) / (1 - minimum) * 20, rounded: -0.25 from -1 is 7.5 and
    // becomes 8, while 0.335 is 13.35 and stays 13. Values far outside the range stop at 0 or 20.
    // NaN counts as 0, which is step 10 from -1 but step 0 from 0.
    const Case cases[] = {{0, -1, 10},   {-1, -1, 0}, {-0.25, -1, 8}, {1, -1, 20},  {0.33, -1, 13}, {0.5, 0, 10},
                          {0.334, -1, 13}, {0.335, -1, 13}, {1e300, -1, 20}, {-1e300, -1, 0}, {nan, -1, 10}, {nan, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KiploEditSettingView::stepOfValue(c.value, c.minimum), c.step) << c.value << " from " << c.minimum;
}

TEST(PanelWrites, AnUnknownAdjustmentReadsZeroAndDropsItsWrites)
{
    Photo f;
    VRXEffectManager& m = f.make();
    auto edit = panelOf<KiploEditSettingView>(VRXEffectCategory::edit, m);
    Kiplo_EditControl_Type vignette("Vignette", "circle", 1, 0, 0);
    // A value other than zero in a real adjustment makes the checks tell: the unknown control must
    // neither read 0.4 from it nor overwrite it with 0.9.
    m.basicProcessor.exposure = 0.4;
    Binding<double> binding = edit->valueBinding(vignette);
    EXPECT_EQ(binding.get(), 0.0);
    binding.set(0.9);
    edit->applyValue(vignette, 0.9);
    pumpEvents();
    EXPECT_EQ(m.basicProcessor.exposure.value(), 0.4);
    for (Published<double>* v : {&m.basicProcessor.brightness, &m.basicProcessor.noise, &m.basicProcessor.tint})
        EXPECT_EQ(v->value(), 0.0);
}

TEST(PanelWrites, PrintAndOverlaySelectionsAreWrittenEveryTime)
{
    Photo f;
    VRXEffectManager& m = f.make();
    auto print = panelOf<KiploPrintSettingView>(VRXEffectCategory::print, m);
    // An assertion, since 19 below is meant to be the last row; with another length the rest would
    // test something else.
    ASSERT_EQ(print->list()->count(), 20);
    print->selectEffect(19);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_print.selectedEffect"), Value(19));
    EXPECT_TRUE(m.printProcessor.hasEffect());
    print->selectEffect(0);
    pumpEvents();
    EXPECT_FALSE(m.printProcessor.hasEffect());

    auto overlay = panelOf<KiploOverlaySettingView>(VRXEffectCategory::overlay, m);
    // Counted from here, so that the marks of the print taps above stay out. Each of the two equal
    // clears, and later each of the two equal selections, must add its own mark.
    int marks = f.reprocessMarks;
    overlay->clearOverlay();
    overlay->clearOverlay();
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_overlay.overlayIndex"), Value(-1));
    EXPECT_EQ(f.reprocessMarks, marks + 2);
    overlay->selectOverlay(5);
    overlay->selectOverlay(5);
    pumpEvents();
    EXPECT_EQ(f.reprocessMarks, marks + 4);
    // The draw is replaced by one that returns the last index, which makes the result predictable
    // and checks that the panel passes the real length of its list.
    overlay->randomIndex = [](int count) { return count - 1; };
    overlay->pickRandomOverlay();
    EXPECT_EQ(overlay->selectedOverlayIndex.value(), int(overlay->overlayTextures.size()) - 1);
    release(overlay->ruler(), overlay->selectedIntensityIndex, 0);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_overlay.intensity"), Value(0.0));
    // Intensity 0 switches the overlay off without clearing the selection, so moving the ruler up
    // again brings the same overlay back.
    EXPECT_FALSE(m.overlayProcessor.hasEffect());
    EXPECT_EQ(overlay->selectedOverlayIndex.value(), int(overlay->overlayTextures.size()) - 1);
    release(overlay->ruler(), overlay->selectedIntensityIndex, 20);
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_overlay.intensity"), Value(1.0));
    EXPECT_EQ(overlay->intensity, 1.0f);

    // Nothing to draw from: the random button changes nothing.
    KiploOverlaySettingView empty(m.overlayProcessor, std::vector<std::string>{});
    // The replacement fails the test if it is called at all; its return value is there only to
    // satisfy the signature.
    empty.randomIndex = [](int) -> int { ADD_FAILURE() << "no draw from an empty list"; return 0; };
    empty.loadFromProcessor();
    const int before = empty.selectedOverlayIndex.value();
    // Read again after loading, so that only a mark made by the random pick could change the
    // count.
    marks = f.reprocessMarks;
    empty.pickRandomOverlay();
    pumpEvents();
    EXPECT_EQ(empty.selectedOverlayIndex.value(), before);
    EXPECT_EQ(f.reprocessMarks, marks);
}

TEST(PanelWrites, AVideoPanelWritesOnlyTheVideoSettingsAndMarksItsManagerOnce)
{
    // Both managers are alive over the same standard defaults, so a write under the wrong prefix
    // or a mark sent to the wrong manager would show.
    ManagerFixture<VRXEffectManager_Photo> photo;
    photo.make();
    ManagerFixture<VRXEffectManager_Video> video;
    VRXEffectManager& m = video.make();
    for (VRXEffectCategory tab : allEffectCategories()) {
        std::unique_ptr<EditorPanel> panel(makeEffectPanel(tab, m));
        panel->show();
    }
    pumpEvents();
    // Cleared after every tab has been opened and closed, so that the count below belongs to the
    // single tap.
    video.reprocessMarks = 0;
    auto cinema = panelOf<KiploCinemaSettingView>(VRXEffectCategory::cinema, m);
    cinema->selectPreset(5);
    pumpEvents();
    EXPECT_EQ(video.reprocessMarks, 1);
    EXPECT_EQ(photo.reprocessMarks, 0);
    EXPECT_EQ(ManagerFixture<>::stored("video_vrx_cinema.preset"), Value("POLAROID"));
    EXPECT_FALSE(ManagerFixture<>::stored("vrx_cinema.preset"));
    // Checks all stored effect keys, not just the cinema one, so a stray write from building
    // either manager or opening any tab is caught too. rfind(prefix, 0) == 0 means "starts with".
    for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) {
        if (key.rfind("com.kiplo.effect.", 0) == 0) {
            EXPECT_EQ(key.rfind("com.kiplo.effect.video_vrx_", 0), 0u) << key;
        }
    }
}
