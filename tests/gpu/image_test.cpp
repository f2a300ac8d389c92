/*
 * Checks that gpu Image values keep their size, origin, alpha tag and pixel values from the source
 * they are built from through to the rendered result. A test builds an image from a buffer, a flat
 * colour, a QImage or a widget, chains views such as crop, mirror or resize on it, then renders
 * through the shared test context and compares pixels. Rendered pixels are indexed row by row from
 * the top left, so a pixel's index is y × width + x. Tests build their own images and need no
 * order among themselves.
 */
#include "gpu_test_support.h"

#include "gpu/Filters.h"

#include <QImage>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

// A 3 × 2 picture whose red channel numbers the pixels 0..5 in row order.
Image numbered()
{
    std::vector<Rgba8> px;
    // Red is ten times the pixel's number, so the pixel at (x, y) holds (y × 3 + x) × 10. A wrong
    // pixel in a geometry test can thus be traced back to its place.
    for (int i = 0; i < 6; ++i)
        px.push_back({uint8_t(i * 10), 0, 0, 255});
    return Image::fromBuffer(bufferOf(3, 2, px), true);
}

} // namespace

TEST(ImageTest, PixelSizeRoundsHalfUp)
{
    EXPECT_EQ(pixelsFor(2.5), 3);
    EXPECT_EQ(pixelsFor(2.49), 2);
    EXPECT_EQ(pixelsFor(0.49), 0);
    EXPECT_EQ(pixelsFor(-3), 0);
    // size() keeps the fractional extent, while the pixel sizes are rounded: 10.5 gives 11 and 4.2
    // gives 4.
    const Image solid = Image::solid({1, 0, 0, 1}, {10.5, 4.2});
    EXPECT_EQ(solid.size(), (Size{10.5, 4.2}));
    EXPECT_EQ(solid.pixelWidth(), 11);
    EXPECT_EQ(solid.pixelHeight(), 4);
    // One side rounding to 0 pixels is enough to make an image empty: 0.4 gives 0, though the
    // height is 10.
    EXPECT_TRUE(Image::solid({1, 0, 0, 1}, {0.4, 10}).isEmpty());
}

TEST(ImageTest, EmptyImagePropagatesAndFailsToRender)
{
    const Image empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.resized({10, 10}).isEmpty());
    EXPECT_TRUE(saturation(empty, 0.5f).isEmpty());
    std::string error;
    // A failed render is reported twice, by a null buffer and by a message in the optional error
    // string.
    EXPECT_TRUE(context()->render(empty, PixelFormat::RGBA8, AlphaType::AlphaIsOne, &error).isNull());
    EXPECT_FALSE(error.empty());
}

TEST(ImageTest, BitmapValuesAreTakenAsTheyAre)
{
    const PixelBuffer src = pattern(5, 4, PixelFormat::BGRA8);
    const Image img = Image::fromBuffer(src, true);
    EXPECT_TRUE(img.isBitmap());
    EXPECT_EQ(img.alphaType(), AlphaType::AlphaIsOne);
    // BGRA in, BGRA out: byte for byte.
    const PixelBuffer out = context()->render(img, PixelFormat::BGRA8);
    EXPECT_EQ(pixels8(out), pixels8(src));
    // BGRA in, RGBA out: channels swapped.
    const auto rgba = render8(img);
    const auto bgra = pixels8(src);
    for (size_t i = 0; i < rgba.size(); ++i) {
        EXPECT_EQ(rgba[i][0], bgra[i][2]);
        EXPECT_EQ(rgba[i][2], bgra[i][0]);
    }
}

TEST(ImageTest, SolidColourFillsItsExtent)
{
    const auto px = render8(Image::solid({1.0f, 0.5f, 0.0f, 1.0f}, {3, 2}));
    ASSERT_EQ(px.size(), 6u);
    // 0.5 × 255 is 127.5, which must round up to 128.
    for (const auto& p : px)
        EXPECT_EQ(p, (Rgba8{255, 128, 0, 255}));
}

TEST(ImageTest, QImageSourceKeepsValues)
{
    QImage q(2, 1, QImage::Format_RGBA8888);
    q.setPixelColor(0, 0, QColor(10, 20, 30, 255));
    // The half-transparent pixel shows up an unwanted premultiply: red 40 would turn into about 20
    // at alpha 128.
    q.setPixelColor(1, 0, QColor(40, 50, 60, 128));
    const Image img = Image::fromQImage(q);
    EXPECT_EQ(img.alphaType(), AlphaType::Unpremultiplied);
    const auto px = render8(img);
    EXPECT_EQ(px[0], (Rgba8{10, 20, 30, 255}));
    EXPECT_EQ(px[1], (Rgba8{40, 50, 60, 128}));
    const QImage back = context()->renderQImage(img);
    EXPECT_EQ(back.pixelColor(1, 0), QColor(40, 50, 60, 128));
}

