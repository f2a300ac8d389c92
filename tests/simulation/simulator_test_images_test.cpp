// The simulator's test photos: the manager's loading, stored index and selection; the photos
// the generator writes; the chooser's tap guard and its thumbnail column.

#include "PaintedWindow.h"
#include "TestSupport.h"

#include "media/vision/FaceDetector.h"
#include "platform/Bundle.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "resources/LensTestImageNames.h"
#include "simulation/simulator/TestImageManager.h"
#include "simulation/simulator/TestImageSelector.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::LogCapture;

// Writes under the key the manager itself uses. A manager takes the stored index when it is
// created, so this has to be called first.
void storeIndex(const Value& v) { UserDefaults::standard().set(TestImageManager::selectedImageIndexKey, v); }

TEST(TestImageManager, LoadsTheTenPhotosAndTakesAStoredIndexWithoutSelecting)
{
    // Storing comes before the first use of shared(), since that call creates the manager that
    // takes the index.
    storeIndex(Value(3));
    TestImageManager& manager = TestImageManager::shared();
    EXPECT_EQ(manager.testImages.value().size(), 10u);
    EXPECT_EQ(manager.testImageNames.value().front(), "lensTestImg1.jpg");
    EXPECT_EQ(manager.selectedTestImageIndex.value(), 3);
    // Restoring an index does not count as choosing a photo, so code that reads selectedImage must
    // expect it to be empty until selectImage() is called.
    EXPECT_FALSE(manager.selectedImage.value().has_value());
}

TEST(TestImageManager, StoredIndexOutsideThePhotosOrNotANumberGivesZero)
{
    // 10 is the first index past the ten photos and -1 lies before them. The text "3" is not
    // converted to a number, and 2.5 is not rounded to a whole index.
    for (const Value& stored : {Value(10), Value(-1), Value("3"), Value(2.5)}) {
        resetSharedInstances();
        storeIndex(stored);
        // A new manager is built for each value, because the stored index is examined only during
        // construction.
        TestImageManager manager;
        EXPECT_EQ(manager.selectedTestImageIndex.value(), 0) << stored.describe();
    }
}

TEST(TestImageManager, SelectingStoresTheIndexAndIgnoresIndicesOutsideThePhotos)
{
    TestImageManager manager;
    const auto images = manager.testImages.value();
    manager.selectImage(4);
    ASSERT_TRUE(manager.selectedImage.value().has_value());
    // Equal cache keys mean that both images share the same pixel data, which is a stricter check
    // than equal pixels.
    EXPECT_EQ(manager.selectedImage.value()->bitmap().cacheKey(), images[4].bitmap().cacheKey());
    EXPECT_EQ(manager.selectedTestImageIndex.value(), 4);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(TestImageManager::selectedImageIndexKey), 4);

    // 10 is the boundary case, one past the last valid index 9. A refused index leaves both the
    // photo and the index of the earlier selection in place.
    for (int64_t outside : {12, 10, -1}) {
        manager.selectImage(outside);
        EXPECT_EQ(manager.selectedImage.value()->bitmap().cacheKey(), images[4].bitmap().cacheKey());
        EXPECT_EQ(manager.selectedTestImageIndex.value(), 4);
    }
    // Every assignment is written, not only selections.
    manager.selectedTestImageIndex = 7;
    EXPECT_EQ(UserDefaults::standard().optionalInteger(TestImageManager::selectedImageIndexKey), 7);
}

