// The toast and the grid over a shown window: their frames, what is painted, and the toast's
// fade and removal on the main-queue clock.

#include "camera/layout/GridView.h"
#include "camera/layout/TextNotice.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using kiplo::testing::meanColor;
using kiplo::testing::paintedWindow;
using kiplo::testing::showWindow;

// A flat grey stand-in for the preview.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// The expected thirds are written to three decimals, so the comparison allows a small difference
// on each side.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.05);
    EXPECT_NEAR(actual.y(), expected.y(), 0.05);
    EXPECT_NEAR(actual.width(), expected.width(), 0.05);
    EXPECT_NEAR(actual.height(), expected.height(), 0.05);
}

TEST(TextNoticeFrame, LandscapeAndTheOtherOrientationsCentreOnTheWidthPortraitSwapsTheSides)
{
    using O = DeviceOrientation;
    // The card takes 5/6 of the width, is 60 high and sits in the centre: 400 × 5/6 = 333.333, x =
    // (400 - 333.333) / 2 = 33.333, y = (300 - 60) / 2 = 120. In portrait the same sums run on a
    // 300 × 400 parent: 300 × 5/6 = 250, x = 25, y = (400 - 60) / 2 = 170.
    const QRectF wide(33.333, 120, 333.333, 60), swapped(25, 170, 250, 60);
    struct Case {
        O orientation;
        QRectF frame;
    };
    const Case cases[] = {{O::landscapeLeft, wide}, {O::landscapeRight, wide}, {O::unknown, wide},  {O::faceUp, wide},
                          {O::faceDown, wide},      {O::portrait, swapped},    {O::portraitUpsideDown, swapped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        expectRect(TextNotice::frameFor(QSizeF(400, 300), c.orientation), c.frame);
    }
}

// Puts toasts on a grey 400 × 300 backdrop under a manual scheduler, so the two-second stay and
// the 0.2 s fade pass only as a test advances the clock.
class TextNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scheduler_ = kiplo::testing::useManualScheduler();
        ASSERT_TRUE(showWindow(&host_, QSize(400, 300)));
    }

    // The orientation is set before the toast gets its parent, because joining the parent is what
    // makes it lay itself out. The toast later deletes itself, so a test that advances the clock
    // keeps the result in a QPointer.
    TextNotice* addNotice(const QString& text, DeviceOrientation orientation)
    {
        MotionProvider::shared().setDeviceOrientation(orientation);
        auto* notice = new TextNotice(text);
        notice->setParent(&host_); // moved into a parent: it lays itself out and shows
        return notice;
    }
    // Samples the card's upper left part, clear of the centred text. Once the toast is gone the
    // same patch reads the backdrop's 128.
    double cardLuma() { return meanColor(paintedWindow(&host_), QRect(40, 122, 30, 10)).luma(); }
    double textLuma() { return meanColor(paintedWindow(&host_), QRect(120, 135, 160, 30)).luma(); }

    std::shared_ptr<ManualScheduler> scheduler_;
    Backdrop host_{QColor(128, 128, 128)};
};

