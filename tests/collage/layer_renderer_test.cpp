// The layer collage's layouts and renders: the cells' sizes, centres and corners at every gap,
// cells the gap leaves without room, the photos' preview copies, the centred crop, the cache and
// the shuffle.

#include "collage/layer/CollageMakeViewController.h"
#include "collage/layer/LayerCollage.h"
#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"

#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {
namespace {

struct Cell {
    double w, h, x, y;
};

std::shared_ptr<CollageImage> photoOf(QImage bitmap)
{
    auto photo = std::make_shared<CollageImage>();
    photo->setImage(gpu::PlatformImage(std::move(bitmap)));
    return photo;
}

std::shared_ptr<CollageImage> solidPhoto(QColor color, int w = 40, int h = 30)
{
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.fill(color);
    return photoOf(bitmap);
}

// The layout's cells on a canvas of `size` at gap `g`, through layer(at:image:).
std::vector<gpu::Layer> layersOf(BasicCollage& collage, gpu::Size size, double g)
{
    collage.canvasSize = size;
    collage.gapRatio = g;
    const gpu::Image photo = gpu::Image::solid({1, 0, 0, 1}, {400, 300});
    std::vector<gpu::Layer> layers;
    for (int i = 0; i < collage.imageCount(); ++i)
        layers.push_back(collage.layer(i, photo));
    return layers;
}

Cell cellOf(const gpu::Layer& l) { return {l.size.width, l.size.height, l.position.x, l.position.y}; }

void expectCell(const gpu::Layer& layer, Cell expected)
{
    const Cell c = cellOf(layer);
    EXPECT_NEAR(c.w, expected.w, 1e-6);
    EXPECT_NEAR(c.h, expected.h, 1e-6);
    EXPECT_NEAR(c.x, expected.x, 1e-6);
    EXPECT_NEAR(c.y, expected.y, 1e-6);
}

QImage rendered(const gpu::Image& image)
{
    return gpu::renderPlatformImage(*Kiplo_GpuContextHelper::shared().context(), image).bitmap();
}

TEST(LayerCollageTest, TwoColumnsAtATenthGap)
{
    Collage_Two_1 collage;
    const auto layers = layersOf(collage, {3200, 2400}, 0.1);
    expectCell(layers[0], {1480, 2240, 820, 1200});
    expectCell(layers[1], {1480, 2240, 2380, 1200});
    EXPECT_FLOAT_EQ(layers[0].cornerRadius, 64);
    EXPECT_EQ(layers[0].content.size(), (gpu::Size{1480, 2240}));
}

// At gap 0 every layout tiles the canvas: its cells lie inside it, do not overlap and cover it
// whole, with square corners.
TEST(LayerCollageTest, WithoutAGapEveryLayoutTilesTheCanvas)
{
    for (const auto& collage : makeAllCollages()) {
        SCOPED_TRACE(collage->iconName());
        const double W = 3200, H = 2400;
        const auto layers = layersOf(*collage, {W, H}, 0);
        double area = 0;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const Cell a = cellOf(layers[i]);
            EXPECT_EQ(layers[i].cornerRadius, 0);
            EXPECT_GE(a.x - a.w / 2, -1e-9);
            EXPECT_LE(a.x + a.w / 2, W + 1e-9);
            EXPECT_GE(a.y - a.h / 2, -1e-9);
            EXPECT_LE(a.y + a.h / 2, H + 1e-9);
            area += a.w * a.h;
            for (std::size_t j = i + 1; j < layers.size(); ++j) {
                const Cell b = cellOf(layers[j]);
                const double ox = std::min(a.x + a.w / 2, b.x + b.w / 2) - std::max(a.x - a.w / 2, b.x - b.w / 2);
                const double oy = std::min(a.y + a.h / 2, b.y + b.h / 2) - std::max(a.y - a.h / 2, b.y - b.h / 2);
                EXPECT_FALSE(ox > 1e-9 && oy > 1e-9) << "cells " << i << " and " << j << " overlap";
            }
        }
        EXPECT_NEAR(area, W * H, 1e-3);
    }
}

