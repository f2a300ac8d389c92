// Saving photos from the camera screen: the album save behind the access check, the photo
// effect editor's save request and closing, the older still-image path with its GPS block and
// the photo delegate that feeds it, and the saved photo's thumbnail opening the photo editor.
#include "camera/ViewController.h"

#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PhotoCaptureDelegate.h"
#include "camera/shutter/PhotoSaving.h"
#include "capture/PhotoLibraryWriter.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "editor/photo/VRX_UI.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/ImageView.h"
#include "media/capture/PhotoOutput.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Permissions.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::captureWorkIdle;
using kiplo::camera::testing::jpegOf;
namespace prop = kiplo::media::prop;

namespace {

// Counts through the library, so the result depends on what the library can list; albumFiles()
// looks at the folder itself and suits the cases without access.
std::size_t albumPhotos()
{
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    return album ? library.fetchAssets(album->localIdentifier).size() : 0;
}

std::size_t galleryRecords()
{
    auto store = GalleryStore::open();
    return store ? (*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<Photo>>{}).size() : 0;
}

// The files of the album's folder (whatever the access allows the library to list).
int albumFiles()
{
    return int(QDir(media::PhotoLibrary::defaultPicturesFolder() + "/KIPLO").entryList(QDir::Files).size());
}

// Photos the writer keeps for a later start.
int keptForLater()
{
    // Only the "*.data" files count, one for each photo kept; anything else in the folder is
    // passed over.
    return int(QDir(capture::PhotoLibraryWriter::shared().pendingFolder()).entryList({"*.data"}, QDir::Files).size());
}


class PhotoSavingTest : public CameraScreenTest {
protected:
    // Waits with the longer limit meant for saving work. It returns false when the time runs out,
    // so callers wrap it in ASSERT_TRUE.
    bool drain(const std::function<bool()>& done) { return kiplo::testing::pumpUntil(done, kiplo::testing::kWorkWait); }
    // The toasts and notices shown on the camera area.
    QStringList toasts()
    {
        // A text notice counts for as long as the object exists, a notice view only while it is
        // not hidden. Tests that reuse the screen therefore have to delete old text notices
        // themselves.
        QStringList texts;
        for (const TextNotice* notice : screen().findChildren<TextNotice*>())
            texts << notice->text();
        for (const NoticeView* notice : screen().findChildren<NoticeView*>())
            if (!notice->isHidden())
                texts << notice->label->text();
        return texts;
    }
};

} // namespace

// Runs one screen through six access states. Each case measures the change in files and kept
// photos from its own starting counts, since the earlier cases leave theirs behind.
TEST_F(PhotoSavingTest, TheAlbumSaveFollowsThePhotoLibraryAccessAndKeepsWhatItCannotWrite)
{
    struct Case {
        int status;
        int answer; // to a request, when the status is not determined
        bool saved;
    };
    // Limited access saves just as full access does. The undetermined status appears twice because
    // the answer to the request, not the status, then decides the result.
    const Case cases[] = {{PermissionStatus::authorized, 0, true},
                          {PermissionStatus::limited, 0, true},
                          {PermissionStatus::restricted, 0, false},
                          {PermissionStatus::denied, 0, false},
                          {PermissionStatus::notDetermined, PermissionStatus::authorized, true},
                          {PermissionStatus::notDetermined, PermissionStatus::denied, false}};
    load();
    int colour = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + ", answer " + std::to_string(c.answer));
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.status);
        Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, c.answer);
        const int before = albumFiles();
        const int keptBefore = keptForLater();
        // Notices of an earlier refused case would still be found by toasts(), so they are deleted
        // and the log is emptied before each save.
        qDeleteAll(screen().findChildren<TextNotice*>());
        log.clear();
        // Empty until the callback runs, which tells "not reported yet" apart from "reported as
        // not saved".
        std::optional<bool> reported;
        // The red part grows by 20 each time, from 20 to 120 over the six cases, so no two cases
        // hand over the same picture.
        screen().savePhotoToAlbum(jpegOf(QColor(colour += 20, 40, 90)), std::nullopt, [&](bool saved) { reported = saved; });
        ASSERT_TRUE(drain([&] { return reported.has_value() && captureWorkIdle(); }));
        EXPECT_EQ(*reported, c.saved);
        EXPECT_EQ(albumFiles(), before + (c.saved ? 1 : 0));
        // Each photo ends in exactly one of two places: the album folder grows by one, or the
        // pending folder does.
        EXPECT_EQ(keptForLater(), keptBefore + (c.saved ? 0 : 1)) << "what the library did not take is kept";
        EXPECT_EQ(toasts(), c.saved ? QStringList{} : QStringList{"Save failed"});
        // The library writer's access check is the only one (asking first when it was never
        // asked: its answer decides above).
        EXPECT_EQ(count("Error occurred while saving photo to photo library: Photo library access denied"), c.saved ? 0 : 1);
        EXPECT_FALSE(log.contains("savePhotoToAlbum:")) << "no check of the screen's own";
    }
}

