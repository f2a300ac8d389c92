// The export: canvas sizes, the cells of each layout as painted, photos aspect-filled and upright,
// empty slots, the background, and the slots' working copies.

#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageViewModel.h"
#include "gpu/PlatformImageRenderer.h"

#include "TestSupport.h"
#include "collage_test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::collage;
using kiplo::testing::expectCells;
using kiplo::testing::LogCapture;
using kiplo::testing::pixelAt;
using kiplo::testing::sameColor;
using kiplo::testing::solidPhoto;

namespace {

// A distinct colour per slot.
QColor slotColor(int i) { return QColor::fromHsv((i * 40) % 360, 220, 90 + 15 * i); }

// A model whose every slot of `layout` holds a photo of its slot's colour (of alternating shapes,
// so every cell crops something).
void fill(CollageViewModel& model, CollageLayout layout)
{
    // The order matters: the layout is set, the items are remade for it, and only then do photos
    // go in, so each index below slotCount() has a slot to receive one. Even slots get a wide 80
    // by 40 photo, odd ones a tall 30 by 90.
    model.selectedLayout = layout;
    model.updateCollageItems();
    for (int i = 0; i < layout.slotCount(); ++i)
        model.updateImage(solidPhoto(slotColor(i), i % 2 ? 30 : 80, i % 2 ? 90 : 40), i);
}

} // namespace

TEST(CollageExport, CanvasPixelsFollowTheRatioAtScaleTwo)
{
    // The longer side is 1080 points, or 2160 pixels at scale 2, and the shorter follows the
    // ratio: wide gives 1080 × 9/16 = 607.5 points, which is 1215 pixels. The half point is no
    // loss, as the scale turns it into a whole pixel.
    struct Case {
        AspectRatio ratio;
        int w, h;
    };
    const Case cases[] = {
        {AspectRatio::square, 2160, 2160},          {AspectRatio::portrait, 1728, 2160},
        {AspectRatio::landscape, 2160, 1620},       {AspectRatio::instagram, 1215, 2160},
        {AspectRatio::wide, 2160, 1215},            {AspectRatio::custom(3, 4), 1620, 2160},
        {AspectRatio::custom(2, 1), 2160, 1080},    {AspectRatio::custom(1, 1), 2160, 2160},
    };
    CollageViewModel model;
    // One photo is enough for an export, and without it there would be no image whatever the
    // ratio.
    model.updateImage(solidPhoto(Qt::red), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio.displayName());
        model.selectedAspectRatio = c.ratio;
        const auto image = model.exportCollage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2.0);
        EXPECT_EQ(image->pixelSize(), QSize(c.w, c.h));
        // The size is in points, the pixels divided by the scale, so a canvas 1215 pixels wide
        // reports 607.5.
        EXPECT_EQ(image->size(), QSizeF(c.w / 2.0, c.h / 2.0));
        // The canvas is opaque; a translucent background is flattened in the export and not handed
        // on to the saved picture.
        EXPECT_FALSE(image->bitmap().hasAlphaChannel());
    }
    EXPECT_EQ(exportCanvasSize(AspectRatio::wide), QSizeF(1080, 607.5));
    EXPECT_EQ(exportCanvasSize(AspectRatio::custom(3, 4)), QSizeF(810, 1080));
}

TEST(CollageExport, RatiosOfNoUsableSizeGiveNoImage)
{
    CollageViewModel model;
    // With a photo present the failure can only come from the canvas size. An export without
    // photos fails too, but logs a different message.
    model.updateImage(solidPhoto(Qt::red), 0);
    for (const AspectRatio ratio : {AspectRatio::custom(0, 1), AspectRatio::custom(1, 0), AspectRatio::custom(-1, 1),
                                    AspectRatio::custom(std::nan(""), 1)}) {
        SCOPED_TRACE(ratio.displayName());
        model.selectedAspectRatio = ratio;
        // A new capture for each ratio, so exactly one line is expected every time and lines don't
        // add up over the loop.
        LogCapture log;
        EXPECT_FALSE(model.exportCollage());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Failed to get graphics context"});
    }
}

