// kiplo-lab ai-widgets as its screenshots are promised: the comparison half swept at 1.0 s, the
// toast resting 50 above the bottom, and the whole page with every widget.
#include "lab/AiWidgetsLab.h"

#include "ai/screens/widgets/AiEditImagePreview.h"
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/BeforeAfterViewModel.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ToastModifier.h"
#include "ui/controls/BoundSheet.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo::lab {
namespace {

using namespace kiplo::testing;

// The tolerance applies to each channel and includes its limits: for a red of 40, values from 28
// to 52 pass and 53 does not. Alpha is not compared.
bool near(QRgb p, const QColor& c, int tolerance = 12)
{
    return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance
        && std::abs(qBlue(p) - c.blue()) <= tolerance;
}

TEST(AiWidgetsLab, TheComparisonAtOneSecondIsHalfBlueHalfRedWithALineBetween)
{
    // Installed before the page is made, so time on the page moves only when the test calls
    // advance() and the frame at 1.0 s is the same on every run.
    auto scheduler = useManualScheduler();
    auto page = makeAiWidgetsPage(AiWidget::beforeAfter);
    ASSERT_TRUE(showWindow(page->window.get(), kAiWidgetsPage));
    appeared(*page, AiWidget::beforeAfter);
    advance(1.0);
    const QImage frame = paintedWindow(page->window.get());
    // The comparison starts at x 20 and is 804 wide, so its middle is 20 + 402 = 422.
    const int middle = 20 + 804 / 2, y = 195;
    EXPECT_TRUE(near(frame.pixel(200, y), QColor(40, 60, 200)));
    // Six pixels left of the middle, at 416, must still be blue, and 428 already red. Together
    // they pin the sweep's edge at the middle and keep the light line narrower than the gap
    // between them.
    EXPECT_TRUE(near(frame.pixel(middle - 6, y), QColor(40, 60, 200)));
    EXPECT_GT(qGray(frame.pixel(middle, y)), 240);
    EXPECT_TRUE(near(frame.pixel(middle + 6, y), QColor(200, 40, 40)));
    EXPECT_TRUE(near(frame.pixel(640, y), QColor(200, 40, 40)));
    EXPECT_TRUE(near(frame.pixel(10, 10), QColor(128, 128, 128))) << "the margin";
}

TEST(AiWidgetsLab, TheToastRestsFiftyAboveTheBottomAndEveryWidgetIsOnThePage)
{
    auto scheduler = useManualScheduler();
    auto page = makeAiWidgetsPage(AiWidget::toast);
    ASSERT_TRUE(showWindow(page->window.get(), kAiWidgetsPage));
    appeared(*page, AiWidget::toast);
    advance(1.0);
    // The toast must still be showing after a second, or the pixel check below would look at the
    // bare page.
    EXPECT_TRUE(page->showToast.value());
    const QRectF capsule = page->toast->restingCapsule();
    EXPECT_NEAR(capsule.bottom(), kAiWidgetsPage.height() - 50, 0.5);
    const QImage frame = paintedWindow(page->window.get());
    // Sampled at the capsule's horizontal centre, two pixels above its bottom edge, so the capsule
    // has to be really painted where restingCapsule() says it is.
    EXPECT_LT(qGray(frame.pixel(int(capsule.center().x()), int(capsule.bottom()) - 2)), 50) << "the dark capsule";

    auto all = makeAiWidgetsPage(AiWidget::all);
    ASSERT_TRUE(showWindow(all->window.get(), kAiWidgetsPage));
    // findChildren() searches the whole tree under the window, so these counts hold however deeply
    // the page nests its widgets. They need neither appeared() nor any time to pass.
    EXPECT_EQ(all->window->findChildren<AiEditImagePreview*>().size(), 2u);
    EXPECT_EQ(all->window->findChildren<ResultViewButtonGroup*>().size(), 2u);
    EXPECT_EQ(all->window->findChildren<BackButton*>().size(), 1u);
    EXPECT_EQ(all->window->findChildren<ConversionFailureView*>().size(), 1u);
    ASSERT_TRUE(all->beforeAfter);

    auto failure = makeAiWidgetsPage(AiWidget::failure);
    ASSERT_TRUE(showWindow(failure->window.get(), kAiWidgetsPage));
    appeared(*failure, AiWidget::failure);
    // The sheet gets 0.3 s before its card is compared; below, cardGeometry() has to equal
    // cardRect() exactly, with no tolerance for a card still on its way.
    advance(0.3);
    // Stops the test if there is no sheet, since the pointer is used below.
    ASSERT_TRUE(failure->failureSheet);
    EXPECT_TRUE(failure->showFailure.value());
    EXPECT_EQ(failure->failureSheet->cardGeometry(), failure->failureSheet->cardRect());
}

} // namespace
} // namespace kiplo::lab
