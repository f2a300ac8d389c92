// The portrait picker: the matte of a chosen photo turned as the photo is shown, none for photos
// without one, without an orientation entry or with a damaged matte; the file of a library asset
// by its kind; and the first chosen asset read once the picker has closed.
#include "capture/PortraitPicker.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/PortraitMatteData.h"
#include "platform/Permissions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>

#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytesOf(const QByteArray& data) { return Bytes(data.begin(), data.end()); }

// A 4 × 2 matte, white at its top left corner only.
gpu::PixelBuffer cornerMatte()
{
    // Gray8 takes one byte a pixel, so the first byte of row 0 is the top left pixel. A single
    // marked corner on an oblong picture tells every quarter turn apart.
    gpu::PixelBuffer matte(4, 2, gpu::PixelFormat::Gray8);
    matte.row(0)[0] = 255;
    return matte;
}

// A small JPEG, with an orientation entry when given, with the corner matte when asked.
Bytes portraitJpeg(std::optional<int> exif, bool matte)
{
    // The photo is 8 × 4, twice the matte each way, so a check on size can tell which of the two
    // pictures it was given.
    Bytes jpeg = bytesOf(kiplo::testing::jpegBytes(kiplo::testing::testPicture(8, 4)));
    if (exif)
        jpeg = *media::withExifOrientation(jpeg, *exif);
    if (matte)
        jpeg = *media::withPortraitMatte(jpeg, cornerMatte());
    return jpeg;
}

// Writing under a name used before replaces that file, which lets the loops below reuse one name.
// The file is closed as `f` goes out of scope, so its bytes are written out before the caller
// opens the path.
QString writeFile(const QString& name, const Bytes& bytes)
{
    const QString path = QDir(kiplo::testing::homeDir()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return path;
}

// Where the corner of the matte went: its one white pixel.
QPoint whiteAt(const QImage& image)
{
    // Goes row by row and returns the first bright pixel; further ones would go unnoticed. Without
    // one it gives (-1, -1), which matches no expected corner.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                return {x, y};
    return {-1, -1};
}

} // namespace

TEST(PortraitPickerTest, TheStoredMatteIsTurnedAsThePhotoIsShown)
{
    struct Case {
        int exif;
        QSize size;
        QPoint corner;
    };
    // The corner starts at (0, 0) of a 4 × 2 matte. Orientation 6 is shown a quarter turn
    // clockwise: (x, y) goes to (1 - y, x), so the size is 2 × 4 and the corner at (1, 0).
    // Orientation 3 is a half turn, to (3, 1). Orientation 8 is a quarter turn the other way, (x,
    // y) to (y, 3 - x), so (0, 3).
    for (const Case& c : {Case{1, {4, 2}, {0, 0}}, Case{6, {2, 4}, {1, 0}}, Case{3, {4, 2}, {3, 1}}, Case{8, {2, 4}, {0, 3}}}) {
        const auto matte = PortraitPicker::loadPortraitMatte(writeFile("portrait.jpg", portraitJpeg(c.exif, true)));
        ASSERT_TRUE(matte) << c.exif;
        // The turn is already in the pixels; any other orientation left on the image would have it
        // turned a second time when drawn.
        EXPECT_EQ(matte->orientation(), gpu::ImageOrientation::up) << c.exif;
        EXPECT_EQ(matte->bitmap().size(), c.size) << c.exif;
        EXPECT_EQ(whiteAt(matte->bitmap()), c.corner) << c.exif;
    }
}

TEST(PortraitPickerTest, PhotosWithoutAUsableMatteGiveNoneWithALine)
{
    const Bytes whole = portraitJpeg(6, true);
    struct Case {
        const char* what;
        std::optional<Bytes> bytes; // none: no file at all
        const char* line;
    };
    // Each case spoils one thing, so its line can only name that reason. The cut must keep the
    // JPEG's start and end within the matte's data: if what is written ahead of the matte changes
    // in length, the 60 has to follow.
    const std::vector<Case> cases = {
        {"a photo not taken in portrait mode", portraitJpeg(6, false), "📸 [PortraitPicker] The photo holds no portrait matte"},
        {"no orientation entry", portraitJpeg(std::nullopt, true), "📸 [PortraitPicker] The photo has no orientation entry; no matte"},
        {"not a JPEG", bytesOf(QByteArray("\x89PNG\r\n\x1a\n0000", 12)), "📸 [PortraitPicker] The photo is not a JPEG"},
        {"cut inside the matte", Bytes(whole.begin(), whole.begin() + 60), "📸 [PortraitPicker] The photo's portrait matte is damaged"},
        {"no file", std::nullopt, "📸 [PortraitPicker] The photo cannot be read"},
    };
    for (const auto& c : cases) {
        // A capture for each case, so that a line logged for one cannot answer for the next.
        kiplo::testing::LogCapture log;
        const QString path = c.bytes ? writeFile("photo.jpg", *c.bytes) : QDir(kiplo::testing::homeDir()).filePath("gone.jpg");
        EXPECT_FALSE(PortraitPicker::loadPortraitMatte(path)) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
    }
}

