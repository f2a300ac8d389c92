// The overlay panel: the stored index only scrolls the grid, choices and the no-texture button
// stored and told, the ruler asking for nothing without a texture, the shuffle's injected draw,
// the step's cover scaling kept per texture and size, and thumbnails decoded off the interface
// thread at cell size.
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "platform/UserDefaults.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effectview_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Counts the notifications, so a test can tell one report per action from none or several.
struct Host : Kiplo_OverlaySelectViewDelegate {
    int calls = 0;
    void overlayChanged() override { ++calls; }
};

const QRect kFrame(0, 0, 300, 700);

class OverlayPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Delayed work waits for advance(), which lets the tests pass the panel's start-up delay
        // without sleeping.
        useManualScheduler();
        window.resize(kFrame.size());
    }
    Kiplo_OverlaySelectView* make()
    {
        auto* panel = Kiplo_OverlaySelectView::addToView(&window, kFrame);
        panel->delegate.set(&host);
        return panel;
    }
    QWidget window;
    Host host;
};

// A texture whose left half is white and right half black, `w` × `h`.
QImage halves(int w, int h)
{
    // The painter is a temporary that ends with its own statement, so painting is finished before
    // the image is returned. The split is at w / 2: for 80 × 60, columns 0 to 39 are white.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).fillRect(0, 0, w / 2, h, Qt::white);
    return image;
}

} // namespace

TEST_F(OverlayPanel, AStoredIndexOnlyScrollsTheGridAndBadOnesAreLogged)
{
    // The index has to be stored before the panel is made, because the panel picks it up while
    // starting.
    UserDefaults::standard().set(Kiplo_OverlaySelectView::savekey, Value(4));
    auto* panel = make();
    EXPECT_EQ(panel->savedIndex(), 4);
    EXPECT_EQ(panel->currentIndex(), -1) << "nothing chosen at the start";
    const gpu::Image photo = midGrey(30, 40);
    // With nothing chosen the overlay step gives back the photo's own pixels, although a stored
    // index exists.
    EXPECT_EQ(difference(panel->applyOverlay(photo), photo), 0);
    advance(0.31);
    // Centring an item means scrolling to its middle minus half the visible height. Items near the
    // top give a negative number, which is clamped to 0; an item centred at 90 in a view 400 high
    // gives -110, so 0. The upper bound of 1e9 is no real limit.
    const double row4 = panel->itemFrame(4).center().y() - panel->collectionView()->height() / 2.0;
    EXPECT_NEAR(panel->collectionView()->scrollOffset(), std::clamp(row4, 0.0, 1e9), 1) << "the grid at 4";
    EXPECT_EQ(host.calls, 0);

    // Text, a fraction, a negative number and an index past the end of the list are all refused in
    // the same way: a log line, no scrolling and no choice.
    for (const Value& stored : {Value(std::string("abc")), Value(3.7), Value(-5), Value(99999)}) {
        UserDefaults::standard().set(Kiplo_OverlaySelectView::savekey, stored);
        LogCapture log;
        auto* bad = make();
        advance(0.31);
        EXPECT_TRUE(log.contains("Index out of bounds.")) << stored.coerceDouble();
        EXPECT_EQ(bad->collectionView()->scrollOffset(), 0);
        EXPECT_EQ(bad->currentIndex(), -1);
    }
}

TEST_F(OverlayPanel, ChoicesAreStoredAndToldAndTheRulerAsksOnlyWithATexture)
{
    auto* panel = make();
    advance(0.31);
    // The ruler's value is kept even without a texture, so only the request to render is left out.
    panel->sliderValueChanged(0.3f);
    EXPECT_EQ(host.calls, 0) << "no texture: no render asked";
    EXPECT_FLOAT_EQ(panel->intensityValue(), 0.3f);

    panel->chooseTexture(2);
    EXPECT_EQ(panel->currentIndex(), 2);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(Kiplo_OverlaySelectView::savekey), 2);
    EXPECT_EQ(host.calls, 1);
    panel->sliderValueChanged(0.6f);
    EXPECT_EQ(host.calls, 2);

    panel->removeTapped();
    EXPECT_EQ(panel->currentIndex(), -1);
    // Removing the texture stores -1, the same number currentIndex() gives for no choice, and
    // leaves the key in place.
    EXPECT_EQ(UserDefaults::standard().optionalInteger(Kiplo_OverlaySelectView::savekey), -1);
    EXPECT_EQ(host.calls, 3);

    // The shuffle draws from the injected source over the whole list.
    std::vector<int> counts;
    // The injected source receives the number of textures and returns an index below it. Returning
    // count - 1 picks the last texture, which shows that the draw reaches the end of the list.
    panel->randomIndex = [&](int count) {
        counts.push_back(count);
        return count - 1;
    };
    panel->shuffleTapped();
    EXPECT_EQ(counts, std::vector<int>{int(Kiplo_OverlaySelectView::allTextureNames().size())});
    EXPECT_EQ(panel->currentIndex(), counts.front() - 1);
    // This source replaces the recording one, so counts keeps its single entry for the check
    // below.
    panel->randomIndex = [](int) { return 0; };
    panel->shuffleTapped();
    EXPECT_EQ(panel->currentIndex(), 0) << "a draw over one texture gives 0";
    LogCapture log;
    // The list's size is one past its last index, the smallest number that is out of range at the
    // top. It is refused and the earlier choice stays.
    panel->selectTexture(counts.front());
    EXPECT_TRUE(log.contains("Invalid index"));
    EXPECT_EQ(panel->currentIndex(), 0);
}

