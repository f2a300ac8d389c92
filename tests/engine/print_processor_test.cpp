// The print step: the same twenty prints as the print choice, pass-through indices, the text
// handed to the chosen print, the stored parameters.

#include "engine_test_support.h"

#include "engine/VRXPrintProcessor.h"
#include "simulation/print/OverlayFrames.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Runs a VRXPrintProcessor over gradient photos, red x/w and green y/h, and compares what comes
// out with the input or with a print applied directly. Each case sets the processor's public
// parameters first and then applies it, because the index and text in force at that moment decide
// the result. An untouched photo is recognised by its image identity, a print by its pixel
// difference. The storage case makes several processors in turn, so that values pass from one to
// the next through the stored keys alone.
gpu::Image photo(int w, int h)
{
    return makeImage(w, h, [w, h](int x, int y) { return Rgba4{float(x) / float(w), float(y) / float(h), 0.3f, 1}; }, true);
}

TEST(VRXPrintProcessor, HoldsTheSameTwentyPrintsAsThePrintChoice)
{
    VRXPrintProcessor processor("vrx_print");
    PrintSimulatorModel model;
    const PrintEffectList mine = processor.allEffects(), theirs = model.allEffects();
    // The sizes are asserted before the loop because it indexes both lists with the same i.
    ASSERT_EQ(mine.size(), 20u);
    ASSERT_EQ(theirs.size(), 20u);
    for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(mine[i]->typeName(), theirs[i]->typeName()) << i;
        EXPECT_EQ(mine[i]->name(), theirs[i]->name()) << i;
        EXPECT_NE(mine[i].get(), theirs[i].get()) << "each owner has its own prints";
        EXPECT_EQ(mine[i].get(), processor.allEffects()[i].get()) << "made once";
    }
    EXPECT_EQ(processor.customText(), "Nature");
}

TEST(VRXPrintProcessor, PrintsOnlyForIndicesOneToNineteen)
{
    VRXPrintProcessor processor("vrx_print");
    const gpu::Image in = photo(96, 64);
    // Both ends are probed at the edge and beyond it. Index 0 prints nothing although the list has
    // an entry there, and 20 is one past the last entry.
    for (int64_t index : {int64_t(0), int64_t(-1), int64_t(20), int64_t(25)}) {
        processor.selectedEffectIndex = index;
        EXPECT_FALSE(processor.hasEffect()) << index;
        // Comparing identities demands the input image itself, so a copy with equal pixels would
        // not pass.
        EXPECT_EQ(applied(processor, in).identity(), in.identity()) << index;
    }
    for (int64_t index = 1; index < 20; ++index) {
        processor.selectedEffectIndex = index;
        EXPECT_TRUE(processor.hasEffect()) << index;
    }
    const gpu::Image card = photo(600, 400);
    processor.selectedEffectIndex = 19;
    const Pixels out = render(applied(processor, card));
    EXPECT_EQ(out.maxDifference(render(PolaroidFrame_Type11().apply(card, QDateTime::currentDateTime()))), 0.0f);
    // Without this check, a print that handed back its input on both sides would satisfy the exact
    // match above.
    EXPECT_GT(out.maxDifference(render(card)), 0.1f);
}

TEST(VRXPrintProcessor, TheChosenPrintGetsTheProcessorsTextAndIgnoresTheIntensity)
{
    VRXPrintProcessor processor("vrx_print");
    processor.setCustomText("KD Ektar 100.jpg");
    processor.selectedEffectIndex = 1;
    const gpu::Image in = photo(480, 320);
    processor.currentIntensity = 0.2;
    const Pixels weak = render(applied(processor, in));
    processor.currentIntensity = 1.0;
    const Pixels full = render(applied(processor, in));
    // The text is handed over while the print is applied, so this is read after the two renders.
    // Print 2 has not been chosen yet and still holds its default.
    EXPECT_EQ(processor.allEffects()[1]->customText(), "KD Ektar 100.jpg");
    EXPECT_EQ(processor.allEffects()[2]->customText(), "Nature") << "only the chosen print is handed the text";
    EXPECT_EQ(weak.maxDifference(full), 0.0f);
    EXPECT_GT(full.maxDifference(render(in)), 0.1f) << "the stamp is drawn";

    // The film strip draws the text it is handed.
    processor.selectedEffectIndex = 2;
    // The capture has to exist before the print is applied. The expected line joins the input
    // size, 480x320, directly to the text.
    LogCapture logs;
    applied(processor, in);
    EXPECT_TRUE(logs.contains("_480x320KD Ektar 100.jpg"));
}

TEST(VRXPrintProcessor, StoresItsParametersUnderItsKeyAndReadsThemBack)
{
    useManualScheduler();
    {
        VRXPrintProcessor fresh("vrx_print");
        EXPECT_EQ(fresh.selectedEffectIndex.value(), 0);
        EXPECT_EQ(fresh.currentIntensity.value(), 1.0);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        VRXPrintProcessor processor("vrx_print");
        processor.delegate = delegate;
        processor.selectedEffectIndex = 7;
        processor.currentIntensity = 0.4;
        // The count is read after the queue has run, so calls waiting there are included.
        runMainQueue();
        EXPECT_EQ(delegate->calls.size(), 2u) << "both saves are loud";
    }
    EXPECT_EQ(stored("com.kiplo.effect.vrx_print.selectedEffect"), Value(int64_t(7)));
    EXPECT_EQ(stored("com.kiplo.effect.vrx_print.intensity"), Value(0.4));
    // A new processor of the same name takes up the stored values when it is made. The name is
    // part of the key, so "video_vrx_print" finds nothing stored.
    VRXPrintProcessor again("vrx_print");
    EXPECT_EQ(again.selectedEffectIndex.value(), 7);
    EXPECT_EQ(again.currentIntensity.value(), 0.4);
    VRXPrintProcessor video("video_vrx_print");
    EXPECT_EQ(video.selectedEffectIndex.value(), 0) << "the video chain keeps its own choice";

    // A stored value of another kind reads as the default.
    UserDefaults::standard().set("com.kiplo.effect.vrx_print.selectedEffect", Value(std::string("7")));
    UserDefaults::standard().set("com.kiplo.effect.vrx_print.intensity", Value(std::string("high")));
    VRXPrintProcessor odd("vrx_print");
    // The text "7" spells a valid index but is not converted: the result is 0, not 7.
    EXPECT_EQ(odd.selectedEffectIndex.value(), 0);
    EXPECT_EQ(odd.currentIntensity.value(), 1.0);
}

} // namespace
