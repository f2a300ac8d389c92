// The portrait edit's view model against the stand-in service: its derived values, the picked
// file read, the request (photo size and instruction), outcomes dropped after a reset or a new
// photo, and a save told only once the library has answered.

#include "ai/screens/portrait/BananaFaceViewModel.h"

#include <gtest/gtest.h>

#include "portrait_stage.h"

namespace kiplo {
namespace {

using namespace testing;

// The members are built from top to bottom and destroyed in reverse, so the manual scheduler and
// the service exist before the model and outlive it. Keep this order when adding members. The
// model is also constructed before the constructor body below writes the configuration file.
struct ModelStage {
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    fake::FakeAiService fake;
    std::unique_ptr<BananaFaceViewModel> vm = std::make_unique<BananaFaceViewModel>();
    // Stays false when the service does not start; no configuration file is written then, so tests
    // that use the service assert this first.
    bool ready = false;

    ModelStage()
    {
        ready = fake.start();
        if (ready)
            fake.writeConfigurationFile();
    }
    bool runUntil(const std::function<bool()>& until)
    {
        // The main queue is drained before each check, so a condition that queued work fulfils is
        // seen in the same round.
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    // A true result says only that the read has ended, not that a photo was taken in: a text file
    // and a missing file both give true in LoadsPickedFiles.
    bool load(const QString& path)
    {
        bool ended = false;
        vm->loadImage(path, [&] { ended = true; });
        return runUntil([&] { return ended; });
    }
};

TEST(BananaFaceViewModel, DerivedValues)
{
    BananaFaceViewModel vm;
    EXPECT_FALSE(vm.canGenerate());
    EXPECT_FALSE(vm.hasSelections());
    EXPECT_EQ(vm.currentPrompt(), kEnhanceOnly);
    EXPECT_FALSE(vm.isLoading.value());
    EXPECT_FALSE(vm.errorMessage.value() || vm.successMessage.value() || vm.originalImage.value());

    vm.originalImage = solidPhoto(QSize(8, 8), Qt::red);
    // Two conditions decide canGenerate: a photo is present and no generation runs. No option or
    // text is needed, because the prompt then falls back to kEnhanceOnly.
    EXPECT_TRUE(vm.canGenerate());
    vm.isLoading = true;
    EXPECT_FALSE(vm.canGenerate());
    vm.isLoading = false;

    struct Case {
        const char* what;
        BananaFaceSelection options;
        std::string text;
        bool has;
        std::string prompt;
    };
    const std::string opening = BananaFacePromptBuilder::kOpening, closing = BananaFacePromptBuilder::kClosing;
    // Text is used untrimmed, so the single space ends up behind the bullet's own space and gives
    // two blanks after the dash.
    const Case cases[] = {
        {"nothing", {}, "", false, kEnhanceOnly},
        {"text alone", {}, "Add a hat", true, opening + "**Additional Instructions:**\n- Add a hat" + closing},
        {"a space", {}, " ", true, opening + "**Additional Instructions:**\n-  " + closing},
        {"an option", {{"mood", "Dark"}}, "", true, opening + "**Style Changes:**\n- Mood: Dark" + closing},
        // A key without meaning still counts as a selection; the instruction ignores it.
        {"an unknown key", {{"shoes", "Red"}}, "", true, kEnhanceOnly},
    };
    // One model serves all the cases. Both inputs are overwritten in each round, so nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm.selectedOptions = c.options;
        vm.supplementaryPrompt = c.text;
        EXPECT_EQ(vm.hasSelections(), c.has);
        EXPECT_EQ(vm.currentPrompt(), c.prompt);
    }
}

TEST(BananaFaceViewModel, GeneratesFromTheReducedPhotoAndTheChosenOptions)
{
    ModelStage s;
    ASSERT_TRUE(s.ready);
    // The longer side is brought down to 1024 and the ratio kept: 1500 * 1024 / 3000 = 512, hence
    // the 1024 by 512 expected below.
    s.vm->originalImage = solidPhoto(QSize(3000, 1500), Qt::white);
    s.vm->selectedOptions = BananaFaceSelection{{"gender", "Woman"}};
    s.vm->supplementaryPrompt = std::string("Smile");
    // A leftover error is planted to show that starting a generation clears it.
    s.vm->errorMessage = std::string("old");
    s.vm->generateEdit();
    // Checked before any queue is pumped: loading must be set within generateEdit itself, since
    // that is what turns away the second call below.
    EXPECT_TRUE(s.vm->isLoading.value());
    EXPECT_FALSE(s.vm->canGenerate());
    EXPECT_FALSE(s.vm->errorMessage.value());
    s.vm->generateEdit(); // a second tap while it runs sends nothing more
    ASSERT_TRUE(s.runUntil([&] { return !s.vm->isLoading.value(); }));
    // The list holds one size, which also proves that the second call sent no request.
    ASSERT_EQ(sentPhotoSizes(s.fake), (std::vector<QSize>{QSize(1024, 512)}));
    EXPECT_EQ(sentPrompts(s.fake), (std::vector<std::string>{s.vm->currentPrompt()}));
    // The comparison above uses the model's own prompt and would pass even if the option were lost
    // on the way, so the chosen label is looked for by itself.
    EXPECT_NE(sentPrompts(s.fake)[0].find("- Gender: Woman"), std::string::npos);
    ASSERT_TRUE(s.vm->editedImage.value());
    // The stand-in answers the photo in negative.
    EXPECT_EQ(s.vm->editedImage.value()->pixelSize(), QSize(1024, 512));
    // White in negative is 255 - 255 = 0 in each channel, so black shows that the answer was made
    // from the photo sent.
    EXPECT_TRUE(near(s.vm->editedImage.value()->bitmap().pixel(10, 10), Qt::black));
    EXPECT_EQ(s.vm->successMessage.value(), std::string("Image generated successfully!"));

    // A small photo goes as it is; a failure keeps the result and tells the client's words.
    s.fake.clearRequests();
    // Assigning the photo directly leaves editedImage alone, whereas loadImage clears it. The 1024
    // by 512 edit found after the failure is therefore still the first one.
    s.vm->originalImage = solidPhoto(QSize(300, 200), Qt::white);
    s.fake.setMode("http:500");
    s.vm->generateEdit();
    ASSERT_TRUE(s.runUntil([&] { return !s.vm->isLoading.value(); }));
    EXPECT_EQ(sentPhotoSizes(s.fake), (std::vector<QSize>{QSize(300, 200)}));
    ASSERT_TRUE(s.vm->errorMessage.value());
    EXPECT_FALSE(s.vm->errorMessage.value()->empty());
    EXPECT_EQ(s.vm->editedImage.value()->pixelSize(), QSize(1024, 512));

    // Without a photo nothing is sent.
    s.fake.clearRequests();
    s.vm->originalImage = std::nullopt;
    s.vm->generateEdit();
    EXPECT_FALSE(s.vm->isLoading.value());
    EXPECT_EQ(s.fake.requestCount(), 0u);
}

TEST(BananaFaceViewModel, SupersededGenerationsAreDropped)
{
    for (const char* how : {"reset", "new photo", "model gone"}) {
        SCOPED_TRACE(how);
        ModelStage s;
        ASSERT_TRUE(s.ready);
        // The answer is held until release(), so each interruption below happens while the request
        // is still open.
        s.fake.script(imageAnswer(Qt::green, true));
        // Every edit the model ever shows.
        std::vector<QRgb> shown;
        // The value present at subscription is skipped and empty values are ignored, so clearing
        // the edit does not count as showing one. This catches a stale edit even if it appeared
        // only briefly.
        const Cancellable watch = s.vm->editedImage.subscribeDropFirst([&](const auto& image) {
            if (image)
                shown.push_back(image->bitmap().pixel(0, 0));
        });
        s.vm->originalImage = solidPhoto(QSize(40, 30), Qt::white);
        s.vm->selectedOptions = BananaFaceSelection{{"mood", "Dark"}};
        s.vm->generateEdit();
        // Wait for the request to arrive first; interrupting earlier would not test an answer that
        // comes too late.
        ASSERT_TRUE(s.runUntil([&] { return s.fake.requestCount() == 1; }));
        const QString next = photoFile("next.jpg", QSize(20, 10), Qt::blue);
        if (std::string(how) == "reset") {
            s.vm->reset();
            // Loading ends with the reset itself and does not wait for the held answer.
            EXPECT_FALSE(s.vm->isLoading.value());
            EXPECT_TRUE(s.vm->selectedOptions.value().empty());
            EXPECT_FALSE(s.vm->originalImage.value());
        } else if (std::string(how) == "new photo") {
            ASSERT_TRUE(s.load(next));
            // Picking a photo also ends the running generation for the model, so the new photo can
            // be edited at once.
            EXPECT_FALSE(s.vm->isLoading.value());
            EXPECT_TRUE(s.vm->canGenerate());
        } else {
            // This is the unique_ptr's reset, which destroys the model, unlike the model's own
            // reset() called through the arrow above.
            s.vm.reset();
        }
        s.fake.release();
        ASSERT_TRUE(s.fake.waitForRequests(1, 10));
        // Let the answer come back and be dropped.
        for (int i = 0; i < 50; ++i) {
            // A dropped answer changes nothing that could be waited for, so the queues are simply
            // run a fixed number of rounds.
            runMainQueue();
            pumpEvents();
        }
        // With the model gone there is no state left to inspect; the late answer only had to
        // arrive without doing harm.
        if (!s.vm)
            continue;
        EXPECT_FALSE(s.vm->editedImage.value());
        EXPECT_FALSE(s.vm->successMessage.value());
        EXPECT_FALSE(s.vm->isLoading.value());
        // A new generation after it counts again.
        if (!s.vm->originalImage.value())
            s.vm->originalImage = solidPhoto(QSize(20, 10), Qt::white);
        s.vm->generateEdit();
        ASSERT_TRUE(s.runUntil([&] { return !s.vm->isLoading.value(); }));
        // Only the new generation's edit (the photo in negative), never the held green one.
        const QRgb photo = s.vm->originalImage.value()->uprightBitmap().pixel(5, 5);
        ASSERT_EQ(shown.size(), 1u);
        // The expected colour is worked out from the photo's own pixel: white after a reset gives
        // black, and the blue file gives about yellow. Reading the pixel allows for small colour
        // shifts from JPEG.
        EXPECT_TRUE(near(shown[0], QColor(255 - qRed(photo), 255 - qGreen(photo), 255 - qBlue(photo))));
        EXPECT_EQ(sentPrompts(s.fake).size(), 2u);
    }
}

TEST(BananaFaceViewModel, LoadsPickedFiles)
{
    ModelStage s;
    const QString photo = photoFile("portrait.jpg", QSize(30, 40), Qt::red);
    // An edit of the previous photo, planted to show that a successful pick removes it.
    s.vm->editedImage = solidPhoto(QSize(4, 4), Qt::green);
    ASSERT_TRUE(s.load(photo));
    ASSERT_TRUE(s.vm->originalImage.value());
    EXPECT_EQ(s.vm->originalImage.value()->pixelSize(), QSize(30, 40));
    EXPECT_FALSE(s.vm->editedImage.value());

    // Not a picture: nothing changes, one line says why.
    QFile text(homeDir() + "/notes.jpg");
    // The name ends in .jpg but the content is plain text, so the outcome depends on decoding and
    // not on the extension.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();
    s.vm->editedImage = solidPhoto(QSize(4, 4), Qt::green);
    {
        LogCapture log;
        ASSERT_TRUE(s.load(text.fileName()));
        EXPECT_TRUE(log.contains("[BananaFaceViewModel] The picked file holds no picture"));
    }
    EXPECT_EQ(s.vm->originalImage.value()->pixelSize(), QSize(30, 40));
    // An undecodable file is only logged: photo and edit both stay and no error message is set,
    // unlike the unreadable file below.
    EXPECT_TRUE(s.vm->editedImage.value());
    EXPECT_FALSE(s.vm->errorMessage.value());

    // A file that cannot be read.
    ASSERT_TRUE(s.load(homeDir() + "/gone.jpg"));
    ASSERT_TRUE(s.vm->errorMessage.value());
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix. The next check makes sure a reason follows it.
    EXPECT_EQ(s.vm->errorMessage.value()->rfind("Failed to load image: ", 0), 0u) << *s.vm->errorMessage.value();
    EXPECT_GT(s.vm->errorMessage.value()->size(), std::string("Failed to load image: ").size());
    EXPECT_EQ(s.vm->originalImage.value()->pixelSize(), QSize(30, 40));

    // No item: nothing. Two picks: the later one wins, whichever is read first.
    s.vm->loadImage(std::nullopt);
    EXPECT_FALSE(s.vm->isLoadingPhoto());
    const QString big = photoFile("big.jpg", QSize(2400, 1800), Qt::white);
    const QString small = photoFile("small.jpg", QSize(12, 16), Qt::blue);
    // The large picture is picked first because it takes longer to read and decode, which gives
    // the outdated pick a chance to finish last.
    s.vm->loadImage(big);
    s.vm->loadImage(small);
    ASSERT_TRUE(s.runUntil([&] { return !s.vm->isLoadingPhoto(); }));
    EXPECT_EQ(s.vm->originalImage.value()->pixelSize(), QSize(12, 16));
}

TEST(BananaFaceViewModel, SaveIsToldOnlyOnceTheLibraryAnswers)
{
    using media::PhotoAuthorizationStatus;
    struct Case {
        const char* what;
        PhotoAuthorizationStatus status;
        std::optional<QString> error;
        bool asset;
        // An empty optional means that the message must stay unset, so each case also checks that
        // the opposite message does not appear.
        std::optional<std::string> success, failure;
    };
    const Case cases[] = {
        {"saved", PhotoAuthorizationStatus::authorized, std::nullopt, true, "Image saved to Photos!", std::nullopt},
        {"limited", PhotoAuthorizationStatus::limited, std::nullopt, true, "Image saved to Photos!", std::nullopt},
        {"denied", PhotoAuthorizationStatus::denied, std::nullopt, false, std::nullopt,
         "Failed to save image: Photo library access denied"},
        {"disk full", PhotoAuthorizationStatus::authorized, QStringLiteral("No space left on device"), false,
         std::nullopt, "Failed to save image: No space left on device"},
    };
    // These tests build bare models without ModelStage, so the scheduler is held here for the
    // whole loop.
    const auto scheduler = useManualScheduler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BananaFaceViewModel vm;
        // Keeps the library's completion instead of calling it, which opens up the time between
        // handing the image over and hearing back.
        media::PhotoLibrary::AssetCompletion pending;
        int added = 0;
        vm.photoLibrary.requestAuthorization = [&](auto done) { done(c.status); };
        vm.photoLibrary.addImage = [&](const QImage& image, const media::PhotoOrigin&,
                                       media::PhotoLibrary::AssetCompletion done) {
            ++added;
            EXPECT_EQ(image.size(), QSize(6, 4));
            pending = std::move(done);
        };
        vm.saveEditedImage(); // nothing to save yet
        runMainQueue();
        EXPECT_EQ(added, 0);
        vm.editedImage = solidPhoto(QSize(6, 4), Qt::red);
        vm.saveEditedImage();
        runMainQueue();
        // The point of the test: the image may already be with the library, but success is not
        // told before the library answers.
        EXPECT_FALSE(vm.successMessage.value());
        // Set only if the model got as far as addImage. Otherwise there is no answer to give, and
        // the outcome must already be in place.
        if (pending) {
            EXPECT_TRUE(vm.isSaving());
            std::optional<media::PhotoLibraryError> error;
            if (c.error)
                error = media::PhotoLibraryError{media::PhotoLibraryError::storageFailed, *c.error};
            std::optional<media::Asset> asset;
            if (c.asset)
                asset = media::Asset{};
            // The library answers with an asset or an error. For the full disk the error's own
            // text follows "Failed to save image: " in the message.
            pending(asset, error);
            runMainQueue();
        }
        EXPECT_FALSE(vm.isSaving());
        EXPECT_EQ(vm.successMessage.value(), c.success);
        EXPECT_EQ(vm.errorMessage.value(), c.failure);
    }
}

} // namespace
} // namespace kiplo
