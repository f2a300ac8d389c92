// The gallery screen: empty states, columns, favourites, selection, bulk share and delete, the
// pager with its swipes and deletion, the grid cell and its thumbnails, closing.
#include "gallery/grid/GalleryView.h"

#include "gallery/store/ImageFileManager.h"
#include "gallery/detail/PhotoDetailView.h"
#include "gallery/exif/ExifDataView.h"
#include "gallery/preview/PhotoPreviewView.h"
#include "gallery/grid/GalleryGridView.h"
#include "gallery/grid/GalleryPhotoItemView.h"
#include "gallery/grid/PhotoPagingView.h"
#include "gallery/grid/ShareSheetView.h"
#include "gallery/grid/ThumbnailCache.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Dispatch.h"
#include "platform/Haptics.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "CallRecorder.h"
#include "ScreenTestSupport.h"
#include "PaintedWindow.h"
#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::CallRecorder;
using kiplo::testing::LogCapture;

namespace {

using kiplo::testing::settleWorkers;

QImage solid(int w, int h, QColor c) { return kiplo::testing::solidBitmap(w, h, c); }


// Tests put records and their files in place with storedPhoto, build the screen with open, then
// drive it through its accessors or real mouse events. The screen's two ways out, dismissing and
// sharing, are replaced by a counter and a recorder, so a test sees what was asked for without a
// real sheet appearing. Photos may be stored before or after open; in the second case events have
// to be pumped before the screen is checked.
class GalleryTest : public kiplo::testing::MainContextTest {
protected:
    void TearDown() override
    {
        // The screen was built on the context, so it goes before the base class tears down. Left
        // to the member's destructor it would outlive this call, because gtest runs TearDown
        // first.
        gallery.reset();
        MainContextTest::TearDown();
    }

    // A saved record, `minutes` after a fixed time (later is newer).
    std::shared_ptr<Photo> storedPhoto(int minutes, bool favorite = false, bool withOriginal = true)
    {
        auto& files = ImageFileManager::shared();
        // The hue depends on the minute, so photos stored at nearby minutes differ in colour:
        // minute 1 gives hue 40, minute 2 gives 80. The hues repeat after nine minutes.
        const auto picture = gpu::PlatformImage(solid(64, 48, QColor::fromHsv((minutes * 40) % 360, 200, 220)));
        auto display = files.saveImage(picture, 0.9);
        // Saving the thumbnail takes the display image's file name, so the display image has to be
        // saved first.
        auto thumbnail = files.saveThumbnail(picture, *display);
        // Stays empty when withOriginal is false, which gives a record with two files instead of
        // three.
        std::optional<std::string> original;
        if (withOriginal)
            original = *files.saveOriginal(picture, 0.9);
        auto photo = Photo::make(*display, *thumbnail, original,
                                 QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(60 * minutes));
        photo->setIsFavorite(favorite);
        context->insert(photo);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void and this one returns the photo.
        EXPECT_TRUE(context->save());
        return photo;
    }

    GalleryView& open()
    {
        // Assigning here destroys a screen that is still open, so the reference returned earlier
        // is valid until the next open or gallery.reset().
        gallery = std::make_unique<GalleryView>(context);
        gallery->dismiss = [this] { ++dismissals; };
        // Stands in for the system sheet. It notes the file list and keeps the closing callback,
        // so the test decides when the sheet closes. Until a share has got this far, closeSheet is
        // empty and must not be called.
        gallery->setSharePresenter([this](QWidget*, const QStringList& files, std::function<void()> closed) {
            sheets.push_back(files);
            closeSheet = std::move(closed);
        });
        kiplo::testing::showAtPhoneSize(gallery.get());
        kiplo::testing::pumpEvents();
        return *gallery;
    }

    static bool stored(const QString& folder, const std::optional<std::string>& name)
    {
        return kiplo::testing::storedFile(folder, name);
    }

    std::unique_ptr<GalleryView> gallery;
    int dismissals = 0;
    std::vector<QStringList> sheets;
    std::function<void()> closeSheet;
};

} // namespace

// One empty view serves two cases, a store without photos and a filter that matches none, told
// apart by symbol and text. The count follows the filtered list: with one stored photo that is no
// favourite it goes from 1 back to 0 once the filter is on.
TEST_F(GalleryTest, EmptyStoreAndNoFavourites)
{
    auto& screen = open();
    EXPECT_TRUE(screen.emptyState()->isVisible());
    EXPECT_FALSE(screen.grid()->isVisible());
    EXPECT_EQ(screen.emptySymbol(), "camera.fill");
    EXPECT_EQ(screen.emptyText(), "No Photos");
    EXPECT_EQ(screen.countText(), "0");

    // Saved while the screen is already open, so this also checks that the screen picks up a
    // change in the store and leaves its empty state.
    storedPhoto(1);
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.emptyState()->isVisible());
    EXPECT_EQ(screen.countText(), "1");
    QTest::mouseClick(screen.favoritesButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.showOnlyFavorites());
    EXPECT_EQ(screen.favoritesButton()->style().symbol, "heart.fill");
    EXPECT_TRUE(screen.emptyState()->isVisible());
    EXPECT_EQ(screen.emptySymbol(), "heart");
    EXPECT_EQ(screen.emptyText(), "No Favorite Photos");
    EXPECT_EQ(screen.countText(), "0");
}

