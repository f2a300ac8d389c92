// The shared frame choice and the editor tabs.

#include "engine_test_support.h"

#include "engine/KiploFrameViewModel.h"

using namespace kiplo;
using namespace kiplo::testing;

// Pins the starting values of the shared frame choice and the raw names of the editor tabs. The
// frame model is one object for all its users, so the test assigns back the value it read and
// leaves the choice unchanged.
TEST(KiploFrameViewModel, StartsAsTheImageOwnRatioOnWhiteAndTellsEveryAssignment)
{
    KiploFrameViewModel& model = KiploFrameViewModel::shared();
    EXPECT_EQ(&model, &KiploFrameViewModel::shared());
    const KiploFrameSettings s = model.settings.value();
    EXPECT_TRUE(s.ratio.isOrigin);
    EXPECT_EQ(s.ratio.widthRatio, 1);
    EXPECT_EQ(s.padding, FramePaddingLevel::PaddingLevel::none);
    EXPECT_EQ(s.corner.cornerRadiusRatio, 0);
    EXPECT_EQ(s.backgroundColor, QColor(255, 255, 255));
    int told = 0;
    // The value held at subscription is skipped, so the count covers the assignment alone.
    Cancellable watching = model.settings.subscribeDropFirst([&](const KiploFrameSettings&) { ++told; });
    model.settings = s;
    EXPECT_EQ(told, 1) << "an equal value is told too";
}

TEST(KiploUI_EffectCategory, RawValuesInTabOrder)
{
    const char* names[] = {"Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay"};
    ASSERT_EQ(allEffectCategories().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rawValue(allEffectCategories()[i]), names[i]);
        EXPECT_EQ(effectCategoryFromRawValue(names[i]), allEffectCategories()[i]);
    }
    // The lookup is case-sensitive.
    EXPECT_FALSE(effectCategoryFromRawValue("filter"));
}
