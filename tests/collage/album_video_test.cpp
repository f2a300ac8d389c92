// The album video collage maker: the videos of an album after photo access is asked, each as
// its first frame in the photo grid's cells; the video strip's highlight.
#include "collage/album/Kiplo_Collage_VideoMakerView.h"
#include "collage/album/Kiplo_Collage_VideoPreview.h"
#include "collage/album/LayerBorder.h"
#include "collage/album/PhotoCell.h"
#include "ui/theme/KiploTheme.h"

#include <QThread>

#include "PaintedWindow.h"
#include "album_test_support.h"
#include "collage_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The inherited SetUp grants full photo library access before each test, so a test that needs a
// refusal has to change the status itself afterwards.
class AlbumVideoTest : public AlbumCollageTest {};

// What one fetch brought back. Each callback adds an entry to `lists`, nullopt when it came
// without a list, so a refusal and an empty album stay distinguishable. `onMainThread` starts true
// and proves nothing while `calls` is 0; check the count first, also before taking
// `lists.front()`.
struct Fetched {
    int calls = 0;
    bool onMainThread = true;
    std::vector<std::optional<std::vector<media::Asset>>> lists;
    std::optional<VideoListError> error;
};

// Runs one fetch to its end and returns what its callback recorded. The callback writes into the
// local `out` by reference, so the events have to be pumped before returning; zero calls is a
// valid result and not a timeout.
Fetched fetch(const std::string& title)
{
    Fetched out;
    Kiplo_VideoListManager manager;
    manager.fetchVideos(title, [&](std::optional<std::vector<media::Asset>> videos, std::optional<VideoListError> error) {
        ++out.calls;
        // Sticky: one call off the main thread leaves this false, whatever later calls do.
        out.onMainThread = out.onMainThread && onMainThread();
        out.lists.push_back(std::move(videos));
        if (error)
            out.error = error;
    });
    // Every call has come once the main queue is idle after the access answer.
    pumpEvents();
    return out;
}

} // namespace

// Without full access: the refusal at once, the grid empty and reloaded once, one log line.
TEST_F(AlbumVideoTest, AnythingButFullAccessGetsTheRefusal)
{
    // Added while access is still granted, so the album does hold a video and the empty grid below
    // comes from the refusal.
    addVideo(album("Clips"), Qt::red);
    // Limited access is refused just like denied and restricted; only the full grant lists videos.
    for (int status : {PermissionStatus::denied, PermissionStatus::restricted, PermissionStatus::limited}) {
        SCOPED_TRACE(status);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, status);
        const Fetched f = fetch("Clips");
        ASSERT_EQ(f.calls, 1);
        EXPECT_FALSE(f.lists.front().has_value());
        ASSERT_TRUE(f.error.has_value());
        EXPECT_EQ(f.error->domain, "Kiplo_VideoListManager");
        EXPECT_EQ(f.error->code, 0);
        EXPECT_EQ(f.error->localizedDescription, "사용자가 앨범 접근을 허용하지 않음");

        // Starts after the direct fetch above, so the exact comparison below covers just what the
        // screen logs.
        LogCapture log;
        Kiplo_Collage_VideoMakerView screen;
        screen.albumName = QStringLiteral("Clips");
        ASSERT_TRUE(showWindow(&screen, QSize(844, 390)));
        collage::CollectionView* view = screen.videoList->collectionView();
        // Waiting for exactly one reload would stop at the first and miss a second. Wait for any,
        // let the remaining events run, then require that the count is still 1.
        ASSERT_TRUE(pumpUntil([&] { return view->reloadCount() > 0; }));
        pumpEvents();
        EXPECT_EQ(view->reloadCount(), 1);
        EXPECT_EQ(view->numberOfItems(), 0);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ [Kiplo_Collage_VideoMakerView] 사용자가 앨범 접근을 허용하지 않음"});
        const QRect grid = screen.videoList->geometry();
        EXPECT_EQ(meanColor(paintedWindow(&screen), grid).b, 0); // all yellow
    }
}