TEST_F(GalleryTest, ColumnsAreStoredAndBadStoredValuesReadAsSix)
{
    auto& first = open();
    EXPECT_EQ(first.gridColumns(), 6);
    EXPECT_EQ(first.grid()->columns(), 6);
    QStringList items;
    for (QAction* a : first.columnsMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"6 Columns", "9 Columns", "12 Columns", "15 Columns"}));
    // The index follows the order checked just above: item 2, counted from zero, is "12 Columns".
    first.columnsMenu()->actions()[2]->trigger();
    EXPECT_EQ(first.grid()->columns(), 12);
    // The first screen has to go, so that the 12 read next comes from the stored setting and not
    // from a value kept in the old screen.
    gallery.reset();

    auto& again = open();
    EXPECT_EQ(again.gridColumns(), 12);
    EXPECT_EQ(UserDefaults::standard().object("GalleryGridColumns"), std::optional<Value>(Value(12)));
    for (QAction* a : again.columnsMenu()->actions())
        EXPECT_EQ(a->isChecked(), a->text() == "12 Columns") << a->text().toStdString();
    gallery.reset();

    // Zero and a negative number, 16 just past the largest count on offer (15), a huge number, and
    // text that is no number. Both the setting and the grid must fall back to 6, since a column
    // count of zero would otherwise reach the division that sizes the cells.
    for (const Value& bad : {Value(0), Value(-3), Value(16), Value(1000000), Value("abc")}) {
        SCOPED_TRACE(bad.describe());
        UserDefaults::standard().set("GalleryGridColumns", bad);
        auto& screen = open();
        EXPECT_EQ(screen.gridColumns(), 6);
        EXPECT_EQ(screen.grid()->columns(), 6);
        gallery.reset();
    }
}

