// The generated print frames: every name, its size, a transparent window inside an opaque
// border, and for the nine-slice frames plain edges between the corner insets.
#include "lut_test_support.h"
#include "resources/PrintFrameNames.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <set>

using kiplo::resources::FrameStyle;
using kiplo::resources::kPrintFrames;

namespace {

QImage frame(std::string_view name)
{
    const QImage img(kiplo::testing::bundleFile(name));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

TEST(PrintFrames, EveryFrameHasItsSizeAWindowAndABorder)
{
    std::set<std::string_view> names;
    for (const auto& f : kPrintFrames) {
        EXPECT_TRUE(names.insert(f.file).second) << f.file;
        const QImage img = frame(f.file);
        ASSERT_FALSE(img.isNull()) << f.file;
        EXPECT_TRUE(img.hasAlphaChannel()) << f.file;
        EXPECT_EQ(img.width(), f.width) << f.file;
        EXPECT_EQ(img.height(), f.height) << f.file;
        if (f.style == FrameStyle::NoOverlay)
            continue;
        EXPECT_EQ(std::max(img.width(), img.height()), kiplo::resources::kPrintFrameLongSide) << f.file;
        // The window's middle is fully transparent; the border at the middle of each side opaque.
        const int cx = int(f.width * (f.window[0] + f.window[2]) / 2), cy = int(f.height * (f.window[1] + f.window[3]) / 2);
        EXPECT_EQ(qAlpha(img.pixel(cx, cy)), 0) << f.file;
        EXPECT_EQ(qAlpha(img.pixel(int(f.width * f.window[0]) / 2, cy)), 255) << f.file;
        EXPECT_EQ(qAlpha(img.pixel(cx, int(f.height * f.window[1]) / 2)), 255) << f.file;
    }
    EXPECT_EQ(names.size(), 43u);
    EXPECT_TRUE(names.count("polaroid-Frame-13.png")); // capital F
    // "Post 000.png" is a slashed circle: mostly transparent, some of it drawn.
    const QImage none = frame("Post 000.png");
    ASSERT_FALSE(none.isNull());
    EXPECT_EQ(qAlpha(none.pixel(5, 5)), 0);
    EXPECT_GT(qAlpha(none.pixel(none.width() / 2, none.height() / 2)), 200);
}

TEST(PrintFrames, NineSliceFramesKeepTheirEdgesPlainBetweenTheCorners)
{
    for (const auto& f : kPrintFrames) {
        if (!f.nineScale)
            continue;
        const QImage img = frame(f.file);
        ASSERT_FALSE(img.isNull()) << f.file;
        const int L = int(std::round(f.width * f.insets.left)), R = int(std::round(f.width * f.insets.right));
        const int T = int(std::round(f.height * f.insets.top)), B = int(std::round(f.height * f.insets.bottom));
        // Along the top and bottom edge pieces every column equals the first one; along the left
        // and right pieces every row equals the first one.
        int worst = 0;
        for (int x = L + 1; x < f.width - R - 1; x += 3)
            for (int y = 0; y < f.height; y += 5) {
                if (y >= T && y < f.height - B)
                    continue;
                worst = std::max(worst, channelDistance(img.pixel(x, y), img.pixel(L + 1, y)));
            }
        for (int y = T + 1; y < f.height - B - 1; y += 3)
            for (int x = 0; x < f.width; x += 5) {
                if (x >= L && x < f.width - R)
                    continue;
                worst = std::max(worst, channelDistance(img.pixel(x, y), img.pixel(x, T + 1)));
            }
        EXPECT_LE(worst, 2) << f.file;
    }
}

TEST(PrintFrames, HandMarkedFramesCarryNoDateOrTime)
{
    // A print's date comes from its print step; a date drawn into the frame would read as a
    // second, wrong one. The band below the window of the hand-marked frames is plain paper.
    int checked = 0;
    for (const auto& f : kPrintFrames) {
        if (f.style != FrameStyle::Marks)
            continue;
        ++checked;
        const QImage img = frame(f.file);
        ASSERT_FALSE(img.isNull()) << f.file;
        const QRgb paper = img.pixel(2, f.height - 3);
        const int top = int(std::ceil(f.height * f.window[3])) + 2;
        int worst = 0;
        for (int y = top; y < f.height; y += 2)
            for (int x = 0; x < f.width; x += 2)
                worst = std::max(worst, channelDistance(img.pixel(x, y), paper));
        EXPECT_LE(worst, 2) << f.file;
    }
    EXPECT_EQ(checked, 6);
}

} // namespace
