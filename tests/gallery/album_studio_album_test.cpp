// The studio album: one photo-library album by title, newest first, in a grid of thumbnails.
#include "gallery/album/Kiplo_Studio_AlbumView.h"

#include "platform/Permissions.h"

#include <QListView>
#include <QPointer>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Checks the studio album twice over: as a plain fetch whose result and log lines are compared,
// and as a grid whose cells are read back by colour. The helpers fill a photo library with solid
// pictures of known age, so a colour found in a cell names the asset it belongs to. Adding and
// fetching answer through callbacks, so the helpers and tests pump the event loop until the answer
// is in. Log captures start after the pictures are added, so they hold the lines of the fetch and
// not those of the setup.
class StudioAlbumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without access a fetch ends early with an empty result, so access is granted up front;
        // the permission cases below replace it one by one.
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    }

    static media::Album album(const QString& title) { return kiplo::testing::makeAlbum(title); }

    // Adds a picture to the album, made `minutesAgo` minutes ago, with its colour as the mark.
    void addPhoto(const media::Album& into, int minutesAgo, QColor colour)
    {
        media::AssetCreationOptions options;
        options.albumIdentifier = into.localIdentifier;
        // The age sets the order in the album, not the moment of adding: 30 minutes ago becomes
        // now minus 1800 seconds.
        options.creationDate = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(colour);
        bool done = false;
        // The callback writes to a local, so the helper waits for it before returning. The flag
        // marks that an answer came, whatever its two arguments say.
        media::PhotoLibrary::shared().addImage(picture, options, [&](auto, auto) { done = true; });
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
    }

    // Empty optional when no answer came in time, an empty list when the answer held no assets;
    // tests assert the optional before they look inside.
    std::optional<std::vector<media::Asset>> fetch(const std::string& title)
    {
        std::optional<std::vector<media::Asset>> result;
        Kiplo_Studio_Album::shared().fetchAssets(title, [&](std::vector<media::Asset> assets) { result = assets; });
        kiplo::testing::pumpUntil([&] { return result.has_value(); });
        return result;
    }
};

} // namespace

TEST_F(StudioAlbumTest, FetchesTheAlbumsAssetsNewestFirst)
{
    const auto kiplo = album("KIPLO");
    const auto other = album("Other");
    // Added as 30, 10 and 20 minutes old, so neither the order of adding nor its reverse gives the
    // expected 10, 20, 30. The picture in the other album is the newest of all and would raise the
    // count to four if albums were mixed.
    addPhoto(kiplo, 30, Qt::red);
    addPhoto(kiplo, 10, Qt::green);
    addPhoto(other, 0, Qt::blue);
    addPhoto(kiplo, 20, Qt::yellow);
    LogCapture log;
    auto assets = fetch("KIPLO");
    ASSERT_TRUE(assets);
    ASSERT_EQ(assets->size(), 3u);
    EXPECT_LT((*assets)[1].creationDate, (*assets)[0].creationDate);
    EXPECT_LT((*assets)[2].creationDate, (*assets)[1].creationDate);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"총 3개의 자산을 찾았습니다."});
    // The title must match exactly.
    EXPECT_EQ(fetch("kiplo")->size(), 0u);
}

TEST_F(StudioAlbumTest, NoAlbumOrNoAccessGivesAnEmptyResult)
{
    // An album that exists but holds nothing separates "found, zero assets" from "not found".
    album("Empty");
    struct Case {
        int status;
        std::string title;
        std::vector<std::string> lines;
    };
    // A missing title logs that it was not found and then still the count of zero. Limited access
    // counts as access, while denied and restricted log the refusal alone, with no count.
    const Case cases[] = {
        {PermissionStatus::authorized, "Missing", {"앨범을 찾을 수 없습니다.", "총 0개의 자산을 찾았습니다."}},
        {PermissionStatus::authorized, "Empty", {"총 0개의 자산을 찾았습니다."}},
        {PermissionStatus::limited, "Empty", {"총 0개의 자산을 찾았습니다."}},
        {PermissionStatus::denied, "Empty", {"사진 라이브러리 접근이 허용되지 않았습니다."}},
        {PermissionStatus::restricted, "Empty", {"사진 라이브러리 접근이 허용되지 않았습니다."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.status);
        LogCapture log;
        auto assets = fetch(c.title);
        ASSERT_TRUE(assets);
        EXPECT_TRUE(assets->empty());
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(StudioAlbumTest, TheGridShowsOneCellPerAssetWithItsOwnPicture)
{
    const auto kiplo = album("KIPLO");
    addPhoto(kiplo, 20, Qt::red);
    addPhoto(kiplo, 10, Qt::green);
    Kiplo_Studio_AlbumView view(QStringLiteral("KIPLO"));
    kiplo::testing::showAtPhoneSize(&view);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return view.numberOfItems() == 2; }));
    EXPECT_EQ(view.collectionView()->objectName(), "cell");
    EXPECT_EQ(view.collectionView()->model()->rowCount(), 2);
    EXPECT_EQ(view.palette().color(QPalette::Window), QColor(Qt::white));
    // Pictures arrive after the cells are drawn, at cell size, filled.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !view.cellImage(0).isNull() && !view.cellImage(1).isNull(); }));
    // The 300 by 200 picture fills a square cell by its short side, so the height is 100 points
    // times the screen's ratio, but not beyond the picture's own 200: ratio 1.5 gives 150, ratio 3
    // would give 300 and stays at 200.
    EXPECT_EQ(view.cellImage(0).height(), std::min(200, int(std::ceil(100 * view.devicePixelRatioF()))));
    EXPECT_GT(view.cellImage(0).pixelColor(5, 5).green(), 200); // newest first: green
    EXPECT_GT(view.cellImage(1).pixelColor(5, 5).red(), 200);

    // Reloaded with other assets, a cell shows only its new asset's picture.
    addPhoto(kiplo, 0, Qt::blue);
    // The new blue picture moves green from cell 0 to cell 1, so a cell that kept its old picture
    // would fail here.
    view.loadAlbum("KIPLO");
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return view.numberOfItems() == 3; }));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !view.cellImage(0).isNull(); }));
    EXPECT_GT(view.cellImage(0).pixelColor(5, 5).blue(), 200);
    EXPECT_GT(view.cellImage(1).pixelColor(5, 5).green(), 200);
    const QImage grab = view.grab().toImage();
    EXPECT_FALSE(grab.isNull());
}

