// The effect panels and the video presets: a new Effect panel leaves the photo alone, each ruler
// reaches its pass with its parameters (halation strength, grain radius and time), a reset
// renders the reset value; the nineteen presets in order, a picked preset written into the video
// settings with its look handed on and named; the video film panel's grid and settings.
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditorEffectControlView.h"
#include "effectview/video/VideoEditorFilterView.h"
#include "effectview/video/VideoEditor_PresetView.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>

#include <functional>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effectview_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Runs the photo and video effect panels and checks what comes out at the far end: the kernels
// called with their parameters, the stored settings, the processor's fields and the delegate's
// calls. A ruler or a picked preset is the input, and KernelCalls records the passes that
// applyEffect then runs. The manual clock is installed in SetUp, before a panel exists, so delayed
// work waits for advance. UserDefaults is shared between the panels and the tests, which write a
// stored name before building the panel that should read it.
struct Host : KiploEffectControlView_Delegate, Delegate_VideoEditor_PresetView {
    int effects = 0;
    std::vector<VideoEffectPreset> presets;
    void effectChanged() override { ++effects; }
    void presetChanged(const VideoEffectPreset& preset) override { presets.push_back(preset); }
};

double param(const KernelCallRecord& call, const char* name)
{
    const auto it = call.params.find(name);
    // A missing or non-numeric parameter becomes NAN, which equals nothing and is near nothing, so
    // the comparison in the test fails instead of passing on a default.
    if (it == call.params.end())
        return NAN;
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            // Checked at compile time for each type the variant can hold; without constexpr the
            // cast would not compile for a type that has no conversion to double.
            if constexpr (std::is_arithmetic_v<T>)
                return double(v);
            else
                return NAN;
        },
        it->second);
}

class EffectPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        useManualScheduler();
        window.resize(300, 600);
    }
    KiploEffectControlView* make()
    {
        auto* panel = KiploEffectControlView::addToView(&window, QRect(0, 0, 300, 600));
        // The delegate is set once the panel is built, so nothing reported during construction is
        // counted by the host.
        panel->delegate.set(&host);
        return panel;
    }
    QWidget window;
    Host host;
};

} // namespace

TEST_F(EffectPanels, ANewEffectPanelLeavesThePhotoAloneAndEachRulerReachesItsPass)
{
    auto* panel = make();
    ASSERT_TRUE(showWindow(&window)); // the rulers build their wheels when first shown
    advance(0.31);
    const gpu::Image photo = texturedPhoto();
    {
        // Each block has its own recorder, so its counts start from zero and ignore the renders
        // before it.
        KernelCalls calls;
        EXPECT_EQ(difference(panel->applyEffect(photo), photo), 0);
        EXPECT_EQ(calls.count("VideoEditFilmGrain"), 0u);
        EXPECT_EQ(calls.count("VideoEditorShader_StarGlow"), 0u);
        EXPECT_EQ(calls.count("VideoEditorShader_Cinema"), 0u);
    }
    panel->slider2()->scrollToValue(0.05f);
    // At least one, not exactly one: a single scroll may report more than one change.
    EXPECT_GE(host.effects, 1) << "each change tells the host";
    {
        KernelCalls calls;
        const gpu::Image glowing = panel->applyEffect(photo);
        ASSERT_EQ(calls.count("VideoEditorShader_StarGlow"), 1u);
        EXPECT_NEAR(param(calls.of("VideoEditorShader_StarGlow")[0], "radius"), 0.05, 1e-6) << "halation strength";
        EXPECT_GT(difference(glowing, photo), 0);
    }
    // The halation goes back to 0 before the grain is raised, so the grain pass is looked at by
    // itself.
    panel->slider2()->scrollToValue(0);
    panel->slider1()->scrollToValue(1);
    {
        KernelCalls calls;
        // 4032 is the longer side, so full grain gives a radius of 1 × 4032 / 1920 = 2.1.
        panel->applyEffect(makeImage(4032, 3024, [](int, int) { return Rgba4{0.5f, 0.5f, 0.5f, 1}; }, true));
        ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
        const auto grain = calls.of("VideoEditFilmGrain")[0];
        EXPECT_NEAR(param(grain, "radius"), 2.1, 1e-5) << "grain × longer side / 1920";
        EXPECT_EQ(param(grain, "width"), 4032);
        EXPECT_EQ(param(grain, "height"), 3024);
    }
    panel->slider1()->scrollToValue(0);
    // The pass must be skipped only at exactly 0: a test for values above 0 would drop this one.
    // The value is scaled by 0.85 on its way to the shader, so −1 arrives as −0.85.
    panel->slider3()->scrollToValue(-1);
    {
        KernelCalls calls;
        panel->applyEffect(photo);
        ASSERT_EQ(calls.count("VideoEditorShader_Cinema"), 1u) << "−1 is a cinema value too";
        EXPECT_NEAR(param(calls.of("VideoEditorShader_Cinema")[0], "radius"), -0.85, 1e-6);
    }
}

