// The album photo collage maker on a real window: the strip beside the grid, a click on a cell
// placing its picture into the active slot, a click on a slot moving the brick frame.
#include "collage/album/Kiplo_Collage_PhotoMakerView.h"
#include "collage/album/LayerBorder.h"
#include "collage/album/PhotoCell.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/theme/KiploTheme.h"

#include <QPointer>

#include "PaintedWindow.h"
#include "album_test_support.h"
#include "collage_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

class AlbumStripTest : public AlbumCollageTest {
protected:
    // The maker on Trip (red, green, blue photos) shown at `size`, its grid loaded.
    void open(Kiplo_Collage_PhotoMakerView& screen, QSize size = {844, 390})
    {
        if (assets.empty()) {
            const auto trip = album("Trip");
            assets = {addPhoto(trip, Qt::red, {400, 300}), addPhoto(trip, Qt::green, {300, 400}),
                      addPhoto(trip, Qt::blue)};
        }
        screen.albumName = QStringLiteral("Trip");
        ASSERT_TRUE(showWindow(&screen, size));
        ASSERT_TRUE(pumpUntil([&] { return screen.photoList->collectionView()->reloadCount() == 1; }));
    }

    QRect cellRect(Kiplo_Collage_PhotoMakerView& screen, int item)
    {
        collage::CollectionView* view = screen.photoList->collectionView();
        return view->visibleFrameOfItem(item).translated(view->mapTo(&screen, QPoint()));
    }
    QRect slotRect(Kiplo_Collage_PhotoMakerView& screen, int slot)
    {
        return screen.collageView->slotViews()[std::size_t(slot)]->geometry().translated(screen.collageView->pos());
    }
    // Clicks a grid cell and waits until the active slot has drawn its new picture.
    void pick(Kiplo_Collage_PhotoMakerView& screen, int item)
    {
        gpu::ImageView* slot = screen.collageView->activeImageView;
        const void* before = slot->image().identity();
        const void* drawn = nullptr;
        const auto rendered = QObject::connect(slot, &gpu::ImageView::imageRendered, [&] { drawn = slot->image().identity(); });
        click(&screen, cellRect(screen, item).center());
        const bool placed = pumpUntil([&] { return slot->image().identity() != before && drawn == slot->image().identity(); });
        QObject::disconnect(rendered);
        ASSERT_TRUE(placed);
    }
    MeanColor slotColour(Kiplo_Collage_PhotoMakerView& screen, int slot)
    {
        return meanColor(paintedWindow(&screen), slotRect(screen, slot).adjusted(4, 4, -4, -4));
    }

    std::vector<media::Asset> assets;
};

} // namespace