TEST(ImageTest, ExifOrientationsShowTheImageUpright)
{
    // Both must stay constants with literal initialisers, since the lambdas below use them without
    // capturing them.
    const int W = 3, H = 2;
    // For each orientation, where display pixel (x, y) comes from in the stored picture.
    const std::vector<std::function<std::pair<int, int>(int, int)>> from = {
        nullptr,
        [](int x, int y) { return std::pair{x, y}; },
        [](int x, int y) { return std::pair{W - 1 - x, y}; },
        [](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; },
        [](int x, int y) { return std::pair{x, H - 1 - y}; },
        [](int x, int y) { return std::pair{y, x}; },
        [](int x, int y) { return std::pair{y, H - 1 - x}; },
        [](int x, int y) { return std::pair{W - 1 - y, H - 1 - x}; },
        [](int x, int y) { return std::pair{W - 1 - y, x}; },
    };
    // The table's null entry 0 is a filler, so an orientation indexes its own mapping. For
    // example, orientation 6 takes display pixel (0, 0) from stored (0, 1), whose red is (1 × 3 +
    // 0) × 10 = 30.
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const Image img = numbered().oriented(o);
        // Orientations 5 to 8 swap the axes, so the 3 × 2 picture is shown as 2 × 3.
        const int dw = o >= 5 ? H : W, dh = o >= 5 ? W : H;
        ASSERT_EQ(img.pixelWidth(), dw);
        ASSERT_EQ(img.pixelHeight(), dh);
        const auto px = render8(img);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const auto [sx, sy] = from[size_t(o)](x, y);
                EXPECT_EQ(px[size_t(y * dw + x)][0], (sy * W + sx) * 10) << x << "," << y;
            }
    }
    const Image n = numbered();
    // Values outside 1 to 8 hand back the very same image, which the identity shows without a
    // render.
    EXPECT_EQ(n.oriented(0).identity(), n.identity());
    EXPECT_EQ(n.oriented(9).identity(), n.identity());
}

TEST(ImageTest, MirrorAndCropUseTopLeftOrigin)
{
    // The default mirrors left to right: the rows 0 10 20 and 30 40 50 become 20 10 0 and 50 40
    // 30. Index 3 is the start of the second row.
    const auto mirrored = render8(numbered().mirrored());
    EXPECT_EQ(mirrored[0][0], 20);
    EXPECT_EQ(mirrored[3][0], 50);
    // Passing false swaps top and bottom instead, so the first pixel is the old second row's 30.
    const auto flipped = render8(numbered().mirrored(false));
    EXPECT_EQ(flipped[0][0], 30);

    // The rectangle is x, y, width, height. Counted from the top it covers 40 and 50; counted from
    // the bottom it would give 10 and 20.
    const Image crop = numbered().cropped({1, 1, 2, 1});
    ASSERT_EQ(crop.pixelWidth(), 2);
    ASSERT_EQ(crop.pixelHeight(), 1);
    const auto px = render8(crop);
    EXPECT_EQ(px[0][0], 40);
    EXPECT_EQ(px[1][0], 50);
    // Outside parts are cut off; a crop wholly outside is empty.
    EXPECT_EQ(numbered().cropped({2, 0, 10, 10}).pixelWidth(), 1);
    EXPECT_TRUE(numbered().cropped({5, 5, 2, 2}).isEmpty());
    // A crop of a crop.
    const auto inner = render8(numbered().cropped({1, 0, 2, 2}).cropped({1, 1, 1, 1}));
    ASSERT_EQ(inner.size(), 1u);
    // The inner crop counts from the outer one's corner: (1, 1) plus (1, 0) is source pixel (2,
    // 1), whose red is 50.
    EXPECT_EQ(inner[0][0], 50);
}

TEST(ImageTest, CropByFractionsOfTheFrame)
{
    // The square preview crop of a 4:3 frame: x from 0.125 to 0.875.
    const Image frame = Image::solid({0, 0, 0, 1}, {1920, 1440});
    const Image square = frame.croppedFractions({0.125, 0, 0.75, 1});
    // 0.75 × 1920 is 1440, equal to the full height.
    EXPECT_EQ(square.pixelWidth(), 1440);
    EXPECT_EQ(square.pixelHeight(), 1440);
}

TEST(ImageTest, CropAfterColourStepsMatchesCropBefore)
{
    const Image src = Image::fromBuffer(pattern(16, 12), true);
    const Rect r{3, 2, 9, 7};
    // Saturation must treat a pixel by its own colour alone, whatever its place, so both orders
    // have to agree byte for byte.
    EXPECT_EQ(render8(saturation(src, 0.3f).cropped(r)), render8(saturation(src.cropped(r), 0.3f)));
}