TEST_F(StudioAlbumTest, TheDefaultTitleAndAViewClosedBeforeTheAnswer)
{
    // This album exists and is empty, so a count of zero without the "not found" line shows that
    // the default title matched it.
    album(QString::fromUtf8("특정 앨범 이름"));
    {
        LogCapture log;
        Kiplo_Studio_AlbumView view;
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return log.contains("총 0개의 자산을 찾았습니다."); }));
        EXPECT_FALSE(log.contains("앨범을 찾을 수 없습니다."));
    }
    // A fresh capture, or the first view's line would already satisfy the wait below.
    LogCapture log;
    QPointer<Kiplo_Studio_AlbumView> view = new Kiplo_Studio_AlbumView(QStringLiteral("KIPLO"));
    delete view;
    // The answer still comes and finds nothing to fill.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return log.contains("총 0개의 자산을 찾았습니다."); }));
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(view.isNull());
}

// Cells 100 points square, rows 10 apart from the top edge, each row spread from the left edge
// to the right one, a row of one centred.
TEST_F(StudioAlbumTest, TheGridSpreadsItsRowsOverTheWholeWidth)
{
    using namespace kiplo::testing;
    const auto kiplo = album("KIPLO");
    std::vector<QColor> colours; // newest first, as shown
    for (int i = 0; i < 7; ++i)
        colours.push_back(QColor::fromHsv(i * 50, 255, 220));
    // Added oldest first: index 6 is 16 minutes old and index 0 is 10, so colours[0] belongs to
    // the first cell.
    for (int i = 6; i >= 0; --i)
        addPhoto(kiplo, 10 + i, colours[std::size_t(i)]);
    struct Case {
        int width;
        std::vector<int> columnsX;
    };
    // At 390 three cells leave 90 points, two gaps of 45, so columns start every 145. At 844 seven
    // cells leave 144, six gaps of 24. At 150 a single cell has 25 on either side.
    const Case cases[] = {
        {390, {0, 145, 290}},
        {844, {0, 124, 248, 372, 496, 620, 744}},
        {150, {25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Kiplo_Studio_AlbumView view(QStringLiteral("KIPLO"));
        ASSERT_TRUE(showWindow(&view, QSize(c.width, 500)));
        ASSERT_TRUE(pumpUntil([&] { return view.numberOfItems() == 7; }));
        // The cells in view (their pictures are read once they are drawn).
        const int columns = int(c.columnsX.size());
        // Whole rows that fit in 500 points; the last row needs no gap, hence the added 10. 510 /
        // 110 is 4 in whole numbers, so one column shows 4 cells and three columns all 7. The
        // division must come before the multiplication.
        const int inView = std::min(7, (500 + 10) / 110 * columns);
        ASSERT_TRUE(pumpUntil([&] {
            for (int i = 0; i < inView; ++i)
                if (view.cellImage(i).isNull())
                    return false;
            return true;
        }));
        const QImage shot = paintedWindow(&view);
        for (int i = 0; i < inView; ++i) {
            SCOPED_TRACE(i);
            // With three columns, cell 4 is in column 1 of row 1, at (145, 110).
            const QRect cell(c.columnsX[std::size_t(i % columns)], (i / columns) * 110, 100, 100);
            const MeanColor inside = meanColor(shot, cell);
            const QColor want = colours[std::size_t(i)];
            EXPECT_NEAR(inside.r, want.red(), 12);
            EXPECT_NEAR(inside.g, want.green(), 12);
            EXPECT_NEAR(inside.b, want.blue(), 12);
            // White around it: the gap below, and beside it where the row leaves room.
            EXPECT_GT(meanColor(shot, QRect(cell.left(), cell.bottom() + 2, 100, 7)).luma(), 250);
            // A cell at the left edge has no room beside it. The strip ends one pixel short of the
            // cell, so the cell's own edge does not count.
            if (cell.left() > 0) {
                EXPECT_GT(meanColor(shot, QRect(cell.left() - 9, cell.top(), 8, 100)).luma(), 250);
            }
        }
    }
}