// Black; the strip 20 points from the leading edge, full height, 9:16; the grid from 10 points
// past it to 10 points before the trailing edge.
TEST_F(AlbumStripTest, TheStripAndTheGridStandSideBySide)
{
    Kiplo_Collage_PhotoMakerView screen;
    open(screen);
    EXPECT_EQ(screen.collageView->geometry(), QRect(20, 0, 219, 390)); // 0.5625 × 390 = 219.4
    EXPECT_EQ(screen.photoList->geometry(), QRect(249, 0, 585, 390));
    EXPECT_EQ(screen.photoList->geometry().right(), 844 - 10 - 1);
    const QImage shot = paintedWindow(&screen);
    EXPECT_EQ(meanColor(shot, QRect(0, 0, 19, 390)).luma(), 0);
    EXPECT_EQ(meanColor(shot, QRect(835, 0, 9, 390)).luma(), 0);
    EXPECT_EQ(meanColor(shot, QRect(240, 0, 8, 390)).luma(), 0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(slotRect(screen, slot), QRect(20, 130 * slot, 219, 130));
    EXPECT_EQ(screen.collageView->intrinsicContentSize().width(), -1);
    Kiplo_Collage_PhotoPreview strip;
    strip.resize(90, 10);
    EXPECT_DOUBLE_EQ(strip.intrinsicContentSize().height(), 160);
    EXPECT_EQ(strip.heightForWidth(90), 160);
}

// In a window of every shape the strip and the grid lie inside it and apart, the strip above the
// grid in a portrait window; the grid's cells and the strip's frames are painted in their panes;
// clicked cells land in the slots clicked.
TEST_F(AlbumStripTest, InWindowsOfEveryShapeTheStripAndTheGridFitApartAndAClickedCellIsPlaced)
{
    for (const MakerShape& c : makerShapes()) {
        SCOPED_TRACE(std::to_string(c.window.width()) + " x " + std::to_string(c.window.height()));
        Kiplo_Collage_PhotoMakerView screen;
        open(screen, c.window);
        expectPanesOf(screen, screen.collageView, screen.photoList, c);
        const QRect strip = screen.collageView->geometry(), grid = screen.photoList->geometry();

        // As painted: the grid's yellow and its pictures in the grid, the brick frame of the
        // active slot in the strip, black between them.
        ASSERT_TRUE(pumpUntil([&] {
            for (collage::CollectionViewCell* cell : screen.photoList->collectionView()->visibleCells())
                if (static_cast<PhotoCell*>(cell)->imageView()->image().isNull())
                    return false;
            return true;
        }));
        const QImage shot = paintedWindow(&screen);
        EXPECT_EQ(paintedIn(shot, {Qt::yellow}), grid);
        const QRect brick = paintedIn(shot, {KiploTheme::brick()}, 3);
        EXPECT_EQ(brick, slotRect(screen, 0));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int item = 0; item < 3; ++item) {
            const QRect cell = cellRect(screen, item);
            EXPECT_TRUE(grid.contains(cell)) << "cell " << item;
            EXPECT_TRUE(nearColour(shot.pixelColor(cell.center()), colours[item], 24)) << "cell " << item;
        }
        const QPoint between = c.stacked ? QPoint(grid.center().x(), strip.bottom() + 5)
                                         : QPoint(strip.right() + 5, strip.center().y());
        EXPECT_EQ(QColor(shot.pixelColor(between)).lightness(), 0);

        // The green cell clicked lands in slot 1; slot 3 clicked, the blue cell lands there.
        pick(screen, 1);
        click(&screen, slotRect(screen, 2).center());
        ASSERT_EQ(screen.collageView->activeImageView, screen.collageView->imageView3);
        pick(screen, 2);
        const MeanColor one = slotColour(screen, 0), three = slotColour(screen, 2);
        EXPECT_GT(one.g, 200);
        EXPECT_LT(one.r, 40);
        EXPECT_GT(three.b, 200);
        EXPECT_LT(three.g, 40);
        EXPECT_LT(slotColour(screen, 1).luma(), 3);
    }
}

// A portrait maker turned to landscape lays its panes beside each other, and back; the picture
// placed stays in its slot.
TEST_F(AlbumStripTest, TurnedTheMakerFollowsTheWindowsShape)
{
    Kiplo_Collage_PhotoMakerView screen;
    open(screen, QSize(390, 844));
    pick(screen, 0);
    struct Step {
        QSize window;
        bool stacked;
        QRect strip;
    };
    for (const Step& s : {Step{{844, 390}, false, {20, 0, 219, 390}}, Step{{390, 844}, true, {83, 0, 234, 417}}}) {
        SCOPED_TRACE(s.window.width());
        screen.resize(s.window);
        pumpEvents();
        EXPECT_EQ(screen.isStacked(), s.stacked);
        EXPECT_EQ(screen.collageView->geometry(), s.strip);
        EXPECT_FALSE(screen.collageView->geometry().intersects(screen.photoList->geometry()));
        EXPECT_TRUE(screen.rect().contains(screen.photoList->geometry()));
        const QImage shot = paintedWhen(&screen, [&](const QImage& image) {
            return nearColour(image.pixelColor(slotRect(screen, 0).center()), Qt::red, 24);
        });
        EXPECT_GT(meanColor(shot, slotRect(screen, 0).adjusted(4, 4, -4, -4)).r, 200);
    }
}

