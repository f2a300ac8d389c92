// kiplo-lab lookup: the table written as a Hald image and a .cube file in their layouts, and the
// comparison that fails on a value more than a level apart.

#include "lab/LookupLab.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

using kiplo::lab::runLookup;

TEST(LookupLab, WritesTheTableAsHaldAndCubeAndComparesResults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A 16³ table in its tile layout (4 × 4 tiles of 16 × 16): entry (r, g, b) = (17 r, 17 g, 255 − 17 b).
    QImage table(64, 64, QImage::Format_RGBA8888);
    for (int b = 0; b < 16; ++b)
        for (int g = 0; g < 16; ++g)
            for (int r = 0; r < 16; ++r)
                table.setPixelColor((b % 4) * 16 + r, (b / 4) * 16 + g, QColor(17 * r, 17 * g, 255 - 17 * b));
    QImage picture(10, 7, QImage::Format_RGBA8888);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, QColor(x * 25, y * 40, (x * y * 13) % 256));
    ASSERT_TRUE(table.save(dir.filePath("table.png")) && picture.save(dir.filePath("picture.png")));

    ASSERT_EQ(runLookup({dir.filePath("table.png"), dir.filePath("picture.png"), "--hald", dir.filePath("hald.png"),
                         "--cube", dir.filePath("table.cube"), "--out", dir.filePath("ours.png")}),
              0);
    // Hald level 4: 64 × 64 pixels, entry r + 16 g + 256 b in reading order.
    const QImage hald(dir.filePath("hald.png"));
    ASSERT_EQ(hald.size(), QSize(64, 64));
    for (const auto& [r, g, b] : {std::array{0, 0, 0}, std::array{5, 9, 2}, std::array{15, 0, 15}, std::array{3, 15, 11}}) {
        const int i = r + 16 * g + 256 * b;
        EXPECT_EQ(hald.pixelColor(i % 64, i / 64), QColor(17 * r, 17 * g, 255 - 17 * b)) << r << " " << g << " " << b;
    }
    QFile cube(dir.filePath("table.cube"));
    ASSERT_TRUE(cube.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> lines = cube.readAll().split('\n');
    ASSERT_GE(lines.size(), 1 + 4096);
    EXPECT_EQ(lines[0], "LUT_3D_SIZE 16");
    EXPECT_EQ(lines[1 + 5 + 16 * 9 + 256 * 2], "0.333333 0.600000 0.866667"); // (5, 9, 2)

    // The result against itself agrees; a value two levels off fails.
    EXPECT_EQ(runLookup({dir.filePath("table.png"), dir.filePath("picture.png"), "--against", dir.filePath("ours.png")}), 0);
    QImage off(dir.filePath("ours.png"));
    off = off.convertToFormat(QImage::Format_RGBA8888);
    uchar* p = off.scanLine(3) + 4 * 4 + 1;
    *p = uchar(*p < 128 ? *p + 2 : *p - 2);
    ASSERT_TRUE(off.save(dir.filePath("off.png")));
    EXPECT_EQ(runLookup({dir.filePath("table.png"), dir.filePath("picture.png"), "--against", dir.filePath("off.png")}), 1);
    // Bad usage and unreadable input.
    EXPECT_EQ(runLookup({dir.filePath("table.png")}), 2);
    EXPECT_EQ(runLookup({dir.filePath("missing.png"), dir.filePath("picture.png")}), 1);
}
