// Area-averaged scaling: weights, exact averages at any factor, regions, enlargement, threads.

#include "gpu/AreaScaler.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kiplo::gpu;

TEST(AreaScaler, EachTargetPixelWeighsTheSourceAreaItCovers)
{
    // 5 source pixels onto 2: each target pixel covers 2.5 source pixels.
    const AreaScaler::Axis axis = AreaScaler::taps(5, 2);
    ASSERT_EQ(axis.first, (std::vector<int>{0, 2}));
    ASSERT_EQ(axis.count, (std::vector<int>{3, 3}));
    const std::vector<float> want = {0.4f, 0.4f, 0.2f, 0.2f, 0.4f, 0.4f};
    ASSERT_EQ(axis.weights.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(axis.weights[i], want[i], 1e-6) << i;

    // Every reduction and enlargement sums its weights to one and stays inside the source.
    for (const auto& [from, to] : {std::pair{4032, 2880}, {3, 3}, {7, 1}, {10, 3}, {2, 9}, {1, 5}}) {
        const AreaScaler::Axis a = AreaScaler::taps(from, to);
        for (int o = 0; o < to; ++o) {
            const float* w = a.weights.data() + a.offset[size_t(o)];
            EXPECT_NEAR(std::accumulate(w, w + a.count[size_t(o)], 0.0), 1.0, 1e-5) << from << "→" << to << " at " << o;
            EXPECT_GE(a.first[size_t(o)], 0);
            EXPECT_LE(a.first[size_t(o)] + a.count[size_t(o)], from);
        }
    }
}

TEST(AreaScaler, AReductionByAnyFactorAveragesWithoutAliasing)
{
    // Stripes one pixel wide, one channel each, reduced by 2.5 across and 1.5 down.
    QImage stripes(10, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            stripes.setPixel(x, y, qRgb(x % 2 ? 255 : 0, 100, y % 2 ? 200 : 0));
    const QImage small = scaledByArea(stripes, stripes.rect(), QSize(4, 4));
    ASSERT_EQ(small.size(), QSize(4, 4));
    ASSERT_EQ(small.format(), QImage::Format_RGB32);
    // Across, 2.5 pixels each: 0, 255, half a 0 → 102, twice; then 255, 0, half a 255 → 153,
    // twice. Down, 1.5 each: 0, half a 200 → 67, twice; then 200, half a 0 → 133, twice.
    const int reds[] = {102, 102, 153, 153};
    const int blues[] = {67, 67, 133, 133};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const QRgb p = small.pixel(x, y);
            EXPECT_NEAR(qRed(p), reds[x], 1) << x << ", " << y;
            EXPECT_EQ(qGreen(p), 100);
            EXPECT_NEAR(qBlue(p), blues[y], 1) << x << ", " << y;
        }
}

TEST(AreaScaler, AveragesRoundToTheNearestLevel)
{
    // Five pixels onto one: channel sums of 2, 3, 498 and 1272 average 0.4, 0.6, 99.6 and 254.4.
    QImage row(5, 1, QImage::Format_ARGB32_Premultiplied);
    const QRgb pixels[] = {qRgba(1, 0, 100, 255), qRgba(1, 1, 100, 255), qRgba(0, 1, 100, 255),
                           qRgba(0, 1, 99, 255), qRgba(0, 0, 99, 252)};
    for (int x = 0; x < 5; ++x)
        row.setPixel(x, 0, pixels[x]);
    const QRgb one = scaledByArea(row, row.rect(), QSize(1, 1)).pixel(0, 0);
    EXPECT_EQ(qRed(one), 0);
    EXPECT_EQ(qGreen(one), 1);
    EXPECT_EQ(qBlue(one), 100);
    EXPECT_EQ(qAlpha(one), 254);
}

TEST(AreaScaler, ARegionIsScaledAloneAndEnlargingInterpolates)
{
    QImage source(8, 8, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgba(0, 0, 0, 0));
    for (int y = 2; y < 6; ++y) {
        source.setPixel(2, y, qRgba(40, 40, 40, 255));
        source.setPixel(3, y, qRgba(40, 40, 40, 255));
        source.setPixel(4, y, qRgba(200, 200, 200, 255));
        source.setPixel(5, y, qRgba(200, 200, 200, 255));
    }
    // The inner 4 × 4 region onto 2 × 1: only its own pixels count.
    const QImage halves = scaledByArea(source, QRect(2, 2, 4, 4), QSize(2, 1));
    EXPECT_EQ(halves.pixel(0, 0), qRgba(40, 40, 40, 255));
    EXPECT_EQ(halves.pixel(1, 0), qRgba(200, 200, 200, 255));
    // Enlarged four times across: the two levels at the ends, a ramp between.
    const QImage wide = scaledByArea(source, QRect(2, 2, 4, 4), QSize(16, 4));
    EXPECT_EQ(qRed(wide.pixel(0, 1)), 40);
    EXPECT_EQ(qRed(wide.pixel(15, 1)), 200);
    for (int x = 1; x < 16; ++x)
        EXPECT_GE(qRed(wide.pixel(x, 1)), qRed(wide.pixel(x - 1, 1)));
    // Its centre lies 0.625 of the way from the second source pixel to the third.
    EXPECT_EQ(qRed(wide.pixel(8, 1)), 140);
    // A region outside the source scales nothing.
    QImage target(2, 2, QImage::Format_RGB32);
    EXPECT_EQ(AreaScaler(source, QRect(6, 6, 4, 4), target).rows(), 0);
}

TEST(AreaScaler, RowsRunInAnyOrderGiveTheSameResult)
{
    QImage source(997, 613, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb((x * 13 + y) % 256, (x * y) % 256, (x ^ y) % 256));
    QImage whole(311, 200, QImage::Format_RGB32), pieces(311, 200, QImage::Format_RGB32);
    AreaScaler(source, source.rect(), whole).run();
    const AreaScaler scaler(source, source.rect(), pieces);
    for (int y0 = 190; y0 >= 0; y0 -= 10)
        scaler.run(y0, y0 + 10);
    EXPECT_EQ(whole, pieces);
}

// Layouts whose four bytes average independently are scaled in place in their own format (the
// renders' RGBA and the camera's BGRA alike); straight alpha with translucent pixels is
// premultiplied first, so a clear pixel does not bleed its hidden colour.
TEST(AreaScaler, EachLayoutAveragesItsColourWithoutSwappingChannels)
{
    struct Case {
        const char* name;
        QImage::Format format;
        QColor left, right;
        QImage::Format scaledFormat;
    };
    const Case cases[] = {
        {"RGBA8888 opaque", QImage::Format_RGBA8888, QColor(200, 0, 40), QColor(0, 100, 240), QImage::Format_RGBA8888},
        {"RGBX8888", QImage::Format_RGBX8888, QColor(200, 0, 40), QColor(0, 100, 240), QImage::Format_RGBX8888},
        {"RGBA8888 premultiplied", QImage::Format_RGBA8888_Premultiplied, QColor(200, 0, 40), QColor(0, 100, 240),
         QImage::Format_RGBA8888_Premultiplied},
        {"ARGB32 opaque", QImage::Format_ARGB32, QColor(200, 0, 40), QColor(0, 100, 240), QImage::Format_ARGB32},
        {"ARGB32 translucent", QImage::Format_ARGB32, QColor(200, 0, 40), QColor(255, 255, 255, 0),
         QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(8, 4, c.format);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                source.setPixelColor(x, y, x < 4 ? c.left : c.right);
        EXPECT_EQ(hasOnlyOpaquePixels(source), c.right.alpha() == 255);
        const QImage scaled = scaledByArea(source, source.rect(), QSize(1, 1));
        ASSERT_EQ(scaled.format(), c.scaledFormat);
        // Premultiplied halves: the clear one adds nothing to the colour.
        const QColor got = QColor::fromRgba(scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(0, 0));
        const auto half = [](int a, int b, double alphaB) { return (a + b * alphaB) / 2.0; };
        EXPECT_NEAR(got.red(), half(c.left.red(), c.right.red(), c.right.alphaF()), 1);
        EXPECT_NEAR(got.green(), half(c.left.green(), c.right.green(), c.right.alphaF()), 1);
        EXPECT_NEAR(got.blue(), half(c.left.blue(), c.right.blue(), c.right.alphaF()), 1);
    }
}