TEST(CollageExport, CellsOfTheLayoutsAsTheyAreComputed)
{
    // Two columns share what the gap leaves: (1080 − 10) / 2 = 535, and the second starts at 535 +
    // 10 = 545.
    expectCells(exportCells(CollageLayout::horizontal2, 1080, 607.5, 10), {{0, 0, 535, 607.5}, {545, 0, 535, 607.5}});
    expectCells(exportCells(CollageLayout::vertical2, 1080, 1080, 10), {{0, 0, 1080, 535}, {0, 545, 1080, 535}});
    // The large cell takes 0.6 of the side less the spacing.
    expectCells(exportCells(CollageLayout::threeLeft, 1080, 1080, 10),
                {{0, 0, 642, 1080}, {652, 0, 428, 535}, {652, 545, 428, 535}});
    // The large cell is 0.6 × (1080 − 10) = 642 and the stack gets the other 428. The panel's
    // thumbnails differ here: they take 0.6 of the whole side and let the stack alone pay for the
    // gap. As there, the large cell comes last when it lies right or below.
    expectCells(exportCells(CollageLayout::threeRight, 1080, 1080, 10),
                {{0, 0, 428, 535}, {0, 545, 428, 535}, {438, 0, 642, 1080}});
    expectCells(exportCells(CollageLayout::threeTop, 1080, 1080, 10),
                {{0, 0, 1080, 642}, {0, 652, 535, 428}, {545, 652, 535, 428}});
    expectCells(exportCells(CollageLayout::threeBottom, 1080, 1080, 10),
                {{0, 0, 535, 428}, {545, 0, 535, 428}, {0, 438, 1080, 642}});
    // Three columns have two gaps between them: (1080 − 2 × 15) / 3 = 350.
    expectCells(exportCells(CollageLayout::horizontal3, 1080, 1080, 15), {{0, 0, 350, 1080}, {365, 0, 350, 1080}, {730, 0, 350, 1080}});
    // Four rows have three gaps: (1080 − 3 × 8) / 4 = 264, with a new row each 272.
    expectCells(exportCells(CollageLayout::vertical4, 864, 1080, 8),
                {{0, 0, 864, 264}, {0, 272, 864, 264}, {0, 544, 864, 264}, {0, 816, 864, 264}});
    // Without spacing the cells touch, each starting where the one before ends.
    expectCells(exportCells(CollageLayout::horizontal4, 1080, 810, 0),
                {{0, 0, 270, 810}, {270, 0, 270, 810}, {540, 0, 270, 810}, {810, 0, 270, 810}});
    expectCells(exportCells(CollageLayout::vertical3, 607.5, 1080, 0), {{0, 0, 607.5, 360}, {0, 360, 607.5, 360}, {0, 720, 607.5, 360}});
    expectCells(exportCells(CollageLayout::grid2x2, 1080, 810, 10),
                {{0, 0, 535, 400}, {545, 0, 535, 400}, {0, 410, 535, 400}, {545, 410, 535, 400}});
    std::vector<QRectF> grid;
    // Slots run row by row: i % 3 is the column and i / 3 the row, each 350 + 15 = 365 from the
    // last. Slot 5 is therefore at column 2, row 1, at (730, 365).
    for (int i = 0; i < 9; ++i)
        grid.emplace_back((i % 3) * 365.0, (i / 3) * 365.0, 350, 350);
    expectCells(exportCells(CollageLayout::grid3x3, 1080, 1080, 15), grid);
}

