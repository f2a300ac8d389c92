// The effect, texture and frame tabs of the classic image editor.
#include "classic/imageedit/EffectEditView.h"
#include "classic/imageedit/FrameSelectView.h"
#include "classic/imageedit/ImageEffectPreset.h"
#include "classic/imageedit/TextureSelectView.h"

#include "core/film/EditorFilmChoices.h"
#include "effects/classic/FilmBurnType1.h"
#include "effects/Kiplo_Effector.h"
#include "platform/UserDefaults.h"
#include "simulation/print/PrintEffectLists.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "classic_test_support.h"

using namespace kiplo;
using kiplo::classic::testing::EditorTest;

namespace {

// A panel on its own (no editor), shown at the panel area's size.
template <class Panel>
std::unique_ptr<Panel> standalone()
{
    // The caller owns the panel, and the size is set before show() so that its first layout
    // already has the panel area's 280 by 382. With the manual scheduler in place, delayed work
    // still waits for the test to advance the clock.
    auto panel = std::make_unique<Panel>();
    panel->resize(280, 382);
    panel->show();
    return panel;
}

// Returns an empty optional for a key that holds no number, and comparing that with a plain double
// fails. A check such as stored(key) == 0.55 therefore proves that the key was written as well as
// its value.
std::optional<double> stored(const char* key) { return UserDefaults::standard().optionalDouble(key); }

// Settles picker `p` on its row nearest `v`, as a tap on that row does.
void settle(CustomPicker& p, float v)
{
    // The comparison is strict, so of two rows equally far from `v` the earlier one wins, and an
    // empty data list leaves row 0. Callers can pass a value such as -0.3f without knowing which
    // row holds it.
    int nearest = 0;
    for (std::size_t k = 0; k < p.data.size(); ++k)
        if (std::fabs(p.data[k] - v) < std::fabs(p.data[std::size_t(nearest)] - v))
            nearest = int(k);
    // The selection is run to the end of its animation and the clock then moves on half a second,
    // so callers can read the stored value and the caption straight after this returns.
    p.pickerView()->select(nearest);
    p.pickerView()->finishAnimations();
    kiplo::testing::advance(0.5);
}

class EffectPanelTest : public EditorTest {
protected:
    // Dereferenced without a check, so the tests call open() before they use it.
    EffectEditView& panel() { return *editor->effectPanel(); }
    void open()
    {
        // Without the wait the checks would run before the stored row has been selected, when
        // slider and cell alphas are not yet final.
        editor->effect_btn->click();
        kiplo::testing::advance(0.4); // the restored selection
    }
};

} // namespace

TEST_F(EffectPanelTest, AFreshHomeStartsAtTheDefaultsAndWritesNothing)
{
    open();
    // In the order of EffectEditView::controls(): index 0 is grain, 3 is glitch and 7 is tone, the
    // same numbers that didSelectItem takes.
    const std::vector<float> expected = {0.3f, 0.3f, 0, 0.3f, 0.3f, 0, 0, 0};
    ASSERT_EQ(panel().sliders.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(panel().sliders[i]->value, expected[i]) << EffectEditView::controls()[i].title;
    EXPECT_EQ(panel().sliders[3]->title, "Glich");
    EXPECT_EQ(panel().effectLabel->text(), "Grain 0.3");
    // The sliders lie in one place and the selected row decides which is visible. Row 0 is
    // selected here, so its slider has alpha 1 and the next one 0, while the unselected cell is
    // dimmed to a half but stays readable.
    EXPECT_EQ(alpha(panel().sliders[0]), 1.0);
    EXPECT_EQ(alpha(panel().sliders[1]), 0.0);
    EXPECT_EQ(alpha(panel().cell(0)->contentView()), 1.0);
    EXPECT_EQ(alpha(panel().cell(1)->contentView()), 0.5);
    // Reading a default must not store it. The keys have to be missing altogether, since a stored
    // 0.3 would look the same on the sliders.
    for (const auto& c : EffectEditView::controls())
        EXPECT_FALSE(UserDefaults::standard().contains(c.key)) << c.key;
    EXPECT_FALSE(UserDefaults::standard().contains(EffectEditView::selectedRowKey));
    // The editor holds the eight values and no preset.
    EXPECT_FLOAT_EQ(editor->grainValue, 0.3f);
    EXPECT_FLOAT_EQ(editor->glitchValue, 0.3f);
    EXPECT_FLOAT_EQ(editor->vintage, 0);
    EXPECT_EQ(editor->selectedEffectPreset, nullptr);
}

TEST_F(EffectPanelTest, ASettledPickerStoresHundredthsAndTellsTheEditor)
{
    open();
    panel().didSelectItem(7);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(EffectEditView::selectedRowKey), 7);
    EXPECT_EQ(alpha(panel().slider_tone), 1.0);
    EXPECT_EQ(alpha(panel().slider_grain), 0.0);
    EXPECT_EQ(panel().effectLabel->text(), "Tone 0.0");
    // The picker holds floats, but the store must hold the double -0.3. Widening -0.3f directly
    // would give about -0.3000000119 and fail the exact comparison below, so the value has to be
    // rounded to hundredths on the way.
    settle(*panel().slider_tone, -0.3f);
    EXPECT_EQ(stored("saveKey_edit_tone"), -0.3);
    EXPECT_EQ(panel().effectLabel->text(), "Tone -0.3");
    EXPECT_FLOAT_EQ(editor->toneValue, -0.3f);
    settle(*panel().slider_tone, -0.6f);
    EXPECT_EQ(stored("saveKey_edit_tone"), -0.6);
    EXPECT_EQ(panel().effectLabel->text(), "Tone -0.6");
}