TEST(PortraitPickerTest, TheFileOfALibraryAssetByItsKind)
{
    const QString file = writeFile("asset.jpg", portraitJpeg(1, false));
    struct Case {
        media::AssetMediaType type;
        QString path;
        bool answers;
        std::optional<QString> url;
    };
    const std::vector<Case> cases = {
        {media::AssetMediaType::image, file, true, file},
        {media::AssetMediaType::video, file, true, file},
        {media::AssetMediaType::image, file + ".gone", true, std::nullopt},
        {media::AssetMediaType::audio, file, false, std::nullopt},
        {media::AssetMediaType::unknown, file, false, std::nullopt},
    };
    for (const auto& c : cases) {
        media::Asset asset;
        asset.mediaType = c.type;
        asset.filePath = c.path;
        std::mutex mutex;
        // The outer optional tells whether the callback ran, the inner one what it gave. A missing
        // image file gives an answer that holds no path; audio gives no answer at all.
        std::optional<std::optional<QString>> answer;
        PortraitPicker::requestFileURL(asset, [&](std::optional<QString> url) {
            std::lock_guard lock(mutex);
            answer = url;
        });
        // The callback writes to locals of this pass through references, so its work must have
        // ended before they go. The wait also gives the cases without an answer their meaning:
        // nothing is still on its way.
        DispatchQueue::global(QoS::utility).waitIdle();
        std::lock_guard lock(mutex);
        EXPECT_EQ(answer.has_value(), c.answers) << int(c.type);
        if (answer) {
            EXPECT_EQ(*answer, c.url) << int(c.type);
        }
    }
}

TEST(PortraitPickerTest, TheFirstChosenAssetIsReadOnceThePickerHasClosed)
{
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    const Bytes jpeg = portraitJpeg(6, true);
    std::optional<media::Asset> stored;
    media::PhotoLibrary::shared().addImageData(QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())), {},
                                               [&](std::optional<media::Asset> asset, auto) { stored = asset; });
    // Stops the test here if the library gave no asset, as `stored` is dereferenced below.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return stored.has_value(); }));

    PortraitPicker picker;
    std::vector<std::optional<gpu::PlatformImage>> loaded;
    picker.matteLoaded = [&](std::optional<gpu::PlatformImage> matte) { loaded.push_back(std::move(matte)); };
    // Nothing chosen: nothing read.
    picker.pickerDidClose();
    kiplo::testing::LogCapture log;
    media::PickerResult first{stored->filePath, media::AssetMediaType::image, stored->localIdentifier};
    // This pick has no library identifier and its photo no matte, so reading it in place of the
    // first could not give the matte expected below.
    media::PickerResult second{writeFile("other.jpg", portraitJpeg(1, false)), media::AssetMediaType::image, std::nullopt};
    EXPECT_TRUE(picker.didFinishPicking({first, second}));
    EXPECT_EQ(picker.selectedAssets.size(), 2u);
    picker.pickerDidClose();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !loaded.empty(); }));
    // Two picks and two closes give one answer. One from the close with nothing chosen would come
    // as an extra entry, or stand first without a matte.
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_TRUE(loaded[0]);
    // The 4 × 2 matte turned for orientation 6; the size logged for the photo is that of its
    // stored pixels, before any turn.
    EXPECT_EQ(loaded[0]->bitmap().size(), QSize(2, 4));
    EXPECT_TRUE(log.contains("📸 [PortraitPicker] image size: 8x4"));

    // A first pick outside the library has no asset: the chain ends after the size.
    PortraitPicker outside;
    bool heard = false;
    outside.matteLoaded = [&](std::optional<gpu::PlatformImage>) { heard = true; };
    // The same two picks in reverse: the library asset is there but second, and must not be taken
    // in place of the first.
    outside.didFinishPicking({second, first});
    outside.pickerDidClose();
    // That nothing was heard proves something only once no work is left. The queues are drained
    // one after the other, then the main thread's events, so that work handed on from one to the
    // next is waited for too.
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    DispatchQueue::global(QoS::utility).waitIdle();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(heard);
}
