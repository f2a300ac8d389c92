// The generated icons and interface images: every name is in the bundle with the size, ground
// and colours the screens rely on.
#include "Producers.h"
#include "StrokeLettering.h"
#include "lut_test_support.h"
#include "resources/InterfaceImageNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>

using namespace kiplo;
using kiplo::resources::interfaceImageFile;
using kiplo::resources::kInterfaceImageNames;

namespace {

// Turns a name into its file and loads it. A null image is passed through, so callers can test
// isNull() or see a width of 0. Others become ARGB32, whose colours are not multiplied by alpha,
// so the pixel checks compare true channel values whatever format the file had.
QImage loadInterfaceImage(std::string_view name)
{
    const QImage img(kiplo::testing::bundleFile(interfaceImageFile(name)));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// Half opacity is the cut, so a soft edge pixel falls clearly on one side. Alpha 127 is not
// visible, 128 is.
bool visible(QRgb c) { return qAlpha(c) >= 128; }

// Channel spread of a pixel: 0 for greys, large for saturated colours.
int chroma(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); }

// Pixel counts for one image. The light and saturated pixels are parts of the visible ones. Pixels
// with alpha 1 to 127 are neither visible nor transparent, so those two counts may add up to less
// than the total. For a null image visibleShare() is 0/0, NaN, which fails a greater-than check.
struct Census {
    int visible = 0, transparent = 0, light = 0, saturated = 0, total = 0;
    double visibleShare() const { return double(visible) / total; }
};

Census census(const QImage& img)
{
    Census c;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            ++c.total;
            if (qAlpha(p) == 0)
                ++c.transparent;
            if (!visible(p))
                continue;
            ++c.visible;
            // Testing the smallest channel asks for light and nearly neutral at once: (255, 255,
            // 180) is bright but does not count. A light pixel has a spread of at most 55, so it
            // can never also be counted as saturated below.
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) >= 200)
                ++c.light;
            if (chroma(p) >= 80)
                ++c.saturated;
        }
    return c;
}

// Asks for alpha exactly 0, stricter than not visible. The image must not be empty, as the far
// corners are read at width - 1 and height - 1.
bool cornersTransparent(const QImage& img)
{
    const int w = img.width() - 1, h = img.height() - 1;
    return qAlpha(img.pixel(0, 0)) == 0 && qAlpha(img.pixel(w, 0)) == 0 && qAlpha(img.pixel(0, h)) == 0
        && qAlpha(img.pixel(w, h)) == 0;
}

// Bounding boxes of the 4-connected visible regions bigger than `minPixels`.
std::vector<QRect> regions(const QImage& img, int minPixels = 50)
{
    std::vector<QRect> out;
    // One flag per pixel, at y * width + x. The element type is char because the loop below binds
    // a plain reference to an element, which a vector of bool does not allow.
    std::vector<char> seen(size_t(img.width() * img.height()), 0);
    for (int y0 = 0; y0 < img.height(); ++y0)
        for (int x0 = 0; x0 < img.width(); ++x0) {
            if (seen[size_t(y0 * img.width() + x0)] || !visible(img.pixel(x0, y0)))
                continue;
            QRect box(x0, y0, 1, 1);
            int count = 0;
            std::queue<QPoint> todo;
            todo.push({x0, y0});
            // Pixels are marked when queued, not when taken out. Otherwise two neighbours could
            // queue the same pixel and count would come out too high.
            seen[size_t(y0 * img.width() + x0)] = 1;
            while (!todo.empty()) {
                const QPoint p = todo.front();
                todo.pop();
                ++count;
                box = box.united(QRect(p, QSize(1, 1)));
                // Only side neighbours join a region, so two cells that touch at a corner stay
                // separate.
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= img.width() || q.y() >= img.height())
                        continue;
                    auto& s = seen[size_t(q.y() * img.width() + q.x())];
                    if (!s && visible(img.pixel(q))) {
                        s = 1;
                        todo.push(q);
                    }
                }
            }
            // A region of exactly minPixels is kept; smaller specks are dropped so they don't
            // upset the number of cells found.
            if (count >= minPixels)
                out.push_back(box);
        }
    return out;
}