TEST_F(PhotoSavingTest, TheEditorsResultIsSavedWithTheSaveNoticeAndAFailureSaysSo)
{
    load();
    kiplo::testing::runMainQueue();
    // A working image is put in place first, so that its clearing after the save can be seen
    // further down.
    screen().parts().photoSaving.olderPath.setOutputImage(gpu::PlatformImage(QImage(4, 4, QImage::Format_RGB32)));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    screen().saveImage(gpu::PlatformImage(picture), "edit-7");
    EXPECT_EQ(count("Delegate_Kiplo_Photo_EffectView_saveImage : edit-7"), 1);
    // The two steps straddle the half second: at 0.49 the notice must be absent, at 0.51 it must
    // be there.
    kiplo::testing::advance(0.49);
    EXPECT_FALSE(toasts().contains("Save..")) << "not before half a second";
    kiplo::testing::advance(0.02);
    EXPECT_TRUE(toasts().contains("Save.."));
    ASSERT_TRUE(NoticeView::current());
    EXPECT_EQ(NoticeView::current()->frame().size(), QSizeF(80, 60)) << "the middle size";
    // The notice is centred in its own parent, so the expected centre is worked out from the
    // parent's size and not from the screen's.
    const QSizeF host = NoticeView::current()->parentWidget()->size();
    EXPECT_EQ(NoticeView::current()->frame().center(), QRectF(QPointF(), host).center());
    // This brings the clock to 1.51 seconds, just past one second after the notice was due at 0.5.
    kiplo::testing::advance(1.0);
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(toasts().contains("Save..")) << "gone a second later";
    ASSERT_TRUE(drain([&] { return albumPhotos() == 1 && captureWorkIdle(); }));
    EXPECT_EQ(count("processResultImage convertToData"), 1);
    EXPECT_FALSE(screen().parts().photoSaving.olderPath.outputImage()) << "the working image is cleared";
    EXPECT_FALSE(toasts().contains("Save failed"));

    // An empty image gives no JPEG: nothing saved, and the failure is said.
    screen().saveImage(gpu::PlatformImage(), "edit-8");
    ASSERT_TRUE(drain([&] { return toasts().contains("Save failed"); }));
    kiplo::testing::runMainQueue();
    // Still the one photo of the first save; the empty image has added nothing.
    EXPECT_EQ(albumPhotos(), 1u);
}

TEST_F(PhotoSavingTest, ClosingTheEditorResetsOnlyAStoppedCameraAndFreesTheVolumeKeysASecondLater)
{
    // The editor is closed twice, first over a running camera and then over a stopped one. Only
    // the second closing may reset the camera, while both ask for one location update.
    ASSERT_TRUE(loadWithRunningCamera());
    // With location tagging on, closing the editor is expected to ask for a new position.
    camera_settings::locationTaggingSetting() = true;
    const auto resets = [&] { return count("🔄 [ViewController] resetCamera 호출됨!"); };
    // The editor tells its delegate, then goes through the navigator.
    const auto closeEditor = [&] {
        // The delegate is told before the navigator closes the screen. Both steps belong to one
        // closing, and the counts below check that together they ask for a location only once.
        screen().photoEffectViewDidClose();
        closeAScreenOverTheCamera(QStringLiteral("Kiplo_Photo_EffectView"));
    };

    // Kept to show afterwards that the same camera object is still in use and was not replaced.
    const auto running = screen().videoCamera;
    screen().parts().session.volumeShutterBlock = true;
    log.clear();
    closeEditor();
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 1);
    EXPECT_EQ(resets(), 0);
    // The block must hold at 0.99 seconds and be gone at 1.01, which pins the release to one
    // second after the closing.
    kiplo::testing::advance(0.99);
    EXPECT_TRUE(screen().parts().session.volumeShutterBlock);
    kiplo::testing::advance(0.02);
    EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
    EXPECT_EQ(screen().videoCamera, running);

    screen().parts().session.pauseCamera();
    // The pause does not take effect at once. Closing the editor before the camera has stopped
    // would test the running case again.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
    log.clear();
    closeEditor();
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 1) << "once";
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    screen().videoCamera->stop();
}