TEST_F(EffectPanels, TheGrainTimeCountsToOneHundredAndOneAndRoundAgain)
{
    auto* panel = make();
    ASSERT_TRUE(showWindow(&window));
    panel->slider1()->scrollToValue(0.5f);
    const gpu::Image photo = midGrey();
    KernelCalls calls;
    // 103 runs cover the full count of 101 and two more. The counter has already moved on by the
    // first run, which sees 1; index 100 sees 101 and index 101 sees 1 again, never 0.
    for (int i = 0; i < 103; ++i)
        panel->applyEffect(photo);
    const auto runs = calls.of("VideoEditFilmGrain");
    ASSERT_EQ(runs.size(), 103u);
    EXPECT_EQ(param(runs[0], "time"), 1);
    EXPECT_EQ(param(runs[99], "time"), 100);
    EXPECT_EQ(param(runs[100], "time"), 101);
    EXPECT_EQ(param(runs[101], "time"), 1);
    EXPECT_EQ(param(runs[102], "time"), 2);
}

TEST_F(EffectPanels, ADoubleTapResetsTheRulerAndTheRenderItAsksForUsesTheResetValue)
{
    auto* panel = make();
    ASSERT_TRUE(showWindow(&window));
    panel->slider1()->scrollToValue(0.8f);
    // Renders from inside the callback, so it sees the panel exactly as it is when the change is
    // reported. If the panel reported before taking over the reset value, grain would still be 0.8
    // and its pass would be counted.
    struct Renderer : KiploEffectControlView_Delegate {
        KiploEffectControlView* panel = nullptr;
        std::vector<std::size_t> grainRuns;
        void effectChanged() override
        {
            KernelCalls calls;
            panel->applyEffect(midGrey());
            grainRuns.push_back(calls.count("VideoEditFilmGrain"));
        }
    } renderer;
    renderer.panel = panel;
    // Swapped in after the scroll to 0.8, so only the reset's own reports are recorded.
    panel->delegate.set(&renderer);
    panel->slider1()->resetToDefaultValue();
    ASSERT_FALSE(renderer.grainRuns.empty());
    // Only the last report counts; an earlier one may still have rendered with grain.
    EXPECT_EQ(renderer.grainRuns.back(), 0u) << "the render asked for by the reset runs at 0";
    // After a reset no entry is left under the key at all, which is not the same as a stored 0.
    EXPECT_EQ(UserDefaults::standard().object("Grain"), std::nullopt);
}