// Starts from a null rectangle, which united() ignores, so the first visible pixel sets the box.
// If nothing is visible the result stays invalid, and callers check isValid() before dividing by
// its height.
QRect visibleBounds(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (visible(img.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

TEST(InterfaceImages, EveryNameIsStoredUnderItsExactFileAsPngWithAlpha)
{
    std::set<std::string_view> unique(kInterfaceImageNames.begin(), kInterfaceImageNames.end());
    EXPECT_EQ(unique.size(), kInterfaceImageNames.size()) << "a name is listed twice";
    // A bare name gains the .png ending, while a name that already has it is kept as it is.
    EXPECT_EQ(interfaceImageFile("focusImg"), "focusImg.png");
    EXPECT_EQ(interfaceImageFile("wbControlBg.png"), "wbControlBg.png");

    for (std::string_view name : kInterfaceImageNames) {
        SCOPED_TRACE(std::string(name));
        const QByteArray bytes = kiplo::testing::readBundleBytes(interfaceImageFile(name));
        // Compares the eight-byte PNG signature in the raw bytes, so an image of another format
        // under a .png name is caught.
        ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n")) << "missing or not a PNG";
        const QImage img = QImage::fromData(bytes, "PNG");
        ASSERT_FALSE(img.isNull());
        // The alpha check needs the image as decoded. loadInterfaceImage() converts to a format
        // with alpha, so going through it would make this check pass for any image.
        EXPECT_TRUE(img.hasAlphaChannel());
    }
}

TEST(InterfaceImages, SizesAreTheStatedPointSizesAtThreePixelsPerPoint)
{
    // Sizes are in pixels, three per point: mode_auto at 105 × 54 is 35 × 18 points, and focusImg
    // at 300 × 210 is 100 × 70.
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"emptyImage", 4, 4},
        {"KiploIconImg", 360, 360},
        {"lensEffectIcon_effect", 132, 132},
        {"lensEffectIcon_grain", 132, 132},
        {"lensEffectIcon_overlay", 132, 132},
        {"effectTypeIcon_color", 180, 180},
        {"effectTypeIcon_effect", 180, 180},
        {"effectTypeIcon_beauty", 180, 180},
        {"effectTypeIcon_glitter", 180, 180},
        {"effectTypeIcon_filmBurn", 180, 180},
        {"focusImg", 300, 210},
        {"focusImgOn", 300, 210},
        {"mode_auto", 105, 54},
        {"mode_shutter", 54, 54},
        {"ratioSliderIcon", 120, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = loadInterfaceImage(c.name);
        EXPECT_EQ(img.size(), QSize(c.width, c.height));
    }

    // Shapes without a stated size.
    for (const char* square : {"filmPlayIcon", "wbControlBg.png", "beforeAfterBtn", "rightBtn_on", "rightBtn_off",
                               "dateBtn_on", "dateBtn_off", "faceBtn_on", "faceBtn_off", "modeBtn", "modeBtnAuto",
                               "timer", "timer_3", "timer_5", "timer_10", "savedNotice", "collage_ratio_1x1",
                               "collage_ratio_16x9", "collage_ratio_9x16"}) {
        const QImage img = loadInterfaceImage(square);
        EXPECT_EQ(img.width(), img.height()) << square;
        // The lower bound of 20 points also catches a missing file, whose width and height of 0
        // would pass as square.
        EXPECT_GE(img.width(), 60) << square;
    }
    for (const char* thumb : {"sliderBtn", "sliderBtnFocus.png"}) {
        const QImage img = loadInterfaceImage(thumb);
        EXPECT_EQ(img.width(), img.height()) << thumb;
        // 21 pixels are 7 points.
        EXPECT_GE(img.width(), 21) << thumb;
    }
    for (const char* strip : {"portrait_slider_bg.png", "portrait_slider_bg2.png", "portrait_slider_bg3.png"}) {
        const QImage img = loadInterfaceImage(strip);
        EXPECT_GE(img.height(), 4 * img.width()) << strip << ": not a tall strip";
    }
    // Natural-size strip cells fit their cells (30 pt and 20 pt wide).
    EXPECT_LE(loadInterfaceImage("portrait_sliderIcon.png").width(), 30 * 3);
    EXPECT_LE(loadInterfaceImage("portrait_slider_circle.png").width(), 20 * 3);
    for (std::string_view name : kInterfaceImageNames) {
        // Picks the icons by prefix, so a collage icon added to the name list is checked here
        // without a change to the test.
        if (name.starts_with("collage_icon_")) {
            const QImage img = loadInterfaceImage(name);
            EXPECT_NEAR(double(img.height()) / img.width(), 1.5, 0.01) << name << ": not a 0.8 × 1.2 portrait cell";
        }
    }
}

TEST(InterfaceImages, EmptyImageIsFullyTransparent)
{
    const QImage img = loadInterfaceImage("emptyImage");
    ASSERT_EQ(img.size(), QSize(4, 4));
    // Compares the whole ARGB value, so the hidden colour channels must be 0 too; transparent
    // white (0x00FFFFFF) would fail.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.pixel(x, y), 0u) << x << "," << y;
}

TEST(InterfaceImages, LightGlyphsAreLightOnTransparentGround)
{
    for (const char* name :
         {"filmPlayIcon", "lensEffectIcon_effect", "lensEffectIcon_grain", "lensEffectIcon_overlay", "collage_icon_2_1",
          "collage_ratio_4x3", "focusImg", "savedNotice", "rightBtn_off", "dateBtn_off", "faceBtn_off", "mode_auto",
          "mode_shutter", "modeBtn", "modeBtnAuto", "timer", "ratioSliderIcon", "portrait_slider_bg.png",
          "portrait_slider_bg2.png", "portrait_sliderIcon.png", "portrait_slider_circle.png", "beforeAfterBtn"}) {
        SCOPED_TRACE(name);
        const QImage img = loadInterfaceImage(name);
        const Census c = census(img);
        EXPECT_GT(c.visibleShare(), 0.01) << "nothing drawn";
        // Whole-number arithmetic: of 1000 visible pixels at least 950 must be light, which leaves
        // room for a few darker edge pixels.
        EXPECT_GE(c.light, c.visible * 95 / 100) << "dark or coloured marks";
        EXPECT_GT(c.transparent, c.total / 10) << "not on transparent ground";
        // Images up to 6 pixels high, two points, are let off the corner check.
        if (img.height() > 6) {
            EXPECT_TRUE(cornersTransparent(img));
        }
    }
}

TEST(InterfaceImages, LitStatesAndAccentsAreColouredWhereTheirPlainFormsAreNot)
{
    const struct {
        const char* coloured;
        const char* plain;
    } pairs[] = {
        {"rightBtn_on", "rightBtn_off"},         {"dateBtn_on", "dateBtn_off"},
        {"faceBtn_on", "faceBtn_off"},           {"focusImgOn", "focusImg"},
        {"sliderBtnFocus.png", "sliderBtn"},     {"portrait_slider_bg3.png", "portrait_slider_bg2.png"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.coloured);
        const Census on = census(loadInterfaceImage(p.coloured)), off = census(loadInterfaceImage(p.plain));
        // More than a twentieth of the visible pixels must be saturated. The strict comparison
        // also fails an image with nothing visible, as 0 is not above 0.
        EXPECT_GT(on.saturated, on.visible / 20);
        EXPECT_EQ(off.saturated, 0);
    }

    // The settled focus mark is the accent red E20912.
    const QImage focus = loadInterfaceImage("focusImgOn");
    for (int y = 0; y < focus.height(); ++y)
        for (int x = 0; x < focus.width(); ++x) {
            const QRgb c = focus.pixel(x, y);
            // Only fully opaque pixels are held to the accent colour; the soft edges of the mark
            // are left out.
            if (qAlpha(c) == 255) {
                // 0xE2 is 226, so red may run from 224 to 228, while green and blue have upper
                // limits a little above 0x09 and 0x12. The first pixel outside ends the test,
                // rather than reporting thousands.
                ASSERT_TRUE(std::abs(qRed(c) - 0xE2) <= 2 && qGreen(c) <= 12 && qBlue(c) <= 20) << x << "," << y;
            }
        }
    // The focus bracket marks the corners and leaves the middle clear.
    for (const char* name : {"focusImg", "focusImgOn"}) {
        const QImage img = loadInterfaceImage(name);
        EXPECT_TRUE(visible(img.pixel(8, 8))) << name;
        // This point mirrors (8, 8): in the 300-pixel width it is column 291, eight in from the
        // last one. Together they probe two opposite corners of the bracket.
        EXPECT_TRUE(visible(img.pixel(img.width() - 9, img.height() - 9))) << name;
        EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 0) << name;
    }
}

TEST(InterfaceImages, WhiteBalancePadRunsBlueToAmberAndGreenToMagenta)
{
    const QImage img = loadInterfaceImage("wbControlBg.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(census(img).visible, img.width() * img.height()) << "the pad is opaque";
    // Mean red, green and blue of a patch, in that order. QRect's right() and bottom() are the
    // last column and row inside it, hence the <= in both loops.
    auto mean = [&](QRect area) {
        double r = 0, g = 0, b = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = img.pixel(x, y);
                r += qRed(c), g += qGreen(c), b += qBlue(c);
            }
        const double n = double(area.width()) * area.height();
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    // The patches are squares a tenth of the pad's width, centred on each edge. For a pad of 300 ×
    // 300 the band is 30, and the left patch covers columns 0 to 29 and rows 135 to 164.
    const int w = img.width(), h = img.height(), band = w / 10;
    const auto left = mean({0, h / 2 - band / 2, band, band}), right = mean({w - band, h / 2 - band / 2, band, band});
    EXPECT_GT(left[2], left[0] + 60) << "left is not blue";
    EXPECT_GT(right[0], right[2] + 60) << "right is not amber";
    // Red above blue alone would also fit a pink; green above blue as well makes it amber.
    EXPECT_GT(right[1], right[2]) << "right is not amber";
    const auto top = mean({w / 2 - band / 2, 0, band, band}), bottom = mean({w / 2 - band / 2, h - band, band, band});
    // Green is weighed against the average of the other two: (100, 160, 120) passes, as 160 is
    // above 110 + 30. The bottom check is the same comparison turned round.
    EXPECT_GT(top[1], (top[0] + top[2]) / 2 + 30) << "top is not green";
    EXPECT_GT((bottom[0] + bottom[2]) / 2, bottom[1] + 30) << "bottom is not magenta";
    // Smooth: neighbouring columns of the middle row differ only a little.
    for (int x = 1; x < w; ++x) {
        const QRgb a = img.pixel(x - 1, h / 2), b = img.pixel(x, h / 2);
        // The limit is on the three channel differences added together, so a change of 120 in
        // total must spread over at least 10 columns. A hard step or coarse banding fails at the
        // column where it occurs.
        ASSERT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 12) << x;
    }
}

TEST(InterfaceImages, CollageIconsShowTheirCellLayouts)
{
    // Cells as fractions of the icon (x, y, w, h), read from the layouts' descriptions.
    using Cells = std::vector<std::array<double, 4>>;
    // Thirds are shared as one value because 1/3 has no short decimal form.
    const double t = 1.0 / 3;
    const std::map<std::string, Cells> layouts = {
        {"collage_icon_2_1", {{0, 0, .5, 1}, {.5, 0, .5, 1}}},
        {"collage_icon_2_2", {{0, 0, 1, .5}, {0, .5, 1, .5}}},
        {"collage_icon_3_1", {{0, 0, .5, .5}, {0, .5, .5, .5}, {.5, 0, .5, 1}}},
        {"collage_icon_3_2", {{0, 0, 1, .5}, {0, .5, .5, .5}, {.5, .5, .5, .5}}},
        {"collage_icon_3_3", {{0, 0, t, 1}, {t, 0, t, 1}, {2 * t, 0, t, 1}}},
        {"collage_icon_3_4", {{0, 0, 1, t}, {0, t, 1, t}, {0, 2 * t, 1, t}}},
        {"collage_icon_4_1", {{0, 0, .5, .5}, {.5, 0, .5, .5}, {0, .5, .5, .5}, {.5, .5, .5, .5}}},
        {"collage_icon_4_2", {{0, 0, 1, .5}, {0, .5, t, .5}, {t, .5, t, .5}, {2 * t, .5, t, .5}}},
        // Staggered: tall over short on the left, short over tall on the right.
        {"collage_icon_4_3", {{0, 0, .5, .6}, {0, .6, .5, .4}, {.5, 0, .5, .4}, {.5, .4, .5, .6}}},
        // Three stacked on the left, one big cell on the right.
        {"collage_icon_4_4", {{0, 0, .4, t}, {0, t, .4, t}, {0, 2 * t, .4, t}, {.4, 0, .6, 1}}},
    };
    // Guards the direction the loop below can't: that one walks the expected layouts, so an icon
    // in the name list without a layout would go unchecked.
    for (std::string_view name : kInterfaceImageNames) {
        if (name.starts_with("collage_icon_")) {
            EXPECT_TRUE(layouts.count(std::string(name))) << name << " has no expected layout";
        }
    }

    for (const auto& [name, cells] : layouts) {
        SCOPED_TRACE(name);
        const QImage img = loadInterfaceImage(name);
        ASSERT_FALSE(img.isNull());
        auto found = regions(img);
        // Equal counts, together with erasing each matched region below, make a one-to-one
        // pairing: no region can stand for two cells and none is left over.
        ASSERT_EQ(found.size(), cells.size());
        // A share of the icon's width or height. Within a layout, differing cell edges on one axis
        // lie at least 0.2 apart, more than twice this, so a region can't fit two cells. Keep that
        // in mind when raising it or adding a finer layout.
        const double tolerance = 0.08; // margins and gaps
        for (const auto& c : cells) {
            // All four edges must fit. right() and bottom() are inclusive, so 1 is added to get
            // the outer edge. In an icon 120 pixels wide, a right-hand cell covering columns 63 to
            // 116 gives 0.525 and 0.975, both within 0.08 of 0.5 and 1.
            const auto match = std::find_if(found.begin(), found.end(), [&](const QRect& r) {
                return std::abs(double(r.left()) / img.width() - c[0]) < tolerance
                    && std::abs(double(r.top()) / img.height() - c[1]) < tolerance
                    && std::abs(double(r.right() + 1) / img.width() - (c[0] + c[2])) < tolerance
                    && std::abs(double(r.bottom() + 1) / img.height() - (c[1] + c[3])) < tolerance;
            });
            EXPECT_NE(match, found.end()) << "no cell at " << c[0] << "," << c[1] << " " << c[2] << "x" << c[3];
            // Erasing end() is undefined, and EXPECT_NE lets the test run on after a miss, so the
            // match is checked again.
            if (match != found.end())
                found.erase(match);
        }
    }
}

TEST(InterfaceImages, RatioButtonsOutlineTheirAspectRatio)
{
    const struct {
        const char* name;
        double ratio;
    } cases[] = {
        {"collage_ratio_1x1", 1.0},          {"collage_ratio_4x3", 4.0 / 3}, {"collage_ratio_3x4", 3.0 / 4},
        {"collage_ratio_16x9", 16.0 / 9},    {"collage_ratio_9x16", 9.0 / 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = loadInterfaceImage(c.name);
        // The ratio is taken from what is drawn, not from the image size: the 16:9 and 9:16
        // buttons are square images with the outline inside.
        const QRect box = visibleBounds(img);
        ASSERT_TRUE(box.isValid());
        // The tolerance is relative, 5 % of the ratio, so wide and tall forms are held equally
        // tightly. For 16:9 that allows about 1.69 to 1.87.
        EXPECT_NEAR(double(box.width()) / box.height(), c.ratio, c.ratio * 0.05);
        // An outline with the label in the middle: clear just inside the frame, marks at the centre.
        const int inset = std::max(8, box.width() / 8);
        // The inset is an eighth of the outline's width, at least 8 pixels, to get past the
        // frame's stroke. A box 160 wide gives 20.
        EXPECT_EQ(qAlpha(img.pixel(box.left() + inset, box.top() + inset)), 0);
        EXPECT_FALSE(visible(img.pixel(box.left() + inset, box.center().y())));
        // Cropping by the inset on each side removes the frame, so what is still visible must be
        // the label. A 160 × 90 box leaves 120 × 50.
        const Census inner = census(img.copy(box.adjusted(inset, inset, -inset, -inset)));
        EXPECT_GT(inner.visible, 0) << "no label";
    }
}

TEST(InterfaceImages, RoundThumbsAndBadges)
{
    for (const char* name : {"sliderBtn", "sliderBtnFocus.png", "portrait_slider_circle.png"}) {
        SCOPED_TRACE(name);
        const QImage img = loadInterfaceImage(name);
        const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
        // Full opacity comes first, because the grey value below ignores alpha and would say
        // little about a see-through thumb.
        EXPECT_EQ(qAlpha(centre), 255);
        EXPECT_GE(qGray(centre), 220) << "the thumb carries black text, so it must be light";
        EXPECT_TRUE(cornersTransparent(img));
    }
    // "AUTO" is cut out of a light badge.
    const QImage badge = loadInterfaceImage("mode_auto");
    int holes = 0;
    // Walks the badge's middle row over its middle half, columns 26 to 77 of 105, and counts
    // nearly clear pixels, where the row crosses the cut-out letters.
    for (int x = badge.width() / 4; x < badge.width() * 3 / 4; ++x)
        holes += qAlpha(badge.pixel(x, badge.height() / 2)) < 64;
    EXPECT_GT(holes, 4);
    // A solid pixel near the left edge shows that the clear ones are holes in a badge and not an
    // absent badge.
    EXPECT_EQ(qAlpha(badge.pixel(8, badge.height() / 2)), 255);
    // The logo is a square tile on transparent ground, solid in the middle.
    const QImage logo = loadInterfaceImage("KiploIconImg");
    EXPECT_TRUE(cornersTransparent(logo));
    // Probes the middle column a quarter of the way down, pixel (180, 90) of the 360-pixel tile.
    EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, logo.height() / 4)), 255);
    // The self-timer faces differ from each other.
    std::set<QByteArray> faces;
    for (const char* name : {"timer", "timer_3", "timer_5", "timer_10"})
        faces.insert(kiplo::testing::readBundleBytes(interfaceImageFile(name)));
    EXPECT_EQ(faces.size(), 4u);
}

