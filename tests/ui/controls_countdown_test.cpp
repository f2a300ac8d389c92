// The self-timer's countdown: one step a second on the main-queue clock, its end told once, a new
// start counting afresh, and the number as it is painted.
#include "ui/controls/CountdownTimerView.h"

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

TEST(CountdownTimerView, CountsDownEachStepAndTellsItsEndOnce)
{
    auto scheduler = useManualScheduler();
    QWidget ground;
    ground.setAutoFillBackground(true);
    ground.setPalette(QPalette(Qt::black));
    auto* countdown = new CountdownTimerView(&ground);
    countdown->setGeometry(0, 0, 200, 200);
    QFont font = countdown->font();
    font.setPixelSize(80);
    countdown->setFont(font);
    int ends = 0;
    countdown->timerDidEnd = [&] { ++ends; };
    ASSERT_TRUE(showWindow(&ground, QSize(200, 200)));
    EXPECT_EQ(countdown->remaining(), 0);
    EXPECT_LT(meanColor(paintedWindow(&ground), QRect(0, 0, 200, 200)).luma(), 1) << "nothing before a start";

    countdown->start(3);
    EXPECT_TRUE(countdown->isRunning());
    EXPECT_EQ(countdown->remaining(), 3);
    const QImage three = paintedWindow(&ground);
    EXPECT_GT(meanColor(three, QRect(70, 60, 60, 80)).luma(), 10) << "the number";
    EXPECT_GT(meanColor(three, QRect(95, 0, 10, 4)).luma(), 60) << "the ring's top";
    scheduler->advance(0.99);
    EXPECT_EQ(countdown->remaining(), 3);
    scheduler->advance(0.02);
    EXPECT_EQ(countdown->remaining(), 2);
    EXPECT_GT(differingPixels(three, paintedWindow(&ground), QRect(0, 0, 200, 200), 60), 50) << "2 is painted";
    scheduler->advance(2);
    EXPECT_EQ(countdown->remaining(), 0);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(countdown->isRunning());
    scheduler->advance(5);
    EXPECT_EQ(ends, 1);

    // A start while counting starts over; a step of half a second; at least one.
    countdown->start(5, 0.5);
    scheduler->advance(1);
    countdown->start(2, 0.5);
    EXPECT_EQ(countdown->remaining(), 2);
    scheduler->advance(1);
    EXPECT_EQ(ends, 2);
    countdown->start(0);
    EXPECT_EQ(countdown->startedFrom(), 1);
    countdown->stop();
    scheduler->advance(2);
    EXPECT_EQ(ends, 2) << "stopped";
}