TEST_F(PhotoSavingTest, TheGpsBlockHasMagnitudesWithReferencesUtcStampsAndOnlyTheAccuraciesItHas)
{
    // Seoul is a day ahead of UTC late in the evening: the stamps stay in UTC.
    const kiplo::testing::ScopedTimeZone seoul("Asia/Seoul");
    struct Case {
        Location location;
        media::MetadataDictionary expected;
    };
    Location southWest;
    southWest.coordinate = {-33.86, -151.21};
    southWest.altitude = -3;
    southWest.horizontalAccuracy = 6.5;
    southWest.verticalAccuracy = 4;
    southWest.timestamp = 1714951800; // 2024-05-05 23:30:00 UTC, 08:30 on the 6th in Seoul
    // Starts as a copy, so whatever is not set again below carries over; all the fields the cases
    // depend on are set anew.
    Location northEast = southWest;
    northEast.coordinate = {37.5, 127.0};
    northEast.altitude = 38;
    northEast.horizontalAccuracy = -1; // no horizontal accuracy: no "DOP"
    northEast.verticalAccuracy = 0;    // no vertical accuracy: no altitude
    northEast.timestamp = 1714953600; // 2024-05-06 00:00:00 UTC
    // In the first case the altitude of -3 becomes 3.0 with reference 1, which in Exif means below
    // sea level, and -33.86 becomes 33.86 with "S". The second has neither accuracy, so it loses
    // the DOP and both altitude entries.
    const Case cases[] = {
        {southWest,
         {{"Kept", "as it was"},
          {prop::GPSLatitudeRef, "S"},
          {prop::GPSLongitudeRef, "W"},
          {prop::GPSLatitude, 33.86},
          {prop::GPSLongitude, 151.21},
          {prop::GPSDOP, 6.5},
          {prop::GPSAltitude, 3.0},
          {prop::GPSAltitudeRef, 1},
          {prop::GPSDateStamp, "2024:05:05"},
          {prop::GPSTimeStamp, "23:30:00"}}},
        {northEast,
         {{"Kept", "as it was"},
          {prop::GPSLatitudeRef, "N"},
          {prop::GPSLongitudeRef, "E"},
          {prop::GPSLatitude, 37.5},
          {prop::GPSLongitude, 127.0},
          {prop::GPSDateStamp, "2024:05:06"},
          {prop::GPSTimeStamp, "00:00:00"}}},
    };
    for (const Case& c : cases) {
        media::ImageProperties metadata;
        // An entry already in the block has to survive: the position is merged in and does not
        // replace the dictionary.
        metadata.dictionaries[prop::GPSDictionary] = {{"Kept", "as it was"}};
        ViewController::makeImageMetadata(metadata, c.location);
        // The whole dictionary is compared, so an entry that should have been left out fails just
        // as a missing one does.
        EXPECT_EQ(metadata.dictionaries[prop::GPSDictionary], c.expected);
    }

    // A position out of range adds nothing.
    Location wrong = southWest;
    // Latitude ends at 90 degrees, so 91 is refused. The metadata starts with no GPS block here,
    // and not even an empty one may be added.
    wrong.coordinate = {91, 0};
    media::ImageProperties untouched;
    ViewController::makeImageMetadata(untouched, wrong);
    EXPECT_TRUE(untouched.dictionaries.empty());
}