TEST(TestImageManager, MissingPhotosAreSkippedWithTheirLineAndNoneGivesTheSymbol)
{
    TestImageManager manager;
    std::vector<std::string> names = manager.testImageNames.value();
    names[5] = "lensTestImg_missing.jpg";
    manager.testImageNames = names;
    LogCapture log;
    // Assigning the names does not reload anything by itself, so the test asks for it. One bad
    // name out of ten drops only its own photo and leaves nine.
    manager.loadTestImages();
    EXPECT_EQ(manager.testImages.value().size(), 9u);
    EXPECT_TRUE(log.contains("이미지를 로드할 수 없습니다: lensTestImg_missing.jpg"));

    // The second name would reach up a directory to a photo's file name, and it must fail to load
    // like the first. With no photo left, one symbol takes their place, so the list is never
    // empty.
    manager.testImageNames = std::vector<std::string>{"gone.jpg", "../lensTestImg1.jpg"};
    manager.loadTestImages();
    ASSERT_EQ(manager.testImages.value().size(), 1u);
    const QImage symbol = manager.testImages.value()[0].bitmap();
    ASSERT_FALSE(symbol.isNull());
    // QImage compares by content here, so a separately drawn symbol of the same size and colour is
    // equal.
    EXPECT_EQ(symbol, Bundle::symbol("photo", 120, QColor(Qt::white)));
}

TEST(LensTestPhotos, EachDecodesAsALandscapeFourByThreeOfAtMost1600Pixels)
{
    for (std::string_view name : resources::kLensTestImageNames) {
        // The length is passed along because a string_view need not end in a null character.
        const auto path = Bundle::path(QString::fromUtf8(name.data(), qsizetype(name.size())));
        ASSERT_TRUE(path) << name;
        const gpu::PlatformImage photo = gpu::PlatformImage::fromFile(*path);
        ASSERT_FALSE(photo.isNull()) << name;
        const QSize size = photo.pixelSize();
        EXPECT_LE(std::max(size.width(), size.height()), 1600) << name;
        // Cross-multiplying keeps the ratio test in whole numbers: 1600 by 1200 gives 4800 on both
        // sides, while a size one pixel off fails.
        EXPECT_EQ(size.width() * 3, size.height() * 4) << name;
    }
}

TEST(LensTestPhotos, TheFocusPhotoHoldsOneFaceTheFinderFinds)
{
    const auto path = Bundle::path(QStringLiteral("lensTestImg_focus.jpg"));
    ASSERT_TRUE(path);
    media::vision::FaceDetector detector;
    QString error;
    const auto faces = detector.detectFaces(QImage(*path), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(faces.size(), 1u);
    // A near face: a large part of the frame, in its middle.
    EXPECT_GT(faces[0].boundingBox.width, 0.15);
    // The box is measured in fractions of the frame, so the face's centre must lie between 0.35
    // and 0.65 of the width.
    EXPECT_NEAR(faces[0].boundingBox.center().x(), 0.5, 0.15);
}

// Each photo gets its own hue, 30 degrees from the one before. Hues must stay below 360, so n may
// be at most 12.
std::vector<gpu::PlatformImage> photos(int n)
{
    std::vector<gpu::PlatformImage> list;
    for (int i = 0; i < n; ++i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30, 200, 200));
        list.emplace_back(image);
    }
    return list;
}

TEST(TestImageSelector, TapsWithinThreeTenthsOfASecondAreIgnored)
{
    testing::useManualScheduler();
    auto index = Binding<int64_t>::state(0);
    std::vector<int> selected;
    // The callback writes the index back to the binding, playing the part of the selector's owner.
    TestImageSelector selector(photos(5), index, [&](int i) { selected.push_back(i); index.set(i); }, [] {});

    selector.selectThumbnail(0); // the selected photo
    EXPECT_TRUE(selected.empty());
    selector.selectThumbnail(2);
    EXPECT_TRUE(selector.isChangingImage());
    // At 0.1 s the guard is still up. The next step brings the total to 0.35 s, past the 0.3 s
    // limit.
    testing::advance(0.1);
    selector.selectThumbnail(3);
    EXPECT_EQ(selected, std::vector<int>{2});
    testing::advance(0.25);
    EXPECT_FALSE(selector.isChangingImage());
    // The list gains a single 3 here, which shows that the tap made during the guard was dropped
    // and not kept for later.
    selector.selectThumbnail(3);
    EXPECT_EQ(selected, (std::vector<int>{2, 3}));
}

