// The camera-overlays page of the controls gallery, used as a person would: the toast button,
// the tilt buttons and what the page paints.

#include "camera/layout/GridView.h"
#include "camera/layout/TextNotice.h"
#include "lab/CameraOverlaysPage.h"
#include "lab/ControlsGallery.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

class CameraOverlaysPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scheduler_ = kiplo::testing::useManualScheduler();
        page_ = std::make_unique<CameraOverlaysPage>(); // its helper samples on the test's clock
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the page
        // without checking it.
        ASSERT_TRUE(kiplo::testing::showWindow(page_.get(), QSize(420, 520)));
    }
    // Clicks the centre of the first button with this text. FAIL() is reached only when none
    // matches, and it leaves this helper but not the calling test, which goes on with a failure
    // recorded.
    void press(const QString& title)
    {
        for (auto* b : page_->findChildren<QPushButton*>())
            if (b->text() == title)
                return kiplo::testing::click(b, b->rect().center());
        FAIL() << "no button " << title.toStdString();
    }
    // Looked up afresh on each call, and null while no toast is on the stage.
    TextNotice* toast() const { return page_->stage()->findChild<TextNotice*>(); }

    std::shared_ptr<ManualScheduler> scheduler_;
    // Declared after the scheduler, so it is destroyed first, while the clock it runs on is still
    // held.
    std::unique_ptr<CameraOverlaysPage> page_;
};

TEST_F(CameraOverlaysPageTest, TheGridCoversTheStageAndTheToastButtonShowsATimedToast)
{
    QWidget* stage = page_->stage();
    EXPECT_EQ(stage->size(), QSize(400, 300));
    auto* grid = stage->findChild<GridView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->geometry(), stage->rect());

    // Taken before the toast appears and used twice: to show that the card darkens the picture,
    // and that the picture returns afterwards.
    const QImage before = kiplo::testing::paintedWindow(stage);
    press("Show toast");
    // QPointer turns null when the widget is deleted, so the check after 2.2 s proves the toast
    // destroyed and not merely hidden.
    QPointer<TextNotice> notice = toast();
    ASSERT_TRUE(notice);
    const QImage shown = kiplo::testing::paintedWindow(stage);
    // Four pixels are cut from each side, so the edges of the card do not count in either
    // comparison.
    const QRect card(notice->geometry().adjusted(4, 4, -4, -4));
    EXPECT_LT(kiplo::testing::meanColor(shown, card).luma(), kiplo::testing::meanColor(before, card).luma() - 20)
        << "a dark card over the picture";

    scheduler_->advance(2.2);
    EXPECT_FALSE(notice);
    // A twentieth of the card may differ: a 250x60 toast leaves 242x52, or 12584 pixels, so fewer
    // than 629.
    EXPECT_LT(kiplo::testing::differingPixels(before, kiplo::testing::paintedWindow(stage), card, 8), card.width() * card.height() / 20)
        << "the picture as before (the scene moves only between renders)";
}

TEST_F(CameraOverlaysPageTest, TiltButtonsMoveTheAccelerometerAndTheHelperReportsTheOrientation)
{
    struct Step {
        const char* button;
        const char* shown;
        QRect toast;
    };
    // The page starts in portrait and each step changes the orientation, so a label left from the
    // step before cannot pass. In landscape the 334x60 toast is centred on the 400x300 stage: 33 +
    // 334 + 33 and 120 + 60 + 120.
    const Step steps[] = {
        {"Left", "Orientation: landscape left (3)", QRect(33, 120, 334, 60)},
        {"Upside down", "Orientation: upside down (2)", QRect(25, 170, 250, 60)},
        {"Right", "Orientation: landscape right (4)", QRect(33, 120, 334, 60)},
        {"Portrait", "Orientation: portrait (1)", QRect(25, 170, 250, 60)},
    };
    EXPECT_EQ(page_->orientationLabel()->text(), "Orientation: portrait (1)");
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        press(s.button);
        // The label is not updated by the click itself; the helper needs time on the manual clock
        // to sample the tilt.
        scheduler_->advance(0.2);
        EXPECT_EQ(page_->orientationLabel()->text(), s.shown);
        press("Show toast");
        ASSERT_NE(toast(), nullptr);
        EXPECT_EQ(toast()->geometry(), s.toast) << "the toast follows the simulated device";
        // Lets this toast go before the next step, so toast() cannot return the old one.
        scheduler_->advance(2.2);
    }
}

TEST(ControlsGalleryCameraOverlays, TheGalleryHoldsThePage)
{
    ControlsGallery gallery;
    EXPECT_EQ(gallery.findChildren<CameraOverlaysPage*>().size(), 1);
}

} // namespace
} // namespace kiplo
