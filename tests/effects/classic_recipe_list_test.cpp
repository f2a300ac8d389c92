// The recipe list of the film-process page: the cards as configured from their effects, the
// gauge bar dragged on a shown window, what a change stores, the live page's render (the latest
// change wins), and the reset to the recipe's defaults.
#include "effects/classic/RecipeInfoListView.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CommonButton.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effects_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks how a strength travels from a gauge bar to the effect, the stored defaults, the percent
// label and the registered film-process page. A change enters through a cell's effectGageBar(bar,
// ratio), which most tests call directly, as the bar does through its delegate; only the bar and
// scrolling tests send real pointer input. The registered page is global state that points into a
// test's stack, so the fixture takes it back after each test.
UserDefaults& defaults() { return UserDefaults::standard(); }

struct BarRecorder : EffectGageBarDelegate {
    std::vector<double> ratios;
    void effectGageBar(EffectGageBar&, double ratio) override { ratios.push_back(ratio); }
};

// A film-process page that records what it is shown.
struct Page : FilmProcessPage {
    std::optional<gpu::Image> sample;
    RecipeInfoListView* list = nullptr;
    // One entry per call, so the size counts the renders that reached the page and back() is the
    // latest.
    std::vector<gpu::Image> shown;
    std::optional<gpu::Image> sampleRenderImage() const override { return sample; }
    RecipeInfoListView* editView() const override { return list; }
    void showAfterImage(const gpu::Image& image) override { shown.push_back(image); }
};

class RecipeList : public ::testing::Test {
protected:
    // Runs after an early return from a failed ASSERT too, so the next test does not find a
    // pointer to a Page that is gone.
    void TearDown() override { setFilmProcessPageInstance(nullptr); }
};

} // namespace

TEST_F(RecipeList, ACardShowsItsEffect)
{
    auto recipe = std::make_shared<EffectRecipe>(EffectRecipe::makeDefault());
    struct Case {
        float radius;
        double bar;
        const char* percent;
    };
    // The bar is held to 0..1 while the label keeps the real value: 1.2 fills the bar but reads
    // 120%, -0.5 empties it but reads -50%. NaN counts as 0 in both. 0.57f lies just under 0.57,
    // so cutting its product with 100 in double precision would give 56%.
    for (const Case& c : {Case{1.2f, 1, "120%"}, Case{0.57f, 0.57f, "57%"}, Case{NAN, 0, "0%"}, Case{-0.5f, 0, "-50%"}}) {
        SCOPED_TRACE(c.radius);
        RecipeInfoListViewCell cell;
        cell.resize(300, 90);
        recipe->effectList[0]->radius = c.radius;
        cell.configure(recipe, recipe->effectList[0], 0);
        // EXPECT_NEAR fails on NaN, so this also shows that a NaN radius does not reach the bar.
        EXPECT_NEAR(cell.effectGageBar()->currentRatio, c.bar, 1e-6);
        EXPECT_EQ(cell.percentLabel()->text(), c.percent);
    }
    RecipeInfoListViewCell cell;
    cell.resize(300, 90);
    cell.configure(recipe, recipe->effectList[2], 2);
    EXPECT_EQ(cell.secondLabel()->text(), QString::fromStdString(recipe->effectList[2]->name));
    EXPECT_EQ(cell.firstLabel()->text(), QString::fromStdString(recipe->effectList[2]->type.name));
    // The index passed to configure counts from 0, the step shown from 1.
    EXPECT_EQ(cell.stepLabel()->text(), "#3");
    EXPECT_FALSE(cell.infoThumView()->imageName().isEmpty());
    // This link is what lets the other tests call the cell directly in place of a drag.
    EXPECT_EQ(cell.effectGageBar()->delegate(), &cell);
}

