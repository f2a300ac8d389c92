// kiplo-lab album-collage: the files put into the album, the maker presented over the main
// window, a slot and a cell clicked, the placing reported and the window written; the video
// maker without access; the placing in windows of every shape; bad arguments are a usage error.
#include "lab/AlbumCollageLab.h"

#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

bool near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
        && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

TEST(AlbumCollageLab, AddsClicksPlacesAndWritesTheWindow)
{
    const QDir home(kiplo::testing::homeDir());
    QImage red(400, 300, QImage::Format_RGB32), blue(300, 400, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    blue.fill(QColor(30, 40, 220));
    ASSERT_TRUE(red.save(home.filePath("red.jpg")));
    ASSERT_TRUE(blue.save(home.filePath("blue.jpg")));
    const QString shot = home.filePath("maker.png");

    testing::internal::CaptureStdout();
    const int status = kiplo::lab::albumCollage({"Lab trip", "--add", home.filePath("red.jpg"), home.filePath("blue.jpg"),
                                                 "--slot", "2", "--pick", "1", "--grab", shot});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("album-collage: 2 items\n"), std::string::npos) << out;
    EXPECT_NE(out.find("placed: slot 2 300x400\n"), std::string::npos) << out;

    const QImage window(shot);
    ASSERT_EQ(window.size(), QSize(844, 390));
    EXPECT_TRUE(near(window.pixel(10, 200), Qt::black));
    // The strip (20 to 239): slot 2 blue in its brick frame, slot 1 empty; the grid from 249: the
    // red cell first, the blue one at the trailing edge (a row of two spreads over the width).
    EXPECT_TRUE(near(window.pixel(129, 195), QColor(30, 40, 220)));
    EXPECT_TRUE(near(window.pixel(129, 65), Qt::black));
    EXPECT_TRUE(near(window.pixel(21, 195), QColor(0xAF, 0x30, 0x26)));
    EXPECT_TRUE(near(window.pixel(346, 97), QColor(220, 30, 30)));
    EXPECT_TRUE(near(window.pixel(737, 97), QColor(30, 40, 220)));
    EXPECT_TRUE(near(window.pixel(541, 97), Qt::yellow));
    EXPECT_TRUE(near(window.pixel(541, 300), Qt::yellow));

    // The video maker without access: no items, the grid all yellow.
    testing::internal::CaptureStdout();
    const int refused = kiplo::lab::albumCollage({"Lab trip", "--videos", "--access", "denied", "--grab", shot});
    const std::string refusedOut = testing::internal::GetCapturedStdout();
    ASSERT_EQ(refused, 0) << refusedOut;
    EXPECT_NE(refusedOut.find("album-collage: 0 items\n"), std::string::npos) << refusedOut;
    EXPECT_TRUE(near(QImage(shot).pixel(346, 97), Qt::yellow));
}

// In a window of every shape the grid's cell clicked through the window is placed in slot 1, where
// the window shows it.
TEST(AlbumCollageLab, InWindowsOfEveryShapeAClickedCellIsPlaced)
{
    const QDir home(kiplo::testing::homeDir());
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    ASSERT_TRUE(red.save(home.filePath("red.jpg")));
    const QString shot = home.filePath("maker.png");
    struct Case {
        const char* size;
        QPoint slotCentre;
    };
    const Case cases[] = {
        {"390x844", {200, 69}}, // the strip above the grid
        {"600x600", {189, 100}},
        {"844x390", {129, 65}},
        {"1024x768", {236, 128}},
        {"1920x1080", {324, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testing::internal::CaptureStdout();
        const int status = kiplo::lab::albumCollage(
            {"Lab shapes", "--add", home.filePath("red.jpg"), "--size", c.size, "--pick", "0", "--grab", shot});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("placed: slot 1 400x300\n"), std::string::npos) << out;
        const QImage window(shot);
        const QStringList wh = QString::fromLatin1(c.size).split('x');
        EXPECT_EQ(window.size(), QSize(wh[0].toInt(), wh[1].toInt()));
        EXPECT_TRUE(near(window.pixel(c.slotCentre), QColor(220, 30, 30)));
    }
}

TEST(AlbumCollageLab, BadArgumentsAreAUsageError)
{
    for (const QStringList& args :
         {QStringList{}, QStringList{"--videos"}, QStringList{"A", "B"}, QStringList{"A", "--pick", "x"},
          QStringList{"A", "--pick", "-1"}, QStringList{"A", "--slot", "4"}, QStringList{"A", "--access", "maybe"},
          QStringList{"A", "--add"}, QStringList{"A", "--size", "0x300"}})
        EXPECT_EQ(kiplo::lab::albumCollage(args), 2) << args.join(' ').toStdString();
}

} // namespace