// Each layout painted with photos of one colour per slot: the centre and the corners of every
// cell show its photo; the middle of the gap beside each cell shows the background.
TEST(CollageExport, EveryCellShowsItsPhotoAndTheGapsTheBackground)
{
    struct Case {
        CollageLayout layout;
        AspectRatio ratio;
        double spacing;
    };
    const Case cases[] = {
        {CollageLayout::horizontal2, AspectRatio::wide, 10},    {CollageLayout::threeLeft, AspectRatio::square, 10},
        {CollageLayout::threeTop, AspectRatio::square, 10},     {CollageLayout::grid3x3, AspectRatio::square, 10},
        {CollageLayout::threeRight, AspectRatio::portrait, 6},  {CollageLayout::threeBottom, AspectRatio::landscape, 6},
        {CollageLayout::vertical4, AspectRatio::instagram, 4},  {CollageLayout::horizontal3, AspectRatio::custom(3, 2), 9},
        {CollageLayout::grid2x2, AspectRatio::custom(2, 3), 10}, {CollageLayout::vertical2, AspectRatio::square, 10},
        {CollageLayout::vertical3, AspectRatio::wide, 3},       {CollageLayout::horizontal4, AspectRatio::square, 10},
    };
    // Brighter than the slots' colours, whose value reaches 90 + 15 × 8 = 210 at the ninth slot,
    // so a gap can't be taken for a photo.
    const QColor background(250, 240, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.displayName()) + " at " + c.ratio.displayName());
        CollageViewModel model;
        fill(model, c.layout);
        model.selectedAspectRatio = c.ratio;
        model.configuration.modify([&](CollageConfiguration& config) {
            config.spacing = c.spacing;
            config.backgroundColor = background;
        });
        const auto image = model.exportCollage();
        ASSERT_TRUE(image);
        const QSizeF canvas = image->size();
        // The cells are computed from the image's own size in points, so the probes lie where the
        // export should have drawn, half points included.
        const auto cells = exportCells(c.layout, canvas.width(), canvas.height(), c.spacing);
        ASSERT_EQ(int(cells.size()), c.layout.slotCount());
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE("cell " + std::to_string(i));
            const QRectF cell = cells[i];
            // One point inside is two pixels at scale 2, which keeps the corner probes off edges
            // that may be blended with the gap.
            const QRectF inner = cell.adjusted(1, 1, -1, -1);
            // The corners matter as much as the centre: a photo fitted inside its cell instead of
            // filling it would leave background there. As each slot has its own colour, swapped
            // cells fail as well.
            for (const QPointF at : {cell.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
                EXPECT_TRUE(sameColor(pixelAt(*image, at), slotColor(int(i))));
            // Beside the cell, half the spacing away: a gap, unless it is off the canvas.
            const QPointF gapRight(cell.right() + c.spacing / 2, cell.center().y());
            const QPointF gapBelow(cell.center().x(), cell.bottom() + c.spacing / 2);
            for (const QPointF gap : {gapRight, gapBelow}) {
                // The last column has no gap to its right and the last row none below. With a
                // spacing of 10 on a 1080 canvas the point would be at 1085, outside the image, so
                // it is skipped.
                if (QRectF(QPointF(0, 0), canvas).contains(gap)) {
                    EXPECT_TRUE(sameColor(pixelAt(*image, gap), background));
                }
            }
        }
    }
}

TEST(CollageExport, APhotoFillsItsCellCroppedEvenlyOnBothSides)
{
    // A square photo across which bands mark where a 400-point draw into a 200-point cell cuts:
    // photo columns 100 to 300 show, with a 10-point yellow band inside each cut.
    QImage bands(400, 400, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished with the bitmap before the
        // photo is made from it.
        QPainter p(&bands);
        p.fillRect(0, 0, 100, 400, Qt::red);
        p.fillRect(100, 0, 10, 400, Qt::yellow);
        p.fillRect(110, 0, 180, 400, Qt::green);
        p.fillRect(290, 0, 10, 400, Qt::yellow);
        p.fillRect(300, 0, 100, 400, Qt::blue);
    }
    const gpu::PlatformImage photo(bands);
    // The larger of the two factors wins: 200/400 = 0.5 and 400/400 = 1, so the photo is drawn at
    // 400 by 400. Centred on the cell it starts at 50 + (200 − 400) / 2 = −50, and 100 points go
    // on each side.
    EXPECT_EQ(aspectFillRect(photo.size(), QRectF(50, 0, 200, 400)), QRectF(-50, 0, 400, 400));
    // A wide photo in a square cell: the height fits.
    EXPECT_EQ(aspectFillRect(QSizeF(300, 100), QRectF(0, 10, 50, 50)), QRectF(-50, 10, 150, 50));
    // A tall one: the width fits, centred down.
    EXPECT_EQ(aspectFillRect(QSizeF(100, 300), QRectF(0, 0, 50, 50)), QRectF(0, -50, 50, 150));

    CollageViewModel model;
    // The canvas is 50 points wider than the cell on either side, so a photo that isn't clipped to
    // its cell would show there.
    const gpu::ImageRenderer renderer(QSizeF(300, 400), 2.0, true);
    const gpu::PlatformImage canvas = renderer.image([&](QPainter& p) { model.drawImage(photo, QRectF(50, 0, 200, 400), p); });
    struct Probe {
        double x;
        QColor color;
    };
    // Canvas x is photo column x + 50: 51 is column 101, just inside the yellow band, and 249 is
    // column 299, the end of the other. Red or blue anywhere would mean an uneven crop, and the
    // black at 45 and 255 lies outside the cell.
    const Probe probes[] = {
        {45, Qt::black},  {51, Qt::yellow},  {55, Qt::yellow}, {65, Qt::green}, {150, Qt::green},
        {235, Qt::green}, {245, Qt::yellow}, {249, Qt::yellow}, {255, Qt::black},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.x);
        // Top, middle and bottom, as the photo must reach over the cell's full height.
        for (const double y : {0.5, 200.0, 399.5})
            EXPECT_TRUE(sameColor(pixelAt(canvas, {probe.x, y}), probe.color));
    }
}

