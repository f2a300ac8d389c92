// The album makers' grid on a real window: an album's assets three to a row with 1-point yellow
// lines, each cell showing only its own asset's picture, read off the interface thread.
#include "collage/album/Kiplo_Collage_PhotoList.h"
#include "collage/album/Kiplo_Collage_PhotoMakerView.h"
#include "collage/album/PhotoCell.h"

#include <QScrollBar>

#include "PaintedWindow.h"
#include "album_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

class AlbumGridTest : public AlbumCollageTest {};

QColor hue(int i) { return QColor::fromHsv((i * 47) % 360, 220, 230); }

// Waits until every cell in view shows a picture.
bool cellsShown(collage::CollectionView* view)
{
    return pumpUntil([view] {
        const auto cells = view->visibleCells();
        return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](collage::CollectionViewCell* c) {
            return !static_cast<PhotoCell*>(c)->imageView()->image().isNull();
        });
    });
}

} // namespace

// Three columns: (w ÷ 3 − 1) × (w ÷ 3) cells, rows 1 point apart, each row spread over the whole
// width, the yellow behind showing between them; the library's order, videos among the photos.
TEST_F(AlbumGridTest, ThreeColumnsOfTheAlbumsAssetsInTheLibrarysOrder)
{
    const auto trip = album("Trip");
    std::vector<QColor> colours;
    for (int i = 0; i < 7; ++i) {
        colours.push_back(hue(i));
        if (i == 4)
            addVideo(trip, colours.back());
        else
            addPhoto(trip, colours.back());
    }
    addPhoto(album("Other"), Qt::white);
    struct Case {
        int width;
        QSize cell;
        std::vector<int> columnsX; // the rows spread: the gap takes what the cells leave
    };
    const Case cases[] = {
        {375, {124, 125}, {0, 126, 251}},
        {300, {99, 100}, {0, 101, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Kiplo_Collage_PhotoList list;
        ASSERT_TRUE(showWindow(&list, QSize(c.width, 400)));
        list.loadAlbum("Trip");
        ASSERT_EQ(list.photoManager.images.size(), 7u); // fetched at once, before the reload
        ASSERT_TRUE(pumpUntil([&] { return list.collectionView()->reloadCount() == 1; }));
        collage::CollectionView* view = list.collectionView();
        EXPECT_EQ(view->numberOfItems(), 7);
        EXPECT_EQ(view->frameOfItem(0).size(), QSizeF(c.cell));
        ASSERT_TRUE(cellsShown(view));
        const QImage shot = paintedWindow(&list);
        for (int i = 0; i < 6; ++i) { // the rows in view
            SCOPED_TRACE(i);
            const QRect cell = view->visibleFrameOfItem(i);
            EXPECT_EQ(cell.topLeft(), QPoint(c.columnsX[std::size_t(i % 3)], (i / 3) * (c.cell.height() + 1)));
            EXPECT_TRUE(nearColour(shot.pixelColor(cell.center()), colours[std::size_t(i)]))
                << shot.pixelColor(cell.center()).name().toStdString();
            // Yellow below the cell and beside it.
            EXPECT_EQ(shot.pixelColor(cell.center().x(), cell.bottom() + 1), QColor(Qt::yellow));
            if (i % 3 != 2) {
                EXPECT_EQ(shot.pixelColor(cell.right() + 1, cell.center().y()), QColor(Qt::yellow));
            }
        }
        // Cells are read at their own size (the picture covers the cell, never larger than asked).
        const QImage picture = static_cast<PhotoCell*>(view->cellForItem(0))->imageView()->image();
        EXPECT_LE(picture.height(), int(std::ceil(c.cell.height() * list.devicePixelRatioF())) + 1);
        EXPECT_GE(picture.height(), c.cell.height());
    }
}

// An unknown title, or none: an empty grid, reloaded once; no access: the library lets nothing
// be read, and the grid is just as empty.
TEST_F(AlbumGridTest, NoAlbumOrNoAccessGivesAnEmptyGridReloadedOnce)
{
    addPhoto(album("Trip"), Qt::red);
    struct Case {
        std::string title;
        int status;
    };
    const Case cases[] = {
        {"Missing", PermissionStatus::authorized},
        {"", PermissionStatus::authorized},
        {"trip", PermissionStatus::authorized}, // the title must match exactly
        {"Trip", PermissionStatus::denied},
        {"Trip", PermissionStatus::restricted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " " + std::to_string(c.status));
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.status);
        Kiplo_Collage_PhotoList list;
        ASSERT_TRUE(showWindow(&list, QSize(375, 300)));
        list.loadAlbum(c.title);
        ASSERT_TRUE(pumpUntil([&] { return list.collectionView()->reloadCount() > 0; }));
        pumpEvents();
        EXPECT_EQ(list.collectionView()->reloadCount(), 1);
        EXPECT_EQ(list.collectionView()->numberOfItems(), 0);
        EXPECT_TRUE(list.photoManager.images.empty());
        EXPECT_EQ(meanColor(paintedWindow(&list), QRect(0, 0, 375, 300)).b, 0); // all yellow
        EXPECT_TRUE(Permissions::shared().requests().empty()) << "access is not asked";
    }
    // Limited access reads what it is given.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::limited);
    Kiplo_Collage_PhotoList list;
    list.loadAlbum("Trip");
    EXPECT_EQ(list.photoManager.images.size(), 1u);
}

// A cell taken over by another asset keeps its own picture when the one it asked for before
// arrives late; the request of a cell that moved on is dropped before it is read.
TEST_F(AlbumGridTest, AReusedCellKeepsItsOwnPicture)
{
    const auto trip = album("Trip");
    std::vector<media::Asset> assets;
    for (int i = 0; i < 30; ++i)
        assets.push_back(addPhoto(trip, hue(i)));
    HeldReader reader;
    reader.hold(assets[0]);
    Kiplo_Collage_PhotoList list;
    list.setPictures(reader.pictures());
    ASSERT_TRUE(showWindow(&list, QSize(375, 250))); // two rows in view
    list.loadAlbum("Trip");
    collage::CollectionView* view = list.collectionView();
    ASSERT_TRUE(pumpUntil([&] { return view->reloadCount() == 1 && reader.readsOf(assets[0]) == 1; }));
    auto* first = static_cast<PhotoCell*>(view->cellForItem(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(pumpUntil([&] { return !static_cast<PhotoCell*>(view->cellForItem(1))->imageView()->image().isNull(); }));

    // Scrolled with the wheel until the first row is out of view: its cells serve rows below.
    for (int i = 0; i < 5 && view->cellForItem(0); ++i)
        wheel(&list, QPoint(180, 120), QPoint(0, -120));
    ASSERT_EQ(view->cellForItem(0), nullptr);
    const int item = [&] {
        for (int i = 0; i < 30; ++i)
            if (view->cellForItem(i) == first)
                return i;
        return -1;
    }();
    ASSERT_GE(item, 3) << "the first cell was reused";
    EXPECT_EQ(first->representedAssetIdentifier(), assets[std::size_t(item)].localIdentifier);
    ASSERT_TRUE(pumpUntil([&] { return !first->imageView()->image().isNull(); }));
    EXPECT_TRUE(nearColour(first->imageView()->image().pixelColor(2, 2), hue(item)));

    // The held read of asset 0 ends now; its picture must not land in the reused cell.
    reader.release(assets[0]);
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(nearColour(first->imageView()->image().pixelColor(2, 2), hue(item)));
    // A picture the cell asked for before, handed to it late, is refused too.
    QImage stale(10, 10, QImage::Format_RGB32);
    stale.fill(Qt::black);
    first->deliver(assets[0].localIdentifier, stale);
    EXPECT_TRUE(nearColour(first->imageView()->image().pixelColor(2, 2), hue(item)));
    const QRect cell = view->visibleFrameOfItem(item).translated(view->mapTo(&list, QPoint())).intersected(list.rect());
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_TRUE(nearColour(paintedWindow(&list).pixelColor(cell.center()), hue(item)));

    // Nothing was read on the interface thread, and nothing twice.
    EXPECT_EQ(reader.mainThreadReads(), 0);
    for (const auto& asset : assets)
        EXPECT_LE(reader.readsOf(asset), 1);
}

// A drag scrolls; a click selects; an unreadable asset leaves its cell empty (yellow) and its
// pick changes nothing, with one log line.
TEST_F(AlbumGridTest, AGoneFileLeavesItsCellEmptyAndItsPickUnplaced)
{
    const auto trip = album("Trip");
    addPhoto(trip, Qt::red);
    const auto gone = addPhoto(trip, Qt::green);
    addPhoto(trip, Qt::blue);
    ASSERT_TRUE(QFile::remove(gone.filePath));
    Kiplo_Collage_PhotoMakerView screen;
    screen.albumName = QStringLiteral("Trip");
    ASSERT_TRUE(showWindow(&screen, QSize(844, 390)));
    collage::CollectionView* view = screen.photoList->collectionView();
    ASSERT_TRUE(pumpUntil([&] { return view->reloadCount() == 1; }));
    ASSERT_EQ(view->numberOfItems(), 3);
    ASSERT_TRUE(pumpUntil([&] {
        return !static_cast<PhotoCell*>(view->cellForItem(0))->imageView()->image().isNull()
            && !static_cast<PhotoCell*>(view->cellForItem(2))->imageView()->image().isNull();
    }));
    pumpEvents();
    const QRect goneCell = view->visibleFrameOfItem(1).translated(view->mapTo(&screen, QPoint()));
    EXPECT_EQ(paintedWindow(&screen).pixelColor(goneCell.center()), QColor(Qt::yellow));

    // The red one placed first, then a click on the gone one: the slot keeps red.
    const QRect redCell = view->visibleFrameOfItem(0).translated(view->mapTo(&screen, QPoint()));
    click(&screen, redCell.center());
    gpu::ImageView* slot = screen.collageView->imageView1;
    ASSERT_TRUE(pumpUntil([&] { return !slot->image().isEmpty(); }));
    const void* placed = slot->image().identity();
    LogCapture log;
    click(&screen, goneCell.center());
    ASSERT_TRUE(pumpUntil([&] { return !log.lines().empty(); }));
    pumpUntil([&] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(log.lines().size(), 1u) << log.lines().front();
    EXPECT_TRUE(log.contains(gone.filePath.toStdString()));
    EXPECT_EQ(slot->image().identity(), placed);
    const QRect slotRect = slot->geometry().translated(screen.collageView->pos()).adjusted(4, 4, -4, -4);
    EXPECT_GT(meanColor(paintedWindow(&screen), slotRect).r, 200);
}
