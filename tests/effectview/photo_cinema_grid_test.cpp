// The grid of cinema looks and the full-screen preview as a person uses them: tile sizes by the
// photo's shape, the layout switch kept across openings, thumbnails arriving from the worker
// over named placeholders, a tile's save handed to the host at full size, the close, the preview
// turning tall pictures and springing back after a drag or a pinch, and the small value strip.
#include "effectview/photo/Kiplo_ImagePreviewController.h"
#include "effectview/photo/Kiplo_PhotoCinemaView.h"
#include "effectview/photo/Kiplo_VSlider.h"
#include "effectview/photo/PhotoCinemaViewPresenter.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QApplication>
#include <QLabel>
#include <QTransform>
#include <gtest/gtest.h>

#include <numbers>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A photo with texture: colour runs across and down, so every look changes it.
gpu::Image photo(int w, int h)
{
    // Red runs from 40 to 219 across and green from 60 to 209 down, so neither overflows a byte;
    // at half the width red is 40 + 90 = 130. Blue flips between 70 and 200 in squares of 8
    // pixels, which gives the picture hard edges too.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 + 180 * x / w, 60 + 150 * y / h, ((x / 8 + y / 8) % 2) ? 200 : 70));
    return makeRenderImage(gpu::PlatformImage(image));
}

struct Host : Delegate_Kiplo_PhotoCinemaView {
    std::vector<std::pair<QSize, int>> saved;
    gpu::PlatformImage lastImage;
    int closed = 0;
    // Taken inside the close call itself, as afterwards the grid is already on its way out and the
    // order could no longer be told.
    bool gridPresentedAtClose = false;
    Kiplo_PhotoCinemaView* grid = nullptr;
    void photoCinemaViewDidSave(const gpu::PlatformImage& image, int index) override
    {
        saved.emplace_back(image.pixelSize(), index);
        lastImage = image;
    }
    void photoCinemaViewDidClose() override
    {
        ++closed;
        gridPresentedAtClose = grid && Navigator::main()->isPresented(grid);
    }
};

class CinemaGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setRootScreen(new QWidget);
        ASSERT_TRUE(showWindow(&window, QSize(390, 844)));
        // The window list is shared by the whole process and this one captures the fixture, so the
        // list it replaces is kept and put back in TearDown; left in place, it would refer to a
        // fixture that is gone.
        previous = setApplicationWindowList([this] { return std::vector<ApplicationWindow>{{true, window.rootScreen()}}; });
    }
    void TearDown() override
    {
        // Screens go while the window and the host still exist, and before the window list is put
        // back.
        window.navigator().dismissAll();
        setApplicationWindowList(previous);
    }

    // The grid presented on `original` and set up (its tiles placed).
    Kiplo_PhotoCinemaView* open(const gpu::Image& original, bool useDefaultSave = true, const gpu::Image& resized = {})
    {
        Kiplo_PhotoCinemaView* grid = presentPhotoCinemaView(original, host, useDefaultSave, resized);
        // The host needs the pointer to answer whether the grid is still up when it is told of the
        // close.
        host->grid = grid;
        EXPECT_TRUE(grid);
        // The grid sets itself up some time after it is presented. Tiles, frames and the layout
        // switch can be asked for once this holds, so tests open grids through here or wait in the
        // same way.
        EXPECT_TRUE(pumpUntil([&] { return grid->isSetUp() && grid->layoutSegmentedControl(); }));
        waitForPaint();
        return grid;
    }
    bool allThumbnails(Kiplo_PhotoCinemaView* grid)
    {
        // Rendering takes a worker's time, hence the longer limit. Failed thumbnails are not
        // counted, so one failure makes this return false instead of passing for complete.
        return pumpUntil([&] { return grid->thumbnailCount() == grid->numberOfItems(); }, kWorkWait);
    }
    // Mouse events are sent to the window, so a point inside a tile or button is first turned into
    // window coordinates.
    QPoint inWindow(QWidget* w, QPointF local) { return w->mapTo(&window, local.toPoint()); }

    MainWindow window;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    ApplicationWindowList previous;
};

} // namespace

