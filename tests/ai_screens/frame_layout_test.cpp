// The feature screen frame as painted in the hub: the two panes, the photo section, the action
// area from the bottom up, the action button idle and running, and the processing overlay.
#include "ai/screens/frame/AiFeatureScreen.h"

#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ui/controls/ProgressOverlay.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cmath>

#include "ai_screens_test_support.h"

namespace kiplo {
namespace {

using namespace testing;

// Opens a test screen inside a hub window of a given size and checks where its parts lie and what
// is painted there. Rectangles are brought into the hub's coordinates, which are also those of the
// painted frame, so one rectangle serves both checks. The tests set photo, result, condition and
// isProcessing directly on the screen and move the fades with the manual clock. A frame is a
// snapshot, so it has to be painted again after such a change.
const QColor kRed(210, 30, 30);

// What one window size should give. The well and the bar are measured from the top and stay put:
// 22 + 140 + 12 = 174. The button hangs from the bottom, ending at 318 + 48 = 366 of 390 and at
// 528 + 48 = 576 of 600, 24 above the edge both times.
struct Geometry {
    QSize hub;
    // The screen leaves 80 of the hub's width free and the column takes its right 180: 844 - 80 =
    // 764, 764 - 180 = 584. Well, bar and results are inset by 20, the wider button by 5.
    QRect screen, column, well, bar, button, results;
};

TEST(AiFeatureScreen, ThePanesThePhotoSectionAndTheActionAreaWhereTheyBelong)
{
    const Geometry sizes[] = {
        {QSize(844, 390), {0, 0, 764, 390}, {584, 0, 180, 390}, {604, 22, 140, 140}, {604, 174, 140, 28},
         {589, 318, 170, 48}, {604, 216, 140, 82}},
        {QSize(1000, 600), {0, 0, 920, 600}, {740, 0, 180, 600}, {760, 22, 140, 140}, {760, 174, 140, 28},
         {745, 528, 170, 48}, {760, 426, 140, 82}},
    };
    // The sizes differ in width and height, so a part tied to the wrong edge fails in one of them.
    // Each has its own stage, with no photo or half-run fade left from the other.
    for (const Geometry& g : sizes) {
        SCOPED_TRACE(g.hub.width());
        FrameStage stage(g.hub);
        ASSERT_TRUE(stage.opened);
        TestFeatureScreen& screen = *stage.screen;
        EXPECT_EQ(stage.inHub(&screen), g.screen);
        EXPECT_EQ(stage.inHub(screen.column()), g.column);
        EXPECT_EQ(stage.inHub(screen.leftPane()), QRect(0, 0, g.column.left(), g.hub.height()));
        EXPECT_EQ(stage.inHub(screen.photoWell()), g.well);
        EXPECT_EQ(stage.inHub(screen.changePhotoBar()), g.bar);
        // No photo: neither the action button nor the result buttons.
        EXPECT_FALSE(screen.actionButton()->isVisible());
        EXPECT_FALSE(screen.resultButtons()->isVisible());

        QImage frame = stage.painted();
        EXPECT_NEAR(qGray(frame.pixel(4, 4)), overBlack(0.02), 1) << "white at 2 % over the gradient's black";
        EXPECT_EQ(qGray(frame.pixel(g.column.left() + 4, 210)), 0) << "the column is black";
        // The bar: white at 2 %, the "photo" symbol white at 60 %, a faint outline.
        EXPECT_EQ(qGray(frame.pixel(g.bar.left() + 10, g.bar.center().y())), overBlack(0.02));
        // White at 60 % is 0.6 * 255 = 153: the upper bound sits just above it, the lower one
        // allows for softened strokes.
        const int symbol = brightest(frame, QRect(g.bar.center() - QPoint(8, 8), QSize(17, 17)));
        EXPECT_GT(symbol, 120);
        EXPECT_LT(symbol, 165);
        // Half a point of outline covers about half a pixel, and 255 * 0.15 * 0.5 is about 19. The
        // sample lies 40 right of the centre, clear of the symbol.
        EXPECT_NEAR(qGray(frame.pixel(g.bar.center().x() + 40, g.bar.top())), 18, 2) << "the outline, white at 15 %, 0.5 wide";

        // A photo: the action button comes, fading in, at the bottom.
        screen.originalImage = solidPhoto(QSize(400, 300), kRed);
        EXPECT_TRUE(screen.actionButton()->isVisible());
        // faceGeometry() is relative to the column, so the column's corner is added. The shadow
        // checked further down falls outside this rectangle.
        EXPECT_EQ(screen.actionButton()->faceGeometry().translated(stage.inHub(screen.column()).topLeft()), g.button);
        // Halfway, the presence must lie between its ends, which a sudden jump would not give. The
        // full time after it runs past the end, so the next frame shows the finished fade.
        advance(ai::AiFeatureActionButton::kSeconds / 2);
        EXPECT_GT(screen.actionButton()->presence(), 0.1);
        EXPECT_LT(screen.actionButton()->presence(), 0.9);
        advance(ai::AiFeatureActionButton::kSeconds);
        frame = stage.painted();
        EXPECT_TRUE(near(frame.pixel(g.well.center()), kRed)) << "the photo in the well";
        // White fading to white at 95 % downwards, the idle text black on it.
        EXPECT_GE(qGray(frame.pixel(g.button.left() + 6, g.button.top() + 2)), 250);
        EXPECT_NEAR(qGray(frame.pixel(g.button.left() + 6, g.button.bottom() - 1)), overBlack(0.95) + 1, 3);
        EXPECT_LT(darkest(frame, g.button.adjusted(20, 10, -20, -10)), 60);
        EXPECT_NEAR(qGray(frame.pixel(g.button.center().x(), g.button.bottom() + 1)), 34, 4) << "its white shadow at 20 %";
        EXPECT_GT(qGray(frame.pixel(g.button.center().x(), g.button.bottom() + 6)), 0) << "fading over 6 points";

        // A result: the result buttons 20 above the action button.
        screen.resultImage = solidPhoto(QSize(400, 300), Qt::blue);
        EXPECT_TRUE(screen.resultButtons()->isVisible());
        EXPECT_EQ(stage.inHub(screen.resultButtons()), g.results);
        // Without the condition the action button goes and the result buttons come down.
        screen.condition = false;
        screen.updateActionArea();
        advance(ai::AiFeatureActionButton::kSeconds);
        EXPECT_FALSE(screen.actionButton()->isVisible());
        // 68 is the button's height of 48 plus the gap of 20, so the results end where the button
        // did: 216 + 68 + 82 = 366 in the smaller window.
        EXPECT_EQ(stage.inHub(screen.resultButtons()), g.results.translated(0, 68));
    }
}

TEST(AiFeatureScreen, InAPortraitWindowTheColumnIsABandUnderTheContentWithTheActionBesideThePhoto)
{
    // Stacked from the top: 80 for the header, 540 for the content and 224 for the column make up
    // the 844.
    FrameStage stage(QSize(390, 844));
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    EXPECT_EQ(stage.inHub(&screen), QRect(0, 80, 390, 764)) << "under the header's room";
    EXPECT_EQ(stage.inHub(screen.leftPane()), QRect(0, 80, 390, 540));
    EXPECT_EQ(stage.inHub(screen.column()), QRect(0, 620, 390, 224));
    EXPECT_EQ(stage.inHub(screen.photoWell()), QRect(20, 642, 140, 140));
    EXPECT_EQ(stage.inHub(screen.changePhotoBar()), QRect(20, 794, 140, 28));

    screen.originalImage = solidPhoto(QSize(400, 300), kRed);
    advance(ai::AiFeatureActionButton::kSeconds);
    EXPECT_TRUE(near(stage.painted().pixel(stage.inHub(screen.photoWell()).center()), kRed)) << "the photo in the well";
    screen.resultImage = solidPhoto(QSize(400, 300), Qt::blue);
    const QRect button = screen.actionButton()->faceGeometry().translated(stage.inHub(screen.column()).topLeft());
    // 200 + 170 = 370 leaves 20 at the right, 772 + 48 = 820 leaves 24 below. The results are
    // centred over the button, 15 in from either side, and end at 752, the same 20 above it as in
    // landscape.
    EXPECT_EQ(button, QRect(200, 772, 170, 48)) << "beside the photo section, 24 above the bottom";
    const QRect results = stage.inHub(screen.resultButtons());
    EXPECT_EQ(results, QRect(215, 670, 140, 82));
    for (const QRect& part : {button, results}) {
        EXPECT_TRUE(stage.hub->rect().contains(part));
        EXPECT_FALSE(part.intersects(stage.inHub(screen.photoWell())));
        EXPECT_FALSE(part.intersects(stage.inHub(screen.changePhotoBar())));
    }
    const QImage frame = stage.painted();
    EXPECT_NEAR(qGray(frame.pixel(10, 86)), overBlack(0.02), 1) << "the content pane, white at 2 % over the ground's black";
    EXPECT_GT(qGray(frame.pixel(380, 600)), qGray(frame.pixel(10, 86))) << "the pane across the width, the ground lighter there";
    EXPECT_GE(qGray(frame.pixel(button.left() + 6, button.top() + 2)), 250) << "the action button painted";
    EXPECT_GT(brightest(frame, results.adjusted(4, 4, -4, -4)), 120) << "SAVE and SHARE painted";

    // Used through the window: the action button starts the request.
    click(stage.hub.get(), button.center());
    EXPECT_TRUE(screen.isProcessing.value());
    ASSERT_TRUE(pumpUntil([&] { return screen.request.calls() == 1; }));
}

TEST(AiFeatureScreen, RunningTheButtonTurnsGreyWithASpinnerAndTheOverlayCoversTheScreen)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    screen.originalImage = solidPhoto(QSize(400, 300), kRed);
    advance(ai::AiFeatureActionButton::kSeconds);
    const QRect button = screen.actionButton()->faceGeometry().translated(stage.inHub(screen.column()).topLeft());
    const QImage idle = stage.painted();

