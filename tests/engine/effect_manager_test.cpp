// The two chains: their processors and keys, the order of the steps, one completion per run, the
// reprocess flag, the print step's text and the separation of photo and video settings.

#include "engine_test_support.h"

#include "engine/VRXEffectManager.h"

#include <memory>
#include <string>
#include <vector>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A step that records its run and puts out an image of its own.
class RecordingStep : public VRXEffectorBase {
public:
    // The runs list is held by reference and must outlive the step. Each step makes its own output
    // image, because the test tells images apart by identity.
    RecordingStep(std::string name, std::vector<std::string>& runs)
        : VRXEffectorBase("test_step"), name_(std::move(name)), runs_(runs), output_(colourfulImage(4, 4))
    {
    }
    // Appends the name, with a * when the input is not the expected image, then completes before
    // returning. That synchronous call is what lets the test check the results right after
    // starting the chain.
    void applyEffect(const gpu::Image& image, const Completion& completion) override
    {
        runs_.push_back(name_ + (image.identity() == lastInput ? "" : "*"));
        completion(output_);
    }
    const gpu::Image& output() const { return output_; }
    const void* lastInput = nullptr; // the image the step expects (its predecessor's output)

private:
    std::string name_;
    std::vector<std::string>& runs_;
    gpu::Image output_;
};

TEST(VRXEffectManager, ApplyNextRunsTheStepsInOrderAndCompletesOnceWithTheLastOutput)
{
    VRXEffectManager_Photo manager;
    std::vector<std::string> runs;
    std::vector<std::unique_ptr<RecordingStep>> steps;
    VRXEffectManager::Chain list;
    const gpu::Image input = colourfulImage(8, 8);
    for (const char* name : {"a", "b", "c", "d"}) {
        steps.push_back(std::make_unique<RecordingStep>(name, runs));
        // The new step is already in the list, so size 1 means the first step, which expects the
        // original input, and size() - 2 is the predecessor. For "c" the size is 3, so it expects
        // the output of index 1, "b".
        steps.back()->lastInput = steps.size() == 1 ? input.identity() : steps[steps.size() - 2]->output().identity();
        // The chain holds plain pointers while steps keeps ownership; the objects stay where they
        // are when the vector of unique_ptr grows.
        list.push_back(steps.back().get());
    }
    int completions = 0;
    gpu::Image result;
    // applyNext takes the index of the step that has just finished, so the test runs step 0 itself
    // and passes 0 to continue with step 1.
    list[0]->applyEffect(input, [&](const gpu::Image& out) {
        manager.applyNext(out, list, 0, [&](const gpu::Image& last) {
            ++completions;
            result = last;
        });
    });
    EXPECT_EQ(completions, 1) << "completed once, before the call returned";
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "c", "d"})) << "a * marks a step given the wrong image";
    EXPECT_EQ(result.identity(), steps.back()->output().identity());

    // After the last step only the completion runs.
    runs.clear();
    completions = 0;
    // Index 3 is the last of the four steps, so there is no successor and the given image goes
    // straight to the completion.
    manager.applyNext(input, list, 3, [&](const gpu::Image& last) {
        ++completions;
        result = last;
    });
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result.identity(), input.identity());
}

TEST(VRXEffectManager, EachManagerOwnsSevenProcessorsUnderItsKeysInChainOrder)
{
    VRXEffectManager_Photo photo;
    VRXEffectManager_Video video;
    // The manager is held by reference, so the addresses compared below belong to the manager
    // under test and not to a copy.
    struct Row {
        VRXEffectManager& manager;
        std::vector<std::string> keys; // chain order: basic, cinema, filter, effect, overlay, print, frame
    };
    const Row rows[] = {
        {photo, {"vrx_basic", "vrx_cinema", "vrx_filter", "vrx_effect", "vrx_overlay", "vrx_print", "vrx_frame"}},
        {video,
         {"video_vrx_basic", "video_vrx_cinema", "video_vrx_filter", "video_vrx_effect", "video_vrx_overlay",
          "video_vrx_print", "video_vrx_frame"}},
    };
    for (const Row& r : rows) {
        const VRXEffectManager::Chain chain = r.manager.chain();
        // Comparing pointers proves that the chain refers to the manager's own members, in exactly
        // this order, and not merely to processors with the right keys.
        const std::vector<VRXEffectorBase*> expected = {
            &r.manager.basicProcessor,   &r.manager.cinemaProcessor, &r.manager.filterProcessor, &r.manager.effectProcessor,
            &r.manager.overlayProcessor, &r.manager.printProcessor,  &r.manager.frameProcessor};
        EXPECT_EQ(chain, expected);
        ASSERT_EQ(chain.size(), r.keys.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i]->key, r.keys[i]);
            // The delegate is a weak reference, so an expired one would mean that changes to this
            // processor reach no one.
            EXPECT_FALSE(chain[i]->delegate.expired()) << r.keys[i] << ": the manager is the delegate";
        }
        EXPECT_FALSE(r.manager.needsReprocess.value());
    }
    // Repeated calls have to return the same object, or callers would hold separate settings and
    // flags.
    EXPECT_EQ(&VRXEffectManager_Photo::shared(), &VRXEffectManager_Photo::shared());
    EXPECT_EQ(&VRXEffectManager_Video::shared(), &VRXEffectManager_Video::shared());
}