// With access: the album's videos only, in order, in one call on the main thread; an album of
// photos only gives an empty list; no album, no call.
TEST_F(AlbumVideoTest, TheAlbumsVideosInOneCallOnTheMainThread)
{
    const auto clips = album("Clips");
    const auto v1 = addVideo(clips, Qt::red);
    // A photo between two videos checks both halves of the filter: it has to be dropped, and v1,
    // v2, v3 have to keep their order around the gap.
    addPhoto(clips, Qt::white);
    const auto v2 = addVideo(clips, Qt::green);
    const auto v3 = addVideo(clips, Qt::blue);
    addPhoto(album("Stills"), Qt::white);

    const Fetched f = fetch("Clips");
    ASSERT_EQ(f.calls, 1);
    EXPECT_TRUE(f.onMainThread);
    EXPECT_FALSE(f.error);
    ASSERT_TRUE(f.lists.front());
    std::vector<QString> ids;
    for (const auto& v : *f.lists.front())
        ids.push_back(v.localIdentifier);
    EXPECT_EQ(ids, (std::vector<QString>{v1.localIdentifier, v2.localIdentifier, v3.localIdentifier}));

    // This album exists and holds one photo, so the callback comes with an empty list, unlike the
    // missing album below, which gets no callback at all.
    const Fetched stills = fetch("Stills");
    ASSERT_EQ(stills.calls, 1);
    ASSERT_TRUE(stills.lists.front());
    EXPECT_TRUE(stills.lists.front()->empty());

    EXPECT_EQ(fetch("Missing").calls, 0);
    // Titles match by case: "clips" does not find "Clips" and counts as a missing album.
    EXPECT_EQ(fetch("clips").calls, 0);
}

// The screen: each video as its first frame; a click on one changes nothing.
TEST_F(AlbumVideoTest, TheGridShowsTheStillsAndAClickDoesNothing)
{
    const auto clips = album("Clips");
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colours)
        addVideo(clips, c);
    // A fourth asset, so the count of 3 below shows that the photo was left out.
    addPhoto(clips, Qt::white);
    LogCapture log;
    Kiplo_Collage_VideoMakerView screen;
    screen.albumName = QStringLiteral("Clips");
    ASSERT_TRUE(showWindow(&screen, QSize(844, 390)));
    collage::CollectionView* view = screen.videoList->collectionView();
    ASSERT_TRUE(pumpUntil([&] { return view->reloadCount() == 1; }));
    ASSERT_EQ(view->numberOfItems(), 3);
    // The reload settles the number of items, not their pictures. Without this wait the colour
    // checks could sample a cell whose still has not arrived.
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (static_cast<PhotoCell*>(view->cellForItem(i))->imageView()->image().isNull())
                return false;
        return true;
    }));
    EXPECT_EQ(view->cellForItem(0)->reuseIdentifier(), "PhotoCell");
    const QImage shot = paintedWindow(&screen);
    for (int i = 0; i < 3; ++i) {
        const QRect cell = view->visibleFrameOfItem(i).translated(view->mapTo(&screen, QPoint()));
        // Up to 24 levels off per channel passes: red may drop to 231 and carry 24 of green or
        // blue, which is still far from the other two colours.
        EXPECT_TRUE(nearColour(shot.pixelColor(cell.center()), colours[i], 24)) << i;
    }
    const QRect cell = view->visibleFrameOfItem(1).translated(view->mapTo(&screen, QPoint()));
    click(&screen, cell.center());
    // The condition never holds, so this keeps events running for the whole 300 ms, giving a
    // picture placed late the time to show up before the slots are checked.
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    for (gpu::ImageView* slot : screen.collageView->slotViews())
        EXPECT_TRUE(slot->image().isEmpty());
    EXPECT_FALSE(log.contains("Selected image"));
    // The screen is connected as the grid's delegate, so the click's lack of effect is not for
    // want of a receiver.
    EXPECT_EQ(screen.videoList->delegate.get(), &screen);
}

// In a window of every shape the video maker's strip and grid lie inside it and apart, the strip
// above the grid in a portrait window; the stills are painted in the grid, and a clicked slot
// takes the brick frame.
TEST_F(AlbumVideoTest, InWindowsOfEveryShapeTheStripAndTheGridFitApart)
{
    // The videos are made once and shared; each window shape gets a fresh screen that loads the
    // same album.
    const auto clips = album("Clips");
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colours)
        addVideo(clips, c);
    for (const MakerShape& c : makerShapes()) {
        SCOPED_TRACE(std::to_string(c.window.width()) + " x " + std::to_string(c.window.height()));
        Kiplo_Collage_VideoMakerView screen;
        screen.albumName = QStringLiteral("Clips");
        ASSERT_TRUE(showWindow(&screen, c.window));
        collage::CollectionView* view = screen.videoList->collectionView();
        ASSERT_TRUE(pumpUntil([&] { return view->reloadCount() == 1; }));
        ASSERT_EQ(view->numberOfItems(), 3);
        expectPanesOf(screen, screen.collageView, screen.videoList, c);
        const QRect strip = screen.collageView->geometry(), grid = screen.videoList->geometry();

        ASSERT_TRUE(pumpUntil([&] {
            // A cell that does not exist yet counts as not ready, and the null test has to precede
            // the call to imageView().
            for (int i = 0; i < 3; ++i)
                if (auto* cell = static_cast<PhotoCell*>(view->cellForItem(i)); !cell || cell->imageView()->image().isNull())
                    return false;
            return true;
        }));
        // Slot geometry is relative to the strip, while clicks and painted pixels use the screen's
        // coordinates: a slot at (0, 130) in a strip at (20, 0) becomes (20, 130).
        const auto slotRect = [&](int slot) {
            return screen.collageView->slotViews()[std::size_t(slot)]->geometry().translated(strip.topLeft());
        };
        // Clicked before the picture is taken, so the brick frame has to be found around the
        // second slot. Indexes count from 0 and member names from 1, hence `imageView2` for slot
        // 1.
        click(&screen, slotRect(1).center());
        EXPECT_EQ(screen.collageView->activeImageView, screen.collageView->imageView2);
        const QImage shot = paintedWindow(&screen);
        EXPECT_EQ(paintedIn(shot, {Qt::yellow}), grid);
        EXPECT_EQ(paintedIn(shot, {KiploTheme::brick()}, 3), slotRect(1));
        for (int i = 0; i < 3; ++i) {
            const QRect cell = view->visibleFrameOfItem(i).translated(view->mapTo(&screen, QPoint()));
            EXPECT_TRUE(grid.contains(cell)) << "cell " << i;
            EXPECT_TRUE(nearColour(shot.pixelColor(cell.center()), colours[i], 24)) << "cell " << i;
        }
    }
}

