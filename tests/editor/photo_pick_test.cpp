// A picked photo read for the editor: upright by its orientation tag, a library asset through the
// library, and the files it refuses (before decoding, for a size above the limit).

#include "editor/photo/PickedPhoto.h"
#include "editor_test_support.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// 60 × 40: red on the left half, blue on the right.
QImage twoColours()
{
    QImage image(60, 40, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 30, 40, Qt::red);
    p.fillRect(30, 0, 30, 40, Qt::blue);
    return image;
}

bool reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }

media::PickerResult file(const QString& path) { return {path, media::AssetMediaType::image, std::nullopt}; }

} // namespace

TEST(PickedPhoto, FilesAreReadUprightAndLibraryAssetsThroughTheLibrary)
{
    const QString upright = homeDir() + "/upright.jpg";
    const QString turned = homeDir() + "/turned.jpg";
    ASSERT_TRUE(writeFile(upright, jpegBytes(twoColours())));
    // Orientation 6: shown turned a quarter clockwise, so the red half ends on top.
    ASSERT_TRUE(writeFile(turned, withExifOrientation(jpegBytes(twoColours()), 6)));

    Expected<QImage> a = readPickedPhoto(file(upright), media::PhotoLibrary::shared());
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->size(), QSize(60, 40));
    EXPECT_TRUE(reddish(a->pixel(5, 20)));

    Expected<QImage> b = readPickedPhoto(file(turned), media::PhotoLibrary::shared());
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(b->size(), QSize(40, 60));
    EXPECT_TRUE(reddish(b->pixel(20, 5)));
    EXPECT_FALSE(reddish(b->pixel(20, 55)));

    // The same turned file as an asset of the library, picked by its identifier.
    grantAll();
    media::PhotoLibrary& library = media::PhotoLibrary::shared();
    std::optional<media::Asset> asset;
    library.addImageData(withExifOrientation(jpegBytes(twoColours()), 6), {},
                         [&](std::optional<media::Asset> added, auto) { asset = added; });
    ASSERT_TRUE(pumpUntil([&] { return asset.has_value(); }));
    media::PickerResult pick{"/nowhere/else.jpg", media::AssetMediaType::image, asset->localIdentifier};
    Expected<QImage> c = readPickedPhoto(pick, library);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->size(), QSize(40, 60));
    EXPECT_TRUE(reddish(c->pixel(20, 5)));
}

TEST(PickedPhoto, FilesThatCannotServeAreRefusedWithTheirReason)
{
    const QString text = homeDir() + "/notes.jpg";
    ASSERT_TRUE(writeFile(text, "not a picture at all"));
    const QString huge = homeDir() + "/huge.jpg";
    // 10 000 × 10 001 claimed: one row past 100 megapixels; the pixels are never decoded.
    ASSERT_TRUE(writeFile(huge, withClaimedSize(jpegBytes(twoColours()), QSize(10000, 10001))));
    const struct {
        QString path;
        const char* reason; // empty: read
    } cases[] = {
        {text, "is not an image"},
        {homeDir() + "/missing.jpg", "cannot read"},
        {huge, "is too large: 10000 x 10001"},
        {homeDir(), "cannot read"}, // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Expected<QImage> read = readPickedPhoto(file(c.path), media::PhotoLibrary::shared());
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << read.error().message;
    }
    // The limit itself is allowed; one pixel less refuses the photo.
    const QString small = homeDir() + "/small.jpg";
    ASSERT_TRUE(writeFile(small, jpegBytes(twoColours())));
    EXPECT_TRUE(readPickedPhoto(file(small), media::PhotoLibrary::shared(), 60 * 40));
    EXPECT_FALSE(readPickedPhoto(file(small), media::PhotoLibrary::shared(), 60 * 40 - 1));
}