TEST(LayerCollageTest, CellsLieWhereTheLayoutsPlaceThem)
{
    const double W = 3200, H = 2400;
    Collage_Four_2 fourTwo;
    auto layers = layersOf(fourTwo, {W, H}, 0);
    expectCell(layers[0], {W, H / 2, W / 2, H / 4});
    expectCell(layers[1], {W / 3, H / 2, W / 2, 3 * H / 4});     // middle
    expectCell(layers[2], {W / 3, H / 2, 5 * W / 6, 3 * H / 4}); // right
    expectCell(layers[3], {W / 3, H / 2, W / 6, 3 * H / 4});     // left
    Collage_Four_3 staggered;
    layers = layersOf(staggered, {W, H}, 0);
    expectCell(layers[0], {W / 2, 2 * H / 3, W / 4, H / 3});     // left, top two thirds
    expectCell(layers[1], {W / 2, H / 3, 3 * W / 4, H / 6});     // right, top third
    expectCell(layers[2], {W / 2, H / 3, W / 4, 5 * H / 6});     // left, bottom third
    expectCell(layers[3], {W / 2, 2 * H / 3, 3 * W / 4, 2 * H / 3}); // right, bottom two thirds
    // With a gap: every layout's formulas, one cell each.
    struct Case {
        std::shared_ptr<BasicCollage> collage;
        int index;
        Cell cell;
    };
    const double g = 0.2;
    const double cW2 = g * W / 2, cW = g * W, cW3 = g * W / 3, cH3 = g * H / 3, cH2 = g * H / 2;
    const Case cases[] = {
        {std::make_shared<Collage_Two_2>(), 1, {W - cW, H / 2 - 3 * cW / 4, W / 2, 3 * H / 4 - cW / 8}},
        {std::make_shared<Collage_Three_1>(), 1, {W / 2 - 3 * cW2 / 4, H / 2 - 3 * cW2 / 4, W / 4 + cW2 / 8, 3 * H / 4 - cW2 / 8}},
        {std::make_shared<Collage_Three_1>(), 2, {W / 2 - 3 * cW2 / 4, H - cW2, 3 * W / 4 - cW2 / 8, H / 2}},
        {std::make_shared<Collage_Three_2>(), 0, {W - cW2, H / 2 - cW2 / 2, W / 2, H / 4 + cW2 / 4}},
        {std::make_shared<Collage_Three_2>(), 1, {W / 2 - 3 * cW2 / 4, H / 2 - cW2, 3 * W / 4 - cW2 / 8, 3 * H / 4}},
        {std::make_shared<Collage_Three_2>(), 2, {W / 2 - 3 * cW2 / 4, H / 2 - cW2, W / 4 + cW2 / 8, 3 * H / 4}},
        {std::make_shared<Collage_Three_3>(), 2, {W / 3 - 3 * cW3 / 4, H - cW3, 5 * W / 6 - cW3 / 8, H / 2}},
        {std::make_shared<Collage_Three_4>(), 0, {W - cH3, H / 3 - 3 * cH3 / 4, W / 2, H / 6 + cH3 / 8}},
        {std::make_shared<Collage_Four_1>(), 1, {W / 2 - 3 * cH2 / 4, H / 2 - 3 * cH2 / 4, 3 * W / 4 - cH2 / 8, H / 4 + cH2 / 8}},
        {std::make_shared<Collage_Four_1>(), 2, {W / 2 - 3 * cH2 / 4, H / 2 - 3 * cH2 / 4, W / 4 + cH2 / 8, 3 * H / 4 - cH2 / 8}},
        {std::make_shared<Collage_Four_2>(), 0, {W - 3 * cW / 8, H / 2 - cW / 4, W / 2, H / 4 + cW / 16}},
        {std::make_shared<Collage_Four_2>(), 3, {W / 3 - 3 * cW3 / 4, H / 2 - cW3, W / 6 + cW3 / 8, 3 * H / 4}},
        {std::make_shared<Collage_Four_3>(), 3, {W / 2 - 3 * cW2 / 4, 2 * H / 3 - 3 * cW2 / 4, 3 * W / 4 - cW2 / 8, 2 * H / 3 - cW2 / 8}},
        {std::make_shared<Collage_Four_4>(), 1, {W / 3 - 3 * cW3 / 4, H / 3 - 3 * cW3 / 4, W / 6 + cW3 / 8, H / 2}},
        {std::make_shared<Collage_Four_4>(), 3, {2 * W / 3 - 2 * cW3 / 3, H - cW3, 2 * W / 3 - cW3 / 8, H / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collage->iconName() + " cell " + std::to_string(c.index));
        expectCell(layersOf(*c.collage, {W, H}, g)[std::size_t(c.index)], c.cell);
    }
}

TEST(LayerCollageTest, CellsWithoutRoomAreLeftOutAndRadiiFitTheirCells)
{
    Collage_Two_2 rows;
    const auto layers = layersOf(rows, {3200, 1800}, 0.5);
    EXPECT_TRUE(layers[0].content.isEmpty()); // 2400 × −300
    EXPECT_TRUE(layers[1].content.isEmpty());
    // The screen's largest gap keeps every cell of every layout positive on every preset, and
    // no radius exceeds half its cell's shorter side.
    for (const auto& preset : collage::kCollageSizePresets)
        for (const auto& collage : makeAllCollages())
            for (const gpu::Layer& l : layersOf(*collage, preset.size, CollageMakeViewController::kGapMaximum)) {
                SCOPED_TRACE(collage->iconName() + " on " + preset.iconName);
                EXPECT_FALSE(l.content.isEmpty());
                EXPECT_GT(l.size.width, 0);
                EXPECT_GT(l.size.height, 0);
                EXPECT_LE(l.cornerRadius, std::min(l.size.width, l.size.height) / 2 + 1e-3);
            }
    // A huge gap: the radius clamped to the cell.
    Collage_Two_1 columns;
    const auto wide = layersOf(columns, {3200, 3200}, 0.9);
    EXPECT_FLOAT_EQ(wide[0].cornerRadius, float(std::min(wide[0].size.width, wide[0].size.height) / 2));
}

TEST(LayerCollageTest, PhotosKeepAPreviewCopyAtMostAThousandWide)
{
    const auto narrow = solidPhoto(Qt::red, 800, 600);
    EXPECT_EQ(narrow->previewImage->identity(), narrow->originalImage->identity());
    const auto wide = solidPhoto(Qt::red, 4000, 3000);
    EXPECT_EQ(wide->originalImage->size(), (gpu::Size{4000, 3000}));
    EXPECT_EQ(wide->previewImage->size(), (gpu::Size{1000, 750}));
    const auto exact = solidPhoto(Qt::red, 1000, 500);
    EXPECT_EQ(exact->previewImage->size(), (gpu::Size{1000, 500}));
}

// A 4:3 photo in a tall cell shows its centre: red and blue outer quarters cut away, the green
// middle filling the cell; previews read the preview copies on a quarter canvas.
TEST(LayerCollageTest, PhotosFillTheirCellsCroppedCentrallyOverTheBackground)
{
    QImage bitmap(400, 300, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 100; ++x) {
            bitmap.setPixelColor(x, y, Qt::red);
            bitmap.setPixelColor(399 - x, y, Qt::blue);
        }
    Collage_Two_1 collage;
    collage.imageList = std::vector{photoOf(bitmap), photoOf(bitmap)};
    collage.previewSize = gpu::Size{80, 60};
    collage.outputSize = gpu::Size{320, 240};
    collage.gapRatio = 0.25;
    collage.bgColor = QColor(255, 255, 0);
    const QImage full = rendered(collage.fullResult());
    ASSERT_EQ(full.size(), QSize(320, 240));
    // c = 40: cells 130 × 200 at x 85 and 235; the background in the margins and the gap.
    for (QPoint p : {QPoint(3, 120), QPoint(160, 120), QPoint(160, 5), QPoint(85, 10)})
        EXPECT_EQ(full.pixelColor(p), QColor(255, 255, 0)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(85, 120), QPoint(25, 120), QPoint(145, 120), QPoint(235, 210), QPoint(290, 60)}) {
        const QColor c = full.pixelColor(p);
        EXPECT_GT(c.green(), 240) << p.x() << "," << p.y();
        EXPECT_LT(c.red() + c.blue(), 20) << p.x() << "," << p.y();
    }
    // The rounded corner (radius 320 · 0.25 / 5 = 16) leaves the background at the cell's corner.
    EXPECT_EQ(full.pixelColor(21, 21), QColor(255, 255, 0));
    collage.clearCache();
    EXPECT_EQ(rendered(collage.previewResult()).size(), QSize(80, 60));
}