TEST(CinemaTileSize, FollowsThePhotosShapeAndTheLayout)
{
    // Upright, the widths work out as (390 - 30) / 2 = 180 for a wide photo and (390 - 40) / 3 =
    // 116.67 for a tall or square one, with the height following the photo's shape. Across, the
    // height is 390 - 70 = 320 and the width follows: 426.67 for 4:3, 240 for 3:4. Without a photo
    // the tile is 100 square in both layouts.
    struct Case {
        std::optional<QSizeF> photo;
        bool horizontal;
        QSizeF collection;
        QSizeF tile;
    } cases[] = {
        {std::nullopt, false, {390, 844}, {100, 100}},
        {std::nullopt, true, {390, 844}, {100, 100}},
        {QSizeF(4000, 3000), false, {390, 844}, {180, 135}},           // two columns
        {QSizeF(3000, 4000), false, {390, 844}, {350.0 / 3, 350.0 / 3 * 4 / 3}}, // three
        {QSizeF(3000, 3000), false, {390, 844}, {350.0 / 3, 350.0 / 3}}, // square: three
        {QSizeF(4000, 3000), true, {844, 390}, {320 * 4.0 / 3, 320}},
        {QSizeF(3000, 4000), true, {844, 390}, {240, 320}},
    };
    for (const Case& c : cases) {
        const QSizeF got = cinemaTileSize(c.photo, c.horizontal, c.collection);
        EXPECT_NEAR(got.width(), c.tile.width(), 1e-9) << c.horizontal;
        EXPECT_NEAR(got.height(), c.tile.height(), 1e-9) << c.horizontal;
    }
    // The tall case once more in plain figures, 116.67 and 4 / 3 of it, 155.56, so that the
    // table's formulas are not checked by formulas alone.
    const QSizeF portrait = cinemaTileSize(QSizeF(3000, 4000), false, {390, 844});
    EXPECT_NEAR(portrait.width(), 116.7, 0.05);
    EXPECT_NEAR(portrait.height(), 155.6, 0.05);
}