// Two picks without a click on a slot: the second replaces the first in slot 1; the other slots
// stay black in their yellow frames.
TEST_F(AlbumStripTest, ASecondPickReplacesTheFirstInTheActiveSlot)
{
    Kiplo_Collage_PhotoMakerView screen;
    open(screen);
    LogCapture log;
    pick(screen, 0);
    EXPECT_GT(slotColour(screen, 0).r, 200);
    pick(screen, 1);
    const MeanColor first = slotColour(screen, 0);
    EXPECT_GT(first.g, 200);
    EXPECT_LT(first.r, 40);
    EXPECT_EQ(screen.collageView->activeImageView, screen.collageView->imageView1);
    EXPECT_LT(slotColour(screen, 1).luma(), 3);
    EXPECT_LT(slotColour(screen, 2).luma(), 3);
    // Picked at 1200 × 1200 aspect fill, never enlarged: the photos' own sizes.
    EXPECT_EQ(screen.collageView->imageView1->image().width(), 300);
    EXPECT_EQ(screen.collageView->imageView1->image().height(), 400);
    EXPECT_TRUE(log.contains("Selected image with size: (400.0, 300.0)"));
    EXPECT_TRUE(log.contains("Selected image with size: (300.0, 400.0)"));
}

// Slot 3, then slot 2: slot 2 in the 2-point brick frame, slots 1 and 3 in 0.5-point yellow; the
// next pick goes to slot 2.
TEST_F(AlbumStripTest, AClickedSlotTakesTheBrickFrameAndTheNextPick)
{
    Kiplo_Collage_PhotoMakerView screen;
    open(screen);
    Kiplo_Collage_PhotoPreview* strip = screen.collageView;
    auto border = [&](int slot) { return collage::LayerBorder::of(strip->slotViews()[std::size_t(slot)]); };
    EXPECT_EQ(border(0)->borderWidth(), 2.0);
    EXPECT_EQ(border(0)->borderColor(), KiploTheme::brick());
    click(&screen, slotRect(screen, 2).center());
    click(&screen, slotRect(screen, 1).center());
    EXPECT_EQ(strip->activeImageView, strip->imageView2);
    EXPECT_EQ(border(1)->borderWidth(), 2.0);
    EXPECT_EQ(border(1)->borderColor(), KiploTheme::brick());
    for (int slot : {0, 2}) {
        EXPECT_EQ(border(slot)->borderWidth(), 0.5);
        EXPECT_EQ(border(slot)->borderColor(), KiploTheme::yellow());
    }
    // As painted: two pixels of brick at slot 2's left edge; slot 1's edge a faint yellow half
    // pixel over black.
    const QImage shot = paintedWindow(&screen);
    const QRect two = slotRect(screen, 1);
    EXPECT_TRUE(nearColour(shot.pixelColor(two.left(), two.center().y()), KiploTheme::brick(), 3));
    EXPECT_TRUE(nearColour(shot.pixelColor(two.left() + 1, two.center().y()), KiploTheme::brick(), 3));
    EXPECT_LT(QColor(shot.pixelColor(two.left() + 2, two.center().y())).lightness(), 5);
    const QRect one = slotRect(screen, 0);
    const QColor edge = shot.pixelColor(one.left(), one.center().y());
    EXPECT_TRUE(nearColour(edge, QColor(KiploTheme::yellow().red() / 2, KiploTheme::yellow().green() / 2,
                                        KiploTheme::yellow().blue() / 2), 16))
        << edge.name().toStdString();
    EXPECT_LT(QColor(shot.pixelColor(one.left() + 1, one.center().y())).lightness(), 5);

    pick(screen, 2);
    EXPECT_GT(slotColour(screen, 1).b, 200);
    EXPECT_LT(slotColour(screen, 0).luma(), 3);
    EXPECT_EQ(strip->activeImageView, strip->imageView2);
}

