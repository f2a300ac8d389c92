// Orientation fixes of platform images and their conversion into GPU images.
#include "gpu/Kiplo_GpuContextHelper.h"
#include "ui/util/UtilClass.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;
using gpu::ImageOrientation;
using gpu::PlatformImage;

namespace {

// A w × h bitmap, black with a red pixel at the top-left corner of the stored pixels.
QImage marked(int w, int h)
{
    // The QImage constructor leaves its pixels uninitialised, so the fill is needed before the
    // marker is set; otherwise leftover memory could hold a red pixel that redPixel would find
    // first.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    return img;
}

// Scans row by row and returns the first strongly red pixel. The threshold of 200 allows for small
// colour changes from a redraw.
QPoint redPixel(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qRed(img.pixel(x, y)) > 200)
                return {x, y};
    // No pixel of an image has these coordinates, so a lost marker fails the position checks
    // rather than passing as (0, 0).
    return {-1, -1};
}

std::vector<std::string> captureLog(const std::function<void()>& fn)
{
    kiplo::testing::LogCapture log;
    fn();
    return log.lines();
}

} // namespace

TEST(NormalizedOrientation, RightOrientedPhotoBecomesUprightPortrait)
{
    // The bitmap is left unfilled because only its size and orientation are compared here.
    const PlatformImage photo(QImage(4000, 3000, QImage::Format_RGB32), 1.0, ImageOrientation::right);
    const PlatformImage upright = UtilClass::shared().normalizedOrientation(photo);
    EXPECT_EQ(upright.orientation(), ImageOrientation::up);
    EXPECT_EQ(upright.bitmap().size(), QSize(3000, 4000));
}

TEST(NormalizedOrientation, MovesThePixelsForEveryOrientation)
{
    struct Case {
        ImageOrientation o;
        // For example, a quarter turn clockwise takes (x, y) to (h - 1 - y, x), so 'right' moves
        // (0, 0) to (1, 0) when h is 2.
        QPoint marker; // where the stored top-left pixel lands in a 4 × 2 stored bitmap
        QSize size;
    };
    // Width and height differ so that a missing quarter turn shows in the size. The marker
    // separates orientations of equal size: 'down' gives (3, 1), 'upMirrored' (3, 0).
    const Case cases[] = {
        {ImageOrientation::up, {0, 0}, {4, 2}},
        {ImageOrientation::down, {3, 1}, {4, 2}},
        {ImageOrientation::upMirrored, {3, 0}, {4, 2}},
        {ImageOrientation::downMirrored, {0, 1}, {4, 2}},
        {ImageOrientation::right, {1, 0}, {2, 4}},
        {ImageOrientation::left, {0, 3}, {2, 4}},
        {ImageOrientation::leftMirrored, {0, 0}, {2, 4}},
        {ImageOrientation::rightMirrored, {1, 3}, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gpu::rawValue(c.o));
        const PlatformImage out = UtilClass::shared().normalizedOrientation(PlatformImage(marked(4, 2), 1.0, c.o));
        EXPECT_EQ(out.orientation(), ImageOrientation::up);
        EXPECT_EQ(out.bitmap().size(), c.size);
        EXPECT_EQ(redPixel(out.bitmap()), c.marker);
    }
}

TEST(NormalizedOrientation, KeepsTheFullResolutionOfScaledImages)
{
    // A redraw at the logical size would give 150 × 200 pixels here. The bitmap has to keep 300 ×
    // 400, with the scale of 2 carried over.
    const PlatformImage photo(marked(400, 300), 2.0, ImageOrientation::left);
    const PlatformImage out = UtilClass::shared().normalizedOrientation(photo);
    EXPECT_EQ(out.bitmap().size(), QSize(300, 400));
    EXPECT_EQ(out.scale(), 2.0);
    EXPECT_EQ(out.size(), photo.size());
}