// Taps on the containers tagged 0, 1, 2: that layer active in 2-point blue, the one before in
// 0.5-point yellow; the layers fill their containers in aspect fill.
TEST_F(AlbumVideoTest, TheVideoStripMovesItsBlueFrame)
{
    // The strip is itself the window here, so container geometry serves for clicks and pixels
    // without translation. Its size is 9:16, as 320 × 9 / 16 = 180.
    Kiplo_Collage_VideoPreview strip;
    ASSERT_TRUE(showWindow(&strip, QSize(180, 320)));
    EXPECT_EQ(strip.heightForWidth(90), 160);
    auto border = [](PlayerLayerView* layer) { return collage::LayerBorder::of(layer); };
    EXPECT_EQ(strip.activePlayerLayer, strip.playerLayer1);
    EXPECT_EQ(border(strip.playerLayer1)->borderWidth(), 2.0);
    EXPECT_EQ(border(strip.playerLayer1)->borderColor(), QColor(Qt::blue));
    for (int tag = 0; tag < 3; ++tag) {
        QWidget* container = strip.containers()[std::size_t(tag)];
        PlayerLayerView* layer = strip.playerLayers()[std::size_t(tag)];
        EXPECT_EQ(Kiplo_Collage_VideoPreview::tagOf(container), tag);
        // The layer is a child of its container, so filling it means matching rect(), which starts
        // at (0, 0), and not the container's geometry() in the strip.
        EXPECT_EQ(layer->geometry(), container->rect());
        EXPECT_EQ(layer->videoGravity(), VideoGravity::resizeAspectFill);
        EXPECT_FALSE(layer->player());
    }
    struct Step {
        int tag;
        int previous;
    };
    // The steps depend on their order: each `previous` is the tag clicked before it, beginning
    // with layer 0, which is active at the start. Going 0, 1, 2, 0 makes each layer gain and lose
    // the frame once.
    for (const Step& s : {Step{1, 0}, Step{2, 1}, Step{0, 2}}) {
        SCOPED_TRACE(s.tag);
        QWidget* container = strip.containers()[std::size_t(s.tag)];
        click(&strip, container->geometry().center());
        PlayerLayerView* layer = strip.playerLayers()[std::size_t(s.tag)];
        PlayerLayerView* previous = strip.playerLayers()[std::size_t(s.previous)];
        EXPECT_EQ(strip.activePlayerLayer, layer);
        EXPECT_EQ(border(layer)->borderWidth(), 2.0);
        EXPECT_EQ(border(layer)->borderColor(), QColor(Qt::blue));
        EXPECT_EQ(border(previous)->borderWidth(), 0.5);
        EXPECT_EQ(border(previous)->borderColor(), QColor(Qt::yellow));
        const QImage shot = paintedWindow(&strip);
        const QRect frame = container->geometry();
        EXPECT_EQ(shot.pixelColor(frame.left() + 1, frame.center().y()), QColor(Qt::blue));
        // The 2-point frame covers the pixels at left and left + 1; the one at left + 2 is already
        // the dark inside of a layer without a player.
        EXPECT_LT(QColor(shot.pixelColor(frame.left() + 2, frame.center().y())).lightness(), 3);
        const QRect before = strip.containers()[std::size_t(s.previous)]->geometry();
        const QColor half = shot.pixelColor(before.left(), before.center().y());
        // Half a pixel of yellow over black gives about 255 / 2 = 127 in red and nothing in blue.
        // A blue frame left behind would have no red and fail here, and a full yellow pixel would
        // exceed 160.
        EXPECT_GT(half.red(), 100);
        EXPECT_LT(half.red(), 160);
        EXPECT_LT(half.blue(), 5);
    }
}