TEST_F(CinemaGrid, TilesTakeThePhotosShapeInColumnsUnderTheHeader)
{
    struct Case {
        int w, h;
        int columns;
        QSizeF tile;
    } cases[] = {{4000, 3000, 2, {180, 135}}, {3000, 4000, 3, {350.0 / 3, 350.0 * 4 / 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // The thumbnail source is wide in both cases, yet the second must give tall tiles: the
        // shape is taken from the original, not from the picture the thumbnails are made of.
        Kiplo_PhotoCinemaView* grid = open(gpu::Image::solid({0.3f, 0.4f, 0.5f, 1}, {double(c.w), double(c.h)}), true,
                                           photo(40, 30));
        ASSERT_EQ(grid->numberOfItems(), 17);
        EXPECT_EQ(grid->headerView()->height(), 50);
        EXPECT_EQ(alpha(grid->headerView()->findChild<QWidget*>("VisualEffectView")), 0.5); // the dark veil
        EXPECT_EQ(grid->titleLabel()->text(), "Cinematic");
        EXPECT_NEAR(grid->sizeForItem().width(), c.tile.width(), 1e-9);
        EXPECT_NEAR(grid->sizeForItem().height(), c.tile.height(), 1e-9);
        // The first row starts under the header; `columns` tiles share a row.
        EXPECT_EQ(grid->itemFrame(0).top(), 50);
        EXPECT_EQ(grid->itemFrame(c.columns - 1).top(), 50);
        // Counting from 0, tile number `columns` is the first of the second row.
        EXPECT_GT(grid->itemFrame(c.columns).top(), grid->itemFrame(0).bottom());
        // The frames are QRectF, where right() is left plus width, so 390 means that the row
        // reaches the window's edge.
        EXPECT_NEAR(grid->itemFrame(c.columns - 1).right(), 390, 1e-9);
        EXPECT_EQ(grid->cell(0)->size(), grid->itemFrame(0).size().toSize());
        // A wheel notch scrolls 40 points; scrolled back past the top it stops there.
        wheel(&window, QPoint(195, 500), QPoint(0, -120));
        EXPECT_DOUBLE_EQ(grid->scrollOffset(), 40);
        EXPECT_EQ(grid->itemFrame(0).top(), 10);
        wheel(&window, QPoint(195, 500), QPoint(0, 240));
        EXPECT_DOUBLE_EQ(grid->scrollOffset(), 0);
        EXPECT_EQ(grid->itemFrame(0).top(), 50);
        grid->closeButtonTapped();
        // The next round opens its own grid in the same window, so this one must be gone first.
        pumpUntil([&] { return window.navigator().presentedCount() == 0; });
    }
    // No photo at all: square tiles of 100.
    auto* bare = new Kiplo_PhotoCinemaView;
    // Presented straight through the navigator, since the presenter returns null when there is no
    // photo.
    window.navigator().present(bare);
    ASSERT_TRUE(pumpUntil([&] { return bare->isSetUp(); }));
    EXPECT_EQ(bare->sizeForItem(), QSizeF(100, 100));
    EXPECT_EQ(bare->cell(0)->size(), QSize(100, 100));
}

TEST_F(CinemaGrid, TheLayoutSwitchIsStoredAndRestoredAtTheNextOpening)
{
    // Removed first so that the grid meets a missing key. The contains() check below matters as
    // much as the value, because it tells a written 0 from no entry.
    UserDefaults::standard().removeObject(Kiplo_PhotoCinemaView::kLayoutKey);
    Kiplo_PhotoCinemaView* grid = open(photo(400, 300), true, photo(40, 30));
    EXPECT_EQ(UserDefaults::standard().integer(Kiplo_PhotoCinemaView::kLayoutKey), 0); // written when missing
    EXPECT_TRUE(UserDefaults::standard().contains(Kiplo_PhotoCinemaView::kLayoutKey));
    EXPECT_FALSE(grid->isHorizontal());

    SymbolSegmentedControl* control = grid->layoutSegmentedControl();
    EXPECT_EQ(control->geometry().topLeft(), QPoint(10, 10));
    click(&window, inWindow(control, QRectF(control->segmentFrame(1)).center()));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(UserDefaults::standard().integer(Kiplo_PhotoCinemaView::kLayoutKey), 1);
    EXPECT_TRUE(grid->isHorizontal());
    // Across: one row, each tile the grid's height less 70 high.
    EXPECT_EQ(grid->itemFrame(1).top(), grid->itemFrame(0).top());
    // Neighbours in the row are 10 apart; the tile height is then 844 - 70 = 774.
    EXPECT_EQ(grid->itemFrame(1).left(), grid->itemFrame(0).right() + 10);
    EXPECT_NEAR(grid->sizeForItem().height(), 844 - 70, 1e-9);

    // Dragged sideways, the row scrolls.
    drag(&window, QPoint(300, 400), QPoint(100, 400));
    EXPECT_GT(grid->scrollOffset(), 150);

    grid->closeButtonTapped();
    // The first grid has to be gone before the second opens, so that the layout found there can
    // only have come from the stored value.
    ASSERT_TRUE(pumpUntil([&] { return window.navigator().presentedCount() == 0; }));
    Kiplo_PhotoCinemaView* again = open(photo(400, 300), true, photo(40, 30));
    EXPECT_EQ(again->savedLayout, 1);
    EXPECT_EQ(again->layoutSegmentedControl()->selectedSegmentIndex(), 1);
    EXPECT_TRUE(again->isHorizontal());
    EXPECT_EQ(again->itemFrame(1).top(), again->itemFrame(0).top());

    // Back down: stored 0.
    click(&window, inWindow(again->layoutSegmentedControl(), QRectF(again->layoutSegmentedControl()->segmentFrame(0)).center()));
    EXPECT_EQ(UserDefaults::standard().integer(Kiplo_PhotoCinemaView::kLayoutKey), 0);
    // A 4:3 photo gives two columns, so tile 2 drops to the second row once the tiles run down
    // again.
    EXPECT_GT(again->itemFrame(2).top(), again->itemFrame(0).top());
}

TEST_F(CinemaGrid, ThumbnailsReplaceNamedPlaceholdersAndTheOriginalLookIsThePhoto)
{
    // Its size differs from both the original's 400 × 300 and the tile's, so thumbnails of 160 ×
    // 120 show which picture they were rendered from.
    const gpu::Image small = photo(160, 120);
    Kiplo_PhotoCinemaView* grid = open(photo(400, 300), true, small);
    std::vector<std::string> arrived;
    // Set after the grid is up, so the first thumbnails may already have come and gone unrecorded.
    // The order check below therefore lines the record up with the end of the presets: with 15 of
    // 17 recorded, entry 1 is compared with preset 17 - 15 + 1 = 3.
    grid->thumbnailArrived = [&](const std::string& name, bool) { arrived.push_back(name); };
    ASSERT_TRUE(allThumbnails(grid));
    EXPECT_TRUE(grid->failedThumbnails().empty());
    waitForPaint();
    for (int i = 0; i < grid->numberOfItems(); ++i) {
        Kiplo_PhotoCinemaView_Cell* tile = grid->cell(i);
        EXPECT_EQ(tile->index, i);
        EXPECT_EQ(tile->text().toStdString(), grid->preset()[i]->name);
        EXPECT_EQ(tile->image().pixelSize(), QSize(160, 120)) << i;
    }
    // The arrivals follow the tiles' order (one worker, in turn).
    for (size_t i = 1; i < arrived.size(); ++i)
        EXPECT_EQ(arrived[i], grid->preset()[grid->numberOfItems() - int(arrived.size()) + int(i)]->name);

    ASSERT_EQ(grid->preset()[0]->name, "Original");
    // The expected picture goes through the same shared context as the thumbnails, and both are
    // brought to one pixel format, so what is left to differ is the look itself.
    const auto plain = Kiplo_GpuContextHelper::shared().uiImage(small);
    ASSERT_TRUE(plain);
    const QImage original = grid->cell(0)->image().uprightBitmap().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = plain->uprightBitmap().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(differingPixels(original, expected, original.rect(), 1), 0);
    // The other looks change the photo.
    const QImage day = grid->cell(1)->image().uprightBitmap().convertToFormat(QImage::Format_ARGB32);
    // More than a quarter of the pixels, 4800 of 19200, must differ by over 4 levels, which
    // rounding alone would not do.
    EXPECT_GT(differingPixels(day, expected, day.rect(), 4), day.width() * day.height() / 4);

    // Painted: the tile shows its thumbnail (bright), not the dark placeholder.
    const QImage painted = paintedWindow(&window);
    const QRect tile0 = QRect(grid->cell(0)->mapTo(&window, QPoint(0, 0)), grid->cell(0)->size());
    // The patch starts 40 below the tile's top to leave out the save control, which ends at 35.
    EXPECT_GT(meanColor(painted, tile0.adjusted(10, 40, -10, -10)).luma(), 80);
}

TEST_F(CinemaGrid, TilesKeepTheirNamedPlaceholdersWhenThumbnailsCannotBeRendered)
{
    auto* grid = new Kiplo_PhotoCinemaView;
    // The presenter would have filled in the smaller picture as well; going round it leaves the
    // thumbnails without a source, so every one of them fails.
    grid->originalImage = photo(400, 300); // and nothing to render thumbnails from
    window.navigator().present(grid);
    // A failure also takes time to arrive, so the test waits until each tile has reported one
    // rather than concluding from an empty count.
    ASSERT_TRUE(pumpUntil([&] { return grid->isSetUp() && int(grid->failedThumbnails().size()) == grid->numberOfItems(); },
                          kWorkWait));
    EXPECT_EQ(grid->thumbnailCount(), 0);
    for (int i = 0; i < grid->numberOfItems(); ++i)
        EXPECT_TRUE(grid->cell(i)->image().isNull());
    const QImage painted = paintedWindow(&window);
    const QRect tile0 = QRect(grid->cell(0)->mapTo(&window, QPoint(0, 0)), grid->cell(0)->size());
    // Taken near the lower left corner, clear of the name written across the middle.
    const MeanColor ground = meanColor(painted, QRect(tile0.left() + 4, tile0.bottom() - 10, 20, 6));
    EXPECT_LT(ground.luma(), 40);                             // dark
    EXPECT_GT(ground.luma(), 10);                             // not the black behind the tiles
    // The look's name is written across the middle of the placeholder.
    const QRect middle(tile0.center().x() - 40, tile0.center().y() - 10, 80, 20);
    // One pixel brighter than 70 is enough. The ground was just found to be below 40, so such a
    // pixel has to belong to a letter.
    bool lettering = false;
    for (int y = middle.top(); y <= middle.bottom() && !lettering; ++y)
        for (int x = middle.left(); x <= middle.right() && !lettering; ++x)
            lettering = qGray(painted.pixel(x, y)) > 70;
    EXPECT_TRUE(lettering);
}

TEST_F(CinemaGrid, SavingATileHandsTheFullSizeLookAndItsRowToTheHost)
{
    const gpu::Image original = photo(600, 400);
    // The thumbnails come from 60 × 40, so a saved picture of 600 × 400 proves that the look was
    // rendered again from the original and not enlarged from the tile.
    Kiplo_PhotoCinemaView* grid = open(original, false, photo(60, 40));
    LogCapture logs;
    const int index = 3;
    Kiplo_PhotoCinemaView_Cell* tile = grid->cell(index);
    PaintedButton* save = tile->saveControl();
    // 33 from the right and 28 wide leaves a margin of 5, the same as at the top.
    EXPECT_EQ(save->geometry(), QRect(tile->width() - 33, 5, 28, 30));
    click(&window, inWindow(save, QRectF(save->rect()).center()));
    // The full-size look is rendered after the tap, so the host is told later and the test has to
    // wait for it.
    ASSERT_TRUE(pumpUntil([&] { return !host->saved.empty(); }, kWorkWait));
    ASSERT_EQ(host->saved.size(), 1u);
    EXPECT_EQ(host->saved[0], std::make_pair(QSize(600, 400), index));
    EXPECT_TRUE(logs.contains("saveButtonDidTap"));
    EXPECT_TRUE(logs.contains("useDefaultSave : false"));
    EXPECT_FALSE(grid->isSaving());
    // No sheet, and no preview: the save control is not a tap on the tile.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ShareSheet*>(w) && w->isVisible());
    EXPECT_EQ(window.navigator().topScreen(), grid);

    // The look itself, at full size.
    Kiplo_photoCinemaPreset_Manager manager;
    // The same look worked out independently, found by name and applied to the original at full
    // strength. Up to 1% of the pixels, 2400 of 240000, may differ by more than 3 levels.
    const auto expected = Kiplo_GpuContextHelper::shared().uiImage(
        manager.applyPreset(original, *manager.preset(grid->preset()[index]->name), 1.0f));
    ASSERT_TRUE(expected);
    const QImage got = host->lastImage.uprightBitmap().convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(differingPixels(got, expected->uprightBitmap().convertToFormat(QImage::Format_ARGB32), got.rect(), 3),
              got.width() * got.height() / 100);
}

TEST_F(CinemaGrid, SavingWithTheDefaultSaveOffersTheLookInTheShareSheet)
{
    Kiplo_PhotoCinemaView* grid = open(photo(300, 200), true, photo(60, 40));
    LogCapture logs;
    grid->cell(1)->saveAction();
    ShareSheet* sheet = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The sheet is a window of its own and not a screen of the navigator, so it is
            // searched for among the top-level widgets; hidden ones are passed over.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<ShareSheet*>(w); s && s->isVisible())
                    sheet = s;
            return sheet != nullptr;
        },
        kWorkWait));
    EXPECT_TRUE(logs.contains("useDefaultSave : true"));
    EXPECT_TRUE(host->saved.empty());
    EXPECT_EQ(sheet->item().fileName().toStdString(), grid->preset()[1]->name + ".jpg");
    // The bytes are decoded again to show that they hold a real picture. JPEG is lossy, so the
    // size is compared and not the pixels.
    EXPECT_EQ(gpu::PlatformImage::decode(sheet->item().bytes()).pixelSize(), QSize(300, 200));
    // Closed by hand, since a sheet left open would be found by the test that expects none.
    sheet->reject();
}