TEST(CollageExport, APhotoLandsInItsCellUnderAnyPainter)
{
    // A photo red on the left, blue on the right, in a cell of its own shape.
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    // A temporary painter, gone at the end of the statement, so the bitmap is complete when it is
    // wrapped below.
    QPainter(&halves).fillRect(0, 0, 100, 100, Qt::red);
    const gpu::PlatformImage photo(halves);
    // At 2:1 like the photo, so nothing is cropped and the seam between red and blue falls at x =
    // 20 + 40 = 60.
    const QRectF cell(20, 30, 80, 40);
    // A plain scale, a scale with an offset that isn't a whole number, and a quarter turn. Drawing
    // that worked out its pixels from the scale alone would pass the first and miss the others.
    const QTransform transforms[] = {
        QTransform::fromScale(2, 2),
        QTransform::fromTranslate(13.5, 7).scale(1.5, 1.5),
        QTransform().translate(150, 10).rotate(90),
    };
    for (const QTransform& t : transforms) {
        SCOPED_TRACE(t.type());
        QImage canvas(240, 240, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            p.setTransform(t);
            drawPhoto(p, photo, cell);
        }
        // Probes are given in the cell's coordinates and sent through the painter's own transform.
        // Under the quarter turn (40, 50) becomes (−50, 40) and then, shifted by (150, 10), the
        // pixel (100, 50).
        auto at = [&](QPointF point) { return canvas.pixelColor(t.map(point).toPoint()); };
        EXPECT_TRUE(sameColor(at({40, 50}), Qt::red));
        EXPECT_TRUE(sameColor(at({80, 50}), Qt::blue));
        // Two points in from opposite corners, so a photo that is offset or too small is noticed
        // as well as one that is turned.
        EXPECT_TRUE(sameColor(at({22, 32}), Qt::red));
        EXPECT_TRUE(sameColor(at({98, 68}), Qt::blue));
        // Outside the cell nothing is drawn.
        EXPECT_TRUE(sameColor(at({17, 50}), Qt::black));
        // The cell ends at 30 + 40 = 70 down, so 73 is just below it.
        EXPECT_TRUE(sameColor(at({60, 73}), Qt::black));
    }
}

TEST(CollageExport, APhotoIsScaledWithAreaAveragingNotAliased)
{
    // One-pixel checks: averaged they are mid grey; a plain bilinear draw at this reduction
    // picks single pixels and shows black and white.
    QImage checks(1000, 700, QImage::Format_RGB32);
    for (int y = 0; y < checks.height(); ++y)
        for (int x = 0; x < checks.width(); ++x)
            checks.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
    // 96 points are 192 pixels for 700 rows of checks, so each pixel stands for about 3.6 checks
    // each way, more than a bilinear draw takes into account.
    const gpu::ImageRenderer renderer(QSizeF(137, 96), 2.0, true);
    const gpu::PlatformImage canvas =
        renderer.image([&](QPainter& p) { drawPhoto(p, gpu::PlatformImage(checks), QRectF(0, 0, 137, 96)); });
    const QImage pixels = canvas.bitmap();
    // The extremes are taken over every pixel, so a single aliased one is enough to fail.
    int lo = 255, hi = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            lo = std::min(lo, qGray(pixels.pixel(x, y)));
            hi = std::max(hi, qGray(pixels.pixel(x, y)));
        }
    // The bounds leave room around the mean of 127, because a pixel covering a fraction of a check
    // can't average to exactly half.
    EXPECT_GE(lo, 100);
    EXPECT_LE(hi, 155);
}