// The columns menu marks the chosen count with a check mark after its text, and no item has a
// check box before its text.
TEST_F(GalleryTest, TheColumnsMenuMarksTheChoiceWithATrailingCheckMark)
{
    using namespace kiplo::testing;
    auto& screen = open();
    ASSERT_TRUE(showWindow(&screen));
    QMenu* menu = screen.columnsMenu();
    auto openMenu = [&] {
        click(screen.columnsButton(), screen.columnsButton()->rect().center());
        return pumpUntil([&] { return menu->isVisible(); });
    };
    // Inside the item, clear of the menu's frame.
    auto band = [&](int item, bool trailing) {
        const QRect r = menu->actionGeometry(menu->actions()[item]).adjusted(2, 2, -2, -2);
        return trailing ? QRect(r.right() - 25, r.top(), 26, r.height()) : QRect(r.left(), r.top(), 24, r.height());
    };
    // Compares two rows of the same picture, so no reference image is needed. The leading strips
    // must be identical, which rules out a check box there, and the trailing strips must differ by
    // more than 10 pixels. The result is false when neither row has a mark, so the row passed as
    // other must be one that isn't chosen; the calls below use row 1, which this test never picks.
    auto marked = [&](const QImage& shot, int item, int other) {
        // Differences between an item and another one, before and after their texts.
        const int before = differingPixels(shot.copy(band(item, false)), shot.copy(band(other, false)),
                                           QRect(QPoint(), band(item, false).size()), 24);
        const int after = differingPixels(shot.copy(band(item, true)), shot.copy(band(other, true)),
                                          QRect(QPoint(), band(item, true).size()), 24);
        return before == 0 && after > 10;
    };
    ASSERT_TRUE(openMenu());
    // The popup's first paint lands some turns after it shows.
    QImage shot = paintedWhen(menu, [&](const QImage& s) { return marked(s, 0, 1); });
    EXPECT_TRUE(marked(shot, 0, 1)) << "6 Columns is marked";
    EXPECT_FALSE(marked(shot, 2, 1));
    // The mark stays clear of the text.
    const QRect six = menu->actionGeometry(menu->actions()[0]);
    // The numbers are the two strips plus the 2 pixels trimmed from each side: 24 + 2 at the start
    // and 26 + 2 at the end. The text has to fit between them.
    EXPECT_LT(menu->fontMetrics().horizontalAdvance("6 Columns") + 26, six.width() - 28);

    // Picking an item closes the menu, so it must be opened again before the moved mark can be
    // seen.
    click(menu, menu->actionGeometry(menu->actions()[2]).center());
    EXPECT_TRUE(pumpUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(screen.gridColumns(), 12);
    ASSERT_TRUE(openMenu());
    shot = paintedWhen(menu, [&](const QImage& s) { return marked(s, 2, 1); });
    EXPECT_TRUE(marked(shot, 2, 1)) << "12 Columns is marked";
    EXPECT_FALSE(marked(shot, 0, 1));
    menu->close();
}

TEST_F(GalleryTest, BackdropHoldsTwentyRowsAndCellsAreSquare)
{
    auto& screen = open();
    storedPhoto(1);
    kiplo::testing::pumpEvents();
    auto* grid = screen.grid();
    const double side = grid->cellSide();
    // Six cells and the five gaps of half a point between them fill the width exactly. A viewport
    // 390 wide gives a side of (390 - 2.5) / 6, about 64.58.
    EXPECT_NEAR(6 * side + 5 * 0.5, grid->viewport()->width(), 1e-9);
    // One stored photo still gives the height of 20 rows, with 19 gaps and 100 extra: at a side of
    // 64.58 that is about 1401.
    EXPECT_NEAR(grid->contentHeight(), 20 * side + 19 * 0.5 + 100, 1e-9);
    // Cells count from zero along the rows, so with six columns cell 7 is the second cell of the
    // second row, one side and one gap from the left and from the top.
    EXPECT_EQ(grid->cellRect(7), QRectF(side + 0.5, side + 0.5, side, side));
}

TEST_F(GalleryTest, FavouritesFilterOpensThePagerAtTheFilteredPosition)
{
    // Newest first: 5 (fav), 4, 3 (fav), 2 (fav), 1.
    std::vector<std::shared_ptr<Photo>> photos;
    for (int m = 1; m <= 5; ++m)
        photos.push_back(storedPhoto(m, m == 5 || m == 3 || m == 2));
    auto& screen = open();
    screen.toggleFavoritesFilter();
    ASSERT_EQ(screen.filteredPhotos().size(), 3u);
    screen.openPhoto(photos[1]); // the third favourite
    ASSERT_TRUE(screen.showPagingMode());
    // The position counts within the filtered list, 5, 3, 2. In the full list the same photo would
    // be at 3, so a 2 here shows that the pager was opened on the filtered list.
    EXPECT_EQ(screen.selectedIndex(), 2);
    EXPECT_EQ(screen.pager()->photos(), screen.filteredPhotos());
    ASSERT_TRUE(screen.pager()->detail());
    EXPECT_EQ(screen.pager()->detail()->photo(), photos[1]);
    // The label counts from one, while selectedIndex counts from zero.
    EXPECT_EQ(screen.pager()->detail()->positionLabel()->text(), "3");

    // The detail screen's close ends the pager only.
    screen.pager()->detail()->closeButton()->click();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.showPagingMode());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(GalleryTest, SelectionModeByLongPressOrSelect)
{
    auto haptics = kiplo::testing::recordHaptics();
    // Photo b is the one favourite. That matters further down, where the filter hides c while it
    // is selected.
    auto a = storedPhoto(1), b = storedPhoto(2, true), c = storedPhoto(3);
    auto& screen = open();
    EXPECT_FALSE(screen.shareButton()->isVisible());
    // A long press both enters the mode and selects the pressed photo, with a medium impact. Each
    // later tap gives a light one, so the two kinds are counted apart.
    screen.beginSelection(a);
    EXPECT_TRUE(screen.showingMultiSelect());
    EXPECT_EQ(screen.selectedPhotos(), std::vector{a});
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    EXPECT_TRUE(screen.selectionToolbar()->isVisible());
    EXPECT_FALSE(screen.toolbar()->isVisible());

    screen.beginSelection(c); // a long press in selection mode does nothing
    EXPECT_EQ(screen.selectedPhotos(), std::vector{a});
    screen.openPhoto(c);      // a tap toggles
    screen.openPhoto(a);
    EXPECT_EQ(screen.selectedPhotos(), std::vector{c});
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 2);
    EXPECT_FALSE(screen.showPagingMode());

    // Hidden photos stay selected and counted.
    screen.openPhoto(b);
    screen.toggleFavoritesFilter();
    // Of the two selected photos, c and b, the filter leaves b in view. The count below must still
    // say 2, because it comes from the selection and not from the visible list.
    EXPECT_EQ(screen.filteredPhotos().size(), 1u);
    EXPECT_EQ(screen.selectedCountText(), "2");

    screen.finishSelecting();
    EXPECT_FALSE(screen.showingMultiSelect());
    EXPECT_TRUE(screen.selectedPhotos().empty());
    // Entering through the button starts with nothing selected, unlike the long press.
    QTest::mouseClick(screen.selectButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.showingMultiSelect());
    EXPECT_TRUE(screen.selectedPhotos().empty());
    // Three taps on photos account for three light impacts. The filter, finishing and the Select
    // button add just one more between them.
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 4);
    // Nothing selected: Share and Delete disabled at half opacity.
    for (RoundSymbolButton* button : {screen.shareButton(), screen.deleteButton()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_NEAR(button->style().symbolColor.alphaF(), 0.5, 0.01);
    }
    screen.toggleSelection(b);
    EXPECT_TRUE(screen.shareButton()->isEnabled());
    EXPECT_NEAR(screen.deleteButton()->style().symbolColor.alphaF(), 1.0, 0.01);
}