TEST_F(CinemaGrid, TappingATileShowsItsPictureFullScreenAndATapAgainDeselects)
{
    Kiplo_PhotoCinemaView* grid = open(photo(400, 300), true, photo(80, 60));
    // The preview shows the picture the tile holds, so the tile must have its thumbnail before it
    // is tapped.
    ASSERT_TRUE(allThumbnails(grid));
    Kiplo_PhotoCinemaView_Cell* tile = grid->cell(2);
    EXPECT_FALSE(tile->clipsCorners());
    // 20 above the lower edge, away from the save control at the top right, whose tap means
    // something else.
    click(&window, inWindow(tile, QPointF(tile->width() / 2.0, tile->height() - 20)));
    auto* preview = dynamic_cast<Kiplo_ImagePreviewController*>(window.navigator().topScreen());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->image.bitmap(), tile->image().bitmap());
    EXPECT_TRUE(grid->isSelected(2));
    EXPECT_TRUE(tile->isSelected());
    EXPECT_TRUE(tile->clipsCorners());

    click(&window, inWindow(preview->closeButton(), QRectF(preview->closeButton()->rect()).center()));
    ASSERT_TRUE(pumpUntil([&] { return window.navigator().topScreen() == grid; }));
    // The selection outlives the preview, so this second tap takes it back and opens nothing; a
    // third would be needed to see the picture again.
    click(&window, inWindow(tile, QPointF(tile->width() / 2.0, tile->height() - 20)));
    EXPECT_FALSE(grid->isSelected(2));
    EXPECT_FALSE(tile->isSelected());
    EXPECT_EQ(window.navigator().topScreen(), grid);
}