TEST_F(EffectPanels, TheNineteenPresetsInOrderAndATapHandsOnACopy)
{
    VideoEditor_PresetView row;
    row.resize(300, 600);
    const auto& presets = row.presets();
    const std::vector<std::string> names{"ORIGIN", "DAY",  "CINEMA", "NAGATIVE", "DICA",     "POLAROID", "TEAL",
                                         "GLOW",   "HALO", "MINI",   "CHUNKING", "GHIBLI",   "VHS",      "90's Cam",
                                         "8mm",    "16mm", "BW",     "LALA",     "WEDDING"};
    ASSERT_EQ(presets.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        // MINI alone runs at four times the speed.
        EXPECT_EQ(presets[i].speed, names[i] == "MINI" ? 4.0f : 1.0f) << names[i];
        ASSERT_NE(presets[i].effector, nullptr);
    }
    EXPECT_EQ(presets[9].effector->typeName(), "Kiplo_Effector_Mini");
    // NAGATIVE has the same four numbers as CINEMA and differs from it in its effector.
    EXPECT_EQ((std::vector<float>{presets[3].grain, presets[3].bloom, presets[3].vintage, presets[3].tone}),
              (std::vector<float>{presets[2].grain, presets[2].bloom, presets[2].vintage, presets[2].tone}));
    EXPECT_NE(presets[3].effector->typeName(), presets[2].effector->typeName());
    ASSERT_EQ(row.collectionView()->count(), 19);
    EXPECT_EQ(row.collectionView()->tile(14)->text(), "8mm");

    Host host;
    row.didSelectItem(9);
    EXPECT_TRUE(row.collectionView()->tile(9)->isSelected()) << "marked even without a delegate";
    row.delegate.set(&host);
    // Picking the tile that is already selected still tells the delegate.
    row.didSelectItem(9);
    ASSERT_EQ(host.presets.size(), 1u);
    EXPECT_EQ(host.presets[0].name, "MINI");
    // Pointer equality: copying a preset copies its shared pointer, not the effector behind it.
    EXPECT_EQ(host.presets[0].effector, presets[9].effector) << "the copy shares the look";
    // 19 is one past the last index, 18, and must be ignored without a call.
    row.didSelectItem(19);
    EXPECT_EQ(host.presets.size(), 1u);

    // The cast is unchecked and relies on the row filling its grid with this cell type.
    auto* chosen = static_cast<VideoEditor_PresetView_Cell*>(row.collectionView()->tile(9));
    EXPECT_EQ(chosen->borderColour(), QColor(0xE2, 0x09, 0x12));
    EXPECT_EQ(chosen->cornerRadius(), 8);
    auto* other = static_cast<VideoEditor_PresetView_Cell*>(row.collectionView()->tile(0));
    EXPECT_EQ(other->borderWidth(), 0);
    VideoEditorFilterCell filterTile;
    EXPECT_EQ(filterTile.tileAlpha(), 1) << "a new filter tile starts unshrunk";
    // The shrunken look comes from the call, not from the state: a new tile is already unselected,
    // yet only this call brings it to scale 0.9 and alpha 0.8.
    filterTile.setSelected(false);
    EXPECT_EQ(filterTile.tileScale(), 0.9);
    EXPECT_DOUBLE_EQ(alpha(&filterTile), 0.8);
}

TEST_F(EffectPanels, APickedPresetIsWrittenIntoTheVideoSettingsAndItsLookHandedOn)
{
    KiploRND_VideoProcessor processor;
    VideoEditorEffectControlView panel;
    panel.resize(220, 600);
    panel.targetVideoProcessor = &processor;
    // A copy, which also keeps hold of the effector for the pointer comparisons below.
    const VideoEffectPreset mini = panel.presetSelectView()->presets()[9];
    LogCapture log;
    panel.presetSelectView()->didSelectItem(9);
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.optionalDouble(VideoEditKey::Speed), 4.0);
    // The setting is a float widened to double, so it equals double(0.2f) and not 0.2.
    EXPECT_EQ(defaults.optionalDouble(VideoEditKey::Tone), double(0.2f));
    EXPECT_EQ(defaults.optionalDouble(VideoEditKey::Grain), 0.0);
    EXPECT_EQ(defaults.string(VideoEditorEffectControlView::effectorSaveKey), "Kiplo_Effector_Mini");
    EXPECT_EQ(processor.effector, mini.effector);
    EXPECT_EQ(processor.speed, 4.0f);
    EXPECT_EQ(processor.tone, 0.2f);
    EXPECT_TRUE(log.contains("Delegate_VideoEditor_PresetView_Change : VideoEffectPreset(name: MINI"));
    // Only the type name is stored; savedEffector turns it back into an object.
    ASSERT_NE(VideoEditorEffectControlView::savedEffector(), nullptr);
    EXPECT_EQ(VideoEditorEffectControlView::savedEffector()->typeName(), "Kiplo_Effector_Mini");

    // Without a processor the settings are still written.
    panel.targetVideoProcessor = nullptr;
    // Preset 12 is VHS with grain 0.5. The settings follow it while the detached processor keeps
    // MINI's effector.
    panel.presetSelectView()->didSelectItem(12);
    EXPECT_EQ(defaults.optionalDouble(VideoEditKey::Grain), double(0.5f));
    EXPECT_EQ(processor.effector, mini.effector);

    // A name that matches no effector gives a null pointer and a single log line, so callers must
    // check the result.
    defaults.set(VideoEditorEffectControlView::effectorSaveKey, Value(std::string("Nope")));
    LogCapture missing;
    EXPECT_EQ(VideoEditorEffectControlView::savedEffector(), nullptr);
    EXPECT_EQ(missing.lines().size(), 1u);
}