TEST_F(GalleryTest, AGridPressHeldHalfASecondSelectsAndAClickOpens)
{
    auto a = storedPhoto(1);
    auto& screen = open();
    auto* viewport = screen.grid()->viewport();
    const QPoint centre = screen.grid()->cellRect(0).center().toPoint();
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre);
    // Waiting has to run the event loop, since the hold is noticed while the button is still down.
    // The two seconds are an upper bound for the half-second press.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen.showingMultiSelect(); }, std::chrono::seconds(2)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre);
    // Were the release taken as a tap, it would toggle the photo off again and the selection would
    // be empty.
    EXPECT_EQ(screen.selectedPhotos(), std::vector{a}) << "the release after a long press is no tap";
    screen.finishSelecting();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(screen.showPagingMode());
}

// The singular is for exactly one; zero takes the plural.
TEST_F(GalleryTest, DeleteMessageSaysPhotoOrPhotos)
{
    EXPECT_EQ(GalleryView::deleteMessage(1), "Delete 1 selected photo? This action cannot be undone.");
    EXPECT_EQ(GalleryView::deleteMessage(2), "Delete 2 selected photos? This action cannot be undone.");
    EXPECT_EQ(GalleryView::deleteMessage(0), "Delete 0 selected photos? This action cannot be undone.");
}

TEST_F(GalleryTest, DeletingSelectedPhotosRemovesRecordsThenFiles)
{
    // A record without an original, so that deletion also runs with an empty original name.
    auto plain = storedPhoto(1, false, false);
    auto withOriginal = storedPhoto(2);
    auto kept = storedPhoto(3);
    auto& screen = open();
    screen.beginSelection(plain);
    screen.toggleSelection(withOriginal);
    // This step just raises the alert. The records and files go once its "Delete" action is
    // triggered.
    screen.confirmDeleteSelected();
    ASSERT_TRUE(screen.showingDeleteAlert());
    EXPECT_EQ(screen.deleteAlert()->title(), "Delete Photos");
    EXPECT_EQ(screen.deleteAlert()->message(), "Delete 2 selected photos? This action cannot be undone.");
    screen.deleteAlert()->trigger("Delete");
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(screen.showingMultiSelect());
    EXPECT_TRUE(screen.selectedPhotos().empty());
    EXPECT_EQ(screen.photos(), std::vector{kept});
    // Counting through a new context reads what was saved, not what the screen's own context holds
    // in memory.
    auto fresh = store->makeContext();
    EXPECT_EQ(*fresh->fetchCount(), 1);
    // The test still holds these objects, so their file names can be read after the records are
    // gone.
    for (const auto& p : {plain, withOriginal}) {
        EXPECT_FALSE(stored("Images", p->imageFileName()));
        EXPECT_FALSE(stored("Thumbnails", p->thumbnailFileName()));
    }
    EXPECT_FALSE(stored("Originals", withOriginal->originalFileName()));
    EXPECT_TRUE(stored("Images", kept->imageFileName()));
}

TEST_F(GalleryTest, AFailedBulkDeleteKeepsRecordsAndFiles)
{
    auto a = storedPhoto(1), b = storedPhoto(2);
    auto& screen = open();
    screen.beginSelection(a);
    screen.toggleSelection(b);
    // Must come after the photos are stored, because storedPhoto relies on a save that succeeds.
    failSaves();
    LogCapture log;
    // Calls the deletion directly, without the alert. Files may go only once the save has
    // succeeded: removed earlier, a failed save would leave records pointing at nothing. Selection
    // mode ends even on failure.
    screen.deleteSelectedPhotos();
    EXPECT_TRUE(log.contains("Failed to delete photos: "));
    EXPECT_FALSE(screen.showingMultiSelect());
    EXPECT_TRUE(screen.selectedPhotos().empty());
    EXPECT_EQ(*store->makeContext()->fetchCount(), 2);
    for (const auto& p : {a, b}) {
        EXPECT_TRUE(stored("Images", p->imageFileName()));
        EXPECT_TRUE(stored("Thumbnails", p->thumbnailFileName()));
        EXPECT_TRUE(stored("Originals", p->originalFileName()));
    }
    // Lets the screen take in pending changes before its list is read; both photos must still be
    // there after the failed save.
    kiplo::testing::pumpEvents();
    EXPECT_EQ(screen.photos().size(), 2u);
}

