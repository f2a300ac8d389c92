// The image-crop screen: the box's geometry under handles, bounds, the smallest side and a kept
// ratio; the cut from the full photo under every quarter turn; and the screen as a person uses it
// on a shown window (drags on the handles, the toolbar, the ratio menu, Escape and Return), its
// outcome told once.
#include "ui/controls/ImageCropView.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTransform>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Every pixel a different colour, so a wrong offset, turn or mirror shows.
QImage numbered(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Red runs from 0 to 255 across and green does the same downwards, by integer division: a
    // width of 7 gives reds 0, 42, 85, 127, 170, 212, 255. std::max keeps a side of one pixel from
    // dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x * 7 + y * 13) % 256));
    return image;
}

// Ratio arithmetic leaves tiny rounding errors, so the sides are compared within 1e-6 and not
// exactly. EXPECT lets one call report every side that is off, and the label tells which table row
// failed.
void expectRect(const QRectF& got, const QRectF& want, const char* what)
{
    EXPECT_NEAR(got.left(), want.left(), 1e-6) << what;
    EXPECT_NEAR(got.top(), want.top(), 1e-6) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-6) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-6) << what;
}

// A crop screen on a shown window, recording its outcomes.
struct Stage {
    ImageCropView view;
    std::vector<ImageCropResult> outcomes;
    // The frame positions and sizes checked below are worked out from this default size, 844 by
    // 390.
    explicit Stage(QImage photo, QSize size = QSize(844, 390)) : view(std::move(photo))
    {
        // The callback holds this Stage's address, so a Stage must stay where it was built and not
        // be copied or moved.
        view.setOnFinish([this](const ImageCropResult& r) { outcomes.push_back(r); });
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that fails to show is recorded and the test goes on.
        EXPECT_TRUE(showWindow(&view, size));
    }
    QPoint at(QPointF p) const { return p.toPoint(); }
};

