// The sheet host: the card rising to the content's size over the veil, each way of closing it
// (Escape, the veil, a drag down, the owner's false) writing false and taking the sheet away, a
// short drag springing back, content taller than the screen scrolling, and wrapping content that
// fits shown whole without a scroll bar.
#include "ui/controls/BoundSheet.h"

#include "platform/MainQueue.h"

#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

// With the 200 × 150 block, the resting card is centred at x = (390 - 200) / 2 = 95 and its top is
// at 600 - 150 = 450. The tests below rely on these numbers.
constexpr QSize kHost(390, 600);

// Content of a fixed size, painted one colour.
QWidget* block(QSize size, const QColor& colour = QColor(30, 160, 90))
{
    // The widget has no parent here; the sheet takes it over when it is presented. Without
    // autoFillBackground the palette colour would not be painted for a plain child widget.
    auto* w = new QWidget;
    w->setFixedSize(size);
    w->setAutoFillBackground(true);
    w->setPalette(QPalette(colour));
    return w;
}

// The mid-grey window makes the veil measurable: black at 40 % over 128 leaves 128 * 0.6, about
// 77. `presented` starts false, so a true value seen later was written by the sheet.
struct Host {
    QWidget window;
    Published<bool> presented{false};
    Host()
    {
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(128, 128, 128)));
    }
};

TEST(BoundSheet, RisesToItsContentsSizeOverTheVeil)
{
    auto scheduler = useManualScheduler();
    Host h;
    ASSERT_TRUE(showWindow(&h.window, kHost));
    QPointer<BoundSheet> sheet = BoundSheet::present(&h.window, Binding<bool>::of(h.presented), block({200, 150}));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(h.presented.value()) << "the Boolean tells the truth while it is up";
    EXPECT_GE(sheet->cardGeometry().top(), kHost.height()) << "it starts below the bottom";
    // After 0.15 s the card must be strictly between its start at 600 and its rest at 450, which
    // rules out a jump. By 0.35 s in all it has to be at rest.
    advance(0.15);
    EXPECT_GT(sheet->cardGeometry().top(), 450);
    EXPECT_LT(sheet->cardGeometry().top(), kHost.height());
    advance(0.2);
    EXPECT_EQ(sheet->cardGeometry(), QRect(95, 450, 200, 150));
    const QImage frame = paintedWindow(&h.window);
    EXPECT_NEAR(qGray(frame.pixel(20, 20)), 128 * 0.6, 3) << "the veil: black at 40 %";
    EXPECT_EQ(QColor(frame.pixel(195, 525)), QColor(30, 160, 90)) << "the content";
    // This is the very first pixel of the card's rectangle, so a square corner would show the
    // green content here. The next check takes the same column 20 pixels lower, past the curve.
    EXPECT_NEAR(qGray(frame.pixel(95, 450)), 128 * 0.6, 3) << "the veil in the card's rounded corner";
    EXPECT_EQ(QColor(frame.pixel(95, 470)), QColor(30, 160, 90)) << "below the corner";
}