TEST(CollageExport, APhotoTaggedWithATurnLandsUpright)
{
    // Upright: a tall photo, red above blue. Stored turned a quarter to the left, tagged EXIF 6.
    QImage upright(200, 400, QImage::Format_RGB32);
    upright.fill(Qt::blue);
    QPainter(&upright).fillRect(0, 0, 200, 200, Qt::red);
    // The stored bitmap is 400 by 200 with red on its left half. Drawn without regard to the tag
    // it would show red beside blue instead of red above blue.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const auto six = gpu::orientationFromExif(6);
    ASSERT_TRUE(six);
    const gpu::PlatformImage tagged(stored, 1.0, *six);
    // Checks the test's own photo first. Quarter turns move whole pixels without resampling, so
    // the two bitmaps can be compared for equality.
    ASSERT_EQ(tagged.uprightBitmap(), upright);

    // The tagged original and its working copy must come out alike: the first is turned when
    // drawn, the second has been turned already and must not be turned again.
    for (const gpu::PlatformImage& photo : {tagged, collagePhoto(tagged)}) {
        CollageViewModel model;
        model.selectedLayout = CollageLayout::horizontal2;
        model.updateCollageItems();
        model.updateImage(photo, 0);
        const auto image = model.exportCollage();
        ASSERT_TRUE(image);
        EXPECT_TRUE(sameColor(pixelAt(*image, {270, 100}), Qt::red));
        EXPECT_TRUE(sameColor(pixelAt(*image, {270, 980}), Qt::blue));
        // These two probes lie close to the left edge, ten points above and below the seam at half
        // the height of 1080, so they fix both the direction of the turn and where the colours
        // meet.
        EXPECT_TRUE(sameColor(pixelAt(*image, {10, 530}), Qt::red));
        EXPECT_TRUE(sameColor(pixelAt(*image, {10, 550}), Qt::blue));
    }
}

TEST(CollageExport, EmptySlotsAreBlackWithAFaintFrameAndMissingItemsShowTheBackground)
{
    CollageViewModel model;
    // Only slot 0 gets a photo, which lets the export go ahead while the other slots stay empty.
    model.updateImage(solidPhoto(Qt::white), 0);
    model.configuration.modify([](CollageConfiguration& c) {
        c.spacing = 10;
        c.backgroundColor = QColor(0, 0, 200);
    });
    // The item list is shorter than the cells: the last cell has no item and shows the background.
    model.collageItems.modify([](std::vector<CollageItem>& items) { items.pop_back(); });
    const auto image = model.exportCollage();
    ASSERT_TRUE(image);
    // Read in pixels rather than points, because at scale 2 the stroke covers just one pixel on
    // each side of the edge.
    const QImage pixels = image->bitmap();
    // Slot 1 spans 545...1080 points across, 0...535 down: 1090...2160 pixels, 0...1070.
    EXPECT_TRUE(sameColor(pixels.pixelColor(1600, 500), Qt::black, 0));
    // The 1-point stroke, centred on the edge: one pixel inside is white at 0.1 over black.
    for (const QPoint edge : {QPoint(1090, 500), QPoint(1600, 1069), QPoint(1600, 0), QPoint(2159, 500)})
        EXPECT_TRUE(sameColor(pixels.pixelColor(edge), QColor(26, 26, 26), 1)) << edge.x() << ", " << edge.y();
    // White at 0.1 over black is 25.5, rounded to 26, and only one pixel deep: the next one in is
    // pure black again. The outer pixel lies over the gap, where blue 200 rises by a tenth of the
    // remaining 55 to about 206.
    EXPECT_TRUE(sameColor(pixels.pixelColor(1091, 500), Qt::black, 0));
    // One pixel outside, over the gap's blue.
    EXPECT_TRUE(sameColor(pixels.pixelColor(1089, 500), QColor(26, 26, 206), 1));
    // Slot 2 is empty too; the last cell (no item) is background.
    EXPECT_TRUE(sameColor(pixels.pixelColor(500, 1600), Qt::black, 0));
    // Being an empty slot and having no item are different cases: the first paints black with a
    // frame, the second paints nothing and leaves the background as it was.
    EXPECT_TRUE(sameColor(pixels.pixelColor(1600, 1600), QColor(0, 0, 200), 0));
    EXPECT_TRUE(sameColor(pixels.pixelColor(500, 500), Qt::white, 0));
}

TEST(CollageExport, NoPhotoGivesNoImage)
{
    CollageViewModel model;
    // A slot that is loading has no photo yet and doesn't count as one, so the export stops with
    // its own message before a canvas is made.
    model.setLoading(0, true);
    LogCapture log;
    EXPECT_FALSE(model.exportCollage());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Export failed: No images to export"});
}

