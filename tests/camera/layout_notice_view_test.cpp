// The notice view: its frame by size and position, its turn by the device orientation, one
// notice at a time with each dismissal its own, and the card as it is painted.
#include "camera/layout/NoticeView.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <numbers>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using kiplo::testing::meanColor;
using kiplo::testing::paintedWindow;
using kiplo::testing::showWindow;

// Checks the notice's frame and turn as plain calculations, then shows real notices over a grey
// host and reads their state and their painted pixels. The fixture installs a manual scheduler, so
// an auto-hidden notice goes only when a test advances the clock. It also sets landscape left, the
// orientation without a turn, before each test; a test that wants a turned card must set another
// one before show(). The current notice is shared state: showing a new one removes the one before
// it.
class NoticeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scheduler_ = kiplo::testing::useManualScheduler();
        host_.setAutoFillBackground(true);
        // Mid grey lets the pixel checks tell the dark card, the white text and the bare host
        // apart.
        host_.setPalette(QPalette(QColor(128, 128, 128)));
        MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
        ASSERT_TRUE(showWindow(&host_, QSize(400, 300)));
    }

    std::shared_ptr<ManualScheduler> scheduler_;
    QWidget host_;
};

TEST(NoticeViewFrame, EachSizeAtEachPositionCentredAcross)
{
    struct Case {
        int size, position;
        QRectF frame;
    };
    // Sizes 0, 1 and 2 are 120 × 30, 80 × 60 and 140 × 70. x is half the width left over: (400 -
    // 140) / 2 = 130. Position 0 also centres down the height, (300 - 70) / 2 = 115; position 1
    // starts 50 from the top; position 2 ends 50 from the bottom, 300 - 50 - 70 = 180.
    const Case cases[] = {
        {0, 0, {140, 135, 120, 30}}, {0, 1, {140, 50, 120, 30}}, {0, 2, {140, 220, 120, 30}},
        {1, 0, {160, 120, 80, 60}},  {1, 1, {160, 50, 80, 60}},  {1, 2, {160, 190, 80, 60}},
        {2, 0, {130, 115, 140, 70}}, {2, 1, {130, 50, 140, 70}}, {2, 2, {130, 180, 140, 70}},
        // Unknown indices: the small card, centred.
        {7, 0, {140, 135, 120, 30}}, {0, 9, {140, 135, 120, 30}}, {-1, -1, {140, 135, 120, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoticeView::frameFor(QSizeF(400, 300), c.size, c.position), c.frame) << c.size << " at " << c.position;
}

TEST(NoticeViewFrame, TheDeviceOrientationTurnsTheCard)
{
    const double pi = std::numbers::pi;
    // Orientation number and turn in radians. 1 and 2 are quarter turns in opposite directions, 4
    // is a half turn, and 3 is upright; 5, 6 and 0 leave the card unturned as well. The sign
    // counts: pi for 4 would look the same but fail here.
    const std::pair<int, double> cases[] = {{1, -pi / 2}, {2, pi / 2}, {3, 0}, {4, -pi}, {5, 0}, {6, 0}, {0, 0}};
    for (const auto& [orientation, turn] : cases)
        EXPECT_DOUBLE_EQ(NoticeView::rotationFor(orientation), turn) << orientation;
}

TEST_F(NoticeViewTest, ANoticeShowsItsTextOnTheDarkCardAndGoesAfterASecond)
{
    NoticeView* notice = NoticeView::show(&host_, QStringLiteral("SAVE COMPLETE"), 2, 0, true);
    ASSERT_TRUE(notice);
    EXPECT_EQ(NoticeView::current(), notice);
    EXPECT_EQ(notice->parentWidget(), &host_);
    EXPECT_EQ(notice->label->text(), QStringLiteral("SAVE COMPLETE"));
    // Compared with what Bundle::font returns for the name, not with a literal family name.
    EXPECT_EQ(notice->label->font().family(), Bundle::font(QStringLiteral("DINAlternate-Bold"), 14).family());
    // The text keeps 10 points from each side of the 140 × 70 card.
    EXPECT_EQ(notice->label->geometry(), QRect(10, 0, 120, 70));
    EXPECT_EQ(notice->geometry(), QRect(130, 115, 140, 70)) << "the desktop rests upright: no turn";
    EXPECT_EQ(notice->rotation(), 0.0);

    const QImage painted = paintedWindow(&host_);
    // Black at 90 % over grey 128, and white text inside; grey around.
    EXPECT_NEAR(meanColor(painted, QRect(133, 118, 8, 8)).r, 128 * 0.1, 3) << "the card";
    // The bare card averages about 13, so a mean above 30 needs white strokes in this strip.
    EXPECT_GT(meanColor(painted, QRect(145, 140, 110, 20)).luma(), 30) << "the text";
    EXPECT_NEAR(meanColor(painted, QRect(130, 100, 140, 10)).luma(), 128, 1) << "outside the card";

    // A QPointer clears itself when its widget is deleted, so the checks on either side of one
    // second prove deletion and not mere hiding.
    QPointer<NoticeView> watched = notice;
    scheduler_->advance(0.99);
    EXPECT_TRUE(watched);
    scheduler_->advance(0.02);
    EXPECT_FALSE(watched);
    EXPECT_EQ(NoticeView::current(), nullptr);
    EXPECT_NEAR(meanColor(paintedWindow(&host_), QRect(130, 115, 140, 70)).luma(), 128, 1) << "gone from the screen";
}

TEST_F(NoticeViewTest, ASecondNoticeRemovesTheFirstAndKeepsItsOwnSecond)
{
    QPointer<NoticeView> first = NoticeView::show(&host_, QStringLiteral("first"), 0, 1, true);
    scheduler_->advance(0.5);
    QPointer<NoticeView> second = NoticeView::show(&host_, QStringLiteral("second"), 1, 2, true);
    EXPECT_FALSE(first) << "removed at once";
    ASSERT_TRUE(second);
    EXPECT_EQ(NoticeView::current(), second.data());
    scheduler_->advance(0.6); // the first's dismissal falls due: it leaves the second alone
    EXPECT_TRUE(second);
    EXPECT_EQ(NoticeView::current(), second.data());
    // The second notice came at 0.5 s and is now 0.6 + 0.41 = 1.01 s old, with the clock at 1.51
    // s.
    scheduler_->advance(0.41);
    EXPECT_FALSE(second) << "a second after its own showing";

    // Without auto-hide a notice stays until the next one.
    QPointer<NoticeView> lasting = NoticeView::show(&host_, QStringLiteral("lasting"), 0, 0, false);
    scheduler_->advance(5);
    EXPECT_TRUE(lasting);
    // The pointer must be clear as soon as dismiss() returns: neither the clock nor the event loop
    // runs in between.
    NoticeView::dismiss(lasting);
    EXPECT_FALSE(lasting);
    EXPECT_EQ(NoticeView::show(nullptr, QStringLiteral("nowhere"), 0, 0, true), nullptr);
}

TEST_F(NoticeViewTest, TheCardIsTurnedByTheOrientationOfItsShowingAndKeptInPlace)
{
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portrait);
    NoticeView* notice = NoticeView::show(&host_, QStringLiteral("turned"), 2, 0, false);
    // frame() stays the unturned rectangle, while geometry() is the box of the turned card. Both
    // share the centre (200, 150), so the 70 × 140 box starts at (200 - 35, 150 - 70) = (165, 80).
    EXPECT_EQ(notice->frame(), QRectF(130, 115, 140, 70));
    EXPECT_EQ(notice->geometry(), QRect(165, 80, 70, 140)) << "standing on its side, same centre";
    const QImage painted = paintedWindow(&host_);
    // This patch lies above y 115, where an unturned card would start, so only the turned one can
    // darken it.
    EXPECT_LT(meanColor(painted, QRect(170, 85, 60, 6)).luma(), 20) << "the turned card's top";
    EXPECT_NEAR(meanColor(painted, QRect(132, 140, 20, 20)).luma(), 128, 1) << "where the unturned card would be";
    // Turned later, it stays as shown; a host of another size keeps it centred.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
    host_.resize(500, 300);
    kiplo::testing::waitForPaint();
    // Recentred across the wider host: (500 - 70) / 2 = 215. The box is still 70 × 140, so the new
    // orientation was not picked up.
    EXPECT_EQ(notice->geometry(), QRect(215, 80, 70, 140));
    // A long text wraps inside the card.
    NoticeView* wrapped = NoticeView::show(&host_, QStringLiteral("a rather long notice that wraps"), 1, 0, false);
    EXPECT_TRUE(wrapped->label->wordWrap());
    // The 80 × 60 card less 10 points on each side leaves 60 for the text.
    EXPECT_EQ(wrapped->label->geometry(), QRect(10, 0, 60, 60));
}

} // namespace
} // namespace kiplo