TEST_F(EffectPanelTest, APresetSetsEveryValueAsItIsAndKeepsThePickersRows)
{
    open();
    // Remembered before the preset is applied, because a preset changes the stored and edited
    // values but leaves the picker on its row.
    const int toneRow = panel().slider_tone->selectedRow();
    const auto& presets = panel().presetSelectView->presets;
    panel().presetButtonTapped();
    EXPECT_EQ(alpha(panel().presetSelectView), 1.0);
    panel().presetSelectView->didSelectItem(11); // LALA
    EXPECT_EQ(stored("saveKey_edit_tone"), -0.75);
    EXPECT_EQ(UserDefaults::standard().string(EffectEditPreset::savedNameKey), "LALA");
    EXPECT_EQ(panel().effectLabel->text(), "LALA");
    EXPECT_EQ(panel().slider_tone->selectedRow(), toneRow);
    EXPECT_FLOAT_EQ(editor->toneValue, -0.75f);
    // The editor must hold the list's own entry 11, not just a preset with equal values.
    EXPECT_EQ(editor->selectedEffectPreset, presets[11]);
    EXPECT_EQ(panel().presetSelectView->cell(11)->borderWidth(), 2);
    EXPECT_EQ(alpha(panel().presetSelectView), 1.0) << "the strip stays open";
    panel().presetSelectView->closeButtonTapped();
    EXPECT_EQ(alpha(panel().presetSelectView), 0.0);
}

TEST(EffectPanelRestart, OnlyAPresetWithALookIsRestored)
{
    // There is no fixture here, so the manual clock has to be installed before the first panel is
    // built and starts its timers.
    kiplo::testing::useManualScheduler();
    for (const auto& [name, restored] : {std::pair{"DAY", false}, {"CINEMA", true}, {"NONE", false}, {"nope", false}}) {
        UserDefaults::standard().set(EffectEditPreset::savedNameKey, Value(std::string(name)));
        auto panel = standalone<EffectEditView>();
        // Guards the cases that expect no preset: a panel that had not been laid out yet could
        // have none simply because it had restored nothing so far.
        ASSERT_TRUE(panel->viewDidLayoutSubviewsCalled);
        EXPECT_EQ(bool(panel->selectedEffectPreset), restored) << name;
        if (restored) {
            EXPECT_EQ(panel->selectedEffectPreset->cinemaEffect->typeName(), "Kiplo_Effector_Cinema");
        }
    }
    UserDefaults::standard().set(EffectEditPreset::savedNameKey, Value(std::int64_t(3)));
    EXPECT_FALSE(standalone<EffectEditView>()->selectedEffectPreset) << "not text: none";
}