TEST(LayerCollageTest, PreviewsAreCachedUntilShuffledOrCleared)
{
    Collage_Three_3 collage;
    const auto a = solidPhoto(Qt::red), b = solidPhoto(Qt::green), c = solidPhoto(Qt::blue);
    collage.imageList = std::vector{a, b, c};
    collage.previewSize = gpu::Size{90, 30};
    collage.outputSize = gpu::Size{360, 120};
    const gpu::Image first = collage.previewResult();
    EXPECT_EQ(collage.previewResult().identity(), first.identity());
    EXPECT_EQ(collage.renderCount(), 1);
    // Fisher–Yates from the end with the injected draws: swap(2, 0), swap(1, 1).
    std::vector<std::size_t> draws{0, 1};
    collage.setRandomIndex([&](std::size_t bound) {
        const std::size_t d = draws.front();
        draws.erase(draws.begin());
        EXPECT_LT(d, bound);
        return d;
    });
    collage.shuffle();
    EXPECT_FALSE(collage.resultRenderImage);
    EXPECT_EQ(*collage.imageList, (std::vector{c, b, a}));
    collage.previewResult();
    EXPECT_EQ(collage.renderCount(), 2);
    const QImage shown = rendered(*collage.resultRenderImage);
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(75, 15), QColor(Qt::red));
    // The full render replaces the cached preview.
    EXPECT_EQ(collage.fullResult().size(), (gpu::Size{360, 120}));
    EXPECT_EQ(collage.resultRenderImage->size(), (gpu::Size{360, 120}));

    // Without photos a shuffle only clears; without sizes a render gives the empty image.
    Collage_Two_1 empty;
    empty.resultRenderImage = gpu::Image::solid({1, 1, 1, 1}, {4, 4});
    empty.shuffle();
    EXPECT_FALSE(empty.resultRenderImage);
    EXPECT_FALSE(empty.imageList);
    EXPECT_TRUE(empty.previewResult().isEmpty());
    EXPECT_EQ(BasicCollage().iconName(), "None");
    EXPECT_EQ(BasicCollage().imageCount(), 2);
}

} // namespace
} // namespace kiplo