TEST_F(RecipeList, TheBarFollowsTheDragAndHoldsToItsEnds)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: black;"));
    auto* bar = new EffectGageBar(&window);
    bar->setGeometry(10, 10, 200, 40);
    BarRecorder recorder;
    bar->setDelegate(&recorder);
    bar->currentRatio = 0.5;
    ASSERT_TRUE(showWindow(&window, QSize(220, 60)));

    // Touch-end mode: one report, where the finger lifts; past the end: 1 exactly.
    drag(&window, QPoint(110, 30), QPoint(400, 30), 8);
    // Eight movements, one entry: the 290 pixels to the right would carry the ratio from 0.5 far
    // past 1, and it is held there.
    EXPECT_EQ(recorder.ratios, std::vector<double>{1.0});
    EXPECT_EQ(bar->currentRatio, 1.0);
    // In the bar's own coordinates, where the 200 wide track ends at 200; in the window that is x
    // 210, which is why the next drag takes hold at 205.
    EXPECT_EQ(bar->sliderBarFrame().center().x(), 200) << "the handle at the track's end";
    drag(&window, QPoint(205, 30), QPoint(-300, 30), 8);
    EXPECT_EQ(recorder.ratios.back(), 0.0);

    // Every movement when the mode is off, each by the finger's movement.
    recorder.ratios.clear();
    bar->isTouchEndCallMode = false;
    drag(&window, QPoint(15, 30), QPoint(95, 30), 8);
    ASSERT_GE(recorder.ratios.size(), 5u);
    // The ratio moves by the distance dragged: 80 of 200 pixels from 0 is 0.4. Taking the finger's
    // position instead would give 85 / 200 = 0.425.
    EXPECT_NEAR(recorder.ratios.back(), 0.4, 1e-9);
    EXPECT_TRUE(std::is_sorted(recorder.ratios.begin(), recorder.ratios.end()));

    const QImage shown = paintedWindow(&window);
    // At 0.4 the filled part ends 80 pixels into the track, at window x 90. The two samples lie
    // well to either side of it, on the bar's middle line at y 30.
    EXPECT_GT(meanColor(shown, QRect(20, 29, 40, 2)).g, 200) << "the white filled part";
    EXPECT_LT(meanColor(shown, QRect(120, 29, 40, 2)).g, 40) << "the dark track beyond it";
}

TEST_F(RecipeList, AChangeIsStoredTwiceAndWithoutALivePageRendersNothing)
{
    RecipeInfoListView list;
    list.resize(320, 400);
    // A new list brings its own recipe with five effects; no setTargetRecipe is needed.
    ASSERT_EQ(list.cells().size(), 5u);
    RecipeInfoListViewCell* grain = list.cells()[0];
    const auto effect = grain->targetEffect;
    // 0.537 tells cutting from rounding: two decimals give 0.53 one way and 0.54 the other, and
    // both are expected below.
    grain->effectGageBar(*grain->effectGageBar(), 0.537);
    EXPECT_FLOAT_EQ(effect->radius, 0.537f);
    // The value was a float before it was stored, so the exact comparison needs the widened 0.53f,
    // not the double 0.53.
    EXPECT_EQ(defaults().optionalDouble(effect->saveKey), double(0.53f)) << "the effector's own key, to 0.01 below";
    EXPECT_EQ(defaults().optionalDouble(EffectRecipe::intensityKey(*list.targetRecipe, *effect)), double(0.54f))
        << "the recipe's key, rounded";
    EXPECT_EQ(grain->percentLabel()->text(), "53%");
}

