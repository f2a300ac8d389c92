// The lens choice: stored index and per-lens intensities, selection, and applying the lens.

#include "lens_test_support.h"
#include "TestSupport.h"

#include "lens/LensSimulatorModel.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::KernelCalls;
using testing::LogCapture;

// Call it before constructing a model when the stored choice should be restored, because the
// constructor reads the defaults.
void store(const char* key, const Value& v) { UserDefaults::standard().set(key, v); }

TEST(LensSimulatorModel, FirstLaunchSelectsNoneAtHalfIntensity)
{
    LensSimulatorModel& model = LensSimulatorModel::shared();
    EXPECT_EQ(&model, &LensSimulatorModel::shared());
    EXPECT_EQ(model.effectIndex.value(), 0);
    EXPECT_EQ(model.selectedEffect.value()->name(), "None");
    EXPECT_EQ(model.intensity.value(), 0.5f);
    EXPECT_EQ(model.availableEffects.value().size(), 11u);
}

// An index that is text or Boolean counts as 0, and an intensity of those types as 0.5, while
// whole doubles and integers are accepted as numbers. An index outside the list is kept as it is:
// 11 selects None, but its intensity 0.3 still comes from the key for 11, not from the key for 0.
TEST(LensSimulatorModel, StoredChoiceIsRestored)
{
    struct Case {
        const char* what;
        Value index;
        Value intensity; // under the key of the expected index
        int64_t expectedIndex;
        std::string expectedName;
        float expectedIntensity;
    };
    const Case cases[] = {
        {"bloom", Value(4), Value(0.8), 4, "Bloom", 0.8f},
        {"stored zero stays", Value(4), Value(0.0), 4, "Bloom", 0.0f},
        {"absent intensity", Value(5), Value(), 5, "Screw", 0.5f},
        {"index as whole double", Value(7.0), Value(0.25), 7, "Fisheye", 0.25f},
        {"index as text", Value("4"), Value(0.9), 0, "None", 0.9f},
        {"index as Boolean", Value(true), Value(0.9), 0, "None", 0.9f},
        {"intensity as text", Value(2), Value("0.8"), 2, "Cross", 0.5f},
        {"intensity as Boolean", Value(2), Value(true), 2, "Cross", 0.5f},
        {"intensity as integer", Value(9), Value(1), 9, "Vignette", 1.0f},
        {"index beyond the list", Value(11), Value(0.3), 11, "None", 0.3f},
        {"negative index", Value(-1), Value(0.4), -1, "None", 0.4f},
    };
    for (const auto& c : cases) {
        resetSharedInstances();
        auto& defaults = UserDefaults::standard();
        // The range -1 to 11 covers every index in the table, including the two outside the list,
        // so no row can pick up an intensity stored by an earlier one.
        for (int i = -1; i < 12; ++i)
            defaults.removeObject(LensSimulatorModel::intensityKey(i));
        store(LensSimulatorModel::kIndexKey, c.index);
        // A null Value leaves the key absent, which must give 0.5, whereas a stored 0.0 must stay
        // 0.0.
        if (!c.intensity.isNull())
            defaults.set(LensSimulatorModel::intensityKey(c.expectedIndex), c.intensity);
        LensSimulatorModel model;
        EXPECT_EQ(model.effectIndex.value(), c.expectedIndex) << c.what;
        EXPECT_EQ(model.selectedEffect.value()->name(), c.expectedName) << c.what;
        EXPECT_EQ(model.intensity.value(), c.expectedIntensity) << c.what;
    }
}

// An index outside the list is still published as the index, but the previous selection stays.
// This differs from construction, where such an index gives None.
TEST(LensSimulatorModel, IndexAssignmentSelectsWithinTheListOnly)
{
    LensSimulatorModel model;
    const auto effects = model.availableEffects.value();
    int selections = 0;
    // The value current at subscription is skipped, so the counter sees only selections caused by
    // the assignments below.
    auto sub = model.selectedEffect.subscribeDropFirst([&](const auto&) { ++selections; });
    model.effectIndex = 8;
    EXPECT_EQ(model.selectedEffect.value(), effects[8]);
    EXPECT_EQ(selections, 1);
    model.effectIndex = 11;
    EXPECT_EQ(model.effectIndex.value(), 11);
    EXPECT_EQ(model.selectedEffect.value(), effects[8]);
    model.effectIndex = -3;
    EXPECT_EQ(model.selectedEffect.value(), effects[8]);
    EXPECT_EQ(selections, 1);
}

