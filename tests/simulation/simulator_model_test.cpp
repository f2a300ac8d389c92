// The camera simulator's model: the photo from the test image selection, the chain of lens,
// film and print, and the Focus lens's late answer.

#include "simulator_test_support.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::centre;
using testing::LogCapture;
using testing::photo;
using testing::pixels;

// Follows a photo through the simulator's model: it comes in by the image selection or
// setOriginalImage, applyCurrentEffect sends it through lens, film and print, and
// processedRenderImage holds the outcome. Most lenses here answer at once, but the Focus lens,
// index 2, waits for a depth answer that the fixture holds back until a test calls answer or fail.
// Its result is then published through the main queue, so those tests must apply, answer, run the
// queue and read, in that order. Except for the last test, which looks at the shared model, each
// builds its own fixture.
TEST(CameraSimulatorModel, WithoutAPhotoRenderingLogsOnlyItsFirstLine)
{
    testing::SimulatorFixture f;
    LogCapture log;
    f.model->applyCurrentEffect();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"cs applyCurrentEffect ------------"});
    EXPECT_FALSE(f.model->processedRenderImage.value());
}

TEST(CameraSimulatorModel, FollowsTheSelectionWithoutRenderingAndClearsWithIt)
{
    testing::SimulatorFixture f;
    LogCapture log;
    f.images.selectedImage = photo(Qt::blue);
    EXPECT_TRUE(f.model->originalImage.value());
    EXPECT_EQ(centre(pixels(f.model->originalRenderImage.value())), QColor(Qt::blue));
    EXPECT_FALSE(f.model->processedRenderImage.value());
    EXPECT_TRUE(log.contains("CS setImage: <image 32 × 24 @1x>"));

    // Gives the clearing below a render to remove; without it the last check would pass on a value
    // that had been empty throughout.
    f.model->applyCurrentEffect();
    ASSERT_TRUE(f.model->processedRenderImage.value());
    EXPECT_TRUE(f.model->processedRenderImage.value()->isBitmap());

    // Dropping the selection must empty all three images, or a render of the old photo would stay
    // on show.
    f.images.selectedImage = std::nullopt;
    EXPECT_FALSE(f.model->originalImage.value());
    EXPECT_FALSE(f.model->originalRenderImage.value());
    EXPECT_FALSE(f.model->processedRenderImage.value());
}

TEST(CameraSimulatorModel, AnImageWithoutBitmapKeepsTheGpuImageAndRendersNothing)
{
    testing::SimulatorFixture f;
    // With true the model renders at once; with false it just takes the photo, and the test calls
    // applyCurrentEffect when it is ready.
    f.model->setOriginalImage(photo(Qt::green), true);
    const QImage rendered = pixels(f.model->processedRenderImage.value());
    // A null picture is still a value, not an empty optional: originalImage takes it over, while
    // the GPU image and the render stay those of the green photo.
    f.model->setOriginalImage(gpu::PlatformImage(), true);
    ASSERT_TRUE(f.model->originalImage.value());
    EXPECT_TRUE(f.model->originalImage.value()->isNull());
    EXPECT_EQ(centre(pixels(f.model->originalRenderImage.value())), QColor(Qt::green));
    EXPECT_EQ(pixels(f.model->processedRenderImage.value()), rendered);
}

TEST(CameraSimulatorModel, ALensYieldingNothingHandsThePhotoToTheFilm)
{
    testing::SimulatorFixture f;
    f.lens.effectIndex = 1;
    // Three different channel values would show up a blank or channel-swapped result.
    f.model->setOriginalImage(photo(QColor(30, 160, 90)), true);
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(30, 160, 90));
}

TEST(CameraSimulatorModel, TheChainRunsLensFilmAndPrint)
{
    testing::SimulatorFixture f;
    // Not rendered yet, because the print is chosen on the next line.
    f.model->setOriginalImage(photo(QColor(120, 120, 120), 400, 300), false);
    f.print.selectedEffectIndex = 16; // an instant-photo card around the photo
    f.model->applyCurrentEffect();
    const QImage printed = pixels(f.model->processedRenderImage.value());
    ASSERT_FALSE(printed.isNull());
    EXPECT_NE(printed.pixelColor(2, 2), QColor(120, 120, 120)); // the card's edge
    EXPECT_EQ(UserDefaults::standard().optionalInteger(PrintSimulatorModel::selectedEffectKey), 16);
}