TEST_F(TextNoticeTest, ShowsWhiteCentredTextOnADarkCardThenFadesAndIsGoneAt2_2Seconds)
{
    QPointer<TextNotice> notice = addNotice(QStringLiteral("Not in this mode"), DeviceOrientation::landscapeLeft);
    // The left edge 33.333 goes to 33 and the right edge 366.667 to 367, hence a width of 334 and
    // not 333.
    EXPECT_EQ(notice->geometry(), QRect(33, 120, 334, 60)) << "the frame's edges on the nearest pixels";
    expectRect(notice->frame(), QRectF(33.333, 120, 333.333, 60));
    QLabel* label = notice->label();
    EXPECT_EQ(label->text(), "Not in this mode");
    EXPECT_EQ(label->geometry(), QRect(0, 0, 334, 60));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(label->font().pixelSize(), 16);

    const QImage shown = paintedWindow(&host_);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_NEAR(meanColor(shown, QRect(0, 0, 30, 100)).luma(), 128, 2) << "outside the card";
    const double card = cardLuma();
    EXPECT_LT(card, 70) << "a dark card";
    // Text pixels: white strokes in the middle of the card, none near its ends.
    int white = 0, whiteAtEnds = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 40; x < 360; ++x) {
            const bool isWhite = qGray(shown.pixel(x, y)) > 200;
            white += isWhite;
            whiteAtEnds += isWhite && (x < 100 || x > 300);
        }
    EXPECT_GT(white, 60);
    EXPECT_EQ(whiteAtEnds, 0) << "centred";

    scheduler_->advance(2.0);
    ASSERT_TRUE(notice);
    // Two seconds in, the toast is still fully opaque: the fade takes up only the last 0.2 s.
    EXPECT_DOUBLE_EQ(notice->alpha(), 1.0);
    scheduler_->advance(0.1);
    ASSERT_TRUE(notice);
    EXPECT_NEAR(notice->alpha(), 0.5, 0.1);
    const double fading = cardLuma();
    // At half alpha the patch lies midway between the card and the backdrop. A card of 60 would
    // give (60 + 128) / 2 = 94, well clear of both the shown card and the bare grey.
    EXPECT_GT(fading, card + 20) << "half faded";
    EXPECT_LT(fading, 118);
    scheduler_->advance(0.1);
    EXPECT_FALSE(notice) << "removed and deleted 2.2 s after it came";
    EXPECT_NEAR(cardLuma(), 128, 2);
    EXPECT_TRUE(host_.findChildren<TextNotice*>().isEmpty());
}

TEST_F(TextNoticeTest, TheFadeIsSmoothAndEndsWithTheToast)
{
    QPointer<TextNotice> notice = addNotice(QStringLiteral("Fading"), DeviceOrientation::landscapeLeft);
    scheduler_->advance(2.0);
    std::vector<double> alphas;
    // Runs until the toast deletes itself and clears the pointer. The clock moves in steps finer
    // than the fade's own, and only changed values are kept, so the list holds one entry for each
    // visible step.
    while (notice) {
        if (alphas.empty() || notice->alpha() != alphas.back())
            alphas.push_back(notice->alpha());
        scheduler_->advance(1.0 / 240);
    }
    // Eleven distinct values, the starting 1.0 included, make ten steps.
    ASSERT_GE(alphas.size(), 11u) << "ten or more steps in 0.2 s";
    EXPECT_EQ(alphas.front(), 1.0);
    EXPECT_GT(alphas[1], 0.9) << "from full alpha";
    EXPECT_LT(alphas.back(), 0.1) << "to nearly nothing";
    // Sorted when read backwards means that alpha never rises on the way forward.
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
    EXPECT_GE(alphas.back(), 0.0);
}

TEST_F(TextNoticeTest, InPortraitTheParentsSidesTradePlaces)
{
    QPointer<TextNotice> notice = addNotice(QStringLiteral("Portrait"), DeviceOrientation::portrait);
    EXPECT_EQ(notice->geometry(), QRect(25, 170, 250, 60));
    // Most of this patch lies below y 180, where a landscape card would end, so it is dark only
    // for the portrait frame.
    EXPECT_LT(meanColor(paintedWindow(&host_), QRect(30, 175, 20, 20)).luma(), 70);
}

TEST_F(TextNoticeTest, WithoutTextItIsAnEmptyCard)
{
    addNotice({}, DeviceOrientation::landscapeRight);
    const QImage shown = paintedWindow(&host_);
    EXPECT_LT(meanColor(shown, QRect(40, 125, 320, 50)).luma(), 70);
    int bright = 0;
    // Any stroke of text would show as pixels brighter than 120; an empty card has none.
    for (int y = 125; y < 175; ++y)
        for (int x = 40; x < 360; ++x)
            bright += qGray(shown.pixel(x, y)) > 120;
    EXPECT_EQ(bright, 0);
}

TEST_F(TextNoticeTest, OneTakenOutEarlyIsStillDeletedAt2_2SecondsWithoutTouchingItsOldParent)
{
    QPointer<TextNotice> notice = addNotice(QStringLiteral("Early"), DeviceOrientation::landscapeLeft);
    scheduler_->advance(1.0);
    notice->setParent(nullptr);
    EXPECT_FALSE(notice->isVisible()) << "not a window of its own";
    EXPECT_NEAR(cardLuma(), 128, 2);
    // 1.0 + 1.2 = 2.2 s since the toast came: leaving its parent neither cancels nor restarts its
    // removal.
    scheduler_->advance(1.2);
    EXPECT_FALSE(notice);
    scheduler_->advance(5.0); // the end its removal scheduled finds nothing left
    // Nothing may stay queued for a toast that no longer exists.
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
    EXPECT_NEAR(cardLuma(), 128, 2);
}

