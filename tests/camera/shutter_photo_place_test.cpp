// Where and when a photo of the camera was taken, as its gallery record and its album file keep
// it: with location tagging on, the position (no altitude without a vertical reading) in both;
// with it off, in neither. The album file holds its date and place and nothing of the camera.
#include "camera/ViewController.h"

#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "capture/StillCaptureController.h"
#include "gallery/store/GalleryStore.h"
#include "media/capture/CaptureOutputs.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/LocationProvider.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <string>

#include "ScopedEnv.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::captureWorkIdle;

namespace {

// Asks for the store and a fresh context on each call, so takePhoto can poll it while the photo is
// being written. A store that does not open and a fetch that fails both read as "no records yet",
// and the wait goes on.
std::vector<std::shared_ptr<Photo>> galleryRecords()
{
    auto store = GalleryStore::open();
    if (!store)
        return {};
    return (*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<Photo>>{});
}

// Gives an empty list while there is no album, so the wait in takePhoto can run before the first
// save has made one.
std::vector<media::Asset> albumAssets()
{
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    return album ? library.fetchAssets(album->localIdentifier) : std::vector<media::Asset>{};
}

class PhotoPlaceTest : public CameraScreenTest {
protected:
    // One photo with "key_location" as given, the position configured and granted (as the
    // start grants it); the record and the album's asset once both are written.
    void takePhoto(bool tagging)
    {
        // The setting and the permission come before load(), so the screen starts with both
        // already decided.
        UserDefaults::standard().set("key_location", Value(tagging));
        LocationProvider::shared().requestWhenInUseAuthorization();
        load();
        kiplo::testing::runMainQueue();
        kiplo::testing::advance(0.11);
        ASSERT_TRUE(screen().videoCamera);
        // A delivered frame shows that the camera is really running before the shutter is pressed.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->videoDataOutput->deliveredFrameCount() > 0; }));
        pressed = QDateTime::currentDateTime();
        screen().parts().shutter.shutterEnable = false;
        screen().parts().shutter.takePicture();
        ASSERT_TRUE(kiplo::testing::pumpUntil(
            [&] {
                kiplo::testing::runMainQueue();
                // Both counts must be exactly one, so each test has to start with an empty gallery
                // and album; a second record would let the wait run out. The idle check keeps the
                // camera from being stopped under work still going on.
                return galleryRecords().size() == 1 && albumAssets().size() == 1 && captureWorkIdle();
            },
            kiplo::testing::kWorkWait));
        screen().videoCamera->stop();
    }

    // Signed degrees, latitude first: the tests expect -33.8688 back as 33.8688 with "S" and
    // 151.2093 with "E". No altitude is given, which is why the file must have none.
    kiplo::testing::ScopedEnv position{"KIPLO_LOCATION", "-33.8688,151.2093"};
    kiplo::testing::ScopedEnv formats{"KIPLO_SYNTHETIC_FORMATS", "640x480@15-30"};
    QDateTime pressed;
};

} // namespace

TEST_F(PhotoPlaceTest, WithLocationTaggingOnTheRecordAndTheAlbumFileCarryThePosition)
{
    takePhoto(true);
    const auto record = galleryRecords().front()->exifDictionary();
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->count("{GPS}")) << "the gallery record";

    const media::Asset asset = albumAssets().front();
    ASSERT_TRUE(asset.location) << "the library asset";
    // The library's asset keeps the sign of the latitude; only the file splits it into a magnitude
    // and a letter.
    EXPECT_NEAR(asset.location->coordinate.latitude, -33.8688, 1e-6);

    // The album file read back: its date, its place, upright, and nothing else.
    const auto file = media::ImageMetadata::read(asset.filePath);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->root.at(media::prop::Orientation).toInt(), 1);
    const media::MetadataDictionary* exif = file->dictionary(media::prop::ExifDictionary);
    ASSERT_TRUE(exif);
    // Exif writes dates with colons and no zone, so the text is read as local time, like
    // `pressed`. A missing date becomes an empty string, which parses to an invalid date and fails
    // the next check.
    const auto taken = QDateTime::fromString(
        QString::fromStdString(exif->at(media::prop::ExifDateTimeOriginal).toString().value_or("")), "yyyy:MM:dd HH:mm:ss");
    ASSERT_TRUE(taken.isValid());
    EXPECT_LE(std::abs(taken.secsTo(pressed)), 60) << "the moment of the photo";
    EXPECT_TRUE(exif->count("OffsetTimeOriginal"));
    // The two entries are the original date and its offset, both checked above; any further Exif
    // entry fails here.
    EXPECT_EQ(exif->size(), 2u) << "no camera facts in the album file";
    const media::MetadataDictionary* tiff = file->dictionary(media::prop::TIFFDictionary);
    // A TIFF block may be absent, or hold the orientation alone.
    EXPECT_TRUE(!tiff || (tiff->size() == 1 && tiff->count(media::prop::TIFFOrientation))) << "no camera";
    EXPECT_FALSE(file->dictionary(media::prop::FilmRollCustomData));
    const media::MetadataDictionary* gps = file->dictionary(media::prop::GPSDictionary);
    ASSERT_TRUE(gps);
    // An unreadable value falls back to 0, far outside the tolerance, so it fails instead of
    // passing unnoticed.
    EXPECT_NEAR(gps->at(media::prop::GPSLatitude).toDouble().value_or(0), 33.8688, 1e-4);
    EXPECT_EQ(gps->at(media::prop::GPSLatitudeRef).toString(), "S");
    EXPECT_NEAR(gps->at(media::prop::GPSLongitude).toDouble().value_or(0), 151.2093, 1e-4);
    EXPECT_EQ(gps->at(media::prop::GPSLongitudeRef).toString(), "E");
    EXPECT_FALSE(gps->count(media::prop::GPSAltitude)) << "the position has no vertical reading";
}

TEST_F(PhotoPlaceTest, WithLocationTaggingOffNeitherCarriesIt)
{
    // The position is still configured and granted here, so its absence below comes from the
    // setting alone.
    takePhoto(false);
    const auto record = galleryRecords().front()->exifDictionary();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->count("{GPS}"));
    const media::Asset asset = albumAssets().front();
    EXPECT_FALSE(asset.location);
    const auto file = media::ImageMetadata::read(asset.filePath);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->dictionary(media::prop::GPSDictionary));
    EXPECT_TRUE(file->dictionary(media::prop::ExifDictionary)) << "the date all the same";
}