// A video among the album's photos is listed in its place, and its pick places its first frame.
TEST_F(AlbumStripTest, APickedVideoPlacesItsStill)
{
    const auto mixed = album("Mixed");
    addPhoto(mixed, Qt::red);
    const auto movie = addVideo(mixed, Qt::green);
    Kiplo_Collage_PhotoMakerView screen;
    screen.albumName = QStringLiteral("Mixed");
    ASSERT_TRUE(showWindow(&screen, QSize(844, 390)));
    ASSERT_TRUE(pumpUntil([&] { return screen.photoList->collectionView()->reloadCount() == 1; }));
    ASSERT_EQ(screen.photoList->photoManager.images.size(), 2u);
    EXPECT_EQ(screen.photoList->photoManager.images[1].localIdentifier, movie.localIdentifier);
    LogCapture log;
    pick(screen, 1);
    EXPECT_EQ(screen.collageView->imageView1->image().width(), 96);
    EXPECT_EQ(screen.collageView->imageView1->image().height(), 64);
    const MeanColor placed = slotColour(screen, 0);
    EXPECT_GT(placed.g, 200);
    EXPECT_LT(placed.r, 40);
    EXPECT_TRUE(log.contains("Selected image with size: (96.0, 64.0)"));
}

// A slow first pick that arrives after a second one does not replace it.
TEST_F(AlbumStripTest, TheNewestPickWins)
{
    Kiplo_Collage_PhotoMakerView screen;
    HeldReader reader;
    screen.photoList->setPictures(reader.pictures());
    open(screen);
    ASSERT_TRUE(pumpUntil([&] { return reader.reads() >= 3; })); // the cells' reads
    reader.hold(assets[0]);
    gpu::ImageView* slot = screen.collageView->imageView1;
    click(&screen, cellRect(screen, 0).center());
    ASSERT_TRUE(pumpUntil([&] { return reader.readsOf(assets[0]) == 2; }));
    pick(screen, 2);
    EXPECT_GT(slotColour(screen, 0).b, 200);
    const void* placed = slot->image().identity();
    reader.release(assets[0]);
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(slot->image().identity(), placed);
    EXPECT_GT(slotColour(screen, 0).b, 200);
}

// A picture without a bitmap leaves the slot as it was.
TEST_F(AlbumStripTest, APictureWithoutABitmapChangesNothing)
{
    Kiplo_Collage_PhotoMakerView screen;
    open(screen);
    pick(screen, 0);
    const void* placed = screen.collageView->imageView1->image().identity();
    screen.didSelectImage(gpu::PlatformImage());
    pumpEvents();
    EXPECT_EQ(screen.collageView->imageView1->image().identity(), placed);
    EXPECT_GT(slotColour(screen, 0).r, 200);
}

// Presented over the main window's root under its name; Escape closes it as a tap beside a
// popover would, and its closing is announced.
TEST_F(AlbumStripTest, EscapeClosesThePresentedMaker)
{
    addPhoto(album("Trip"), Qt::red);
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    int closed = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "Kiplo_Collage_PhotoMakerView_DidDisappear", [&](const Notification&) { ++closed; });
    QPointer<Kiplo_Collage_PhotoMakerView> screen =
        Kiplo_Collage_PhotoMakerView::present(window.rootScreen(), QStringLiteral("Trip"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(window.navigator().nameOf(screen), "Kiplo_Collage_PhotoMakerView");
    EXPECT_EQ(screen->albumName, "Trip");
    EXPECT_EQ(screen->photoList->delegate.get(), screen.data());
    ASSERT_TRUE(pumpUntil([&] { return screen->photoList->collectionView()->numberOfItems() == 1; }));
    // A click in the grid first: the key still reaches the screen.
    click(&window, QPoint(400, 300));
    key(&window, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(window.navigator().presentedCount(), 0);
}
