// The round symbol button's drawing: rounded-rectangle and round fills, the outline inside the
// edge, the held look, the centred symbol, and how a new style keeps or fixes the size.
#include "ui/controls/RoundSymbolButton.h"

#include "platform/Bundle.h"

#include <QImage>
#include <QPoint>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kiplo;

namespace {

const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// The button painted over opaque black, without a window background.
QImage render(RoundSymbolButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels the button leaves unpainted stay opaque black. The probes for clear corners therefore
    // look for black, and a black shape could not be told from nothing drawn.
    image.fill(Qt::black);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Within a few levels per channel: the antialiased edge of a curve may not reach full coverage.
::testing::AssertionResult near(const QImage& image, QPoint at, const QColor& expected)
{
    const QColor got = image.pixelColor(at);
    // The limit holds for each channel on its own: for an expected 255, a value of 247 passes and
    // 246 fails.
    if (std::abs(got.red() - expected.red()) <= 8 && std::abs(got.green() - expected.green()) <= 8 &&
        std::abs(got.blue() - expected.blue()) <= 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << at.x() << "," << at.y() << ": " << got.name().toStdString()
                                         << " instead of " << expected.name().toStdString();
}

// The box of the pixels whose green, as laid over black, is over half.
QRect inkOf(const QImage& image)
{
    // A null rectangle joined with another gives the other, so the box starts at the first bright
    // pixel. If none is found it stays empty, which callers have to check before comparing boxes.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGreen(image.pixel(x, y)) > 128) // premultiplied: the value over black
                box |= QRect(x, y, 1, 1);
    return box;
}

// Nothing but the size is set, so what a test sees painted comes from the fields it adds itself.
RoundSymbolButtonStyle bare(QSize size = QSize(40, 40))
{
    RoundSymbolButtonStyle s;
    s.size = size;
    return s;
}

} // namespace

TEST(RoundSymbolButton, FillsAndOutlinesItsShape)
{
    struct Probe {
        QPoint at;
        QColor colour;
    };
    struct Case {
        const char* name;
        RoundSymbolButtonStyle style;
        std::vector<Probe> probes;
    };
    // The styles build on copies, so order matters: a copy takes the fields set up to that point.
    // The outlined rounded and round styles inherit the red fill this way, while the plain
    // outlined one has no fill and stays black inside.
    RoundSymbolButtonStyle square = bare();
    square.fill = kRed;
    RoundSymbolButtonStyle rounded = square;
    rounded.cornerRadius = 12;
    RoundSymbolButtonStyle round = square;
    round.circle = true;
    round.cornerRadius = 4; // ignored by a round button
    RoundSymbolButtonStyle outlined = bare();
    outlined.outline = kWhite;
    outlined.outlineWidth = 2;
    RoundSymbolButtonStyle outlinedRounded = rounded;
    outlinedRounded.outline = kWhite;
    outlinedRounded.outlineWidth = 2;
    RoundSymbolButtonStyle outlinedRound = round;
    outlinedRound.outline = kWhite;
    outlinedRound.outlineWidth = 2;
    RoundSymbolButtonStyle clearOutline = square;
    clearOutline.outline = Qt::transparent;
    clearOutline.outlineWidth = 2;

    // Probes sit clearly on one side of an edge. In the circle of radius 20, the middle of pixel
    // (3, 3) is 16.5 × √2 ≈ 23.3 from the centre, so it is outside, while (20, 1) is about 18.5
    // away and inside. An outline of width 2 covers columns 0 and 1 at the left and 38 and 39 at
    // the right, so column 3 already shows what lies within.
    const Case cases[] = {
        {"square fill reaches the corners", square, {{{0, 0}, kRed}, {{39, 39}, kRed}, {{20, 20}, kRed}}},
        {"rounded corners stay clear",
         rounded,
         {{{0, 0}, kBlack}, {{39, 0}, kBlack}, {{1, 38}, kBlack}, {{0, 20}, kRed}, {{20, 0}, kRed}, {{20, 20}, kRed}}},
        {"round fill leaves the corners", round,
         {{{3, 3}, kBlack}, {{36, 36}, kBlack}, {{20, 1}, kRed}, {{1, 20}, kRed}, {{20, 20}, kRed}}},
        {"outline lies inside the edge",
         outlined,
         {{{0, 20}, kWhite}, {{1, 20}, kWhite}, {{38, 20}, kWhite}, {{20, 39}, kWhite}, {{3, 20}, kBlack}, {{20, 20}, kBlack}}},
        {"outline follows the rounded corners",
         outlinedRounded,
         {{{0, 0}, kBlack}, {{0, 20}, kWhite}, {{20, 1}, kWhite}, {{4, 20}, kRed}, {{20, 20}, kRed}}},
        {"outline follows the circle",
         outlinedRound,
         {{{3, 3}, kBlack}, {{20, 0}, kWhite}, {{39, 20}, kWhite}, {{20, 4}, kRed}, {{20, 20}, kRed}}},
        {"a clear outline draws nothing", clearOutline, {{{0, 20}, kRed}, {{1, 20}, kRed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundSymbolButton button(c.style);
        const QImage image = render(button);
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(near(image, probe.at, probe.colour));
    }
}

TEST(RoundSymbolButton, HeldButtonLaysThePressedFillOverTheFill)
{
    RoundSymbolButtonStyle s = bare();
    s.fill = kRed;
    s.pressedFill = QColor(0, 0, 255, 128);
    s.circle = true;
    RoundSymbolButton button(s);
    EXPECT_TRUE(near(render(button), {20, 20}, kRed));
    button.setDown(true);
    const QImage held = render(button);
    const QColor centre = held.pixelColor(20, 20);
    // The pressed blue has an alpha of 128 out of 255, so it is blended over the red and does not
    // replace it: red falls to 255 × 127 / 255 = 127 and blue rises to 128.
    EXPECT_NEAR(centre.red(), 127, 2);
    EXPECT_NEAR(centre.blue(), 128, 2);
    EXPECT_TRUE(near(held, {3, 3}, kBlack)) << "the held look keeps to the shape";

    // This button has neither fill, so holding it must leave the black ground as it was.
    RoundSymbolButton plain(bare());
    plain.setDown(true);
    EXPECT_TRUE(near(render(plain), {20, 20}, kBlack)) << "no pressed fill, no change while held";
}

TEST(RoundSymbolButton, DrawsTheSymbolCentredAtItsPointSize)
{
    RoundSymbolButtonStyle s = bare(QSize(60, 40));
    s.symbol = QStringLiteral("heart.fill");
    s.symbolSize = 20;
    // inkOf() looks at the green channel alone, so the symbol has to be green: a pure red or blue
    // one would give an empty box.
    s.symbolColor = QColor(0, 255, 0);
    RoundSymbolButton button(s);
    const QRect drawn = inkOf(render(button));
    // The last argument asks for the symbol at a scale of 1, to match the image made by render(),
    // which has one pixel per point.
    const QImage symbol = Bundle::symbol(s.symbol, s.symbolSize, s.symbolColor, 1);
    ASSERT_FALSE(symbol.isNull());
    ASSERT_FALSE(drawn.isEmpty()) << "the symbol is drawn";
    // The symbol's own image, placed with its box centred in the button.
    const QRect expected = inkOf(symbol).translated((60 - symbol.width()) / 2, (40 - symbol.height()) / 2);
    // Centring in whole pixels can round either way. A symbol 21 wide would belong at 19.5, and
    // the division above cuts that to 19, so a difference of one pixel is accepted.
    EXPECT_LE(std::abs(drawn.left() - expected.left()), 1);
    EXPECT_LE(std::abs(drawn.top() - expected.top()), 1);
    EXPECT_LE(std::abs(drawn.width() - expected.width()), 1);
    EXPECT_LE(std::abs(drawn.height() - expected.height()), 1);
}

TEST(RoundSymbolButton, NewStyleFixesTheSizeOnlyWhenItChanges)
{
    RoundSymbolButtonStyle s = bare(QSize(44, 44));
    s.symbol = QStringLiteral("heart");
    // The constructor applies the style's size straight away, with no need for the button to be
    // shown or laid out.
    RoundSymbolButton button(s);
    EXPECT_EQ(button.size(), QSize(44, 44));
    EXPECT_EQ(button.sizeHint(), QSize(44, 44));

    // A bar button loosened to share its row's width keeps that through a change of symbol.
    button.setMinimumWidth(1);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit. With the minimum of 1, a layout is free to
    // choose the width.
    button.setMaximumWidth(QWIDGETSIZE_MAX);
    s.symbol = QStringLiteral("heart.fill");
    // The size is still 44 × 44, so setStyle() must leave the loosened limits alone. Setting them
    // again here would snap the button back to 44 wide on a mere change of symbol.
    button.setStyle(s);
    EXPECT_EQ(button.style().symbol, QStringLiteral("heart.fill"));
    EXPECT_EQ(button.minimumWidth(), 1);
    EXPECT_EQ(button.maximumWidth(), QWIDGETSIZE_MAX);

    s.size = QSize(32, 30);
    // A different size sets both the minimum and the maximum to it, which overwrites the loosened
    // width. Code that wants a flexible width has to loosen it again after such a change.
    button.setStyle(s);
    EXPECT_EQ(button.minimumSize(), QSize(32, 30));
    EXPECT_EQ(button.maximumSize(), QSize(32, 30));
    EXPECT_EQ(button.sizeHint(), QSize(32, 30));
}