TEST_F(GalleryTest, SharingSkipsAMissingImageKeepsPositionsAndCleansUpOnClose)
{
    auto a = storedPhoto(1), b = storedPhoto(2), c = storedPhoto(3);
    // The record stays and can be selected, but its display image can't be read. This is the photo
    // the share has to pass over.
    ImageFileManager::shared().deleteFiles(b->imageFileName());
    auto& screen = open();
    screen.beginSelection(a);
    screen.toggleSelection(b);
    screen.toggleSelection(c);
    // Installed before sharing starts, so that the delays from here on run on a clock the test
    // moves by hand.
    auto scheduler = kiplo::testing::useManualScheduler();
    LogCapture log;
    QTest::mouseClick(screen.shareButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.isPreparingShare());
    // The order matters. The worker queue has to finish writing the files before the scheduler
    // runs, because the result is handed back as a pending task that would not be there yet.
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    scheduler->runPending();
    const QStringList files = screen.pendingShareItems();
    ASSERT_EQ(files.size(), 2);
    // The number in the name is the photo's place in the selection, not in the result, so the
    // unreadable second photo leaves a gap between 1 and 3.
    EXPECT_EQ(QFileInfo(files[0]).fileName(), "Kiplo_1.jpg");
    EXPECT_EQ(QFileInfo(files[1]).fileName(), "Kiplo_3.jpg");
    const QString folder = QFileInfo(files[0]).absolutePath();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("KiploShare_"));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(Paths::temporary()).absoluteFilePath());
    EXPECT_TRUE(log.contains("🔄 Starting share for 3 selected photos"));
    EXPECT_TRUE(log.contains("📸 Processing photo 2/3"));
    EXPECT_TRUE(log.contains("  ❌ No image available"));
    EXPECT_TRUE(log.contains("✅ Successfully prepared 2 images"));

    // The files are ready before the sheet appears; it follows after a short delay, which has run
    // out by 0.11 seconds.
    EXPECT_TRUE(sheets.empty());
    scheduler->advance(0.11);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0], files);
    EXPECT_TRUE(screen.showingShareSheet());
    // Cleared so that the refused second share can be checked as the one line logged.
    log.clear();
    screen.shareSelectedPhotos();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ Share already in progress"});
    // The files stay while the sheet is open, however long.
    scheduler->advance(60);
    EXPECT_TRUE(QFileInfo::exists(files[1]));
    // Runs the callback the presenter was given. Cleaning up hangs on this and not on a timer, as
    // the 60 seconds above show, since a receiving app may read the files for as long as the sheet
    // is open.
    closeSheet();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(screen.pendingShareItems().isEmpty());
    EXPECT_TRUE(log.contains("🗑 Cleaned up temporary share directory"));
    EXPECT_TRUE(screen.showingMultiSelect()) << "sharing keeps the selection";
}

TEST_F(GalleryTest, SharingNothingReadableShowsNoSheetAndLeavesNoFolder)
{
    auto a = storedPhoto(1);
    ImageFileManager::shared().deleteFiles(a->imageFileName());
    auto& screen = open();
    screen.beginSelection(a);
    auto scheduler = kiplo::testing::useManualScheduler();
    LogCapture log;
    screen.shareSelectedPhotos();
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    // Well past the delay after which a sheet appears in the test above, so a sheet that was
    // merely late would be caught too.
    scheduler->advance(1);
    EXPECT_TRUE(log.contains("❌ No images to share after processing"));
    EXPECT_TRUE(sheets.empty());
    EXPECT_TRUE(QDir(Paths::temporary()).entryList({"KiploShare_*"}, QDir::Dirs).isEmpty());
}

TEST_F(GalleryTest, CloseTellsTheCameraBeforeDismissing)
{
    auto& screen = open();
    // Both events go into one recorder, so its line proves their order as well as that each
    // happened once. The notification must carry neither object nor user info, or the noted word
    // changes.
    CallRecorder events;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        GalleryView::kDidDisappearNotification, [&](const Notification& n) {
            events.note(n.object.has_value() || !n.userInfo.empty() ? "posted-with-payload" : "posted");
        });
    screen.dismiss = events.noting("dismissed");
    QTest::mouseClick(screen.closeButton(), Qt::LeftButton);
    EXPECT_EQ(events.line(), "posted dismissed");
}

TEST_F(GalleryTest, StoreChangesRebuildTheOpenPager)
{
    auto older = storedPhoto(1);
    auto& screen = open();
    screen.openPhoto(older);
    ASSERT_EQ(screen.pager()->detail()->photo(), older);
    // With a single photo there is no position to show, so the row is hidden.
    EXPECT_TRUE(screen.pager()->detail()->positionRowWidget()->isHidden());
    // The capture code adds a newer photo through a context of its own.
    auto other = store->makeContext();
    auto picture = gpu::PlatformImage(solid(64, 48, Qt::green));
    auto name = ImageFileManager::shared().saveImage(picture, 0.9);
    auto newer = Photo::make(*name, *ImageFileManager::shared().saveThumbnail(picture, *name), std::nullopt,
                             QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC));
    // The new photo is dated a day later and the list runs newest first, so it takes index 0 and
    // pushes the open one to 1. The pager then shows the newer photo.
    other->insert(newer);
    ASSERT_TRUE(other->save());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen.pager()->photos().size() == 2; }));
    ASSERT_TRUE(screen.pager()->detail());
    // Compares ids and not pointers, because this record was created in another context and the
    // screen may hold its own object for it.
    EXPECT_EQ(screen.pager()->detail()->photo()->id(), newer->id());
    EXPECT_EQ(screen.pager()->detail()->countLabel()->text(), "2");
}