TEST(EffectPanelRestart, BadStoredValuesReadAsDefaultsOrHeldToTheRange)
{
    kiplo::testing::useManualScheduler();
    auto& d = UserDefaults::standard();
    // Text and NaN are no usable numbers and fall back to the default 0.3. Numbers outside the
    // range are clamped instead, -4 to -1 for bright and 2 to 1 for blur, and -0.75 is in range
    // and stays as it is.
    d.set("saveKey_edit_grain", Value(std::string("lots")));
    d.set("saveKey_edit_bloom", Value(std::nan("")));
    d.set("saveKey_edit_bright", Value(-4.0));
    d.set("saveKey_edit_blur", Value(2.0));
    d.set("saveKey_edit_tone", Value(-0.75));
    // With eight controls the valid rows are 0 to 7. So 9, -1, the text and the fractional 2.5 all
    // fall back to row 0, and 5 is kept.
    const std::pair<Value, int> rows[] = {{Value(std::int64_t(9)), 0}, {Value(std::string("abc")), 0},
                                          {Value(2.5), 0},             {Value(std::int64_t(-1)), 0},
                                          {Value(std::int64_t(5)), 5}};
    for (const auto& [row, expected] : rows) {
        // The row is stored before each panel is built, since a new panel is what reads it back.
        d.set(EffectEditView::selectedRowKey, row);
        auto panel = standalone<EffectEditView>();
        kiplo::testing::advance(0.3);
        EXPECT_EQ(panel->selectedRow(), expected);
        EXPECT_FLOAT_EQ(panel->slider_grain->value, 0.3f);
        EXPECT_FLOAT_EQ(panel->slider_bloom->value, 0.3f);
        EXPECT_FLOAT_EQ(panel->slider_bright->value, -1.0f);
        EXPECT_FLOAT_EQ(panel->slider_blur->value, 1.0f);
        EXPECT_FLOAT_EQ(panel->slider_tone->value, -0.75f);
    }
}

TEST(EffectPanelRestart, WithoutAnEditorAChangeIsOnlyStored)
{
    kiplo::testing::useManualScheduler();
    auto panel = standalone<EffectEditView>();
    kiplo::testing::advance(0.3);
    // Makes sure no editor is left over from another test; with one present the change could reach
    // it and this case would prove nothing.
    ASSERT_EQ(ImageEditViewController::instance(), nullptr);
    panel->didSelectItem(0);
    settle(*panel->slider_grain, 0.55f);
    EXPECT_EQ(stored("saveKey_edit_grain"), 0.55);
    EXPECT_EQ(panel->effectLabel->text(), "Grain 0.55");
}

TEST(EffectPanelCaption, ShortestSinglePrecisionTextWholeNumbersWithOneDecimal)
{
    // The values arrive as doubles, yet the text must be the short form: 0.3 and 0.05 keep just
    // the digits they need, while 0 and -1 gain a ".0".
    EXPECT_EQ(EffectEditView::caption("Grain", 0.3), "Grain 0.3");
    EXPECT_EQ(EffectEditView::caption("Bright", 0), "Bright 0.0");
    EXPECT_EQ(EffectEditView::caption("Tone", -1), "Tone -1.0");
    EXPECT_EQ(EffectEditView::caption("Tone", -0.3), "Tone -0.3");
    EXPECT_EQ(EffectEditView::caption("Blur", 0.05), "Blur 0.05");
}

// ---- texture and frame tabs

TEST_F(EditorTest, TheTexturePanelShowsTheFirstFamilyAndHandsOverPrints)
{
    editor->overlay_btn->click();
    TextureSelectView& panel = *editor->texturePanel();
    ASSERT_EQ(panel.menuButtons().size(), 10u);
    EXPECT_EQ(TextureSelectView::selectedClassName(), "Film Burn");
    EXPECT_EQ(panel.menuButtons()[0]->backgroundColor(), QColor(253, 32, 29));
    EXPECT_EQ(panel.menuScroll->contentWidth, 1020);
    // The slider starts from the shared film burn opacity, which applyOpacity() also writes
    // further down.
    EXPECT_FLOAT_EQ(panel.opacity_slider->value(), filmBurnOpacity());
    const auto cells = panel.gridButtons();
    ASSERT_EQ(cells.size(), panel.textureFileList.size());
    EXPECT_EQ(cells[0]->width(), cells[0]->height()) << "square cells";
    // Neighbouring cells are one cell width plus a gap of 5 apart.
    EXPECT_EQ(cells[1]->x() - cells[0]->x(), cells[0]->width() + 5);

    // The slider without a texture hands over the plain print.
    panel.applyOpacity(0.4f);
    EXPECT_FLOAT_EQ(filmBurnOpacity(), 0.4f);
    // An overlay is set, but it is not a FilmBurnType1. The cast tells the plain print from a
    // texture print throughout this test.
    ASSERT_TRUE(editor->effect_overray);
    EXPECT_EQ(dynamic_cast<FilmBurnType1*>(editor->effect_overray.get()), nullptr);

    cells[2]->click();
    auto* burn = dynamic_cast<FilmBurnType1*>(editor->effect_overray.get());
    ASSERT_NE(burn, nullptr);
    // Cell and file list share their index, so cell 2 must load textureFileList[2].
    EXPECT_EQ(burn->textureName, panel.textureFileList[2]);
    EXPECT_EQ(panel.lastSelectedButton, cells[2]);
    EXPECT_EQ(cells[2]->backgroundColor(), QColor(226, 9, 19));

    // Taking the overlay away also has to clear the remembered button and its red background, or
    // the grid would go on showing a texture that is no longer applied.
    panel.removeOverlay();
    EXPECT_EQ(dynamic_cast<FilmBurnType1*>(editor->effect_overray.get()), nullptr);
    EXPECT_EQ(panel.lastSelectedButton, nullptr);
    EXPECT_EQ(cells[2]->backgroundColor(), QColor(Qt::transparent));

    // The last family scrolls the menu only as far as its end.
    panel.selectMenu(9);
    // The offset stops at content width minus visible width, so a menu 280 wide would stop at 740
    // and show no empty space after the last button.
    EXPECT_DOUBLE_EQ(panel.menuScroll->contentOffset, 1020 - panel.menuScroll->width());
    EXPECT_EQ(panel.menuButtons()[9]->backgroundColor(), KiploTheme::red());
    // Ten families use indices 0 to 9, so 10 is the first one past the end. The two texture calls
    // likewise try a number below the list and one beyond it, and the plain print from
    // removeOverlay() must remain.
    panel.selectMenu(10);
    panel.applyTexture(0);
    panel.applyTexture(int(panel.textureFileList.size()) + 1);
    EXPECT_EQ(dynamic_cast<FilmBurnType1*>(editor->effect_overray.get()), nullptr) << "outside the lists: ignored";
}

