// The photo selector's pick: upright by every orientation tag (mirrors undone), a library asset
// read through the library with its properties following the hand-over, a closed picker handing
// over nothing, and files that cannot serve leaving the screen's photo with a notice.
#include "effectview/photo/VideoEditor_ImageSelector.h"

#include "media/library/PhotoLibrary.h"
#include "ui/controls/AlertOverlay.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "../editor/editor_test_support.h"
#include "HostilePhotos.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// JPEG with halved chroma codes units of 16 × 16 pixels, so each block fills units of its own and
// colours do not bleed across the edges.
constexpr int kBlock = 16;
// Listed row by row, three to a row. Each two colours differ by at least 190 in some channel, far
// beyond the tolerance used when comparing.
const QRgb kColours[6] = {qRgb(230, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 230),
                          qRgb(230, 230, 30), qRgb(30, 220, 220), qRgb(240, 240, 240)};

// 3 × 2 blocks, each its own colour: any turn or mirror moves a colour.
QImage blocks(int w, int h, const std::function<QRgb(int, int)>& at)
{
    QImage small(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            small.setPixel(x, y, at(x, y));
    // QImage's default scaling does not blend, so each pixel becomes a plain 16 × 16 block and 3 ×
    // 2 becomes 48 × 32.
    return small.scaled(w * kBlock, h * kBlock);
}

QImage upright() { return blocks(3, 2, [](int x, int y) { return kColours[y * 3 + x]; }); }

// The stored picture a camera writes with tag `t` for the upright one (the tag's display
// transform undone).
QImage storedFor(int t)
{
    // Reads the upright grid. Each case below answers which upright block lies at the stored place
    // (x, y); tags 5 to 8 swap the sides, so their stored picture is 2 × 3.
    const auto u = [](int x, int y) { return kColours[y * 3 + x]; };
    switch (t) {
    case 2: return blocks(3, 2, [&](int x, int y) { return u(2 - x, y); });
    case 3: return blocks(3, 2, [&](int x, int y) { return u(2 - x, 1 - y); });
    case 4: return blocks(3, 2, [&](int x, int y) { return u(x, 1 - y); });
    case 5: return blocks(2, 3, [&](int x, int y) { return u(y, x); });
    // A quarter turn clockwise brings this one upright: stored (0, 0) holds upright (2, 0), the
    // top right block, which is where the turn puts it.
    case 6: return blocks(2, 3, [&](int x, int y) { return u(2 - y, x); });
    case 7: return blocks(2, 3, [&](int x, int y) { return u(2 - y, 1 - x); });
    case 8: return blocks(2, 3, [&](int x, int y) { return u(y, 1 - x); });
    default: return upright();
    }
}

void expectBlocks(const QImage& got, const QImage& want, int tag)
{
    // Stops here on a wrong size, because the loop reads `got` at places taken from `want`.
    ASSERT_EQ(got.size(), want.size()) << "tag " << tag;
    // Samples only block middles, x at 8, 24 and 40 and y at 8 and 24, away from the edges where
    // JPEG loss is strongest.
    for (int y = kBlock / 2; y < want.height(); y += kBlock)
        for (int x = kBlock / 2; x < want.width(); x += kBlock) {
            const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
            EXPECT_NEAR(qRed(g), qRed(w), 24) << "tag " << tag << " at " << x << "," << y;
            EXPECT_NEAR(qGreen(g), qGreen(w), 24) << "tag " << tag << " at " << x << "," << y;
            EXPECT_NEAR(qBlue(g), qBlue(w), 24) << "tag " << tag << " at " << x << "," << y;
        }
}

// A pick known only by its path, without a library identifier, so it brings no asset.
media::PickerResult file(const QString& path) { return {path, media::AssetMediaType::image, std::nullopt}; }

} // namespace

TEST(VideoEditorImageSelector, EveryOrientationTagComesBackUprightAndNotMirrored)
{
    for (int tag = 1; tag <= 8; ++tag) {
        const QString path = homeDir() + QStringLiteral("/tag%1.jpg").arg(tag);
        // The stored picture and its tag cancel each other out, so all eight files must load as
        // the same upright picture.
        ASSERT_TRUE(writeFile(path, withExifOrientation(jpegBytes(storedFor(tag)), tag)));
        auto loaded = VideoEditor_ImageSelector::load(file(path), media::PhotoLibrary::shared());
        ASSERT_TRUE(loaded) << loaded.error().message;
        expectBlocks(loaded->images.original.bitmap(), upright(), tag);
        // The turn is already in the pixels, so the image must say `up`; keeping the tag would
        // have it turned a second time.
        EXPECT_EQ(loaded->images.original.orientation(), gpu::ImageOrientation::up);
        // Also for tags 5 to 8, whose files are stored as 32 × 48.
        EXPECT_EQ(loaded->size, QSize(48, 32));
        EXPECT_FALSE(loaded->asset);
    }
}