TEST(CollageExport, ATranslucentBackgroundShowsBlackThroughTheOpaqueCanvas)
{
    CollageViewModel model;
    // With two columns and a spacing of 10 the gap runs from 535 to 545, so the probe at 540 below
    // sits in its middle.
    model.selectedLayout = CollageLayout::horizontal2;
    model.updateCollageItems();
    model.updateImage(solidPhoto(Qt::red), 0);
    model.updateImage(solidPhoto(Qt::green), 1);
    model.configuration.modify([](CollageConfiguration& c) {
        c.spacing = 10;
        c.backgroundColor = QColor::fromRgbF(1, 1, 1, 0.5f);
        c.backgroundOpacity = 0.2; // not applied by the export
    });
    const auto image = model.exportCollage();
    ASSERT_TRUE(image);
    // White at half opacity over the canvas's black is 127.5, rounded to 128. Had
    // backgroundOpacity been multiplied in, the grey would be about 25.
    EXPECT_TRUE(sameColor(pixelAt(*image, {540, 540}), QColor(128, 128, 128), 1));
    // The photo is opaque and keeps its exact colour; only the background is blended with the
    // black.
    EXPECT_TRUE(sameColor(pixelAt(*image, {300, 540}), Qt::red, 0));
}

TEST(CollageExport, AnExportLeavesTheModelAsItWas)
{
    CollageViewModel model;
    model.updateImage(solidPhoto(Qt::red), 2);
    const auto before = model.snapshot();
    int deliveries = 0;
    // The first delivery, the current value, is dropped, so the count starts at 0 and rises only
    // if the export writes to the model. The returned handles are held to the end of the test for
    // both subscriptions.
    auto a = model.collageItems.subscribeDropFirst([&](const auto&) { ++deliveries; });
    auto b = model.configuration.subscribeDropFirst([&](const auto&) { ++deliveries; });
    ASSERT_TRUE(model.exportCollage());
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(model.snapshot().configuration, before.configuration);
}

TEST(CollageWorkingCopy, PhotosAreTurnedUprightAndReducedToTheExportsNeed)
{
    struct Case {
        const char* name;
        QSize stored;
        int exif;
        QImage::Format format;
        QSize want;
        QImage::Format wantFormat;
    };
    // The short side comes down to 2160, the longest side of the export in pixels, so a photo can
    // fill any cell without being enlarged. The long side follows, rounded: 2400 × 2160 / 2200 =
    // 2356.4 gives 2356, and 6000 × 2160 / 2200 = 5890.9 gives 5891. Tags 6 and 8 swap the sides,
    // tag 3 does not, and a smaller photo keeps its size.
    const Case cases[] = {
        {"landscape", {2400, 2200}, 1, QImage::Format_RGB32, {2356, 2160}, QImage::Format_RGB32},
        {"turned", {2400, 2200}, 6, QImage::Format_RGB32, {2160, 2356}, QImage::Format_RGB32},
        {"panorama", {6000, 2200}, 1, QImage::Format_RGB888, {5891, 2160}, QImage::Format_RGB32},
        {"short side already 2160", {2500, 2160}, 8, QImage::Format_RGB32, {2160, 2500}, QImage::Format_RGB32},
        {"small stays", {300, 200}, 3, QImage::Format_Grayscale8, {300, 200}, QImage::Format_RGB32},
        {"alpha kept", {2200, 2200}, 1, QImage::Format_ARGB32, {2160, 2160}, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage bitmap(c.stored, c.format);
        bitmap.fill(QColor(120, 120, 120));
        const gpu::PlatformImage photo(bitmap, 3.0, *gpu::orientationFromExif(c.exif));
        const gpu::PlatformImage copy = collagePhoto(photo);
        // The turn is now in the pixels, so the tag must be reset to up, or drawing would turn the
        // copy a second time.
        EXPECT_EQ(copy.orientation(), gpu::ImageOrientation::up);
        EXPECT_EQ(copy.pixelSize(), c.want);
        // The scale is carried over unchanged although the pixels were reduced; the copy's size in
        // points shrinks with them.
        EXPECT_EQ(copy.scale(), 3.0);
        // Photos without alpha end in one 32-bit format whatever they came in, grey and 24-bit
        // included; those with alpha keep it, premultiplied.
        EXPECT_EQ(copy.bitmap().format(), c.wantFormat);
        EXPECT_TRUE(sameColor(copy.bitmap().pixelColor(c.want.width() / 2, c.want.height() / 2), QColor(120, 120, 120), 1));
    }
    // A null photo gives a null copy, with no attempt to turn or scale it.
    EXPECT_TRUE(collagePhoto(gpu::PlatformImage()).isNull());
}