TEST(FixOrientation, RotatesWithoutUndoingMirrorsAndLogsTheOrientation)
{
    auto& util = UtilClass::shared();
    EXPECT_FALSE(util.fixOrientation(PlatformImage()));

    std::optional<PlatformImage> out;
    // The marker tells the two fixes apart: fixOrientation leaves it at (1, 0), as for 'right',
    // while normalizedOrientation also resolves the mirror and ends at (1, 3).
    auto lines = captureLog([&] { out = util.fixOrientation(PlatformImage(marked(4, 2), 1.0, ImageOrientation::rightMirrored)); });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->orientation(), ImageOrientation::up);
    EXPECT_EQ(out->bitmap().size(), QSize(2, 4));
    EXPECT_EQ(redPixel(out->bitmap()), QPoint(1, 0)) << "turned like 'right', the mirror stays";
    EXPECT_EQ(lines, (std::vector<std::string>{"fix orient imageOrientation > 7", "fix orient > right (2.0, 4.0)"}));

    lines = captureLog([&] { out = util.fixOrientation(PlatformImage(marked(4, 2), 1.0, ImageOrientation::downMirrored)); });
    ASSERT_TRUE(out);
    // A half turn of the 4 × 2 bitmap takes (0, 0) to (3, 1). Full normalisation of 'downMirrored'
    // would give (0, 1).
    EXPECT_EQ(redPixel(out->bitmap()), QPoint(3, 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"fix orient imageOrientation > 5", "downMirrored > 5"}));

    lines = captureLog([&] { out = util.fixOrientation(PlatformImage(marked(4, 2), 1.0, ImageOrientation::up)); });
    ASSERT_TRUE(out);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(redPixel(out->bitmap()), QPoint(0, 0));
}

TEST(Rotated180, TurnsThePictureAtAnyScale)
{
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const PlatformImage out = UtilClass::shared().rotated180(PlatformImage(marked(6, 4), scale));
        EXPECT_EQ(out.bitmap().size(), QSize(6, 4));
        EXPECT_EQ(out.scale(), scale);
        // A half turn takes (x, y) to (w - 1 - x, h - 1 - y), so (0, 0) lands on (5, 3) in a 6 × 4
        // bitmap, whatever the scale.
        EXPECT_EQ(redPixel(out.bitmap()), QPoint(5, 3));
    }
}

TEST(MakeRenderImage, TakesTheStoredBitmapMarkedOpaque)
{
    QImage translucent(5, 3, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 20, 30, 128));
    // The orientation is not applied: turning the picture upright would give 3 × 5 instead of the
    // stored 5 × 3. The alpha of 128 does not stop the result from being marked opaque.
    const gpu::Image image = makeRenderImage(PlatformImage(translucent, 2.0, ImageOrientation::right));
    EXPECT_EQ(image.pixelWidth(), 5);
    EXPECT_EQ(image.pixelHeight(), 3);
    EXPECT_EQ(image.alphaType(), gpu::AlphaType::AlphaIsOne);
    EXPECT_TRUE(makeRenderImage(PlatformImage()).isEmpty());
}

TEST(FixedOrientation, RedrawsOnlyImagesThatAreNotUpright)
{
    const PlatformImage turned(marked(4, 2), 2.0, gpu::ImageOrientation::left);
    const PlatformImage fixed = fixedOrientation(turned);
    EXPECT_EQ(fixed.orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(fixed.scale(), 2.0);
    EXPECT_EQ(fixed.size(), turned.size());
    EXPECT_EQ(fixed.bitmap(), UtilClass::shared().normalizedOrientation(turned).bitmap());
    const PlatformImage upright(marked(4, 2), 3.0);
    // Equal pixel addresses prove that the bitmap is shared. Comparing contents would also accept
    // a redrawn copy.
    EXPECT_EQ(fixedOrientation(upright).bitmap().constBits(), upright.bitmap().constBits()); // the image itself
    EXPECT_TRUE(fixedOrientation(PlatformImage()).isNull());
}
