// The collage canvas on screen as painted: each slot's photo, spinner or empty tile, the
// background in the gaps, clicks reported by slot, and the display copies slots paint from.

#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageRenderer.h"
#include "ui/controls/ProgressOverlay.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace kiplo {
namespace {

using namespace testing;

CollageItem item(std::optional<gpu::PlatformImage> photo, bool loading = false)
{
    CollageItem i;
    i.image = std::move(photo);
    i.isLoading = loading;
    return i;
}

CollageConfiguration look(double spacing = 0, QColor colour = Qt::black, double opacity = 1)
{
    CollageConfiguration c;
    c.spacing = spacing;
    c.backgroundColor = colour;
    c.backgroundOpacity = opacity;
    return c;
}

// A layout view alone in a black window, shown at `size`, with the slots it reported.
struct Canvas {
    QWidget window;
    std::vector<int> tapped;
    CollageLayoutView* view;

    Canvas(std::vector<CollageItem> items, CollageLayout layout, CollageConfiguration configuration, QSize size)
    {
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
        view = new CollageLayoutView(std::move(items), layout, std::move(configuration),
                                     [this](int slot) { tapped.push_back(slot); }, &window);
        view->setGeometry(QRect(QPoint(0, 0), size));
        EXPECT_TRUE(showWindow(&window, size));
        EXPECT_TRUE(pumpUntil([this] { return view->displayCopiesReady(); }));
    }
    QImage painted() { return paintedWindow(&window); }
    QPoint centreOf(int slot) const { return view->slotFrames()[size_t(slot)].center().toPoint(); }
};

const QColor kYellow(240, 220, 30);

TEST(CollageLayoutView, EachSlotShowsItsPhotoItsSpinnerOrTheEmptyTile)
{
    // grid2x2 at 300 × 200 (slots 150 × 100): a photo still marked loading, a load without a
    // photo, an item neither, and no item at all.
    Canvas c({item(solidPhoto(kGreen), true), item(std::nullopt, true), item(std::nullopt)}, CollageLayout::grid2x2,
             look(), QSize(300, 200));
    using Content = ImageSlot::Content;
    EXPECT_EQ(c.view->slot(0).content(), Content::photo) << "a photo shows even while loading";
    EXPECT_EQ(c.view->slot(1).content(), Content::loading);
    EXPECT_EQ(c.view->slot(2).content(), Content::empty);
    EXPECT_EQ(c.view->slot(3).content(), Content::empty);
    EXPECT_FALSE(c.view->slot(3).item());
    EXPECT_FALSE(c.view->spinner(0));
    ASSERT_TRUE(c.view->spinner(1));
    EXPECT_TRUE(c.view->spinner(1)->isVisible());
    EXPECT_EQ(c.view->spinner(1)->width(), 16) << "the spinner at 0.8";
    EXPECT_EQ(c.view->spinner(1)->geometry().center() + QPoint(1, 1), c.centreOf(1)) << "centred in its slot";
    EXPECT_FALSE(c.view->spinner(2));

    const QImage shot = c.painted();
    EXPECT_TRUE(sameColor(shot.pixelColor(c.centreOf(0)), kGreen, 3));
    // The spinner: bright spokes within 8 points of the centre, the black base beyond (no tile).
    const QPoint spin = c.centreOf(1);
    int brightest = 0;
    for (int y = -8; y < 8; ++y)
        for (int x = -8; x < 8; ++x)
            brightest = std::max(brightest, qGray(shot.pixel(spin + QPoint(x, y))));
    EXPECT_GT(brightest, 150);
    EXPECT_EQ(qGray(shot.pixel(spin + QPoint(-14, -14))), 0);
    // The tile: white 5 % inside (13 over black), its plus in white 40 % (102), black around it.
    for (int slot : {2, 3}) {
        SCOPED_TRACE(slot);
        const QPoint centre = c.centreOf(slot);
        EXPECT_NEAR(qGray(shot.pixel(centre + QPoint(-12, -12))), 13, 2);
        int plus = 0;
        for (int y = -8; y < 8; ++y)
            for (int x = -8; x < 8; ++x)
                plus = std::max(plus, qGray(shot.pixel(centre + QPoint(x, y))));
        EXPECT_NEAR(plus, 102, 6);
        EXPECT_EQ(qGray(shot.pixel(centre + QPoint(-24, -24))), 0);
    }
}

TEST(CollageLayoutView, ItemsPastTheLayoutsSlotsAreNotShown)
{
    Canvas c({item(solidPhoto(kGreen)), item(solidPhoto(kBlue)), item(solidPhoto(kRed)), item(solidPhoto(kYellow))},
             CollageLayout::horizontal2, look(), QSize(200, 100));
    ASSERT_EQ(c.view->slotFrames().size(), 2u);
    const QImage shot = c.painted();
    EXPECT_TRUE(sameColor(shot.pixelColor(c.centreOf(0)), kGreen, 3));
    EXPECT_TRUE(sameColor(shot.pixelColor(c.centreOf(1)), kBlue, 3));
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            ASSERT_FALSE(sameColor(shot.pixelColor(x, y), kRed, 40)) << x << ", " << y;
}

TEST(CollageLayoutView, AClickAnywhereInASlotReportsItsNumber)
{
    // grid2x2 at 310 × 210 with a 10-point gap: slots 150 × 100.
    Canvas c({}, CollageLayout::grid2x2, look(10, kRed), QSize(310, 210));
    click(&c.window, c.centreOf(3));                 // on the plus
    click(&c.window, c.centreOf(2) + QPoint(14, 0)); // on the tile, beside the plus
    click(&c.window, QPoint(300, 5));                // slot 1's far corner
    click(&c.window, QPoint(155, 50));               // the gap between 0 and 1
    EXPECT_EQ(c.tapped, (std::vector<int>{3, 2, 1}));
    // A press in one slot released in another is no click.
    drag(&c.window, c.centreOf(0), c.centreOf(1));
    EXPECT_EQ(c.tapped.size(), 3u);
}

TEST(CollageLayoutView, TheGapsShowTheColourTimesItsAlphaAndTheOpacity)
{
    struct Case {
        const char* name;
        double alpha, opacity;
        bool behind;
        int red; // in the gap, over black
    };
    const Case cases[] = {
        {"opaque", 1, 1, false, 220},
        {"alpha 0.5", 0.5, 1, false, 110},
        {"alpha 0.5, opacity 0.5", 0.5, 0.5, false, 55},
        {"the colour behind too", 0.5, 0.5, true, 138}, // 0.5 + 0.25 of the rest
        {"an opacity above 1 counts as 1", 0.5, 1.5, false, 110},
        {"an opacity below 0 counts as 0", 1, -1, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QColor colour = kRed;
        colour.setAlphaF(float(k.alpha));
        Canvas c({}, CollageLayout::horizontal2, look(20, colour, k.opacity), QSize(220, 100));
        CollageCanvasStyle style;
        style.colourBehind = k.behind;
        c.view->setCanvasStyle(style);
        EXPECT_NEAR(c.painted().pixelColor(110, 50).red(), k.red, 3);
    }
}

TEST(CollageLayoutView, SlotsPaintFromCopiesOfTwiceTheirPixelsMadeOncePerPhoto)
{
    // A 2000 × 1500 photo filling a 150 × 200 slot covers 267 × 200 points: its copy is twice that.
    const gpu::PlatformImage photo = solidPhoto(kGreen, 2000, 1500);
    Canvas c({item(photo)}, CollageLayout::horizontal2, look(), QSize(300, 200));
    const QImage* copy = c.view->displayCopy(0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), QSize(534, 400));
    const qint64 first = copy->cacheKey();
    // A smaller slot keeps the copy.
    c.view->setCollageLayout(CollageLayout::grid3x3);
    ASSERT_TRUE(pumpUntil([&] { return c.view->displayCopiesReady(); }));
    EXPECT_EQ(c.view->displayCopy(0)->cacheKey(), first);
    // A slot grown past it gets a larger one, made off the interface thread.
    c.view->setCollageLayout(CollageLayout::vertical2);
    c.view->resize(600, 400);
    EXPECT_EQ(c.view->displayCopy(0)->cacheKey(), first) << "the old copy paints until the new one arrives";
    ASSERT_TRUE(pumpUntil([&] { return c.view->displayCopiesReady(); }));
    EXPECT_EQ(c.view->displayCopy(0)->size(), QSize(1200, 900));
    // A photo with fewer pixels than that is copied at its own size.
    c.view->setItems({item(solidPhoto(kBlue, 64, 48))});
    ASSERT_TRUE(pumpUntil([&] { return c.view->displayCopiesReady(); }));
    EXPECT_EQ(c.view->displayCopy(0)->size(), QSize(64, 48));
    EXPECT_TRUE(sameColor(c.painted().pixelColor(150, 100), kBlue, 3));
}

TEST(CollageLayoutView, ACanvasOfNoSizeDrawsNoSlotAndMakesNoCopy)
{
    QWidget window;
    auto* view = new CollageLayoutView({item(solidPhoto(kGreen))}, CollageLayout::grid2x2, look(10), [](int) {}, &window);
    view->setGeometry(0, 0, 0, 0);
    ASSERT_TRUE(showWindow(&window, QSize(200, 200)));
    for (const QRectF& frame : view->slotFrames()) {
        EXPECT_GE(frame.width(), 0);
        EXPECT_GE(frame.height(), 0);
    }
    pumpEvents();
    EXPECT_FALSE(view->displayCopy(0));
    EXPECT_TRUE(view->displayCopiesReady()) << "nothing to make";
    // Given a size, it makes its copy.
    view->setGeometry(0, 0, 100, 100);
    EXPECT_TRUE(pumpUntil([view] { return view->displayCopy(0) != nullptr; }));
}

TEST(ImageSlot, ItsFrameAndTileOutlineAreHalfAPointOfFaintWhite)
{
    // One empty slot of 100 × 80 points painted at 8 pixels a point on black, 10 points in.
    constexpr int k = 8;
    QImage image(120 * k, 100 * k, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        ImageSlot(std::nullopt, 0, {}).paint(p, QRectF(10, 10, 100, 80), nullptr);
    }
    // Along a row through the slot's middle: the frame's half-point line centred on the slot's
    // left edge (x = 80 pixels), two pixels either side, white 5 %.
    const int y = 50 * k;
    std::vector<int> frame;
    for (int x = 10 * k - 4; x < 10 * k + 4; ++x)
        frame.push_back(qGray(image.pixel(x, y)));
    EXPECT_EQ(frame, (std::vector<int>{0, 0, 13, 13, 13, 13, 0, 0}));
    // The tile, 36 points square about the slot's centre (60, 50): its outline, white 10 %, two
    // pixels outside its edge and two inside over its fill (white 5 %), the fill itself beyond.
    const int edge = (60 - 18) * k;
    std::vector<int> tile;
    for (int x = edge - 3; x < edge + 4; ++x)
        tile.push_back(qGray(image.pixel(x, y)));
    EXPECT_EQ(tile, (std::vector<int>{0, 26, 26, 38, 38, 13, 13}));
}

} // namespace
} // namespace kiplo