TEST(PhotoPager, SwipesBeyondFiftyPointsStepWithinTheList)
{
    struct Case {
        int from;
        double translation;
        int to;
        const char* line;
    };
    // The distance must exceed 50 points, so 50 itself does nothing. A drag to the right goes to
    // the lower index, one to the left to the higher. At either end of the five photos the index
    // stays put, and no line is logged.
    const Case cases[] = {
        {3, 50, 3, nullptr},
        {3, 51, 2, "📱 [PhotoPagingView] Swipe Right - New Index: 2"},
        {3, -51, 4, "📱 [PhotoPagingView] Swipe Left - New Index: 4"},
        {3, -50, 3, nullptr},
        {0, 51, 0, nullptr},
        {4, -51, 4, nullptr},
    };
    std::vector<std::shared_ptr<Photo>> photos;
    for (int i = 0; i < 5; ++i)
        photos.push_back(Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc()));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " by " << c.translation);
        auto index = Binding<int>::state(c.from);
        PhotoPagingView pager(photos, index, [] {});
        // Kept for comparing addresses only. After a swipe that turns the page the old detail
        // screen may be gone, so don't read through it.
        const PhotoDetailView* before = pager.detail();
        LogCapture log;
        pager.handleSwipe(c.translation);
        EXPECT_EQ(index.get(), c.to);
        EXPECT_EQ(log.lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        if (c.to != c.from) {
            ASSERT_TRUE(pager.detail());
            EXPECT_NE(pager.detail(), before) << "a new index gets a fresh detail screen";
            EXPECT_EQ(pager.detail()->photo(), photos[std::size_t(c.to)]);
            EXPECT_EQ(pager.detail()->currentIndex(), c.to);
        }
    }
}

// Each photo's left half in one colour, its right half in another, so that a pan shows.
TEST_F(GalleryTest, OnlyTheScreenItselfSwipesAndAZoomedPhotoPansBeforeItTurnsThePage)
{
    using namespace kiplo::testing;
    const QColor lefts[] = {Qt::red, Qt::green, Qt::yellow};
    const QColor rights[] = {Qt::blue, Qt::magenta, Qt::cyan};
    std::vector<std::shared_ptr<Photo>> photos;
    // The pager shows the list in the order given here, so the dates need not differ. Starting at
    // index 1 leaves a neighbour on each side for the drags.
    for (int i = 0; i < 3; ++i) {
        QImage picture(400, 300, QImage::Format_RGB32);
        QPainter p(&picture);
        p.fillRect(0, 0, 200, 300, lefts[i]);
        p.fillRect(200, 0, 200, 300, rights[i]);
        p.end();
        auto& files = ImageFileManager::shared();
        auto display = files.saveImage(gpu::PlatformImage(picture), 0.95);
        auto photo = Photo::make(*display, *files.saveThumbnail(gpu::PlatformImage(picture), *display), std::nullopt,
                                 QDateTime::currentDateTimeUtc());
        context->insert(photo);
        photos.push_back(photo);
    }
    ASSERT_TRUE(context->save());
    auto index = Binding<int>::state(1);
    PhotoPagingView pager(photos, index, [] {});
    pager.dismiss = [] {};
    ASSERT_TRUE(showWindow(&pager, QSize(844, 390)));
    // The preview spans x 20 … 592; the picture, fitted, is 520 × 390 in its middle.
    const QPoint centre(306, 195);
    // The mean over a 7 × 7 patch evens out small differences between pixels. With the tolerance
    // of 40 per channel below, it absorbs what lossy saving and scaling do to the colours.
    auto colourAt = [&](QPoint at) {
        const MeanColor m = meanColor(paintedWindow(&pager), QRect(at - QPoint(3, 3), QSize(7, 7)));
        return QColor(int(std::lround(m.r)), int(std::lround(m.g)), int(std::lround(m.b)));
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    // The fitted picture covers x 46 to 566 with its colours meeting at 306, so 150 lies in the
    // left half and 460 in the right. Checking both tells the photo and shows that it is neither
    // panned nor zoomed far.
    auto shows = [&](int photo) {
        return pumpUntil([&] { return near(colourAt({150, 195}), lefts[photo]) && near(colourAt({460, 195}), rights[photo]); });
    };
    settleWorkers();
    ASSERT_TRUE(shows(1));

    // A drag inside the EXIF sheet, and one on the dimmed strip above it, keep the photo.
    click(&pager, pager.detail()->infoButton()->mapTo(&pager, pager.detail()->infoButton()->rect().center()));
    ASSERT_TRUE(pager.detail()->showingExifData());
    // Both drags go 400 points to the left, far beyond the swipe distance. If either reached the
    // pager, the index would become 2.
    drag(&pager, {600, 250}, {200, 250});
    drag(&pager, {500, 20}, {100, 20});
    pumpEvents();
    EXPECT_EQ(index.get(), 1);
    EXPECT_LT(colourAt({150, 20}).value(), 160) << "the strip above the sheet is dimmed";
    ExifDataView* sheet = pager.detail()->exifSheet();
    click(sheet, sheet->closeButton()->geometry().center());
    ASSERT_TRUE(pumpUntil([&] { return !pager.detail()->showingExifData(); }));
    EXPECT_TRUE(shows(1)) << "the sheet is gone and the same photo shows";

    // Zoomed in, a sideways drag pans: the boundary between the halves moves right.
    doubleClick(&pager, centre);
    // Ends the zoom at once, so that the drag below starts from the final scale.
    pager.detail()->preview()->finishAnimations();
    EXPECT_TRUE(pumpUntil([&] { return near(colourAt({380, 195}), rights[1]); }));
    // Zooming about the centre leaves the boundary near x 306, so 380 shows the right colour.
    // Moving the picture 150 to the right puts the boundary near 456, and 380 turns to the left
    // colour.
    drag(&pager, centre, centre + QPoint(150, 0));
    pumpEvents();
    EXPECT_EQ(index.get(), 1) << "a pan is no swipe";
    EXPECT_TRUE(pumpUntil([&] { return near(colourAt({380, 195}), lefts[1]); }));
    // From the picture's left edge, a further drag to the right turns back a page.
    drag(&pager, centre, centre + QPoint(400, 0));
    pumpEvents();
    EXPECT_EQ(index.get(), 0);
    settleWorkers();
    EXPECT_TRUE(shows(0));

    // At its fitted scale the photo swipes at once.
    drag(&pager, centre, centre - QPoint(120, 0), 6);
    pumpEvents();
    EXPECT_EQ(index.get(), 1);
    settleWorkers();
    EXPECT_TRUE(shows(1));
}

TEST(PhotoPager, DetailChevronsNavigateAndAnIndexOutsideShowsOnlyTheBackdrop)
{
    std::vector<std::shared_ptr<Photo>> photos;
    for (int i = 0; i < 2; ++i)
        photos.push_back(Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc()));
    auto index = Binding<int>::state(0);
    PhotoPagingView pager(photos, index, [] {});
    LogCapture log;
    // Goes through the detail screen, to check that its chevrons reach the pager's own navigation.
    // The calls after it go to the pager directly.
    pager.detail()->navigate(NavigationDirection::next);
    EXPECT_EQ(index.get(), 1);
    EXPECT_TRUE(log.contains("📱 [PhotoPagingView] Navigate Next - New Index: 1"));
    // Already at the last photo, so the index stays at 1 and does not wrap round.
    pager.navigate(NavigationDirection::next);
    EXPECT_EQ(index.get(), 1);
    pager.navigate(NavigationDirection::previous);
    EXPECT_EQ(index.get(), 0);
    EXPECT_TRUE(log.contains("📱 [PhotoPagingView] Navigate Previous - New Index: 0"));

    auto outside = Binding<int>::state(5);
    PhotoPagingView empty(photos, outside, [] {});
    // An index outside the list gives no detail screen, so detail() must be checked for null
    // before use.
    EXPECT_EQ(empty.detail(), nullptr);
}