TEST_F(CinemaGrid, CloseTellsTheHostBeforeTheGridGoes)
{
    Kiplo_PhotoCinemaView* grid = open(photo(400, 300), true, photo(40, 30));
    PaintedButton* close = grid->closeButton();
    EXPECT_EQ(close->size(), QSize(60, 30));
    // QRect::right() names the last pixel column, one less than left plus width, so the button
    // sits flush with the header's right edge.
    EXPECT_EQ(close->geometry().right(), grid->headerView()->width() - 1);
    click(&window, inWindow(close, QRectF(close->rect()).center()));
    // Read straight after the click with no waiting: the host is told during the tap, and the grid
    // leaves afterwards.
    EXPECT_EQ(host->closed, 1);
    EXPECT_TRUE(host->gridPresentedAtClose);
    EXPECT_TRUE(pumpUntil([&] { return window.navigator().presentedCount() == 0; }));
}

TEST(PhotoCinemaPresenter, NeedsAPhotoAndANavigator)
{
    EXPECT_EQ(presentPhotoCinemaView(gpu::Image(), nullptr, true), nullptr);
    MainWindow window;
    // A navigator alone is not enough: without a photo nothing is built.
    EXPECT_EQ(presentPhotoCinemaView(gpu::Image(), nullptr, true, {}, &window.navigator()), nullptr);
    Kiplo_PhotoCinemaView* grid =
        presentPhotoCinemaView(gpu::Image::solid({0, 0, 0, 1}, {4032, 3024}), nullptr, false, {}, &window.navigator());
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->useDefaultSave);
    EXPECT_EQ(grid->resizedImage.width(), kCinemaThumbnailSourceSide);
    // The photo's 4:3 shape is kept: 540 high goes with a longer side of 720, as 3024 × 720 / 4032
    // = 540.
    EXPECT_EQ(grid->resizedImage.height(), 540);
    const gpu::Image small = gpu::Image::solid({0, 0, 0, 1}, {300, 200});
    Kiplo_PhotoCinemaView* other = presentPhotoCinemaView(small, nullptr, true, {}, &window.navigator());
    EXPECT_EQ(other->resizedImage.width(), 300); // a small photo as it is
}