// The tiles' own label makers: a centred white name in the tile's size (16 points for a preset,
// 12 for a film), letting presses through to the tile.
TEST_F(EffectPanels, TheTilesLabelMakersGiveTheirNamesSize)
{
    struct Case {
        const char* tile;
        // A plain function pointer suffices, as both makers are called without a tile object of
        // their class.
        QLabel* (*make)(QWidget*);
        double points;
    };
    const Case cases[] = {
        {"preset", &VideoEditor_PresetView_Cell::makeLabel, 16},
        {"film", &VideoEditorFilterCell::makeLabel, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        QWidget tile;
        QLabel* label = c.make(&tile);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), &tile);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_EQ(label->font(), KiploViewTheme::font(c.points));
        // Otherwise the label would take the press and the tile under it would never be clicked.
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The tile is never shown, and polishing normally waits for that; forcing it here applies
        // the style before the palette is read.
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
}

TEST_F(EffectPanels, ThePresetButtonFadesTheRowInOnlyWhenItIsHidden)
{
    VideoEditorEffectControlView video;
    video.resize(220, 600);
    EXPECT_EQ(video.presetButton()->text(), "Preset");
    KiploEffectControlView* photo = make(); // its row is made and never placed
    struct Case {
        const char* panel;
        VideoEditor_PresetView* row;
        std::function<void()> tap;
    };
    // The lambdas capture by reference, so the panels declared above must outlive this table.
    const Case cases[] = {
        {"video", video.presetSelectView(), [&] { video.presetButtonTapped(); }},
        {"photo", photo->presetSelectView(), [&] { photo->presetButtonTapped(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        ASSERT_NE(c.row, nullptr);
        EXPECT_EQ(alpha(c.row), 0);
        c.tap();
        EXPECT_EQ(alpha(c.row), 1);
        LogCapture log;
        // 0.5 tells the two outcomes apart: had the tap faded the row in again, the alpha would be
        // 1. The tap is logged even though nothing changes.
        setAlpha(c.row, 0.5);
        c.tap();
        EXPECT_EQ(alpha(c.row), 0.5) << "a row on show stays as it is";
        EXPECT_TRUE(log.contains("presetButtonTapped"));
    }
}

TEST_F(EffectPanels, TheVideoFilmPanelChoosesTheStoredLookAndWritesTheProcessorsSettings)
{
    KiploRND_VideoProcessor processor;
    // Stored before the panel is built, because the panel picks its tile from this name 0.1 s
    // after it is made. Until then the grid stays at alpha 0.
    UserDefaults::standard().set(VideoEditKey::FilterName, Value(std::string("KD Gold 200.jpg")));
    VideoEditorFilterView panel;
    panel.resize(220, 600);
    panel.targetVideoProcessor = &processor;
    EXPECT_EQ(VideoEditorFilterView::filterList().size(), 18u);
    EXPECT_EQ(panel.collectionView()->tile(0)->text(), "Nature");
    EXPECT_EQ(alpha(panel.collectionView()), 0);
    advance(0.11);
    EXPECT_EQ(alpha(panel.collectionView()), 1);
    EXPECT_EQ(panel.collectionView()->selectedIndex(), 6);
    EXPECT_EQ(panel.selectedEffectName(), "KD Gold 200.jpg");

    // Picking a tile stores its file name and turns the processor's table on, the state the first
    // bad name below starts from.
    panel.didSelectItem(16);
    EXPECT_EQ(UserDefaults::standard().string(VideoEditKey::FilterName), "KD TMax 100.jpg");
    EXPECT_TRUE(processor.useLut);

    // A stored name outside the list (a path among them) selects nothing and leaves the processor.
    for (const char* bad : {"../Nature.png", "sub/KD Gold 200.jpg", "Nope.jpg"}) {
        UserDefaults::standard().set(VideoEditKey::FilterName, Value(std::string(bad)));
        VideoEditorFilterView other;
        // Set after construction but before the delay has passed, so the processor is in place
        // when the stored name is looked up.
        other.targetVideoProcessor = &processor;
        advance(0.11);
        EXPECT_EQ(other.collectionView()->selectedIndex(), -1) << bad;
        EXPECT_EQ(other.selectedEffectName(), std::nullopt);
        LogCapture log;
        // Asked for directly, since the panel selected nothing. With the bad name still stored, no
        // table is found and useLut goes to false.
        processor.changeLutFile();
        EXPECT_FALSE(processor.useLut) << bad << ": a missing table";
    }
}