TEST_F(GalleryTest, DeletingTheOnlyPhotoInThePagerEndsIt)
{
    auto only = storedPhoto(1);
    CallRecorder events;
    auto index = Binding<int>::state(0);
    PhotoPagingView pager({only}, index, events.noting("onDismiss"));
    // The pager is built here without the gallery around it, so the test hands it the context that
    // the deletion needs.
    pager.setModelContext(context);
    pager.dismiss = events.noting("dismiss");
    pager.deletePhoto(only);
    // The owner's callback runs first and the dismissal second, once each.
    EXPECT_EQ(events.line(), "onDismiss dismiss");
    EXPECT_EQ(*store->makeContext()->fetchCount(), 0);
    EXPECT_FALSE(stored("Images", only->imageFileName()));
}

TEST(GalleryCell, MarksFollowTheModeAndTheSelection)
{
    auto favourite = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
    favourite->setIsFavorite(true);
    struct Case {
        bool selected, multi;
        double dimming;
        bool check, badge;
    };
    // Dimming and the check mark need both selection mode and a selected photo; a selected flag
    // outside the mode changes nothing. The favourite badge shows outside the mode only, whatever
    // the selection.
    const Case cases[] = {
        {false, false, 0, false, true},
        {true, false, 0, false, true},
        {false, true, 0, false, false},
        {true, true, 0.5, true, false},
    };
    for (const auto& c : cases) {
        const GalleryPhotoItemView cell(favourite, c.selected, c.multi);
        EXPECT_EQ(cell.dimming(), c.dimming);
        EXPECT_EQ(cell.showsCheckmark(), c.check);
        EXPECT_EQ(cell.showsFavoriteBadge(), c.badge);
    }
    favourite->setIsFavorite(false);
    EXPECT_FALSE(GalleryPhotoItemView(favourite, false, false).showsFavoriteBadge());
}