TEST(CameraSimulatorModel, TheFocusResultArrivesAfterTheBlurAndASecondRequestIsDropped)
{
    testing::SimulatorFixture f;
    f.model->setOriginalImage(photo(Qt::white), false);
    f.lens.effectIndex = 2;
    f.lens.intensity = 0.7f;
    LogCapture log;
    f.model->applyCurrentEffect();
    EXPECT_TRUE(log.contains("📸 [CameraSimulatorModel] Processing DepthBlur effect with UIImage"));
    // The intensity is stored for lens 2 and passed to the effect when the request is made, before
    // there is a blurred picture.
    EXPECT_FLOAT_EQ(float(LensSimulatorModel::intensitySetting(2).value()), 0.7f);
    EXPECT_FLOAT_EQ(f.focus->intensity.value(), 0.7f);
    f.model->applyCurrentEffect();
    EXPECT_TRUE(log.contains("⚠️ [DepthBlur] Already processing, skipping duplicate call"));
    EXPECT_EQ(f.depth->pending.size(), 1u);
    // Running the queue before the depth answer shows that the render waits for the answer and not
    // just for the queue.
    testing::runMainQueue();
    EXPECT_FALSE(f.model->processedRenderImage.value());

    f.depth->answer();
    EXPECT_FALSE(f.model->processedRenderImage.value()); // published through the main queue
    testing::runMainQueue();
    // The fixture's blur marks its result with blurColour, which tells a blurred picture from the
    // plain white photo.
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), f.blur->blurColour);
}

TEST(CameraSimulatorModel, AFocusResultOvertakenByANewerRequestIsDropped)
{
    testing::SimulatorFixture f;
    f.model->setOriginalImage(photo(Qt::white), false);
    f.lens.effectIndex = 2;
    f.model->applyCurrentEffect();
    f.lens.effectIndex = 0; // another lens, rendered at once
    f.model->applyCurrentEffect();
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(Qt::white));
    // The late answer still comes in. The model has to see that a newer request was made since, or
    // the blur would replace the picture of lens 0.
    f.depth->answer();
    testing::runMainQueue();
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(Qt::white));
}

TEST(CameraSimulatorModel, AFocusRequestForAnotherPhotoWhileBlurringRunsOnceTheBlurAnswers)
{
    testing::SimulatorFixture f;
    f.lens.effectIndex = 2;
    f.model->setOriginalImage(photo(Qt::white), true);
    f.blur->blurColour = QColor(10, 20, 30);
    f.model->setOriginalImage(photo(Qt::black), true); // dropped by the lens while it blurs
    f.depth->answer();
    testing::runMainQueue();
    // The first answer was for the old photo: dropped, and the newer photo is blurred instead.
    EXPECT_FALSE(f.model->processedRenderImage.value());
    // One new request is out, now for the black photo. Its own request was dropped while the lens
    // was busy, so without this repeat the newer photo would be left without a render.
    ASSERT_EQ(f.depth->pending.size(), 1u);
    f.depth->answer();
    testing::runMainQueue();
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(10, 20, 30));
}

TEST(CameraSimulatorModel, AFailedDepthModelGivesTheUnblurredPhoto)
{
    testing::SimulatorFixture f;
    f.lens.effectIndex = 2;
    f.model->setOriginalImage(photo(QColor(70, 80, 90)), true);
    f.depth->fail();
    testing::runMainQueue();
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(70, 80, 90));

    // Without the face-focused effect the lens answers at once, and so does the model.
    auto noFocus = std::make_shared<LensEffectModel_DepthBlur>(f.depth, nullptr);
    // Swaps the effect in the list while index 2 stays selected, so the next render picks up the
    // new one.
    f.lens.availableEffects.modify([&](auto& list) { list[2] = noFocus; });
    // Another colour than before, so that the earlier result can't pass for this one.
    f.model->setOriginalImage(photo(QColor(90, 80, 70)), true);
    testing::runMainQueue();
    EXPECT_EQ(centre(pixels(f.model->processedRenderImage.value())), QColor(90, 80, 70));
}

TEST(CameraSimulatorModel, TheSharedModelBindsTheSharedModels)
{
    CameraSimulatorModel& model = CameraSimulatorModel::shared();
    // Addresses are compared, not values: the model has to refer to the shared instances
    // themselves to see changes made elsewhere in the app.
    EXPECT_EQ(&model.lensModel, &LensSimulatorModel::shared());
    EXPECT_EQ(&model.filmSimulatorModel, &FilmSimulatorModel::shared());
    EXPECT_EQ(&model.printSimulatorModel, &PrintSimulatorModel::shared());
    EXPECT_EQ(&model.imageManager, &TestImageManager::shared());
    TestImageManager::shared().selectImage(2);
    EXPECT_TRUE(model.originalRenderImage.value());
}

} // namespace
} // namespace kiplo