TEST_F(RecipeList, TheLivePageShowsTheLatestChangeOnly)
{
    // Work posted to the main queue now waits for runMainQueue(), so the test can place further
    // changes before a render's answer.
    useManualScheduler();
    Page page;
    page.sample = flatImage(8, 8, {0.4f, 0.4f, 0.4f, 1});
    RecipeInfoListView list;
    list.resize(320, 400);
    page.list = &list;
    for (const auto& effect : list.targetRecipe->effectList)
        effect->radius = 0;
    setFilmProcessPageInstance(&page);

    // A recipe without effects: the sample itself, at once.
    const auto full = list.targetRecipe;
    list.setTargetRecipe(std::make_shared<EffectRecipe>());
    renderFilmProcessPage();
    ASSERT_EQ(page.shown.size(), 1u);
    // The same identity, not just equal pixels: no pass made a new image.
    EXPECT_EQ(page.shown[0].identity(), page.sample->identity());
    list.setTargetRecipe(full);
    // Fetched only now that the full recipe is back, since the empty one has no effect to make a
    // card for.
    RecipeInfoListViewCell* grain = list.cells()[0];

    // The beauty pass answers later (on the main queue); a change after it answers at once.
    RecipeInfoListViewCell* beauty = nullptr;
    // Found by the effect's type, so the test does not depend on its place in the recipe.
    for (auto* cell : list.cells())
        if (dynamic_cast<Effector_Beauty*>(cell->targetEffect.get()))
            beauty = cell;
    ASSERT_NE(beauty, nullptr);
    beauty->effectGageBar(*beauty->effectGageBar(), 0.5);
    EXPECT_EQ(page.shown.size(), 1u) << "still on its way";
    // Beauty is still at 0.5, so this render has to wait as well. Only the next change, which sets
    // beauty to 0, can answer at once.
    grain->effectGageBar(*grain->effectGageBar(), 0.3);
    beauty->effectGageBar(*beauty->effectGageBar(), 0);
    ASSERT_EQ(page.shown.size(), 2u) << "the latest change, at once";
    const gpu::Image latest = page.shown.back();
    // Lets the waiting renders finish; their images are older than the one shown and must not
    // replace it.
    runMainQueue();
    EXPECT_EQ(page.shown.size(), 2u) << "the earlier render that finished late is dropped";
    EXPECT_EQ(page.shown.back().identity(), latest.identity());

    // The page goes: stored, nothing rendered.
    setFilmProcessPageInstance(nullptr);
    grain->effectGageBar(*grain->effectGageBar(), 0.8);
    runMainQueue();
    EXPECT_EQ(page.shown.size(), 2u);
    EXPECT_FLOAT_EQ(grain->targetEffect->radius, 0.8f);
}

TEST_F(RecipeList, ResetRestoresAsManyDefaultsAsTheRecipeHas)
{
    RecipeInfoListView list;
    list.resize(320, 400);
    auto recipe = std::make_shared<EffectRecipe>(EffectRecipe::makeDefault());
    // Two defaults for more effects than that: the reset must stop at the shorter list and leave
    // the rest at 0.9.
    recipe->defaultRadius = {0.1f, 0.2f};
    for (const auto& effect : recipe->effectList)
        effect->radius = 0.9f;
    list.setTargetRecipe(recipe);
    EXPECT_EQ(list.resetbutton()->title(), "Reset");
    emit list.resetbutton()->clicked();
    EXPECT_FLOAT_EQ(recipe->effectList[0]->radius, 0.1f);
    EXPECT_FLOAT_EQ(recipe->effectList[1]->radius, 0.2f);
    EXPECT_FLOAT_EQ(recipe->effectList[2]->radius, 0.9f) << "no default for it";
    // The reset is stored under the recipe's key as well, not only set on the effect.
    EXPECT_EQ(defaults().optionalDouble(EffectRecipe::intensityKey(*recipe, *recipe->effectList[1])), double(0.2f));
    EXPECT_EQ(list.cells()[0]->percentLabel()->text(), "10%") << "the cards shown anew";
}

TEST_F(RecipeList, CardsAreAQuarterOfTheListHighAndItScrolls)
{
    QWidget window;
    auto* list = new RecipeInfoListView(&window);
    list->setGeometry(0, 0, 320, 400);
    ASSERT_TRUE(showWindow(&window, QSize(320, 400)));
    // The width is 320 less 10 on each side, the height 400 / 4.
    EXPECT_EQ(list->itemSize(), QSizeF(300, 100));
    EXPECT_EQ(list->cells()[1]->geometry(), QRect(10, 110, 300, 100));
    // Five cards of 100 with 10 between: 540 high in 400.
    drag(&window, QPoint(40, 300), QPoint(40, 100), 8);
    // The drag asks for 200, but 540 - 400 leaves only 140 to scroll.
    EXPECT_EQ(list->scrollOffset(), 140) << "to the end, no further";
    wheel(&window, QPoint(40, 200), QPoint(0, 120));
    // One wheel step of 120 back towards the start moves 40: 140 - 40.
    EXPECT_EQ(list->scrollOffset(), 100);
}