// ---- the full-screen preview

namespace {

// A picture whose top quarter is red and the rest blue.
gpu::PlatformImage redTop(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(20, 40, 220));
    // A quarter in whole rows: a height of 90 gives 22 red rows, 60 gives 15. The band marks which
    // edge was the top after a turn.
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(230, 20, 20));
    return gpu::PlatformImage(image);
}

} // namespace

TEST(ImagePreview, TurnsOnlyPicturesTallerThanWide)
{
    // The square is the boundary case: a picture is turned when its height exceeds its width, not
    // when they are equal.
    struct Case {
        QSize size;
        QSize shown;
        bool turned;
    } cases[] = {{{60, 90}, {90, 60}, true}, {{90, 60}, {90, 60}, false}, {{70, 70}, {70, 70}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        Kiplo_ImagePreviewController preview;
        preview.image = redTop(c.size.width(), c.size.height());
        ASSERT_TRUE(showWindow(&preview, QSize(844, 390)));
        EXPECT_EQ(preview.shownImage().pixelSize(), c.shown);
        // Exactly the picture turned, nothing shifted or cut.
        const QImage source = preview.image.uprightBitmap();
        // Qt turns clockwise for positive angles, so -90 is a quarter counter-clockwise.
        const QImage want = c.turned ? source.transformed(QTransform().rotate(-90)) : source;
        const QImage got = preview.shownImage().uprightBitmap().convertToFormat(want.format());
        EXPECT_EQ(differingPixels(got, want, want.rect(), 24), 0);
        const QImage shown = preview.shownImage().uprightBitmap();
        // Turned a quarter counter-clockwise, the red top lies along the left edge.
        const QRgb left = shown.pixel(2, shown.height() / 2), top = shown.pixel(shown.width() / 2, 2);
        EXPECT_EQ(qRed(left) > 150, c.turned);
        EXPECT_EQ(qRed(top) > 150, !c.turned);
        // Painted on black, fitted whole.
        const QImage painted = paintedWindow(&preview);
        // Fitted to the height of 390, the 90 × 60 picture is 585 wide and leaves about 129 of
        // black at each side, so the corner patch lies outside it.
        EXPECT_LT(meanColor(painted, QRect(0, 0, 20, 20)).luma(), 8);
    }
}

TEST(ImagePreview, ADragAndAPinchSpringBackOnTheirOwnAndCloseStaysAtTheRightEdge)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    auto* preview = new Kiplo_ImagePreviewController;
    preview->image = redTop(300, 200);
    window.navigator().present(preview);
    ASSERT_TRUE(pumpUntil([&] { return preview->imageView() != nullptr; }));
    waitForPaint();
    // 20 in from the right edge and centred in height, which is (764, 180). It is compared again
    // at the end because the button must not travel with the picture.
    const QRect closeFrame(844 - 20 - 60, (390 - 30) / 2, 60, 30);
    PaintedButton* close = preview->closeButton();
    EXPECT_EQ(close->geometry(), closeFrame);

    useManualScheduler(); // the springs move only when the test moves the clock
    press(&window, QPoint(300, 200));
    moveTo(&window, QPoint(330, 210));
    moveTo(&window, QPoint(360, 240));
    // The offset is measured from the press, 360 - 300 and 240 - 200, so the stop in between adds
    // nothing.
    EXPECT_EQ(preview->imageOffset(), QPointF(60, 40));
    EXPECT_EQ(preview->imageView()->geometry().topLeft(), QPoint(60, 40));
    release(&window, QPoint(360, 240));
    EXPECT_EQ(preview->imageOffset(), QPointF(60, 40)); // the spring starts from where it was let go
    advance(0.15);
    const QPointF halfway = preview->imageOffset();
    EXPECT_GT(halfway.x(), 0);
    EXPECT_LT(halfway.x(), 60);
    // A pinch (two Ctrl + wheel notches) while the drag springs back: scaled, the drag's spring
    // going on untouched.
    wheel(&window, QPoint(400, 200), QPoint(0, 240), Qt::ControlModifier);
    // Each notch multiplies the scale by 1.1, so two give 1.21.
    EXPECT_NEAR(preview->imageScale(), 1.1 * 1.1, 1e-9);
    EXPECT_EQ(preview->imageOffset(), halfway);
    // Each spring keeps its own time. This makes 0.31 s since the release, and the offset is
    // exactly back at 0, while the pinch is just 0.16 s old and still above 1. The next step
    // brings the pinch to 0.32 s and ends it too.
    advance(0.16);
    EXPECT_EQ(preview->imageOffset(), QPointF(0, 0));
    EXPECT_GT(preview->imageScale(), 1.0);
    advance(0.16);
    EXPECT_EQ(preview->imageScale(), 1.0);
    // Exact equality is meant: a spring that stopped slightly short would leave the picture off by
    // a fraction for good.
    EXPECT_EQ(preview->imageView()->geometry(), preview->rect());
    EXPECT_EQ(close->geometry(), closeFrame);

    click(&window, close->mapTo(&window, QPoint(30, 15)));
    EXPECT_EQ(window.navigator().presentedCount(), 0);
}

