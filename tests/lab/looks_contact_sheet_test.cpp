// The contact sheet of the film looks.

#include "lab/ContactSheet.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiplo;

TEST(ContactSheet, WritesOneRowPerLookAndReportsUnwritablePaths)
{
    QTemporaryDir dir;
    looks::ContactSheetOptions options;
    options.cellWidth = 48;
    options.cellHeight = 32;
    options.clipFrames = 2;
    std::vector<QString> rows;
    options.progress = [&](int row, int total, const QString& name) {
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