TEST(VRXEffectManager, DefaultsPassThePhotoThroughEveryStepOnceAndChangesMarkItForReprocessing)
{
    useManualScheduler();
    VRXEffectManager_Photo manager;
    const gpu::Image input = colourfulImage(32, 24);
    LogCapture logs;
    int completions = 0;
    gpu::Image result;
    manager.applyEffects(input, [&](const gpu::Image& out) {
        ++completions;
        result = out;
    });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(logs.contains("applyEffects"));
    EXPECT_LT(difference(result, input), 1e-6f) << "every step at its defaults leaves the photo as it is";

    // A change made before a run is saved on the main queue afterwards: the flag goes up then.
    manager.effectProcessor.grainIntensity = 0.3;
    manager.applyEffects(input, [&](const gpu::Image& out) { result = out; });
    // The save of the grain is still waiting on the main queue, so the run itself leaves the flag
    // down. Running the queue saves the value, and the notice to the manager raises it.
    EXPECT_FALSE(manager.needsReprocess.value());
    runMainQueue();
    EXPECT_TRUE(manager.needsReprocess.value());
    // This is the result of the run made before the save, so a parameter takes effect on
    // assignment and does not wait for the main queue.
    EXPECT_GT(difference(result, input), 1e-3f) << "the grain was applied";
    // Nothing is waiting on the queue any more, so the flag raised above can only be lowered by
    // this run.
    manager.applyEffects(input, [](const gpu::Image&) {});
    EXPECT_FALSE(manager.needsReprocess.value()) << "a run clears the flag";
}

// The photo manager carries the filter's current preset into the print step during a run, so the
// text follows the preset only after applyEffects. The video manager leaves its print text at
// "Nature" whatever preset is set.
TEST(VRXEffectManager, ThePhotoPrintDrawsTheFilterPresetAndTheVideoPrintKeepsItsText)
{
    VRXEffectManager_Photo photo;
    VRXEffectManager_Video video;
    const gpu::Image input = colourfulImage(16, 12);
    // With no preset chosen the first run leaves the text empty, which shows that the later text
    // comes from the preset.
    photo.applyEffects(input, [](const gpu::Image&) {});
    EXPECT_EQ(photo.printProcessor.customText(), "");
    photo.filterProcessor.currentPreset = "KD Ektar 100.jpg";
    photo.applyEffects(input, [](const gpu::Image&) {});
    EXPECT_EQ(photo.printProcessor.customText(), "KD Ektar 100.jpg");

    video.filterProcessor.currentPreset = "KD Ektar 100.jpg";
    EXPECT_FALSE(video.applyEffects(input).isEmpty());
    EXPECT_EQ(video.printProcessor.customText(), "Nature");
}

// Both managers use the same parameter names, and only the processor key inside the storage key
// separates them. Each check of a stored value is therefore paired with one that the other side's
// key is still absent.
TEST(VRXEffectManager, PhotoAndVideoSettingsStayApart)
{
    useManualScheduler();
    VRXEffectManager_Photo photo;
    VRXEffectManager_Video video;
    photo.basicProcessor.brightness = 0.5;
    photo.frameProcessor.currentRatio = 2;
    video.overlayProcessor.currentIntensity = 0.2;
    runMainQueue();
    EXPECT_EQ(stored("com.kiplo.effect.vrx_basic.brightness"), Value(0.5));
    // The stored name is "ratio" although the field is currentRatio, and the value is kept as an
    // integer. Renaming the stored part would orphan saved settings.
    EXPECT_EQ(stored("com.kiplo.effect.vrx_frame.ratio"), Value(int64_t(2)));
    EXPECT_FALSE(stored("com.kiplo.effect.video_vrx_basic.brightness"));
    EXPECT_FALSE(stored("com.kiplo.effect.video_vrx_frame.ratio"));
    EXPECT_EQ(stored("com.kiplo.effect.video_vrx_overlay.intensity"), Value(0.2));
    EXPECT_FALSE(stored("com.kiplo.effect.vrx_overlay.intensity"));
    // The live video processor is unaffected too, not just its stored values.
    EXPECT_EQ(video.basicProcessor.brightness.value(), 0.0);
    EXPECT_TRUE(photo.needsReprocess.value());
    EXPECT_TRUE(video.needsReprocess.value());

    // A new manager reads its own side's values.
    VRXEffectManager_Video again;
    EXPECT_EQ(again.overlayProcessor.currentIntensity.value(), 0.2);
    // The photo side saved ratio 2, so reading 0 here shows that the new video manager did not
    // pick up the other key.
    EXPECT_EQ(again.frameProcessor.currentRatio.value(), 0);
}

} // namespace