TEST_F(OverlayPanel, TheTextureCoversThePhotoAndIsDecodedOncePerSize)
{
    auto* panel = make();
    int loads = 0;
    // A 4:3 texture, white on its left half.
    panel->textureLoader = [&](const std::string&) {
        ++loads;
        return halves(80, 60);
    };
    panel->chooseTexture(0);
    panel->sliderValueChanged(1);
    // Screening over black gives the texture's own brightness at full strength, so the luma read
    // below shows directly which part of the texture covers a pixel.
    const gpu::Image photo = flatImage(30, 40, {0, 0, 0, 1});
    const Pixels out = render(panel->applyOverlay(photo));
    ASSERT_EQ(out.width, 30);
    ASSERT_EQ(out.height, 40);
    // Covering 30 × 40: scaled to 53 × 40 and centred, so its middle (the white edge) lies at
    // the photo's middle: white left of it, black right, nothing uncovered at the corners.
    EXPECT_GT(out.luma(10, 20), 0.9f);
    EXPECT_GT(out.luma(0, 0), 0.9f);
    EXPECT_LT(out.luma(20, 20), 0.1f);
    EXPECT_LT(out.luma(29, 39), 0.1f);
    EXPECT_EQ(loads, 1);

    panel->applyOverlay(photo);
    EXPECT_EQ(loads, 1) << "the second render of a size decodes nothing";
    EXPECT_EQ(panel->textureDecodes(), 1);
    // The texture is the same but the photo's size differs, so the scaled copy kept for 30 × 40
    // cannot serve and the loader runs again.
    panel->applyOverlay(flatImage(40, 30, {0, 0, 0, 1}));
    EXPECT_EQ(loads, 2) << "another size scales again";

    panel->sliderValueChanged(0.5f);
    // White screened over black at half strength gives about 0.5; the tolerance leaves room for
    // rounding and for the scaling.
    const Pixels half = render(panel->applyOverlay(photo));
    EXPECT_NEAR(half.luma(10, 20), 0.5f, 0.1f) << "screened at half strength";

    // A different texture has to be chosen after the loader is swapped, because the scaled copy of
    // texture 0 is kept and could be used without asking the loader.
    panel->textureLoader = [&](const std::string&) { return QImage(); };
    panel->chooseTexture(1);
    EXPECT_EQ(difference(panel->applyOverlay(photo), photo), 0) << "a missing texture: the input";
}

TEST_F(OverlayPanel, ThumbnailsAreDecodedAtCellSizeOffTheInterfaceThreadAndShown)
{
    // The cache is shared by all panels, so entries left by earlier tests must go before the check
    // that this run fills it.
    Kiplo_OverlaySelectView::thumbnailCache().removeAllObjects();
    const auto names = Kiplo_OverlaySelectView::allTextureNames();
    ASSERT_FALSE(names.empty());
    const QImage thumb = Kiplo_OverlaySelectView_Cell::decodeThumbnail(names[0], QSize(60, 40));
    ASSERT_FALSE(thumb.isNull());
    // Covering means both sides reach the cell and one fits it exactly. An 800 × 600 file scaled
    // for 60 × 40 becomes 60 × 45, which passes.
    EXPECT_TRUE(thumb.width() >= 60 && thumb.height() >= 40 && (thumb.width() == 60 || thumb.height() == 40))
        << "covering the cell, no larger";
    EXPECT_TRUE(Kiplo_OverlaySelectView_Cell::decodeThumbnail("missing.jpg", QSize(60, 40)).isNull());

    auto* panel = make();
    ASSERT_TRUE(showWindow(&window));
    advance(0.31);
    Kiplo_OverlaySelectView_Cell* cell = panel->cellForItem(0);
    ASSERT_NE(cell, nullptr);
    // The decoded image comes back through the main queue, so the queue has to be run in each
    // round while waiting for the worker.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return cell->shownName() == names[0];
    }));
    EXPECT_TRUE(Kiplo_OverlaySelectView::thumbnailCache().object(names[0]).has_value());
    const QSizeF item = panel->itemSize();
    const QSize image = cell->image().size();
    // An item's size may be fractional while an image has whole pixels, hence the tolerance of
    // one.
    EXPECT_TRUE(image.width() >= item.width() - 1 && image.height() >= item.height() - 1) << "it covers the cell";
    EXPECT_TRUE(std::abs(image.width() - item.width()) <= 1 || std::abs(image.height() - item.height()) <= 1)
        << "decoded at the cell's size, not the file's";

    QWidget box;
    auto* missing = new Kiplo_OverlaySelectView_Cell(&box);
    missing->resize(60, 40);
    missing->configure("missing.jpg");
    // The condition is never met on purpose: the wait runs its full 200 ms, giving a late result
    // time to arrive before the cell is checked.
    pumpUntil([&] {
        runMainQueue();
        return false;
    }, std::chrono::milliseconds(200));
    EXPECT_TRUE(missing->shownName().empty()) << "a missing texture leaves the cell empty";
}