TEST(ImageTest, ResizeSizesAndLongSide)
{
    struct Case {
        Size in;
        double longSide;
        Size out;
    };
    const std::vector<Case> cases = {
        {{4000, 3000}, 1000, {1000, 750}},
        {{3000, 4000}, 1000, {750, 1000}},
        {{2000, 2000}, 1000, {1000, 1000}},
    };
    for (const auto& c : cases) {
        // One factor scales both sides: 4000 × 3000 at 1000 uses 0.25, giving 1000 × 750.
        const Image r = resizeLongSide(Image::solid({1, 1, 1, 1}, c.in), c.longSide);
        EXPECT_EQ(r.size(), c.out);
    }
    EXPECT_TRUE(resizeLongSide(Image(), 100).isEmpty());
    // A resize keeps a flat colour flat.
    const auto px = render8(Image::solid({0.2f, 0.4f, 0.6f, 1}, {7, 5}).resized({13, 3}));
    ASSERT_EQ(px.size(), 39u);
    for (const auto& p : px)
        EXPECT_EQ(p, (Rgba8{51, 102, 153, 255}));
}

TEST(ImageTest, ResizeAveragesWhenShrinking)
{
    // A 1-pixel checkerboard shrunk by 4 becomes mid grey, not aliased.
    std::vector<Rgba8> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px.push_back((x + y) % 2 ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 255});
    const auto out = render8(Image::fromBuffer(bufferOf(8, 8, px), true).resized({2, 2}));
    // Each output pixel stands for a 4 × 4 block of 8 black and 8 white pixels, whose mean is
    // 127.5. Picking single pixels would give 0 or 255.
    for (const auto& p : out)
        EXPECT_NEAR(p[0], 128, 1);
}

TEST(ImageTest, AlphaViews)
{
    const Image straight = imageOf({{0.8f, 0.4f, 0.2f, 0.5f}}, 1, 1, AlphaType::Unpremultiplied);
    const Image pre = straight.premultiplied();
    EXPECT_EQ(pre.alphaType(), AlphaType::Premultiplied);
    const auto p = renderF(pre);
    // Premultiplying gives 0.8 × 0.5 = 0.4, and dividing by alpha below brings 0.8 back.
    EXPECT_FLOAT_EQ(p[0][0], 0.4f);
    EXPECT_FLOAT_EQ(p[0][3], 0.5f);
    const auto back = renderF(pre.unpremultiplied());
    EXPECT_FLOAT_EQ(back[0][0], 0.8f);
    // The un-premultiplied view of a straight or opaque image is the image itself.
    EXPECT_EQ(straight.unpremultiplied().identity(), straight.identity());
    // Asking the render for premultiplied output converts.
    EXPECT_FLOAT_EQ(renderF(straight, AlphaType::Premultiplied)[0][1], 0.2f);
    // Retagging changes no values.
    EXPECT_FLOAT_EQ(renderF(straight.withAlphaType(AlphaType::AlphaIsOne))[0][0], 0.8f);
}

TEST(ImageTest, WidgetSnapshotKeepsTransparency)
{
    QLabel label("Hi");
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setStyleSheet("color: white; background: transparent;");
    label.resize(40, 20);
    const Image img = Image::fromWidget(&label);
    ASSERT_FALSE(img.isEmpty());
    EXPECT_EQ(img.pixelWidth(), 40);
    // The tag is AlphaIsOne even though the pixels carry varying alpha, as the scan below finds.
    EXPECT_EQ(img.alphaType(), AlphaType::AlphaIsOne);
    const auto px = render8(img);
    bool anyClear = false, anyInk = false;
    for (const auto& p : px) {
        anyClear = anyClear || p[3] == 0;
        anyInk = anyInk || p[3] > 0;
    }
    EXPECT_TRUE(anyClear);
    EXPECT_TRUE(anyInk);

    QLabel zero;
    zero.resize(0, 0);
    EXPECT_TRUE(Image::fromWidget(&zero).isEmpty());
}

TEST(ImageTest, SharedAndCopiedBuffers)
{
    PixelBuffer frame = pattern(4, 4);
    const Image shared = Image::fromBuffer(frame, true);
    const Image copied = Image::fromBufferCopy(frame, true);
    const auto before = render8(copied);
    // The cast wraps 255 to 0, so the byte changes whatever its value was.
    frame.row(0)[0] = uint8_t(frame.row(0)[0] + 1);
    // The shared image sees the change (no copy was made); the copy keeps what it had.
    EXPECT_EQ(render8(shared)[0][0], frame.row(0)[0]);
    EXPECT_EQ(render8(copied), before);
    EXPECT_TRUE(Image::fromBuffer(PixelBuffer()).isEmpty());
}