TEST(ImagePreview, RotatedImageHasTheTurnedBoundingBox)
{
    EXPECT_TRUE(rotatedImage({}, 1).isNull());
    const gpu::PlatformImage turned = rotatedImage(redTop(40, 20), std::numbers::pi / 4);
    // At 45° both sides of the bounding box are (40 + 20) / √2 = 42.4; the tolerance of 1 allows
    // for whole pixels.
    EXPECT_NEAR(turned.pixelSize().width(), 60 / std::sqrt(2.0), 1);
    EXPECT_NEAR(turned.pixelSize().height(), 60 / std::sqrt(2.0), 1);
    EXPECT_EQ(qAlpha(turned.bitmap().pixel(0, 0)), 0); // the corners stay clear
}

// ---- the value strip

TEST(VSlider, NothingChosenUntilATapThenOnlyThatTileShowsItsValue)
{
    Kiplo_VSlider slider;
    ASSERT_TRUE(showWindow(&slider, QSize(60, 600)));
    PagerView* pager = slider.pagerView();
    EXPECT_EQ(pager->numberOfItems(), 20);
    EXPECT_EQ(pager->scrollDirection(), PagerScrollDirection::vertical);
    ASSERT_TRUE(pager->transformer());
    EXPECT_EQ(pager->transformer()->type, PagerViewTransformer::Type::wheel);
    EXPECT_EQ(pager->transformer()->minimumAlpha, 0.8);
    EXPECT_EQ(pager->transformer()->minimumScale, 0.7);
    EXPECT_EQ(pager->itemSize(), QSizeF(60, 60));
    // Only tiles on show are asked for, as a cell is needed to read the label. Before a choice
    // each one is blank with its background filled, so no value looks preselected.
    for (int i : pager->visibleItems()) {
        PagerViewCell* cell = pager->cellForItem(i);
        EXPECT_TRUE(cell->textLabel()->text().isEmpty()) << i;
        EXPECT_TRUE(cell->contentView()->autoFillBackground()) << i;
    }
    pager->tap(pager->itemFrame(3).center());
    // The choice is made by the tap itself; the pager reaches the tile later, which the next line
    // waits for.
    EXPECT_EQ(slider.selectedCellIndex, 3);
    ASSERT_TRUE(pumpUntil([&] { return pager->currentIndex() == 3 && !pager->isScrollAnimating(); }));
    // The visible tiles are asked for again because the glide has brought others into view, and
    // those must be blank as well.
    for (int i : pager->visibleItems()) {
        PagerViewCell* cell = pager->cellForItem(i);
        EXPECT_EQ(cell->textLabel()->text(), i == 3 ? QStringLiteral("2.5") : QString()) << i;
        EXPECT_EQ(cell->contentView()->autoFillBackground(), i != 3) << i;
    }
    // Values start at 1 and rise by 0.5 per tile: tile 3 reads 1 + 1.5 = 2.5 and the last of the
    // 20 reads 1 + 9.5 = 10.5.
    EXPECT_EQ(Kiplo_VSlider::valueText(0), "1.0");
    EXPECT_EQ(Kiplo_VSlider::valueText(19), "10.5");
}