TEST(LensSimulatorModel, LoadIntensityReadsTheCurrentLensKey)
{
    // The keys are spelled out here instead of built with intensityKey, so a change to the stored
    // key format fails this test.
    store("lensEffectIntensity_6", Value(0.35));
    store("lensEffectIntensity_3", Value(0.0));
    LensSimulatorModel model;
    LogCapture log;
    model.effectIndex = 6;
    EXPECT_EQ(model.loadIntensity(), 0.35f);
    EXPECT_EQ(model.intensity.value(), 0.35f);
    EXPECT_TRUE(log.contains("++ loadIntensity : 0.35"));
    model.effectIndex = 3;
    EXPECT_EQ(model.loadIntensity(), 0.0f);
    model.effectIndex = 10;
    // Nothing is stored for index 10. The intensity was 0.0 just before, so 0.5 has to be the
    // default and not a leftover.
    EXPECT_EQ(model.loadIntensity(), 0.5f);
}

TEST(LensSimulatorModel, ApplyingStoresTheChoiceAndAssignsTheIntensityDirectly)
{
    // Posted work now waits until runMainQueue, which lets the test look at the model both before
    // and after the selection is posted back.
    testing::useManualScheduler();
    LensSimulatorModel model;
    const auto effects = model.availableEffects.value();
    auto tilt = effects[8];
    tilt->intensity = 0.3005f; // within 0.001 of the model's value: still assigned

    // This assignment selects the tilt effect at once, so the selection has to be moved away after
    // it, not before.
    model.effectIndex = 8;
    model.selectedEffect = effects[0]; // so the re-selection shows
    model.intensity = 0.3f;

    int announced = 0;
    // Connected after the setup assignment to the effect, so the single announcement expected
    // below comes from applying alone.
    auto a = tilt->objectWillChange.connect([&] { ++announced; });
    gpu::Image applied;
    tilt->onEffectApplied = [&](const gpu::Image& image) { applied = image; };
    LogCapture log;
    KernelCalls calls;
    const gpu::Image input = testing::colourfulImage(40, 30);
    const gpu::Image out = model.applyCurrentLensEffect(input);

    EXPECT_TRUE(log.contains("applyCurrentLensEffect intensity: 0.3"));
    EXPECT_EQ(UserDefaults::standard().optionalInteger("lensEffectIndex"), 8);
    // The defaults hold a double, so it is narrowed to float before the exact comparison with
    // 0.3f.
    EXPECT_EQ(float(*UserDefaults::standard().optionalDouble("lensEffectIntensity_8")), 0.3f);
    EXPECT_EQ(tilt->intensity.value(), 0.3f);
    EXPECT_EQ(announced, 1);
    // One kernel call means the effect was rendered once, and the callback received the same image
    // that the caller got back.
    EXPECT_EQ(calls.count("Lens_TiltShift"), 1u);
    EXPECT_EQ(applied.identity(), out.identity());
    EXPECT_NE(out.identity(), input.identity());

    // The selection follows on the main queue.
    EXPECT_EQ(model.selectedEffect.value(), effects[0]);
    testing::runMainQueue();
    EXPECT_EQ(model.selectedEffect.value(), tilt);
}

// With index 11 the input comes back with its identity intact, and running the queue leaves None
// selected. The stored 11 is not clamped or reset to 0.
TEST(LensSimulatorModel, AnIndexOutsideTheListAppliesNothing)
{
    testing::useManualScheduler();
    store(LensSimulatorModel::kIndexKey, Value(11));
    LensSimulatorModel model;
    const gpu::Image input = testing::colourfulImage(8, 8);
    EXPECT_EQ(model.applyCurrentLensEffect(input).identity(), input.identity());
    testing::runMainQueue();
    EXPECT_EQ(model.selectedEffect.value()->name(), "None");
    EXPECT_EQ(UserDefaults::standard().optionalInteger("lensEffectIndex"), 11);
}

// The block posted by applying can run after its model is destroyed, so it must not rely on the
// model still being there. The count of 1 shows that the block was still queued and did run,
// rather than being dropped with the model.
TEST(LensSimulatorModel, WorkPostedByAModelThatIsGoneDoesNothing)
{
    testing::useManualScheduler();
    {
        LensSimulatorModel model;
        model.applyCurrentLensEffect(testing::colourfulImage(8, 8));
    }
    EXPECT_EQ(testing::runMainQueue(), 1);
}

} // namespace
} // namespace kiplo
