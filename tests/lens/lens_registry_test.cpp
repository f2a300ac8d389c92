// The lens registry and the intensity rules of every lens effect.

#include "lens_test_support.h"
#include "TestSupport.h"

#include "lens/LensEffectModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace kiplo {
namespace {

using testing::LogCapture;

// Reads each effect's own name(), which can differ from the name it was registered under, so the
// tests check the two lists separately.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<LensEffectModel>>& effects)
{
    std::vector<std::string> names;
    for (const auto& e : effects)
        names.push_back(e->name());
    return names;
}

// Position is the lens index that the model stores, so reordering this list would make a saved
// index mean another lens. Index 4 is Bloom, for example.
const std::vector<std::string> kIndexOrder = {"None",    "ND",        "Cross",    "Focus",   "Bloom",   "Screw",
                                              "Barrel",  "Fisheye",   "TiltShift", "Vignette", "Halation"};

// Overrides only name(), so a test can tell from the name alone which factory filled a slot.
class ExtraLens : public LensEffectModel {
public:
    std::string name() const override { return "Extra"; }
};

TEST(LensRegistry, FirstListHoldsTheElevenEffectsInLensIndexOrder)
{
    const auto effects = makeAllLensEffects();
    EXPECT_EQ(namesOf(effects), kIndexOrder);
    // Halation registers before Fisheye; the lens index orders them the other way.
    const std::vector<std::string> registration = {"None",  "ND",       "Cross",   "Focus",     "Bloom",   "Screw",
                                                   "Prizm", "Halation", "Fisheye", "TiltShift", "Vignette"};
    // Registered names are keys, not name() results: the key "Prizm" appears here while the list
    // above has "Barrel".
    EXPECT_EQ(registeredLensEffectNames(), registration);
    for (const auto& e : effects)
        EXPECT_EQ(e->intensity.value(), 0.5f) << e->name();
}

TEST(LensRegistry, EveryListIsMadeOfFreshInstances)
{
    const auto a = makeAllLensEffects();
    const auto b = makeAllLensEffects();
    ASSERT_EQ(a.size(), b.size());
    // Both lists are still alive here, so equal addresses could only mean a shared instance.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NE(a[i].get(), b[i].get()) << i;
    // Separate objects must also have separate state: changing Bloom in one list leaves the other
    // at the default 0.5.
    a[4]->setIntensity(0.9);
    EXPECT_EQ(b[4]->intensity.value(), 0.5f);
    EXPECT_NE(makeLensEffect("Bloom").get(), makeLensEffect("Bloom").get());
}

// The other tests here count eleven effects, so the replaced Bloom and the added twelfth entry
// must not outlive this test.
TEST(LensRegistry, RegisteringAgainOrUnderTakenNamesKeepsTheOrder)
{
    registerLensEffects();
    registerLensEffects();
    EXPECT_EQ(registeredLensEffectNames().size(), 11u);

    // A class under a taken name replaces the class and keeps its place.
    registerLensEffect(lensEffectFactory<ExtraLens>(), "Bloom");
    auto effects = makeAllLensEffects();
    ASSERT_EQ(effects.size(), 11u);
    EXPECT_EQ(effects[4]->name(), "Extra");

    // A new name comes after the lens index.
    registerLensEffect(lensEffectFactory<ExtraLens>(), "Extra");
    effects = makeAllLensEffects();
    ASSERT_EQ(effects.size(), 12u);
    EXPECT_EQ(effects[11]->name(), "Extra");
    EXPECT_EQ(registeredLensEffectNames().back(), "Extra");
}

TEST(LensRegistry, AnUnknownNameGivesTheBaseEffectAndSaysSo)
{
    LogCapture log;
    const auto effect = makeLensEffect("Natural");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->name(), "None");
    EXPECT_EQ(effect->intensity.value(), 0.5f);
    EXPECT_TRUE(log.contains("Effect not found for: Natural, using default Natural effect"));

    // The fallback returns its input unchanged: the same identity means no new image was produced.
    const gpu::Image input = testing::flatImage(4, 4, {0.3f, 0.4f, 0.5f, 1});
    EXPECT_EQ(effect->apply(input).identity(), input.identity());
}

// Neither thread registers the effects beforehand, so both may trigger the first registration at
// once. The final count of eleven shows that it took effect once. The joins must come before the
// vectors are read.
TEST(LensRegistry, TwoThreadsMakingTheFirstListBothGetTheElevenEffects)
{
    std::vector<std::string> first, second;
    std::thread a([&] { first = namesOf(makeAllLensEffects()); });
    std::thread b([&] { second = namesOf(makeAllLensEffects()); });
    a.join();
    b.join();
    EXPECT_EQ(first, kIndexOrder);
    EXPECT_EQ(second, kIndexOrder);
    EXPECT_EQ(registeredLensEffectNames().size(), 11u);
}

// Each step starts from the value the previous one left. From 0.7, a request for 0.7005 is a
// change of 0.0005 and is dropped. Values outside 0 to 1, NaN and infinities become 0.5. The valid
// values between them move the intensity off 0.5, so that each replacement counts as a change. In
// the last step 1.0000001 is within 0.001 of the current 1.0 yet still gives 0.5, so the range
// check must precede the small-step check.
TEST(LensIntensity, SetIntensityIgnoresSmallStepsAndReplacesBadValues)
{
    struct Step {
        double requested;
        float expected;
        int publishes; // announcements and published values for this step
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Step steps[] = {
        {0.7, 0.7f, 1},    {0.7005, 0.7f, 0},  {1.5, 0.5f, 1},  {0.5005, 0.5f, 0}, {0.2, 0.2f, 1},
        {-0.2, 0.5f, 1},   {0.1, 0.1f, 1},     {nan, 0.5f, 1},  {0.9, 0.9f, 1},    {inf, 0.5f, 1},
        {0.8, 0.8f, 1},    {-inf, 0.5f, 1},    {-0.0, 0.0f, 1}, {0.001, 0.0f, 0},  {1.0, 1.0f, 1},
        {1.0000001, 0.5f, 1},
    };
    LensEffectModel effect;
    int announced = 0, published = 0;
    auto a = effect.objectWillChange.connect([&] { ++announced; });
    auto p = effect.intensity.subscribeDropFirst([&](const float&) { ++published; });
    for (const auto& s : steps) {
        const int beforeA = announced, beforeP = published;
        effect.setIntensity(s.requested);
        EXPECT_EQ(effect.intensity.value(), s.expected) << s.requested;
        // Negative zero compares equal to 0.0f, so only the sign bit shows that the -0.0 request
        // was stored as positive zero.
        EXPECT_FALSE(std::signbit(effect.intensity.value())) << s.requested;
        EXPECT_EQ(announced - beforeA, s.publishes) << s.requested;
        EXPECT_EQ(published - beforeP, s.publishes) << s.requested;
    }
}

TEST(LensIntensity, EveryEffectHandsAnEmptyImageThrough)
{
    for (const auto& effect : makeAllLensEffects()) {
        // Direct assignment skips the small-step rule of setIntensity, so both ends of the range
        // and the default are set exactly.
        for (float i : {0.0f, 0.5f, 1.0f}) {
            effect->intensity = i;
            EXPECT_TRUE(effect->apply(gpu::Image()).isEmpty()) << effect->name() << " " << i;
        }
    }
}

} // namespace
} // namespace kiplo