TEST_F(PhotoSavingTest, TheOlderPathOrientsThePhotoByCameraAndDevice)
{
    using O = gpu::ImageOrientation;
    struct Case {
        int position;
        int device;
        std::optional<O> delivered;
    };
    // The same device value turns the photo differently for each position: device 4 gives down at
    // position 2 but up at position 1. An empty result means that the pair names no orientation of
    // its own.
    const Case cases[] = {{2, 3, O::up}, {2, 4, O::down}, {2, 1, std::nullopt}, {2, 5, std::nullopt},
                          {1, 1, O::right}, {1, 2, O::left}, {1, 3, O::up},      {1, 4, O::up},
                          {1, 5, std::nullopt}, {1, 6, std::nullopt}, {1, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(PhotoSaving::deliveredOrientation(c.position, c.device), c.delivered) << c.position << "/" << c.device;
    // The finishing orientation depends on the device value alone, and 3 and 4 share the same
    // result.
    const std::pair<int, std::optional<O>> finishing[] = {{1, O::up},          {2, O::down},         {3, O::left},
                                                          {4, O::left},        {5, std::nullopt},    {0, std::nullopt}};
    for (const auto& [device, orientation] : finishing)
        EXPECT_EQ(PhotoSaving::finishingOrientation(device), orientation) << device;
}

// Feeds the delegate by hand with three photos that must not reach the older path, then takes a
// real one with the running camera. The log is not cleared in between, so the later counts include
// the earlier lines.
TEST_F(PhotoSavingTest, ThePhotoDelegatesPhotoWithItsPreviewEndsInTheGalleryWithItsMetadata)
{
    load();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    camera_settings::locationTaggingSetting() = true;
    Location here;
    here.coordinate = {-33.86, 151.21};
    here.timestamp = 1714949400;
    // The position is set directly, so the GPS block checked below does not depend on a location
    // update arriving.
    LocationUpdateManager::shared().location = here;

    media::CapturePhoto photo;
    photo.pixelBuffer = gpu::PixelBuffer(16, 12, gpu::PixelFormat::BGRA8);
    // The delegate hands its JPEG to the screen's older path.
    const auto toOlderPath = [this](const QByteArray& jpeg, const media::CapturePhoto& p) {
        screen().parts().photoSaving.handleLowPowerBuffer(jpeg, p);
    };
    auto delegate = std::make_shared<PhotoCaptureDelegate>(media::PhotoSettings(), nullptr, nullptr, toOlderPath);
    const auto output = media::PhotoOutput::create();

    // A photo without its preview delivers nothing.
    delegate->didFinishProcessingPhoto(*output, photo, std::nullopt);
    EXPECT_EQ(count("photoOutput handleLowPowerBuffer photoSampleBuffer == nil"), 1);
    // A capture error is only reported; a RAW photo only logged.
    delegate->didFinishProcessingPhoto(*output, photo, media::CaptureError{media::CaptureError::Code::unknown, "lens covered"});
    EXPECT_EQ(count("Error capturing photo: lens covered"), 1);
    media::CapturePhoto raw = photo;
    raw.isRawPhoto = true;
    delegate->didFinishProcessingPhoto(*output, raw, std::nullopt);
    EXPECT_EQ(count("save dng"), 1);
    // None of the three deliveries above may have left a working image behind.
    EXPECT_FALSE(screen().parts().photoSaving.olderPath.outputImage());

    // A real photo with its preview: the JPEG goes down the older path into the gallery.
    media::PhotoSettings settings;
    // Asking for a preview format makes the camera deliver the preview that the delegate needs
    // before it passes the JPEG on.
    settings.previewPhotoFormat = media::PhotoSettings::PreviewFormat{media::pixelformat::BGRA32, 160, 120};
    delegate = std::make_shared<PhotoCaptureDelegate>(settings, nullptr, nullptr, toOlderPath);
    // Read before the capture, so the expected orientation follows the device as it was when the
    // photo was taken.
    const int device = screen().parts().session.deviceOrientation;
    screen().videoCamera->photoOutput->capturePhoto(settings, delegate);
    // The photo must arrive in the gallery and in the album, and the background work must end,
    // before the working image and metadata are examined.
    ASSERT_TRUE(drain([&] { return galleryRecords() == 1 && albumPhotos() == 1 && captureWorkIdle(); }));
    // The count takes in lines that merely contain this text, so the "photoSampleBuffer == nil"
    // line from the first delivery is one of the two.
    EXPECT_EQ(count("photoOutput handleLowPowerBuffer"), 2) << "the photo without its preview, then this one";
    ASSERT_TRUE(delegate->jpegPhotoData);
    const auto working = screen().parts().photoSaving.olderPath.outputImage();
    ASSERT_TRUE(working);
    // Where the camera and device pair gives no orientation, the working image is expected to be
    // up.
    EXPECT_EQ(working->orientation(), PhotoSaving::deliveredOrientation(1, device).value_or(gpu::ImageOrientation::up));
    const media::ImageProperties metadata = screen().parts().photoSaving.olderPath.lastPhotoMetadata();
    ASSERT_TRUE(metadata.dictionary(prop::ExifDictionary));
    EXPECT_TRUE(metadata.dictionary(prop::ExifDictionary)->count(prop::ExifExposureTime));
    ASSERT_TRUE(metadata.dictionary(prop::GPSDictionary));
    EXPECT_EQ(metadata.dictionary(prop::GPSDictionary)->at(prop::GPSLatitudeRef), media::MetadataValue("S"));

    // Location tagging off: no GPS block. The working image cleared meanwhile loses no photo.
    camera_settings::locationTaggingSetting() = false;
    screen().parts().photoSaving.handleLowPowerBuffer(jpegOf(QColor(90, 60, 30)), photo);
    // Cleared straight after the hand-over, while the save may still be under way. The second
    // gallery record shows that the save does not depend on this image staying set.
    screen().parts().photoSaving.olderPath.setOutputImage(std::nullopt);
    ASSERT_TRUE(drain([&] { return galleryRecords() == 2 && captureWorkIdle(); }));
    EXPECT_FALSE(screen().parts().photoSaving.olderPath.lastPhotoMetadata().dictionary(prop::GPSDictionary));

    // Data that does not decode: a line, nothing saved.
    screen().parts().photoSaving.handleLowPowerBuffer(QByteArray("not a photo"), photo);
    EXPECT_TRUE(log.contains("handleLowPowerBuffer: the photo data does not decode; nothing is saved"));
    // Waits for the work to end first; counting at once could miss a record still being written.
    ASSERT_TRUE(drain(captureWorkIdle));
    EXPECT_EQ(galleryRecords(), 2u);
    screen().videoCamera->stop();
}

TEST_F(PhotoSavingTest, TheSavedThumbnailOpensThePhotoEditorAndTheCameraResumesWhenNothingOpens)
{
    load();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    // Collects the size of each image handed to the editor, which shows both how often it was
    // asked for and with which picture.
    std::vector<QSize> opened;
    bool presents = false;
    QWidget editor;
    screen().parts().presenters.photoEditorOn = [&](const gpu::Image& image) -> QWidget* {
        opened.push_back(QSize(int(image.size().width), int(image.size().height)));
        // A null return stands for an editor that could not be presented, which is not the same as
        // having no presenter at all; both are tried below.
        return presents ? &editor : nullptr;
    };

    // No thumbnail yet: nothing.
    screen().parts().photoSaving.touch_savedPhoto();
    // The first touch had no label at all; this label has no pixmap yet, and neither may open
    // anything or pause the camera.
    auto* thumbnail = new QLabel(&screen());
    screen().parts().outlets.savedThumImageView = thumbnail;
    screen().parts().photoSaving.touch_savedPhoto();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(screen().videoCamera->isRunning());

    // Presented: the camera pauses until the editor's closing.
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    thumbnail->setPixmap(pixmap);
    presents = true;
    screen().parts().photoSaving.touch_savedPhoto();
    // Exactly one opening, with the thumbnail's own 40 by 30 size, so the two touches without a
    // picture are shown to have opened nothing.
    EXPECT_EQ(opened, std::vector<QSize>{QSize(40, 30)});
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); }));

    // Nothing presented: the camera resumes at once, or once the pause's stop has ended when the
    // worker had already begun it.
    presents = false;
    log.clear();
    screen().parts().photoSaving.touch_savedPhoto();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        // The resume can come through the main queue, so the queue is run on each round of the
        // wait.
        kiplo::testing::runMainQueue();
        return count("🔄 [ViewController] resetCamera 호출됨!") > 0;
    }));
    // The wait ends at the first reset; this checks that there was no second one.
    EXPECT_EQ(count("🔄 [ViewController] resetCamera 호출됨!"), 1);

    // Without an editor to present: a line, the camera left running.
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    // With no presenter set, the touch must stop before the pause, unlike the case above where the
    // camera pauses first and then resumes.
    screen().parts().presenters.photoEditorOn = nullptr;
    screen().parts().photoSaving.touch_savedPhoto();
    EXPECT_EQ(count("touch_savedPhoto: no photo editor to open yet"), 1);
    // Pending events are handled before the last look, so a pause asked for by mistake has a
    // chance to show.
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(screen().videoCamera->isRunning());
    screen().videoCamera->stop();
}

TEST_F(PhotoSavingTest, TheThumbnailOpensTheRealPhotoEditorWhoseClosingResumesTheCamera)
{
    // The screen is shown in the window here, not just loaded, because the real editor is
    // presented through the window's navigator.
    show();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera && screen().videoCamera->isRunning(); }));
    auto* thumbnail = new QLabel(&screen());
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::darkGreen);
    thumbnail->setPixmap(pixmap);
    screen().parts().outlets.savedThumImageView = thumbnail;

    screen().parts().photoSaving.touch_savedPhoto();
    // The cast gives null when another screen is on top, so the assertion checks the kind of
    // screen as well as its presence.
    auto* editor = qobject_cast<DismissAwareHostingController*>(window().navigator().topScreen());
    ASSERT_NE(editor, nullptr) << "the photo editor is presented";
    // The camera must have stopped before the editor is dismissed, since closing over a running
    // camera resets nothing.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); })) << "the camera pauses";

    // Emptied just before the dismissal, so the single reset counted below belongs to this
    // closing.
    log.clear();
    window().navigator().dismiss(editor);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return count("🔄 [ViewController] resetCamera 호출됨!") == 1; }))
        << "the editor's closing resumes the camera";
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    screen().videoCamera->stop();
}