// An asset filled directly: the images at once (the preview at 1600), the library's properties
// later with the orientation set to 1.
TEST(VideoEditorImageSelector, AnAssetTakesItsImagesAtOnceAndItsLibraryPropertiesLater)
{
    grantAll();
    std::optional<media::Asset> added;
    media::PhotoLibrary::shared().addImageData(withExifOrientation(jpegBytes(storedFor(6)), 6), {},
                                               [&](std::optional<media::Asset> a, auto) { added = a; });
    // The library answers later through the callback, and the asset is needed for everything that
    // follows.
    ASSERT_TRUE(pumpUntil([&] { return added.has_value(); }));

    const gpu::PlatformImage photo(upright());
    // Shared, as every holder keeps them: the properties come back only to a live asset.
    const auto withAsset = std::make_shared<ImageAsset>(), alone = std::make_shared<ImageAsset>();
    withAsset->setImage(photo, added);
    alone->setImage(photo, std::nullopt);
    for (ImageAsset* a : {withAsset.get(), alone.get()}) {
        ASSERT_TRUE(a->originalImage);
        // The last argument only labels a failure; this photo was handed over upright and had no
        // tag.
        expectBlocks(a->originalImage->bitmap(), upright(), 1);
        ASSERT_TRUE(a->originalRenderImage && a->previewImage);
        EXPECT_EQ(a->originalRenderImage->size().width, photo.bitmap().width());
        EXPECT_EQ(a->previewImage->size().width, 1600) << "preview at a long side of 1600";
        // No event has been pumped since setImage, so properties delivered later cannot have
        // arrived yet.
        EXPECT_EQ(a->exifMeta, ImageAsset::emptyMetadata()) << "no properties yet";
    }
    ASSERT_TRUE(withAsset->asset);
    EXPECT_EQ(withAsset->asset->localIdentifier, added->localIdentifier);
    EXPECT_FALSE(alone->asset);

    ASSERT_TRUE(pumpUntil([&] { return withAsset->exifMeta.root.count(media::prop::Orientation) > 0; }));
    // The library's file carries tag 6, but the images held here are already upright, so the value
    // is set to 1.
    EXPECT_EQ(withAsset->exifMeta.root.at(media::prop::Orientation).toInt(), 1);
}

TEST(VideoEditorImageSelector, ALibraryPickBringsItsAssetAndLaterItsPropertiesWithOrientationOne)
{
    grantAll();
    std::optional<media::Asset> added;
    media::PhotoLibrary::shared().addImageData(withExifOrientation(jpegBytes(storedFor(6)), 6), {},
                                               [&](std::optional<media::Asset> a, auto) { added = a; });
    ASSERT_TRUE(pumpUntil([&] { return added.has_value(); }));

    VideoEditor_ImageSelector selector;
    std::vector<std::shared_ptr<ImageAsset>> got;
    std::optional<media::ImageProperties> atHandOver;
    selector.completion = [&](std::shared_ptr<ImageAsset> a) {
        got.push_back(a);
        // The completion may be handed null. The properties are copied at this moment because the
        // shared asset is filled in later.
        if (a)
            atHandOver = a->exifMeta;
    };
    // No file is expected at this path, so the pictures can come only through the library
    // identifier.
    selector.didFinishPicking({{"/nowhere/else.jpg", media::AssetMediaType::image, added->localIdentifier}});
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    ASSERT_TRUE(got[0]);
    ImageAsset& asset = *got[0];
    ASSERT_TRUE(asset.asset);
    EXPECT_EQ(asset.asset->localIdentifier, added->localIdentifier);
    EXPECT_EQ(*atHandOver, ImageAsset::emptyMetadata()) << "the properties come after the hand-over";
    ASSERT_TRUE(asset.originalImage);
    expectBlocks(asset.originalImage->bitmap(), upright(), 6);
    EXPECT_EQ(asset.previewImage->size().width, 1600) << "preview at a long side of 1600";
    // The stored file is 32 wide; upright it is 48.
    EXPECT_EQ(asset.originalRenderImage->size().width, 48);

    ASSERT_TRUE(pumpUntil([&] { return asset.exifMeta.root.count(media::prop::Orientation) > 0; }));
    EXPECT_EQ(asset.exifMeta.root.at(media::prop::Orientation).toInt(), 1);
    EXPECT_EQ(asset.exifMeta.root.count(""), 0u);
}

TEST(VideoEditorImageSelector, ClosingHandsOverNothingAndBadFilesOnlyShowTheNotice)
{
    QWidget screen;
    ASSERT_TRUE(showWindow(&screen, QSize(844, 390)));
    VideoEditor_ImageSelector selector;
    selector.present(&screen);
    std::vector<std::shared_ptr<ImageAsset>> got;
    selector.completion = [&](std::shared_ptr<ImageAsset> a) { got.push_back(a); };
    // An empty list is what a closed picker gives: the completion is called once, with null. A
    // file that cannot be used does not call it at all, which the end of this test checks.
    selector.didFinishPicking({});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]);
    got.clear();

    const QByteArray good = jpegBytes(upright());
    // Three kinds of failure: bytes that are no picture, a JPEG cut off halfway, and a small file
    // whose header claims 20000 × 20000, or 400 million pixels.
    const struct {
        const char* what;
        QByteArray data;
    } bad[] = {
        {"no image", "just some words"},
        {"truncated", good.left(good.size() / 2)},
        {"above the decode limit", withClaimedSize(good, QSize(20000, 20000))},
    };
    for (const auto& b : bad) {
        const QString path = homeDir() + "/bad.jpg";
        ASSERT_TRUE(writeFile(path, b.data));
        selector.didFinishPicking({file(path)});
        // Loading runs on after the call returns, and the notice is looked for only when it has
        // ended.
        ASSERT_TRUE(pumpUntil([&] { return !selector.isLoading(); })) << b.what;
        AlertOverlay* notice = screen.findChild<AlertOverlay*>();
        ASSERT_NE(notice, nullptr) << b.what;
        EXPECT_EQ(notice->title(), VideoEditor_ImageSelector::kNotice) << b.what;
        // Removed so that the next round's search cannot find this notice and pass because of it.
        delete notice;
    }
    EXPECT_TRUE(got.empty()) << "the screen keeps its photo";
}