TEST_F(EditorTest, TheFramePanelShowsDateAndKeepsTheChosenPrintsName)
{
    editor->frame_btn->click();
    FrameSelectView& panel = *editor->framePanel();
    ASSERT_EQ(panel.menuButtons().size(), 3u);
    EXPECT_EQ(FrameSelectView::selectedList()->listName(), "DATE");
    EXPECT_EQ(panel.menuButtons()[0]->backgroundColor(), QColor(253, 32, 29));
    EXPECT_EQ(panel.gridButtons().size(), 7u);

    panel.selectMenu(1);
    ASSERT_EQ(panel.gridButtons().size(), 32u);
    const auto* last = panel.gridButtons().back();
    // Thirty-two cells at three to a row need eleven rows, the last holding two. Each row takes
    // the button width plus a gap of 5.
    EXPECT_NEAR(panel.scrollView->contentHeightValue, 11 * (panel.btnWidth + 5), 1e-9) << "eleven rows";
    EXPECT_EQ(last->width(), last->height());

    panel.gridButtons()[4]->click();
    ASSERT_TRUE(editor->effect_frame);
    const std::string chosen = editor->effect_frame->name();
    // The panel remembers the print by name rather than by button, which is what lets it find the
    // cell again after the grid has been rebuilt.
    EXPECT_EQ(panel.selectedEffectClassName, chosen);
    panel.removeFrame();
    EXPECT_EQ(editor->effect_frame->name(), BasicEffectClass().name()) << "the plain print";
    EXPECT_EQ(panel.lastSelectedButton, nullptr);
    // Leaving the list and coming back fills the grid anew. The name survived removeFrame(), so
    // cell 4 is highlighted again although the plain print is the one in use.
    panel.selectMenu(0);
    panel.selectMenu(1);
    EXPECT_EQ(panel.lastSelectedButton, panel.gridButtons()[4]) << "reopened: the old print highlighted";

    // A random print of another list highlights nothing; one of the list on show its cell.
    const auto previous = FrameEffectClassList::setRandomSource([](std::size_t) { return std::size_t(0); });
    panel.randomFrame();
    // A source that returns 0 draws the first DATE print while the second list is on show, so no
    // cell can match it.
    EXPECT_EQ(editor->effect_frame->name(), DatePrintEffectList().effects()[0]->name());
    EXPECT_EQ(panel.lastSelectedButton, nullptr);
    // 7 - 1 + 3 is 9, which lies past the seven DATE prints, so the draw falls in the list on
    // show. The cell is then checked by its text against the name of the print.
    FrameEffectClassList::setRandomSource([](std::size_t) { return std::size_t(7 - 1 + 3); });
    panel.randomFrame();
    ASSERT_NE(panel.lastSelectedButton, nullptr);
    EXPECT_EQ(panel.lastSelectedButton->text().toStdString(), editor->effect_frame->name());
    // The source is shared by the whole process and has to be put back for later tests.
    FrameEffectClassList::setRandomSource(previous);
    // The list on show has cells 0 to 31 and there are three menus, so 32 and 3 are each the first
    // index past the end.
    panel.applyFrame(32);
    panel.selectMenu(3);
    EXPECT_EQ(FrameSelectView::selectedList()->listName(), "FILM 1") << "outside the lists: ignored";
}