TEST_F(TextNoticeTest, AParentThatGoesFirstTakesTheToastWithIt)
{
    auto* parent = new Backdrop(Qt::black);
    parent->setParent(&host_);
    parent->resize(400, 300);
    parent->show();
    QPointer<TextNotice> notice = new TextNotice(QStringLiteral("Gone"));
    notice->setParent(parent);
    // Qt deletes a widget's children along with it, so the toast goes while its own removal is
    // still to come.
    delete parent;
    EXPECT_FALSE(notice);
    // Runs past the 2.2 s mark, so whatever the toast had scheduled falls due after its deletion
    // and must cope with that.
    scheduler_->advance(3.0);
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
}

TEST(GridViewLines, FallOnTheThirds)
{
    // The first two lines are the vertical ones, left to right, and the last two the horizontal
    // ones, top to bottom.
    const auto lines = GridView::gridLines(QSizeF(300, 200));
    EXPECT_EQ(lines[0], QLineF(100, 0, 100, 200));
    EXPECT_EQ(lines[1], QLineF(200, 0, 200, 200));
    EXPECT_NEAR(lines[2].y1(), 66.667, 0.001);
    EXPECT_NEAR(lines[3].y1(), 133.333, 0.001);
    EXPECT_EQ(lines[2].x2(), 300);
    EXPECT_EQ(lines[3].x1(), 0);
}

TEST(GridViewPaint, FourWhiteLinesAtHalfAlphaOnAClearBackgroundDrawnOncePerPaint)
{
    Backdrop host(Qt::black);
    auto* grid = new GridView(&host);
    grid->setGeometry(0, 0, 300, 200);
    // Capturing starts before the window is shown, so the first paint's entry is included. Showing
    // may paint more than once, hence at least one entry here and not exactly one.
    kiplo::testing::LogCapture log;
    ASSERT_TRUE(showWindow(&host, QSize(300, 200)));
    const QImage first = paintedWindow(&host);
    const auto lines = log.lines();
    EXPECT_GE(std::count(lines.begin(), lines.end(), ":: GridView draw"), 1);

    auto grey = [&](int x, int y) { return qGray(first.pixel(x, y)); };
    for (int x : {100, 200})
        EXPECT_NEAR(grey(x, 30), 128, 2) << "a white line at half alpha at x " << x;
    for (int x : {98, 150, 202})
        EXPECT_EQ(grey(x, 30), 0) << "clear elsewhere, at x " << x;
    // The thirds of 200 fall between pixels, at 66.667 and 133.333, so the line may land on either
    // of two rows; the brighter one is taken.
    for (int y : {66, 133})
        EXPECT_NEAR(std::max(grey(50, y), grey(50, y + 1)), 128, 2) << "a line near y " << y;
    for (int y : {64, 100, 136})
        EXPECT_EQ(grey(50, y), 0) << "clear at y " << y;
    // Counts the lit rows around the upper line, since a line smeared over two rows would be wider
    // and fainter.
    int rowsLit = 0;
    for (int y = 60; y < 73; ++y)
        rowsLit += grey(50, y) > 0;
    EXPECT_EQ(rowsLit, 1) << "one point wide";
    // Uses whichever row the line landed on. White at half alpha over black gives 128; a second
    // coat at the crossing would raise it to about 191.
    const int crossingRow = grey(100, 66) > 0 ? 66 : 67;
    EXPECT_NEAR(grey(100, crossingRow), 128, 2) << "a crossing is not painted twice";

    // Paints do not pile up: the next one looks the same and logs once more.
    log.clear();
    // repaint() draws at once, without waiting for the event loop, so exactly one new entry is
    // expected.
    grid->repaint();
    EXPECT_EQ(log.lines(), std::vector<std::string>{":: GridView draw"});
    EXPECT_EQ(kiplo::testing::differingPixels(first, paintedWindow(&host), first.rect()), 0);
}

} // namespace
} // namespace kiplo