TEST(TestImageSelector, ShowsTheThumbnailColumnOnlyForTwoPhotosOrMore)
{
    int dismissed = 0;
    TestImageSelector single(photos(1), Binding<int64_t>::state(0), [](int) {}, [&] { ++dismissed; });
    EXPECT_EQ(single.thumbnails(), nullptr);
    single.closeButton()->click();
    EXPECT_EQ(dismissed, 1);

    TestImageSelector two(photos(2), Binding<int64_t>::state(1), [](int) {}, [] {});
    ASSERT_NE(two.thumbnails(), nullptr);
    EXPECT_EQ(two.thumbnails()->count(), 2);
}

TEST(VerticalThumbnailView, CentresTheSelectionWhenShownAndFollowsItAnimated)
{
    auto index = Binding<int64_t>::state(7);
    std::vector<int> taps;
    VerticalThumbnailView strip(photos(10), index, [&](int i) { taps.push_back(i); });
    strip.resize(80, 300);
    strip.show();
    // Thumbnail 7's centre sits in the middle of the strip.
    EXPECT_DOUBLE_EQ(strip.thumbnailFrame(7).center().y() - strip.scrollOffset(), 150);
    index.set(1);
    // Following the index is animated, so the offset is read only once the animation has been
    // brought to its end.
    strip.finishAnimations();
    EXPECT_DOUBLE_EQ(strip.scrollOffset(), 0); // near the top: as far as the content goes
    // Thumbnail frames are in content coordinates. Subtracting the scroll offset turns them into
    // strip coordinates, which thumbnailAt() expects.
    const QPointF onThird = strip.thumbnailFrame(2).center() - QPointF(0, strip.scrollOffset());
    EXPECT_EQ(strip.thumbnailAt(onThird), 2);
}

TEST(VerticalThumbnailView, InAShownWindowATapChoosesAThumbnailAndADragScrollsThem)
{
    auto index = Binding<int64_t>::state(0);
    std::vector<int> taps;
    VerticalThumbnailView strip(photos(10), index, [&](int i) { taps.push_back(i); });
    ASSERT_TRUE(testing::showWindow(&strip, QSize(80, 300)));
    ASSERT_EQ(strip.scrollOffset(), 0);
    const QImage before = testing::paintedWindow(&strip);

    // The offset is 0 at this point, so content and window coordinates agree and need no
    // conversion.
    testing::click(&strip, strip.thumbnailFrame(2).center().toPoint());
    EXPECT_EQ(taps, std::vector<int>{2});
    // A press that moves 50 points up scrolls by 50 and chooses nothing.
    const QPoint onThird = strip.thumbnailFrame(3).center().toPoint();
    testing::drag(&strip, onThird, onThird - QPoint(0, 50), 5, 0);
    EXPECT_EQ(strip.scrollOffset(), 50);
    EXPECT_EQ(taps, std::vector<int>{2});
    const QImage after = testing::paintedWindow(&strip);
    // After scrolling by 50, rows 50 to 299 of the first picture should appear as rows 0 to 249 of
    // the second. Up to 20 pixels may differ.
    EXPECT_LE(testing::differingPixels(before.copy(0, 50, 80, 250), after.copy(0, 0, 80, 250), QRect(0, 0, 80, 250), 8),
              20)
        << "the thumbnails drawn 50 points higher";
    // A press that moves less than 6 points is a tap, on the thumbnail under the release.
    const QPoint onFifth = (strip.thumbnailFrame(5).center() - QPointF(0, 50)).toPoint();
    // The move of (3, 4) is 5 points long, just under the limit of 6, so the offset stays at 50
    // and the thumbnail is chosen.
    testing::drag(&strip, onFifth, onFifth + QPoint(3, 4), 2, 0);
    EXPECT_EQ(strip.scrollOffset(), 50);
    EXPECT_EQ(taps, (std::vector<int>{2, 5}));
}

} // namespace
} // namespace kiplo
