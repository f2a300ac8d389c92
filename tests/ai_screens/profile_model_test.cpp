// The profile portrait's view model against the stand-in service: the preset tables and their
// choice, the guards before a request, the prompt sent byte for byte, what a failure keeps, which
// preset a late answer is credited to, the outcomes dropped after a photo change, a reset or the
// model's end, and no key in the log or the settings file.
#include "ai/screens/profile/ProfilePresets.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "profile_stage.h"

namespace kiplo {
namespace {

using namespace testing;

struct ModelStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<SimpleBananaViewModel> vm;
    bool ready = false;

    // A constructor cannot end the test with an ASSERT, so a service that did not start shows as
    // ready left false and vm left null. Tests assert ready before they dereference vm.
    ModelStage()
    {
        if (!fake.start())
            return;
        // The configuration is on disk before the shared service is asked for, so it is there
        // whenever the service reads it.
        fake.writeConfigurationFile();
        vm = std::make_unique<SimpleBananaViewModel>(SimpleBananaAPIService::shared());
        ready = true;
    }
    bool runUntil(const std::function<bool()>& until)
    {
        // The main queue is drained before each look at the condition, so the condition sees the
        // effect of work that was waiting there.
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    // One generation to its end; whether it told success (none: not told).
    std::optional<bool> generate()
    {
        // Three outcomes are told apart: true, false, and empty when the completion was not
        // called. A guard leaves it empty while a failed request sets it to false, so a check must
        // not treat the two alike.
        std::optional<bool> told;
        vm->generateProfileImage([&](bool ok) { told = ok; });
        runUntil([&] { return !vm->isProcessing.value(); });
        return told;
    }
};

TEST(ProfilePresets, TablesGendersAndStepsAreAsTheScreenNeedsThem)
{
    // ASSERT, as the loop below indexes both tables up to 7 and must not run on shorter ones.
    ASSERT_EQ(maleProfilePrompts().size(), 8u);
    ASSERT_EQ(femaleProfilePrompts().size(), 8u);
    const char* const titles[] = {"ID Photo",          "Classic Business",    "Smart Casual",  "Natural Light",
                                  "Outdoor Portrait", "Professional Studio", "Black & White", "Warm Tones"};
    for (std::size_t i = 0; i < 8; ++i) {
        // Title and description agree between the genders place by place, so a chosen index keeps
        // its meaning when the gender changes.
        EXPECT_EQ(maleProfilePrompts()[i].title, titles[i]);
        EXPECT_EQ(femaleProfilePrompts()[i].title, titles[i]);
        EXPECT_EQ(maleProfilePrompts()[i].description, femaleProfilePrompts()[i].description);
    }
    EXPECT_EQ(maleProfilePrompts()[0].description, "Passport / ID card photo");
    EXPECT_EQ(femaleProfilePrompts()[7].description, "Cozy warm portrait");
    // The endings are not uniform: the fifth index ends in .jpg in the female table and in .JPG in
    // the male one. The names are compared exactly, since the wrong case finds no file on a
    // case-sensitive file system.
    EXPECT_EQ(maleProfilePrompts()[0].thumbnailName, "Male_ID_Photo.JPG");
    EXPECT_EQ(maleProfilePrompts()[6].thumbnailName, "Male_Black_&_White.JPG");
    EXPECT_EQ(femaleProfilePrompts()[5].thumbnailName, "Female_Professional_Studio.jpg");
    EXPECT_EQ(femaleProfilePrompts()[6].thumbnailName, "Female_Black_&_White.JPG");
    EXPECT_EQ(femaleProfilePrompts()[4].thumbnailName, "Female_Outdoor_Portrait.JPG");

    EXPECT_EQ(simpleGenderFromRaw("male"), SimpleGender::male);
    EXPECT_EQ(simpleGenderFromRaw("female"), SimpleGender::female);
    // The match is exact: another case, a trailing space, a short form or an empty text gives no
    // gender rather than a default one.
    for (const char* other : {"Male", "FEMALE", "", "male ", "m"})
        EXPECT_FALSE(simpleGenderFromRaw(other)) << other;
    EXPECT_EQ(rawValue(SimpleGender::female), "female");
    EXPECT_EQ(allSimpleGenders(), (std::vector<SimpleGender>{SimpleGender::male, SimpleGender::female}));

    EXPECT_LT(ProfileStep::selectImageAndStyle, ProfileStep::selectImageAndGender);
    EXPECT_LT(ProfileStep::selectImageAndGender, ProfileStep::selectStyle);
    EXPECT_LT(ProfileStep::selectStyle, ProfileStep::result);
    EXPECT_EQ(int(ProfileStep::result), 3);
}

TEST(SimpleBananaViewModel, StartsFemaleAtTheFirstPresetAndKeepsAValidIndexAcrossGenders)
{
    ModelStage stage;
    ASSERT_TRUE(stage.ready);
    SimpleBananaViewModel& vm = *stage.vm;
    EXPECT_EQ(vm.selectedGender.value(), SimpleGender::female);
    EXPECT_EQ(vm.selectedPromptIndex.value(), 0);
    EXPECT_EQ(vm.availablePrompts.value()[0].prompt, femaleProfilePrompts()[0].prompt);
    EXPECT_FALSE(vm.selectedImage.value());
    EXPECT_FALSE(vm.isProcessing.value());
    EXPECT_FALSE(vm.lastGeneratedPromptIndex.value());

    // 5 lies within 0 to 7 and so is valid in both tables: loadPrompts() swaps the presets and
    // leaves the index alone.
    vm.selectedPromptIndex = 5;
    vm.selectedGender = SimpleGender::male;
    vm.loadPrompts();
    EXPECT_EQ(vm.selectedPromptIndex.value(), 5);
    EXPECT_EQ(vm.availablePrompts.value()[5].thumbnailName, "Male_Professional_Studio.JPG");

    // 8 is the first index past the table and 40 lies far beyond it; loadPrompts() puts both back
    // to 0.
    for (int bad : {8, 40}) {
        vm.selectedPromptIndex = bad;
        vm.loadPrompts();
        EXPECT_EQ(vm.selectedPromptIndex.value(), 0) << bad;
    }
}

TEST(SimpleBananaViewModel, GuardsTellWhatIsMissingAndSendNothing)
{
    ModelStage stage;
    ASSERT_TRUE(stage.ready);
    SimpleBananaViewModel& vm = *stage.vm;
    // This checks that the optional is empty, not that it holds false: a guard returns without
    // calling the completion at all.
    EXPECT_FALSE(stage.generate());
    EXPECT_EQ(vm.errorMessage.value(), "Please select an image first");
    EXPECT_TRUE(vm.showError.value());
    EXPECT_FALSE(vm.isProcessing.value());

    vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
    // The two values just outside 0 to 7. loadPrompts() is not called after setting them, so the
    // bad index is still there when the guard looks at it.
    for (int bad : {-1, 8}) {
        // Cleared in each round, or the flag left by the round before would satisfy the check
        // below.
        vm.showError = false;
        vm.selectedPromptIndex = bad;
        EXPECT_FALSE(stage.generate());
        EXPECT_EQ(vm.errorMessage.value(), "Please select a style") << bad;
        EXPECT_TRUE(vm.showError.value());
    }
    EXPECT_EQ(stage.fake.requestCount(), 0u);
}

TEST(SimpleBananaViewModel, SendsThePresetPromptByteForByteWithThePhoto)
{
    struct Case {
        SimpleGender gender;
        int index;
        const char* prompt;
    };
    // The prompts are written out here instead of being read from the preset tables, so an
    // unintended edit of a table's text fails the test.
    const Case cases[] = {
        {SimpleGender::male, 5,
         "Luxury studio portrait of a man, sophisticated black suit with white dress shirt, dark charcoal background, "
         "relaxed natural pose with slight head tilt, subtle confident smile, low-key dramatic lighting with single key "
         "light creating soft shadows, moody atmospheric feel, premium fashion magazine style, elegant and refined"},
        {SimpleGender::female, 6,
         "Premium black and white portrait of a woman, tailored black blazer over black silk camisole, gradient "
         "background, sophisticated elegant expression, dramatic Rembrandt lighting with deep shadows, fine art "
         "photography, high contrast monochrome, gallery quality portrait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ModelStage stage;
        ASSERT_TRUE(stage.ready);
        SimpleBananaViewModel& vm = *stage.vm;
        vm.selectedGender = c.gender;
        // The presets follow the gender only once they are loaded, so the order is gender, load,
        // index.
        vm.loadPrompts();
        vm.selectedPromptIndex = c.index;
        vm.selectedImage = solidPhoto(QSize(64, 48), Qt::red);
        EXPECT_EQ(stage.generate(), true);
        // Comparing the whole list also proves that a single prompt was sent.
        EXPECT_EQ(sentPrompts(stage.fake), std::vector<std::string>{c.prompt});
        ASSERT_TRUE(vm.generatedImage.value());
        EXPECT_EQ(vm.generatedImage.value()->pixelSize(), QSize(64, 48));
        // The photo is (255, 0, 0), so its negative is (0, 255, 255); 24 is the tolerance.
        EXPECT_TRUE(near(vm.generatedImage.value()->uprightBitmap().pixel(10, 10), QColor(0, 255, 255), 24))
            << "the stand-in's negative";
        EXPECT_EQ(vm.lastGeneratedPromptIndex.value(), c.index);
        EXPECT_FALSE(vm.showError.value());
    }
}

TEST(SimpleBananaViewModel, AFailureTellsTheClientsTextAndKeepsTheEarlierPortrait)
{
    ModelStage stage;
    ASSERT_TRUE(stage.ready);
    SimpleBananaViewModel& vm = *stage.vm;
    vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
    // An earlier success set by hand. Its preset 3 differs from the selected preset 0, so a
    // failure that credited the current choice would show.
    const gpu::PlatformImage earlier = solidPhoto(QSize(20, 20), Qt::blue);
    vm.generatedImage = earlier;
    vm.lastGeneratedPromptIndex = 3;
    stage.fake.setMode("no-image");
    EXPECT_EQ(stage.generate(), false);
    EXPECT_TRUE(vm.showError.value());
    EXPECT_EQ(vm.errorMessage.value(), "No response from server");
    ASSERT_TRUE(vm.generatedImage.value());
    // Equal cache keys mean the very same image contents are still held, not a copy that merely
    // looks alike.
    EXPECT_EQ(vm.generatedImage.value()->bitmap().cacheKey(), earlier.bitmap().cacheKey());
    EXPECT_EQ(vm.lastGeneratedPromptIndex.value(), 3);
    EXPECT_FALSE(vm.isProcessing.value());
}

TEST(SimpleBananaViewModel, ALateAnswerIsCreditedToThePresetSent)
{
    ModelStage stage;
    ASSERT_TRUE(stage.ready);
    SimpleBananaViewModel& vm = *stage.vm;
    vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
    vm.selectedPromptIndex = 2;
    // This answer is held back until release(), which leaves time to act while the request is
    // under way.
    stage.fake.script(imageAnswer(Qt::yellow, true));
    std::optional<bool> told;
    vm.generateProfileImage([&](bool ok) { told = ok; });
    // The request must have arrived before the choice changes; otherwise the prompt might not be
    // fixed yet and the test would prove nothing.
    ASSERT_TRUE(stage.fake.waitForRequests(1, 60));
    vm.selectedPromptIndex = 6; // a tile tapped while it runs
    stage.fake.release();
    ASSERT_TRUE(stage.runUntil([&] { return !vm.isProcessing.value(); }));
    EXPECT_EQ(told, true);
    // 2 was selected when the request went out and 6 when the answer came: the index is taken at
    // the start of the generation.
    EXPECT_EQ(vm.lastGeneratedPromptIndex.value(), 2);
    EXPECT_EQ(sentPrompts(stage.fake), std::vector<std::string>{femaleProfilePrompts()[2].prompt});
}

TEST(SimpleBananaViewModel, OutcomesOfAnOldPhotoAResetOrAnEndedModelAreDropped)
{
    enum class Interrupt { newPhoto, reset, modelEnds };
    for (Interrupt interrupt : {Interrupt::newPhoto, Interrupt::reset, Interrupt::modelEnds}) {
        SCOPED_TRACE(int(interrupt));
        ModelStage stage;
        ASSERT_TRUE(stage.ready);
        SimpleBananaViewModel& vm = *stage.vm;
        vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
        stage.fake.script(imageAnswer(Qt::yellow, true));
        // Stays empty in all three cases: a dropped outcome calls the completion neither with true
        // nor with false.
        std::optional<bool> told;
        vm.generateProfileImage([&](bool ok) { told = ok; });
        ASSERT_TRUE(stage.fake.waitForRequests(1, 60));
        ASSERT_TRUE(vm.isProcessing.value());
        if (interrupt == Interrupt::newPhoto)
            vm.selectedImage = solidPhoto(QSize(40, 30), Qt::green);
        else if (interrupt == Interrupt::reset)
            vm.reset();
        else
            stage.vm.reset();
        stage.fake.release();
        // After stage.vm.reset() the reference vm points to a destroyed object, so this branch
        // must leave the round before the checks below read it.
        if (interrupt == Interrupt::modelEnds) {
            // The request was cancelled with the model: whatever comes of it finds no one.
            runMainQueue();
            EXPECT_FALSE(told);
            continue;
        }
        ASSERT_TRUE(stage.runUntil([&] { return !vm.isProcessing.value(); }));
        // One more drain after the flag has fallen, so that an outcome still queued would show in
        // the checks that follow.
        runMainQueue();
        EXPECT_FALSE(vm.generatedImage.value());
        EXPECT_FALSE(told);
        EXPECT_FALSE(vm.showError.value());
        EXPECT_FALSE(vm.lastGeneratedPromptIndex.value());
    }
}

TEST(SimpleBananaViewModel, NoKeyReachesTheLogOrTheSettingsFile)
{
    // Declared before the stage, so it also captures what is logged while the service and the
    // model are set up and torn down.
    LogCapture log;
    ModelStage stage;
    ASSERT_TRUE(stage.ready);
    SimpleBananaViewModel& vm = *stage.vm;
    vm.selectedImage = solidPhoto(QSize(40, 30), Qt::red);
    EXPECT_EQ(stage.generate(), true);
    // Writes pending settings to disk first, as the check below reads the file itself and not the
    // values in memory.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    QFile file(UserDefaults::standard().filePath());
    const std::string settings = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    EXPECT_EQ(settings.find(fake::FakeAiService::kKey), std::string::npos);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(fake::FakeAiService::kKey), std::string::npos) << line;
}

} // namespace
} // namespace kiplo