    // Set by hand with no request behind it, so a service call counted after the clicks below
    // could only come from a click that got through the overlay.
    screen.isProcessing = true;
    EXPECT_FALSE(screen.actionButton()->isEnabled());
    advance(0.1);
    EXPECT_GT(screen.actionButton()->runningAmount(), 0.1);
    EXPECT_LT(screen.actionButton()->runningAmount(), 0.9);
    advance(0.1);
    EXPECT_EQ(screen.actionButton()->runningAmount(), 1.0) << "over 0.2 s";
    ActivityIndicator* spinner = screen.actionButton()->spinner();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->size(), QSize(12, 12)) << "at 0.6";
    const QRect spun(spinner->mapTo(stage.hub.get(), QPoint(0, 0)), spinner->size());
    // QRect::center() rounds to whole pixels, so the centres are compared as QRectF. Where the two
    // heights differ by an odd number, half a pixel is the closest they can come.
    EXPECT_LE(std::abs(QRectF(spun).center().y() - QRectF(button).center().y()), 0.5) << "centred on the face, to the pixel";
    EXPECT_LT(spun.right(), button.center().x()) << "left of the running text";
    EXPECT_TRUE(screen.resultButtons()->isProcessing());

    ProgressOverlay* overlay = screen.processingOverlay();
    ASSERT_TRUE(overlay);
    const ProgressOverlayStyle style = ai::AiFeatureScreen::processingStyle();
    EXPECT_EQ(style.veil, QColor::fromRgbF(0, 0, 0, 0.3f));
    EXPECT_EQ(style.cardFill, QColor::fromRgbF(0, 0, 0, 0.7f));
    EXPECT_EQ(style.spinnerScale, 0.6);
    EXPECT_EQ(style.cornerRadius, 12);
    EXPECT_EQ(style.padding, 20);
    EXPECT_EQ(style.spacing, 12);
    EXPECT_EQ(stage.inHub(overlay), stage.inHub(&screen)) << "over the whole screen";
    EXPECT_EQ(overlay->caption(), "Processing...");
    const QImage running = stage.painted();
    // Under the veil of black at 30 %: the pane, the well, the button (white at 30 % to 20 %).
    EXPECT_NEAR(qGray(running.pixel(4, 4)), qGray(idle.pixel(4, 4)) * 0.7, 1.5);
    const QPoint well = stage.inHub(screen.photoWell()).center();
    EXPECT_NEAR(qRed(running.pixel(well)), qRed(idle.pixel(well)) * 0.7, 3);
    // The fill falls from 30 % to 20 % over 48 rows and the veil keeps 0.7 of it: about 53 two
    // rows down, and about 37 at 45.5, the middle of the third row from the bottom.
    EXPECT_NEAR(qGray(running.pixel(button.left() + 6, button.top() + 2)), 255 * (0.3 - 0.1 * 2 / 48) * 0.7, 6);
    EXPECT_NEAR(qGray(running.pixel(button.left() + 6, button.bottom() - 2)), 255 * (0.3 - 0.1 * 45.5 / 48) * 0.7, 3);
    // The fill is at 25 % here, and white at 50 % over it gives 0.25 + 0.75 * 0.5 = 0.625; 255 *
    // 0.625 * 0.7 is about 112.
    EXPECT_NEAR(qGray(running.pixel(button.left(), button.center().y())), 112, 5) << "the outline, white at 50 %";
    EXPECT_GT(brightest(running, button.adjusted(10, 8, -10, -8)), 150) << "the running text, white";
    // The card, black at 70 % over the veil, with the caption in white.
    const QRect card = overlay->cardFrame().toAlignedRect().translated(stage.inHub(overlay).topLeft());
    // Veil and card together let 0.7 * 0.3 = 0.21 of the ground through, so a gray of up to 14
    // stays below 3. Four pixels in is clear of the edge that toAlignedRect() rounds outwards.
    EXPECT_LT(qGray(running.pixel(card.left() + 4, card.center().y())), 3);
    EXPECT_GT(brightest(running, card), 200);

    // A click anywhere reaches nothing below.
    click(stage.hub.get(), button.center());
    click(stage.hub.get(), stage.centreOf(screen.photoWell()));
    EXPECT_FALSE(screen.showImagePicker.value());
    EXPECT_EQ(screen.request.calls(), 0);

    screen.isProcessing = false;
    EXPECT_FALSE(screen.processingOverlay());
    EXPECT_TRUE(screen.actionButton()->isEnabled());
    // Overlay and enabled state change at once, but the spinner is checked only after the button
    // has had time to fade back.
    advance(ai::AiFeatureActionButton::kSeconds);
    EXPECT_FALSE(screen.actionButton()->spinner()->isVisible());
}

} // namespace
} // namespace kiplo