TEST(InterfaceImages, ProducerWritesEveryNameAndNothingElseTheSameWayTwice)
{
    const auto producers = resgen::allProducers();
    resgen::RunOptions options;
    // Limits the run to the interface producer, so the folder should hold its files and no others.
    options.only = {"interface"};
    // The bytes of the first run by file name, which the second run is compared with.
    std::map<QString, QByteArray> first;
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own empty folder, so the second can't pass on files left by the first.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto report = resgen::runProducers(producers, {{}, dir.path().toStdString()}, options);
        // The message is built only when the check fails, so front() is never called on an empty
        // list.
        ASSERT_TRUE(report.errors.empty()) << report.errors.front();
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // The right number of files here, plus each name opening below, leaves no room for an
        // extra file. This relies on the names being unique, which the first test checks.
        EXPECT_EQ(size_t(files.size()), kInterfaceImageNames.size());
        for (std::string_view name : kInterfaceImageNames) {
            QFile f(dir.filePath(QString::fromStdString(interfaceImageFile(name))));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
            const QByteArray bytes = f.readAll();
            // Drops the folder part, which differs between the two runs and would keep the keys
            // from matching.
            const QString file = f.fileName().section('/', -1);
            if (run == 0) {
                first[file] = bytes;
            } else {
                EXPECT_EQ(bytes, first[file]) << name << " differs between runs";
            }
        }
    }
}

TEST(StrokeLettering, KnownCharactersOnlyAndWidthGrowsWithText)
{
    EXPECT_GT(resgen::letteringWidth("16:9"), resgen::letteringWidth("1:1"));
    // Empty text is a valid input of width 0, not an error.
    EXPECT_EQ(resgen::letteringWidth(""), 0);
    // Text with a character the lettering doesn't know is refused with an exception instead of
    // being drawn incomplete. The ratio labels measured above use a colon.
    EXPECT_THROW(resgen::letteringPath("4x3"), std::invalid_argument);
}
