// The film tab: rulers showing the film simulator's strengths and setting them step by step.

#include "../effects/effects_test_support.h"
#include "TestSupport.h"

#include "platform/UserDefaults.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/FilmSimulatorView.h"
#include "ui/controls/IntensityControl.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

TEST(FilmTab, AStrengthShowsTheIntegerPartOfTwentyTimesIt)
{
    struct Case {
        double strength;
        int step;
    };
    // The step is 20 × strength, cut to an integer and held within 0 to 20: 0.999 gives 19.98 and
    // so 19, 1.7 gives 34 and so 20, -0.2 gives 0. NaN also gives 0.
    for (const Case c : {Case{0.3, 6}, Case{0.35, 7}, Case{0, 0}, Case{1, 20}, Case{0.999, 19}, Case{1.7, 20},
                         Case{-0.2, 0}, Case{std::nan(""), 0}})
        EXPECT_EQ(FilmSimulatorView::stepFor(c.strength), c.step) << c.strength;
}

TEST(FilmTab, ShowingTheTabLoadsTheModelsStrengths)
{
    FilmSimulatorModel model;
    model.filmSimulator_GrainStrength = 0.3;
    model.filmSimulator_Beauty = 0.35;
    model.filmSimulator_Burn = 1.0;
    FilmSimulatorView view(model, [] {});
    EXPECT_EQ(view.selectedIndex(FilmSimulatorView::grain), 6) << "before it is shown";
    view.resize(160, 600);
    view.show();
    EXPECT_EQ(view.selectedIndex(FilmSimulatorView::grain), 6);
    EXPECT_EQ(view.selectedIndex(FilmSimulatorView::beauty), 7);
    EXPECT_EQ(view.selectedIndex(FilmSimulatorView::burn), 20);

    view.hide();
    // The strength changes while the view is hidden. Showing it again must read the model anew,
    // otherwise the ruler would stay at 20.
    model.filmSimulator_Burn = 0;
    view.show();
    EXPECT_EQ(view.selectedIndex(FilmSimulatorView::burn), 0);
}

TEST(FilmTab, AStepSetsTheStrengthAndRendersOnceWhichStoresIt)
{
    FilmSimulatorModel model;
    int renders = 0;
    // The view only asks for a render. The apply done in this callback is what stores the
    // strengths, as the check on the defaults below relies on.
    FilmSimulatorView view(model, [&] {
        ++renders;
        model.applyFilmEffects(testing::colourfulImage(32, 24));
    });
    view.show();

    testing::KernelCalls calls;
    view.ruler(FilmSimulatorView::beauty)->handleValueChanged(3);
    // The count runs from the start of the test, so 1 also shows that showing the view asked for
    // no render.
    EXPECT_EQ(renders, 1);
    // Step 3 of 20 is 0.15, and 15 × 0.15 = 2.25 gives radius 2, so the blur runs once.
    EXPECT_DOUBLE_EQ(model.filmSimulator_Beauty.value(), 0.15);
    EXPECT_EQ(UserDefaults::standard().optionalDouble(FilmSimulatorModel::kBeautyKey), 0.15);
    EXPECT_EQ(calls.count("surfaceblur::surfaceBlur"), 1u);

    view.ruler(FilmSimulatorView::beauty)->handleValueChanged(1);
    EXPECT_EQ(renders, 2);
    // Step 1 is stored as 0.05 although it is too small to blur.
    EXPECT_DOUBLE_EQ(model.filmSimulator_Beauty.value(), 0.05);
    EXPECT_EQ(calls.count("surfaceblur::surfaceBlur"), 1u) << "0.05 gives radius 0: the beauty pass stays off";

    view.ruler(FilmSimulatorView::grain)->handleValueChanged(20);
    view.ruler(FilmSimulatorView::burn)->handleValueChanged(0);
    // Two more steps give two more renders; a step to 0 asks for one like the others.
    EXPECT_EQ(renders, 4);
    EXPECT_DOUBLE_EQ(model.filmSimulator_GrainStrength.value(), 1.0);
    EXPECT_DOUBLE_EQ(model.filmSimulator_Burn.value(), 0.0);
}

} // namespace
} // namespace kiplo