// Matches the exact menu text and gives nullptr when no entry has it, so assert on the result
// before triggering it.
QAction* ratioAction(ImageCropView& view, const QString& title)
{
    for (QAction* a : view.ratioMenu()->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

TEST(ImageCropBox, HandlesMoveTheirEdgesWithinTheBoundsAndNeverUnderTheSmallestSide)
{
    const QSizeF bounds(400, 300);
    const QRectF start(100, 100, 200, 100);
    // The handle is a set of edge flags, so a corner is two edges or-ed together. The ratio is
    // width over height, and an empty one leaves the sides free.
    struct Case {
        const char* what;
        unsigned handle;
        QPointF delta;
        std::optional<double> ratio;
        QRectF want;
    };
    // The start box has edges 100, 100, 300 and 200. A left edge dragged by 900 stops at 300 - 16
    // = 284. At 2:1 a corner moved by (40, 40) asks for a width of 240 or a height of 140; the
    // height asks for more, giving 280 by 140. Collapsed at 2:1, the shorter side stops at 16 and
    // the longer at 32, with the opposite corner still at (300, 200).
    const Case cases[] = {
        {"top-left corner inward", cropLeft | cropTop, {20, 10}, {}, {120, 110, 180, 90}},
        {"right edge out past the photo", cropRight, {500, 40}, {}, {100, 100, 300, 100}},
        {"bottom edge collapsed", cropBottom, {0, -500}, {}, {100, 100, 200, 16}},
        {"left edge past the right", cropLeft, {900, 0}, {}, {284, 100, 16, 100}},
        {"left edge out past the photo", cropLeft, {-500, 0}, {}, {0, 100, 300, 100}},
        {"moved off the corner", cropMove, {-500, -500}, {}, {0, 0, 200, 100}},
        {"moved off the far side", cropMove, {500, 500}, {}, {200, 200, 200, 100}},
        {"2:1 corner follows the larger move", cropRight | cropBottom, {40, 40}, 2.0, {100, 100, 280, 140}},
        {"2:1 corner held by the photo's edge", cropRight | cropBottom, {400, 0}, 2.0, {100, 100, 300, 150}},
        {"2:1 edge sets the height, centred", cropLeft, {-60, 0}, 2.0, {40, 85, 260, 130}},
        {"2:1 collapsed keeps the smallest side", cropLeft | cropTop, {500, 500}, 2.0, {268, 184, 32, 16}},
        {"1:2 top edge sets the width, centred", cropTop, {0, -100}, 0.5, {150, 0, 100, 200}},
    };
    for (const Case& c : cases)
        expectRect(moveCropBox(start, c.handle, c.delta, bounds, 16, c.ratio), c.want, c.what);
    // The top edge rises to 50, so the height and width become 150. Centred on the old middle, x =
    // 30, the box would start at -45, so it is shifted right to 0 with its size kept.
    expectRect(moveCropBox({10, 100, 40, 100}, cropTop, {0, -50}, bounds, 16, 1.0), {0, 50, 150, 150},
               "1:1 top edge near the left side, pushed onto the photo");
}

TEST(ImageCropBox, ARatioFillsThePhotoAroundTheBoxCentre)
{
    // The largest box of the ratio is sized first, then centred, then shifted onto the photo. Here
    // a 300 square around x = 50 would start at -100 and is moved to 0.
    expectRect(fitCropRatio({400, 300}, 1.0, {50, 150}), {0, 0, 300, 300}, "square pushed inside");
    expectRect(fitCropRatio({400, 300}, 16.0 / 9.0, {200, 150}), {0, 37.5, 400, 225}, "16:9 across");
    // The height limits this one: 300 * 9 / 16 = 168.75 wide. Centred on x = 390 it would pass the
    // right side, so it ends at 400.
    expectRect(fitCropRatio({400, 300}, 9.0 / 16.0, {390, 150}), {400 - 168.75, 0, 168.75, 300}, "9:16 at the edge");
    expectRect(fitCropRatio({400, 300}, 16.0 / 9.0, {200, 10}), {0, 0, 400, 225}, "16:9 pushed down from the top");
    EXPECT_FALSE(cropRatioValue(CropRatio::free, {4, 3}));
    EXPECT_DOUBLE_EQ(*cropRatioValue(CropRatio::original, {3000, 4000}), 0.75);
    // Fixed ratios do not depend on the photo, so a square 1 by 1 size is passed: a ratio taken
    // from it by mistake would come out as 1.
    const std::pair<CropRatio, double> fixed[] = {{CropRatio::square, 1.0},        {CropRatio::r4x3, 4.0 / 3.0},
                                                  {CropRatio::r3x4, 3.0 / 4.0},    {CropRatio::r16x9, 16.0 / 9.0},
                                                  {CropRatio::r9x16, 9.0 / 16.0}};
    for (const auto& [ratio, value] : fixed)
        EXPECT_DOUBLE_EQ(*cropRatioValue(ratio, {1, 1}), value);
}

TEST(ImageCropCut, TheBoxOfTheTurnedPhotoIsCutFromTheUprightOne)
{
    // Unequal sides make a missed swap of width and height show.
    const QImage photo = numbered(7, 4);
    for (int turns = 0; turns < 4; ++turns) {
        const QImage turned = photo.transformed(QTransform().rotate(90.0 * turns));
        // The box is given in the turned photo's coordinates, 4 by 7 after an odd number of turns
        // and 7 by 4 otherwise. It sits off centre along the long side, so a cut taken from the
        // wrong end differs.
        const QRect box = turns % 2 ? QRect(1, 2, 2, 4) : QRect(2, 1, 4, 2);
        const QImage cut = cutCropBox(photo, turns, box);
        // QImage counts images of different formats as unequal, so the expected copy is converted
        // first.
        EXPECT_EQ(cut, turned.copy(box).convertToFormat(cut.format())) << turns << " turns";
    }
    EXPECT_TRUE(cutCropBox(photo, 0, QRectF(20, 20, 5, 5)).isNull()) << "a box beside the photo";
    EXPECT_TRUE(cutCropBox(QImage(), 1, QRectF(0, 0, 5, 5)).isNull());
}

TEST(ImageCropView, StartsOnTheWholeFittedPhotoAndVeilsOutsideTheBox)
{
    Stage stage(numbered(400, 300));
    ImageCropView& view = stage.view;
    expectRect(view.cropBox(), {0, 0, 400, 300}, "the whole photo");
    EXPECT_FALSE(view.ratio());
    for (QAction* a : view.ratioMenu()->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    const QRectF frame = view.photoFrame();
    EXPECT_NEAR(frame.height(), 390 - 56 - 12 - 24, 1) << "fitted above the toolbar";
    EXPECT_NEAR(frame.center().x(), 422, 1);

    // The top-left corner dragged in: the box shrinks by the drag in photo pixels, and the part
    // left outside is painted darker than the same pixels were.
    const QImage before = paintedWindow(&view);
    // Window points per photo pixel, about 298 / 300 here; dividing a drag by it gives photo
    // pixels.
    const double scale = frame.width() / 400;
    // Both ends are shifted by 2 points so the press lands just inside the corner while the drag
    // stays (100, 60). Rounding to whole points is why the checks allow 2 points of error.
    drag(&view, frame.topLeft().toPoint() + QPoint(2, 2), (frame.topLeft() + QPointF(100, 60)).toPoint() + QPoint(2, 2));
    EXPECT_NEAR(view.cropBox().left(), 100 / scale, 2 / scale);
    EXPECT_NEAR(view.cropBox().top(), 60 / scale, 2 / scale);
    EXPECT_NEAR(view.cropBox().right(), 400, 1e-6);
    const QImage after = paintedWindow(&view);
    // This patch ends 70 across and 40 down from the photo's corner, within the strip of 100 by 60
    // that the drag left outside.
    const QRect veiled = QRectF(frame.topLeft() + QPointF(10, 10), QSizeF(60, 30)).toRect();
    const QRect inside = QRectF(view.boxFrame().center(), QSizeF(40, 40)).toRect();
    EXPECT_LT(meanColor(after, veiled).luma(), meanColor(before, veiled).luma() * 0.6);
    EXPECT_NEAR(meanColor(after, inside).luma(), meanColor(before, inside).luma(), 3);

    // Dragged from inside, the box moves and stays on the photo; the bottom-right corner pushed
    // past the top-left leaves a box of 16 points.
    drag(&view, view.boxFrame().center().toPoint(), view.boxFrame().center().toPoint() + QPoint(-400, -400));
    EXPECT_NEAR(view.cropBox().left(), 0, 1e-6);
    EXPECT_NEAR(view.cropBox().top(), 0, 1e-6);
    const QRectF box = view.boxFrame();
    drag(&view, box.bottomRight().toPoint() - QPoint(2, 2), box.topLeft().toPoint() - QPoint(20, 20));
    // The smallest side is kept in window points, so it is measured on boxFrame() and not on
    // cropBox(), which is in photo pixels.
    EXPECT_NEAR(view.boxFrame().width(), ImageCropView::kMinBoxPoints, 0.01);
    EXPECT_NEAR(view.boxFrame().height(), ImageCropView::kMinBoxPoints, 0.01);
    EXPECT_TRUE(stage.outcomes.empty());
}

TEST(ImageCropView, RotationTurnsPhotoBoxAndRatioAndDoneCutsTheFullPhoto)
{
    const QImage photo = numbered(900, 600);
    Stage stage(photo);
    ImageCropView& view = stage.view;

    view.ratioButton()->click();
    ASSERT_NE(ratioAction(view, "16:9"), nullptr);
    QStringList titles;
    for (QAction* a : view.ratioMenu()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"Free", "Original", "1:1", "4:3", "3:4", "16:9", "9:16"}));
    ratioAction(view, "16:9")->trigger();
    // Triggering an action from code does not close its menu, so it is closed before the next
    // click.
    view.ratioMenu()->close();
    // The full width of 900 gives a height of 506.25, centred on y = 300, so the top is at 46.875.
    expectRect(view.cropBox(), {0, 300 - 900 * 9.0 / 32, 900, 900 * 9.0 / 16}, "16:9 across the photo");

    click(&view, view.rotateButton()->geometry().center());
    EXPECT_EQ(view.quarterTurns(), 1);
    EXPECT_EQ(view.turnedSize(), QSizeF(600, 900));
    EXPECT_EQ(view.ratio(), CropRatio::r9x16);
    EXPECT_NEAR(view.cropBox().width() / view.cropBox().height(), 9.0 / 16, 1e-9);
    EXPECT_LT(view.photoFrame().width(), view.photoFrame().height()) << "drawn as turned";

    // Read before Return, as the expected image is cut from this same box.
    const QRectF box = view.cropBox();
    key(&view, Qt::Key_Return);
    // The outcome of Done is waited for with events running, whereas the cancel checks below read
    // theirs straight after the input.
    ASSERT_TRUE(pumpUntil([&] { return !stage.outcomes.empty(); }));
    ASSERT_EQ(stage.outcomes.front().outcome, ImageCropResult::Outcome::cropped);
    const QImage want = photo.transformed(QTransform().rotate(90)).copy(box.toRect());
    EXPECT_EQ(stage.outcomes.front().image.convertToFormat(want.format()), want) << "full resolution, turned";

    // Told once: neither a second Done nor Escape reports again.
    view.done();
    key(&view, Qt::Key_Escape);
    // Gives a late second report the chance to arrive before the count is checked.
    pumpEvents();
    EXPECT_EQ(stage.outcomes.size(), 1u);
}

TEST(ImageCropView, ResetBringsBackTheUprightWholePhotoWithNoRatio)
{
    Stage stage(numbered(300, 200));
    ImageCropView& view = stage.view;
    view.setRatio(CropRatio::square);
    view.rotate();
    // The box is set last because choosing a ratio and rotating both change it. Ratio, turn and
    // box are now all away from their starting values.
    view.setCropBox({10, 10, 50, 50});
    click(&view, view.resetButton()->geometry().center());
    EXPECT_EQ(view.quarterTurns(), 0);
    EXPECT_FALSE(view.ratio());
    expectRect(view.cropBox(), {0, 0, 300, 200}, "whole photo");
    EXPECT_GT(view.photoFrame().width(), view.photoFrame().height());
}

TEST(ImageCropView, EscapeAndCancelCancelAPhotoThatCannotBeCutFails)
{
    {
        // Each block ends its Stage, so its window is gone before the next one is shown.
        Stage stage(numbered(40, 30));
        key(&stage.view, Qt::Key_Escape);
        ASSERT_EQ(stage.outcomes.size(), 1u);
        EXPECT_EQ(stage.outcomes[0].outcome, ImageCropResult::Outcome::cancelled);
        EXPECT_TRUE(stage.outcomes[0].image.isNull());
    }
    {
        Stage stage(numbered(40, 30));
        click(&stage.view, stage.view.cancelButton()->geometry().center());
        ASSERT_EQ(stage.outcomes.size(), 1u);
        EXPECT_EQ(stage.outcomes[0].outcome, ImageCropResult::Outcome::cancelled);
    }
    {
        // Braces are needed: with round brackets this line would declare a function. The null
        // photo can still be shown, and only Done finds that there is nothing to cut.
        Stage stage{QImage()};
        click(&stage.view, stage.view.doneButton()->geometry().center());
        ASSERT_TRUE(pumpUntil([&] { return !stage.outcomes.empty(); }));
        EXPECT_EQ(stage.outcomes[0].outcome, ImageCropResult::Outcome::failed);
    }
}
