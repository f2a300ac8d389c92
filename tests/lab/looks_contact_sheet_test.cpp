// The contact sheet of the film looks.

#include "lab/CinemaSheet.h"
#include "lab/ContactSheet.h"
#include "lab/EngineSheet.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiplo;

// Renders three sheets of film looks at a tiny cell size and checks them by the order of the
// reported rows, the image size and a few sampled pixels. The progress callback is the link
// between them: it checks each row number and total, then collects the name for the later checks.
// Pixel positions are worked out from the layout, with 4 pixels after each cell and 24 for each
// heading.
TEST(ContactSheet, WritesOneRowPerLookAndReportsUnwritablePaths)
{
    QTemporaryDir dir;
    looks::ContactSheetOptions options;
    options.cellWidth = 48;
    options.cellHeight = 32;
    options.clipFrames = 2;
    options.cinema = false;
    std::vector<QString> rows;
    options.progress = [&](int row, int total, const QString& name) {
        // Row numbers start at 1, so the names collected so far plus one is the number due.
        EXPECT_EQ(row, int(rows.size()) + 1);
        EXPECT_EQ(total, 20);
        rows.push_back(name);
    };
    QString error;
    const QString path = dir.filePath("sheet.png");
    ASSERT_TRUE(looks::writeContactSheet(path, options, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), "Kiplo_Effector_Day");
    EXPECT_EQ(rows.back(), "Kiplo_Effector_Camcorder");
    const QImage sheet(path);
    ASSERT_FALSE(sheet.isNull());
    // 20 rows of 36 and one heading of 24 make 744.
    EXPECT_EQ(sheet.height(), 20 * (32 + 4) + 24);
    // The photo cell of the first row holds a picture, not the sheet's background.
    const QColor c = sheet.pixelColor(sheet.width() - 3 * (48 + 4) + 48 / 2, 24 + 16);
    EXPECT_NE(c, QColor(24, 24, 24));

    // An unwritable path fails at once, before any look is rendered.
    rows.clear();
    EXPECT_FALSE(looks::writeContactSheet(dir.filePath("missing/folder/sheet.png"), options, &error));
    EXPECT_TRUE(error.contains("missing/folder/sheet.png"));
    EXPECT_TRUE(rows.empty());
}

TEST(ContactSheet, CinemaSectionShowsPresetsPaletteAndAdjustments)
{
    QImage photo(48, 32, QImage::Format_RGB32);
    photo.fill(QColor(120, 140, 160));
    std::vector<QString> rows;
    const QImage section = lab::renderCinemaSection(photo, 48, 32, 100, [&](int row, int total, const QString& name) {
        EXPECT_EQ(row, int(rows.size()) + 1);
        EXPECT_EQ(total, 17 + 1 + 11);
        rows.push_back(name);
    });
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(rows[0], "Original");
    EXPECT_EQ(rows[16], "LALA");
    EXPECT_EQ(rows[17], "palette");
    EXPECT_TRUE(rows[18].startsWith("Exposure"));
    EXPECT_TRUE(rows[28].startsWith("Vignette"));
    EXPECT_EQ(section.width(), 100 + 2 * (48 + 4));
    // Three headings (72), 17 presets and 11 adjustments at 36 each (1008), and the palette strip
    // with its gap (64) make 1144.
    EXPECT_EQ(section.height(), 3 * 24 + 28 * (32 + 4) + 60 + 4);
    // "Original" at intensity 1 is the photo itself; "LALA" differs from it.
    EXPECT_EQ(section.pixelColor(100 + 24, 24 + 16), QColor(120, 140, 160));
    // Row 16 starts at 24 + 16 × 36 = 600, and 16 more reaches the middle of its cell, y = 616.
    EXPECT_NE(section.pixelColor(100 + 24, 24 + 16 * (32 + 4) + 16), QColor(120, 140, 160));
    // The palette strip starts at 000D83 and ends at 510083.
    const int strip = 2 * 24 + 17 * (32 + 4) + 10;
    EXPECT_EQ(section.pixelColor(100, strip), QColor(0x00, 0x0D, 0x83));
    // The strip spans both cells and the gap between them, 100 pixels from x = 100, so its last
    // pixel is at 199.
    EXPECT_EQ(section.pixelColor(100 + 2 * 48 + 4 - 1, strip), QColor(0x51, 0x00, 0x83));
}

TEST(ContactSheet, EngineSheetRunsEveryProcessorRow)
{
    QImage photo(48, 32, QImage::Format_RGB32);
    photo.fill(QColor(120, 140, 160));
    std::vector<QString> rows;
    const QImage sheet = lab::renderEngineSheet(photo, 48, 32, 100, [&](int row, int total, const QString& name) {
        EXPECT_EQ(row, int(rows.size()) + 1);
        EXPECT_EQ(total, 10 + 17 + 3 + 3);
        rows.push_back(name);
    });
    ASSERT_EQ(rows.size(), 33u);
    EXPECT_EQ(rows[0], "basic brightness");
    EXPECT_EQ(rows[10], "cinema Original");
    // Index 27 follows the 10 basic and 17 cinema rows, so it is the first filter.
    EXPECT_EQ(rows[27], "filter KD Ektar 100.jpg");
    EXPECT_EQ(rows[32], "effect vignette");
    EXPECT_EQ(sheet.height(), 4 * 24 + 33 * (32 + 4));
    // Brightness −1 darkens, +1 lightens the photo.
    const int y = 24 + 16;
    // The first cell's centre is at x = 124 and the second's at 176, so one row shows both ends of
    // the brightness range.
    EXPECT_LT(sheet.pixelColor(100 + 24, y).lightness(), QColor(120, 140, 160).lightness());
    EXPECT_GT(sheet.pixelColor(100 + 48 + 4 + 24, y).lightness(), QColor(120, 140, 160).lightness());
}