TEST(BoundSheet, EachWayOfClosingWritesFalseAndTakesTheSheetAway)
{
    auto scheduler = useManualScheduler();
    struct Case {
        const char* name;
        std::function<void(Host&, BoundSheet&)> close;
    };
    // The click at (40, 100) lies left of and above the resting card, so it hits the veil. The
    // drag starts at the card's centre, y = 524, and ends 70 lower at 594, still inside the
    // window. The last case touches only the published value, so the sheet must be watching it to
    // close.
    const Case cases[] = {
        {"Escape", [](Host& h, BoundSheet&) { key(&h.window, Qt::Key_Escape); }},
        {"a click on the veil", [](Host& h, BoundSheet&) { click(&h.window, QPoint(40, 100)); }},
        {"a drag down", [](Host& h, BoundSheet& s) {
             const QPoint from = s.cardGeometry().center();
             drag(&h.window, from, from + QPoint(0, 70), 8, 1);
         }},
        {"the owner's false", [](Host& h, BoundSheet&) { h.presented = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        ASSERT_TRUE(showWindow(&h.window, kHost));
        int dismissed = 0;
        // QPointer turns null when the widget is destroyed, which lets the test look for the sheet
        // and its content after they have gone without touching freed memory.
        QPointer<BoundSheet> sheet = BoundSheet::present(&h.window, Binding<bool>::of(h.presented), block({200, 150}));
        sheet->onDismissed = [&] { ++dismissed; };
        QPointer<QWidget> content = sheet->content();
        advance(0.3);
        c.close(h, *sheet);
        EXPECT_FALSE(h.presented.value());
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isClosing());
        // The two steps straddle the end of the closing animation: 0.29 s is just short of it and
        // 0.31 s just past. Events are pumped before the null check so that a deletion left to the
        // event loop has taken place.
        advance(0.29);
        EXPECT_TRUE(sheet->isVisible()) << "0.3 s to close";
        advance(0.02);
        pumpEvents();
        EXPECT_TRUE(sheet.isNull());
        EXPECT_TRUE(content.isNull()) << "the content goes with it";
        EXPECT_EQ(dismissed, 1);
        // The count must be below 1, so not a single pixel may differ from a plain grey window; a
        // leftover trace of the veil would fail here.
        EXPECT_LT(differingPixels(paintedWindow(&h.window), [] {
                      QImage grey(kHost, QImage::Format_ARGB32);
                      grey.fill(QColor(128, 128, 128));
                      return grey;
                  }(), QRect(QPoint(0, 0), kHost)), 1) << "nothing left on the screen";
    }
}

TEST(BoundSheet, AShortDragSpringsBackAndClicksOnTheCardKeepItOpen)
{
    auto scheduler = useManualScheduler();
    Host h;
    ASSERT_TRUE(showWindow(&h.window, kHost));
    QPointer<BoundSheet> sheet = BoundSheet::present(&h.window, Binding<bool>::of(h.presented), block({200, 150}));
    advance(0.3);
    // The resting place is kept as a copy before the drag, since cardGeometry() moves with the
    // pointer and later checks need the original.
    const QRect rest = sheet->cardRect();
    press(&h.window, rest.center());
    moveTo(&h.window, rest.center() + QPoint(0, 40));
    EXPECT_EQ(sheet->cardGeometry().top(), rest.top() + 40) << "the card follows the finger";
    // With the card 40 lower, this row is 20 above its top edge and shows the veil. The full veil
    // would give about 77, so a value over 80 also means that the veil has thinned with the drag.
    EXPECT_EQ(qGray(paintedWindow(&h.window).pixel(rest.center().x(), rest.top() + 20)) > 80, true)
        << "the veil shows where the card was";
    // Letting go after 40 must not close the sheet, while the 70 of the previous test does; the
    // limit lies somewhere between the two.
    release(&h.window, rest.center() + QPoint(0, 40));
    advance(0.3);
    EXPECT_EQ(sheet->cardGeometry(), rest);
    click(&h.window, rest.center());
    EXPECT_TRUE(h.presented.value());
    EXPECT_FALSE(sheet->isClosing());
    // Dragging up does not lift it.
    drag(&h.window, rest.center(), rest.center() - QPoint(0, 100), 8, 1);
    EXPECT_EQ(sheet->cardGeometry(), rest);
    // The host growing keeps the card at its bottom.
    h.window.resize(500, 700);
    waitForPaint();
    // The place is worked out anew from the new host size: (500 - 200) / 2 = 150 across and 700 -
    // 150 = 550 down.
    EXPECT_EQ(sheet->cardGeometry(), QRect(150, 550, 200, 150));
}

TEST(BoundSheet, ContentTallerThanTheScreenScrolls)
{
    auto scheduler = useManualScheduler();
    Host h;
    ASSERT_TRUE(showWindow(&h.window, kHost));
    QPointer<BoundSheet> sheet = BoundSheet::present(&h.window, Binding<bool>::of(h.presented), block({500, 2000}));
    advance(0.3);
    EXPECT_EQ(sheet->cardGeometry(), QRect(20, 40, 350, 560)) << "the screen less 40 each way";
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    waitForPaint();
    // About 2000 - 560 = 1440 points of the content lie outside the card. The loose bound leaves
    // room for a horizontal scroll bar, as the content is also wider than the 350 available.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 1000);
    // A missing host or content opens nothing.
    Published<bool> other{false};
    EXPECT_EQ(BoundSheet::present(nullptr, Binding<bool>::of(other), block({10, 10})), nullptr);
    EXPECT_EQ(BoundSheet::present(&h.window, Binding<bool>::of(other), nullptr), nullptr);
    // A refused call must not write true, or the owner would believe that a sheet is up.
    EXPECT_FALSE(other.value());
}

// Wrapping text's stand-in: 160 wide on one 30-point line, each point narrower adding a line.
class Wrapping : public QWidget {
public:
    Wrapping()
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Every width below 160 gives the same 60. This sets a trap for the layout: a vertical scroll
    // bar that takes even one point of width doubles the height, and the taller content then seems
    // to need that scroll bar.
    int heightForWidth(int width) const override { return width >= 160 ? 30 : 60; }
    QSize sizeHint() const override { return QSize(160, 30); }
    // The small minimum allows the layout to squeeze the widget below 160, so keeping the full
    // width is up to the sheet.
    QSize minimumSizeHint() const override { return QSize(40, 0); }
};

TEST(BoundSheet, WrappingContentThatFitsKeepsItsWidthWithoutAScrollBar)
{
    auto scheduler = useManualScheduler();
    // Presenting before the window is shown means that the host does not yet have its final size,
    // so the card must be laid out again once it does. Both orders have to end in the same
    // geometry.
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "over a shown window" : "shown after");
        Host h;
        if (shownFirst) {
            ASSERT_TRUE(showWindow(&h.window, kHost));
        }
        auto* content = new Wrapping;
        QPointer<BoundSheet> sheet = BoundSheet::present(&h.window, Binding<bool>::of(h.presented), content);
        if (!shownFirst) {
            ASSERT_TRUE(showWindow(&h.window, kHost));
        }
        advance(0.3);
        waitForPaint();
        // Centred at (390 - 160) / 2 = 115, with its top at 600 - 30 = 570: one line high.
        EXPECT_EQ(sheet->cardGeometry(), QRect(115, 570, 160, 30));
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(content->size(), QSize(160, 30)) << "no scroll bar narrowed it onto a second line";
    }
}

} // namespace
} // namespace kiplo