TEST(GalleryCell, ThumbnailFillsTheSquareAndAMissingOneIsGrey)
{
    auto photo = Photo::make("A.jpg", "thumb_A.jpg", std::nullopt, QDateTime::currentDateTimeUtc());
    const GalleryPhotoItemView cell(photo, false, false);
    // A wide picture: green edges, red middle. Aspect fill shows only the middle.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    // The red part spans x 100 to 200 of 300. Filling a 100-point square keeps the scale at 1 and
    // cuts 100 off each side, so red reaches both edges. Squeezing the whole picture in would put
    // green at x 2 and 97.
    QPainter(&wide).fillRect(100, 0, 100, 100, Qt::red);
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // The inner block ends the painter before the canvas is read and refilled.
        QPainter p(&canvas);
        cell.paint(p, QRectF(0, 0, 100, 100), wide);
    }
    EXPECT_GT(canvas.pixelColor(2, 50).red(), 200);
    EXPECT_GT(canvas.pixelColor(97, 50).red(), 200);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        // An empty image stands for a missing thumbnail. A middle grey of 128 at 20 % over black
        // comes to about 26.
        cell.paint(p, QRectF(0, 0, 100, 100), QImage());
    }
    // Grey at 20 % over black.
    EXPECT_NEAR(canvas.pixelColor(50, 50).red(), 26, 2);
    EXPECT_EQ(canvas.pixelColor(50, 50).red(), canvas.pixelColor(50, 50).blue());
}

TEST(GalleryThumbnails, DecodedOnceOffTheInterfaceThreadAndMissingOnesMarked)
{
    auto& files = ImageFileManager::shared();
    auto name = files.saveImage(gpu::PlatformImage(solid(400, 300, Qt::blue)), 0.9);
    auto thumb = files.saveThumbnail(gpu::PlatformImage(solid(400, 300, Qt::blue)), *name);
    ThumbnailCache cache;
    int told = 0;
    auto subscription = cache.loaded.connect([&] { ++told; });
    EXPECT_EQ(cache.lookup(*thumb, 100).state, ThumbnailCache::State::loading);
    // A second request while the first is still decoding must join it, not start another; the
    // decode count of 1 proves that.
    EXPECT_EQ(cache.lookup(*thumb, 100).state, ThumbnailCache::State::loading);
    EXPECT_EQ(cache.decodeCount(), 1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return told == 1; }));
    const auto ready = cache.lookup(*thumb, 100);
    ASSERT_EQ(ready.state, ThumbnailCache::State::ready);
    // The picture is 4:3 and its shorter side becomes the requested 100, so the longer one is 400
    // / 3, cut to 133.
    EXPECT_EQ(ready.image.size(), QSize(133, 100));
    EXPECT_EQ(cache.decodeCount(), 1);

    // A missing file isn't known as such at once. It first reads as loading, the signal fires as
    // it does for a success, and the next lookup says missing.
    EXPECT_EQ(cache.lookup("thumb_00000000-0000-0000-0000-000000000000.jpg", 100).state, ThumbnailCache::State::loading);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return told == 2; }));
    EXPECT_EQ(cache.lookup("thumb_00000000-0000-0000-0000-000000000000.jpg", 100).state, ThumbnailCache::State::missing);

    // Over its limit the cache lets go of the least recently used.
    ThumbnailCache small(100 * 133 * 4 + 10);
    int smallTold = 0;
    auto s2 = small.loaded.connect([&] { ++smallTold; });
    small.lookup(*thumb, 100);
    // The same file at another size is an entry of its own with its own decode, hence two signals.
    // The limit is 53 210 bytes, room for one 133 × 100 image at four bytes a pixel (53 200) but
    // not for the smaller one beside it, so one entry remains.
    small.lookup(*thumb, 50);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return smallTold == 2; }));
    EXPECT_EQ(small.count(), 1u);
}

TEST(GalleryShareSheet, LogsEachItemAndItsSize)
{
    const QDir folder(Paths::temporary());
    QFile f(folder.filePath("Kiplo_1.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // Closing writes out the buffered bytes; the size is read from disk and must come to 5.
    // Kiplo_2.jpg is never created, which gives the second item's error line.
    f.close();
    LogCapture log;
    QWidget host;
    // The view is a temporary that ends with this statement, before the events are pumped.
    ShareSheetView({folder.filePath("Kiplo_1.jpg"), folder.filePath("Kiplo_2.jpg")}).present(nullptr, [] {});
    kiplo::testing::pumpEvents();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📤 Creating UIActivityViewController with 2 items",
                                                     "  Item 0: Kiplo_1.jpg", "    ✅ File exists, size: 5 bytes",
                                                     "  Item 1: Kiplo_2.jpg", "    ❌ File does not exist!",
                                                     "📤 Share sheet completed"}));
}

TEST_F(GalleryTest, GalleryButtonPausesTheCameraAndPresentsTheGalleryOverTheWindow)
{
    MainWindow window;
    window.show();
    int paused = 0;
    GalleryView* shown = galleryButtonTapped(window.navigator(), [&] { ++paused; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(window.navigator().topScreen(), shown);
    EXPECT_EQ(shown->size(), window.navigator().host()->size());
    std::vector<std::string> names;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "", [&](const Notification& n) { names.push_back(n.name); });
    // Closing takes the gallery off the navigator, so the pointer isn't used after the events are
    // pumped.
    shown->closeGallery();
    kiplo::testing::pumpEvents();
    EXPECT_EQ(window.navigator().presentedCount(), 0);
    ASSERT_FALSE(names.empty());
    // The first notification after closing must be the gallery's own. It is compared as plain
    // text, so changing the string breaks this test.
    EXPECT_EQ(names.front(), "KiploEditView_Photo_DidDisappear");
}
