// The still capture on the camera screen: a press on the running synthetic camera ends in the
// gallery and the album, a frame taken as a photo goes through the chain turned upright, the
// in-place save fades the screen's overlay, and the normal flow finishes what an earlier run left.
#include "camera/ViewController.h"

#include "camera/manual/CameraModes.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "camera/startup/ScreenStartup.h"
#include "capture/CaptureSettings.h"
#include "capture/PortraitCapture.h"
#include "capture/StillCaptureController.h"
#include "capture/screens/ProcessingMotionView.h"
#include "capture/screens/SavePreview.h"
#include "classic/portrait/PortraitEditView.h"
#include "classic/portrait/PortraitViewController.h"
#include "editor/photo/VRXViewModel.h"
#include "editor/photo/VRX_UI.h"
#include "controls/ShakeDetectionView.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/SystemSound.h"
#include "media/library/PhotoLibrary.h"
#include "platform/HomeLock.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QUuid>
#include <gtest/gtest.h>


#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::captureWorkIdle;
using kiplo::camera::testing::jpegOf;

namespace {

// The store is opened anew on each call. A store that does not open and a fetch that fails both
// give an empty list, so a count of zero does not tell an empty gallery from an unreadable one.
// Wait for a count above zero where the difference matters.
std::vector<std::shared_ptr<Photo>> galleryRecords()
{
    auto store = GalleryStore::open();
    if (!store)
        return {};
    return (*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<Photo>>{});
}

// The album is looked up by title and its assets by local identifier. Without the album the count
// is 0, so a zero holds before the album exists as well as while it is empty.
std::size_t libraryCopies()
{
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    return album ? library.fetchAssets(album->localIdentifier).size() : 0;
}


// The parent folder is made first because QFile creates no directories. The file is closed when it
// goes out of scope, so the bytes are written out by the time the helper returns. A failed open
// ends this helper, not the test that called it.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Adds two steps to the shared camera screen fixture: drain for the work that moves between the
// main queue and the workers, and startCamera for tests that need real frames from the synthetic
// camera.
class StillCaptureTest : public CameraScreenTest {
protected:
    // Runs the main queue on the manual clock and lets the workers go on, until `done` holds.
    bool drain(const std::function<bool()>& done) { return kiplo::testing::pumpUntil(done, kiplo::testing::kWorkWait); }

    // The screen loaded and its camera delivering frames.
    void startCamera()
    {
        // The load queues the start-up flow, so the main queue has to run before the clock is
        // moved. The 0.11 goes a little past the 0.1 seconds after which a reset camera starts.
        load();
        kiplo::testing::runMainQueue();
        kiplo::testing::advance(0.11);
        ASSERT_TRUE(screen().videoCamera);
        // Waits for a delivered frame instead of the running flag, so a press right after this
        // helper meets a camera that has already produced a picture.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->videoDataOutput->deliveredFrameCount() > 0; }));
    }
};

} // namespace

TEST_F(StillCaptureTest, APressOnTheRunningCameraEndsInTheGalleryAndTheAlbumWithAClick)
{
    auto sounds = std::make_shared<media::RecordingSoundSink>();
    // The recording sink goes in before the press; a click played earlier would not be in its
    // count.
    media::SystemSound::setSink(sounds);
    startCamera();
    // The shutter is closed by hand because takePicture is called directly here. Starting from
    // false also makes the later check mean something: the value can be true again only if the
    // capture path reopened it.
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.takePicture();
    // Waits for the record and for idle work together. The record alone could appear while the
    // library copy is still being written, and the count of album copies below is read just once.
    ASSERT_TRUE(drain([&] { return galleryRecords().size() == 1 && captureWorkIdle(); }));
    EXPECT_EQ(libraryCopies(), 1u);
    EXPECT_TRUE(screen().parts().shutter.shutterEnable) << "opened again once the photo was queued";
    EXPECT_EQ(alpha(screen().filterView), 1.0);
    EXPECT_EQ(sounds->count(media::SystemSound::shutterClick()), 1);
    EXPECT_EQ(screen().parts().shutter.stillCapture().pendingRequests(), 0u);
    EXPECT_TRUE(log.contains("📸 [photoOutput] Using CaptureProcessingQueue for background processing"));
    // The resting desktop's photo comes out as the camera's landscape frame.
    const auto records = galleryRecords();
    // The picture is read back from disk under the name the record holds, so this covers the
    // stored file and the link to it, not just an image in memory.
    const QImage saved(ImageFileManager::shared().pathFor(records[0]->imageFileName()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_GT(saved.width(), saved.height());
}

TEST_F(StillCaptureTest, AFrameTakenAsAPhotoGoesThroughTheChainTurnedUpright)
{
    load();
    kiplo::testing::runMainQueue();
    // The orientation is set before the frame arrives, since the turn of the photo follows from
    // it.
    screen().parts().session.deviceOrientation = 1; // held upright
    // The request comes first and the frame second: a single frame is handed over by hand, and the
    // photo has to be made from that one.
    screen().parts().framePath.requestFrameCapture();
    deliver(videoFrame(64, 48));
    ASSERT_TRUE(drain([&] { return galleryRecords().size() == 1 && captureWorkIdle(); }));
    const auto records = galleryRecords();
    const QImage saved(ImageFileManager::shared().pathFor(records[0]->imageFileName()));
    // A quarter turn swaps the sides: the frame goes in as 64 by 48 and the saved file comes out
    // as 48 by 64. A photo that was not turned would still be 64 by 48.
    EXPECT_EQ(saved.size(), QSize(48, 64)) << "a portrait photo";
    EXPECT_TRUE(records[0]->originalFileName()) << "with the frame's original";
    EXPECT_TRUE(log.contains("withFilter == true"));
}

TEST_F(StillCaptureTest, TheInPlaceSaveFadesAShownOverlayAndResetsTheScreenAfterIt)
{
    load();
    kiplo::testing::runMainQueue();
    // A finished photo is handed straight to the saving step, so no camera or shutter press takes
    // part in this test.
    const gpu::PlatformImage photo(QImage(QSize(8, 6), QImage::Format_RGB32));

    // Without an overlay the screen's state is left as it is.
    screen().parts().shutter.shutterEnable = false;
    // Both flags now hold the opposite of what a reset leaves (shutter open, effect running), so
    // an unwanted reset would show in either of them.
    screen().parts().shutter.isPreviewEffectPaused = true;
    screen().parts().shutter.stillCapture().processResultImage(photo);
    // The state is checked after the save has fully ended, so a reset that came late would be
    // caught as well.
    ASSERT_TRUE(drain([&] { return galleryRecords().size() == 1 && captureWorkIdle(); }));
    EXPECT_FALSE(screen().parts().shutter.shutterEnable);
    EXPECT_TRUE(screen().parts().shutter.isPreviewEffectPaused);

    // With one: faded out, the field cleared, then the reset.
    screen().parts().shutter.processingMotionView = ProcessingMotionView::make(screen().filterView);
    // Half transparent on purpose: if the alpha were already 1.0, the check after the reset would
    // pass without any reset.
    setAlpha(screen().filterView, 0.5);
    screen().parts().shutter.stillCapture().processResultImage(photo);
    // The emptied field marks the end of the fade. The three checks after it need no further wait,
    // so the reset has to be done by the time this wait returns.
    ASSERT_TRUE(drain([&] { return !screen().parts().shutter.processingMotionView; }));
    EXPECT_TRUE(screen().parts().shutter.shutterEnable);
    EXPECT_FALSE(screen().parts().shutter.isPreviewEffectPaused);
    EXPECT_EQ(alpha(screen().filterView), 1.0);
    // The second save may still be running when the overlay is gone. Waiting here keeps its work
    // from reaching into the teardown.
    ASSERT_TRUE(drain(captureWorkIdle));
}

TEST_F(StillCaptureTest, TheNormalFlowFinishesWhatAnEarlierRunLeft)
{
    // An earlier run left a photo for the library, a queued capture and an in-place save.
    const QString documents = Paths::documents();
    // A pending library save is a pair of files with the same stem, the photo bytes in .data and
    // its description in .json. An empty JSON object is enough for the description.
    write(QDir(documents).filePath("PendingLibrarySaves/000000000000001-000000-a.data"), jpegOf(Qt::red));
    write(QDir(documents).filePath("PendingLibrarySaves/000000000000001-000000-a.json"), "{}");
    const QString capture = QDir(documents).filePath("PendingCaptures/000000000000001-000000-b");
    // A queued capture is a folder of its own, with the original photo beside a record.json.
    write(QDir(capture).filePath("original.jpg"), jpegOf(Qt::green));
    // The settings text comes from the real class, so the hand-made record keeps its shape when
    // the class changes.
    const std::string settings = CaptureSettings(capture::CaptureChoices{}, std::nullopt, std::nullopt).toJson();
    // The identifier is written without braces, and the settings go in without quotes because they
    // are already a JSON object, not a string.
    write(QDir(capture).filePath("record.json"),
          QByteArray::fromStdString(R"({"id":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()
                                    + R"(","queued":1000,"settings":)" + settings + "}"));
    const QString inPlace = QDir(documents).filePath("PendingInPlaceSaves/000000000000001-000000-c");
    write(QDir(inPlace).filePath("photo.jpg"), jpegOf(Qt::blue));
    // The job has a null record, so the save has no gallery entry to update and adds a new one.
    // With toLibrary set it also makes a library copy.
    write(QDir(inPlace).filePath("job.json"),
          QByteArray::fromStdString(R"({"id":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()
                                    + R"(","kind":"save","withFilter":true,"toLibrary":true,"deviceOrientation":1,"record":null})"));

    // Taken before the load and kept until the test ends, so the whole flow below runs while the
    // lock is held.
    HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    load();
    // Three copies, one from each leftover: the pending library save, the queued capture and the
    // in-place save with toLibrary set.
    ASSERT_TRUE(drain([&] { return libraryCopies() == 3 && captureWorkIdle(); }));
    // One fewer than the library copies, because the pending library save was just a photo for the
    // album and gets no gallery record.
    EXPECT_EQ(galleryRecords().size(), 2u) << "the queued capture and the in-place save";
    // A finished job has to remove its files, or the next start would find and save it again. A
    // folder that no longer exists also lists as empty and passes.
    for (const char* folder : {"PendingLibrarySaves", "PendingCaptures", "PendingInPlaceSaves"})
        EXPECT_TRUE(QDir(QDir(documents).filePath(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << folder;

    // Once per screen: a second run of the flow finds nothing more to do.
    log.clear();
    // The flow puts its work on the main queue, so the log is read after the queue has run. It was
    // cleared just before, which leaves the second run as the one being judged.
    screen().parts().startup.continueNormalAppFlow();
    kiplo::testing::runMainQueue();
    EXPECT_FALSE(log.contains("🔄 [PhotoLibraryWriter] Saving"));
}

TEST_F(StillCaptureTest, ProRawStaysSwitchedOnUntilTheCameraIsReset)
{
    // The camera description has to be in place before startCamera, which builds the camera from
    // it.
    kiplo::camera::testing::CameraEnv cameras("back,proraw");
    // Output mode 0 is the RAW choice; it makes takePicture set isRowMode further down.
    UserDefaults::standard().set("key_option_outputMode", Value(0));
    startCamera();
    // Kept to tell this output from the one the camera has after the reset.
    const auto output = screen().videoCamera->photoOutput;
    // Off although the RAW mode is already chosen: it is the press that switches it on, not the
    // camera's set-up.
    EXPECT_FALSE(output->isAppleProRAWEnabled());
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.takePicture();
    // Read right after the call with no wait between, so both switches have to be made before
    // takePicture returns.
    EXPECT_TRUE(screen().parts().shutter.isRowMode);
    EXPECT_TRUE(output->isAppleProRAWEnabled());
    // One press gives two album copies but a single gallery record, so the two counts differ by
    // one here.
    ASSERT_TRUE(drain([&] { return libraryCopies() == 2 && galleryRecords().size() == 1 && captureWorkIdle(); }))
        << "the DNG and the styled photo";
    // A capture delegate has to live until its photo has arrived and be let go afterwards. A count
    // above zero at this point would mean that delegates pile up with each press.
    EXPECT_EQ(screen().parts().shutter.stillCapture().captureDelegateCount(), 0u);
    EXPECT_TRUE(output->isAppleProRAWEnabled()) << "kept for the next shot";

    // The new camera exists as soon as the reset returns, though it starts later. That is why its
    // output can be looked at without moving the clock.
    screen().parts().cameraReset.resetCamera();
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_NE(screen().videoCamera->photoOutput, output);
    EXPECT_FALSE(screen().videoCamera->photoOutput->isAppleProRAWEnabled()) << "a new session wrapper starts without it";
    screen().videoCamera->stop();
}

TEST_F(StillCaptureTest, InPortraitModeTheShutterOpensTheEditorWhoseSaveTakesTheStillCapturesPath)
{
    kiplo::camera::testing::CameraEnv cameras("back,depth");
    // The settings are written before show(), because the screen settles on depth mode and makes
    // its portrait capture object while it comes up.
    UserDefaults::standard().set("key_depthDataEnable", Value(true));
    UserDefaults::standard().set("lastSelectedCameraButton", Value("backCamera"));
    UserDefaults::standard().set("key_option_outputMode", Value(0)); // depth mode wins over RAW
    show();
    kiplo::testing::runMainQueue();
    ASSERT_TRUE(screen().isDepthModeOn());
    ASSERT_TRUE(screen().parts().shutter.portraitCapture);
    // The camera pointer is tested first because the camera may not have been made yet on the
    // early polls.
    ASSERT_TRUE(drain([&] { return screen().videoCamera && screen().videoCamera->isRunning(); }));
    ASSERT_TRUE(screen().outlets().mode_image && screen().outlets().saveNotiBtn);
    // Both alphas start at the opposite of what the capture must leave, so the checks for 1 and 0
    // below cannot pass by themselves.
    setAlpha(screen().outlets().mode_image, 0);
    setAlpha(screen().outlets().saveNotiBtn, 1);
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.takePicture();
    // The same output mode sets this flag in the ProRAW test. Here it stays false, since the depth
    // mode is looked at first.
    EXPECT_FALSE(screen().parts().shutter.isRowMode);
    // A QPointer becomes null when its widget is deleted, so the pointer stays usable in the waits
    // after the editor closes.
    QPointer<PortraitViewController> editor;
    ASSERT_TRUE(drain([&] {
        editor = qobject_cast<PortraitViewController*>(window().navigator().topScreen());
        return editor != nullptr;
    }));
    EXPECT_EQ(window().navigator().nameOf(editor), "PortraitViewController");
    ASSERT_TRUE(editor->originImage && editor->maskImage);
    const QSize photo = editor->originImage->pixelSize();
    // Compares the two aspect ratios by cross-multiplying, without division or rounding. For a 48
    // by 64 photo a 24 by 32 matte gives 24*64 = 32*48 = 1536, while an unturned 32 by 24 matte
    // gives 2048 against 1152 and fails.
    EXPECT_EQ(editor->maskImage->pixelWidth() * photo.height(), editor->maskImage->pixelHeight() * photo.width())
        << "the matte turned as the photo";
    ASSERT_TRUE(capture::lastPortraitPhotoData());
    ASSERT_TRUE(editor->shot) << "the shot the editor keeps";
    // The bytes are compared, so the editor must keep the captured data as it came and not a newly
    // encoded copy.
    EXPECT_EQ(editor->shot->data, *capture::lastPortraitPhotoData());
    EXPECT_EQ(alpha(screen().outlets().mode_image), 1) << "the mode indicator is back";
    EXPECT_EQ(alpha(screen().outlets().saveNotiBtn), 0);
    ASSERT_TRUE(drain(captureWorkIdle));
    EXPECT_EQ(libraryCopies(), 0u) << "the editor saves it, not the shutter";

    // The photo reaches the panel; Save takes the still capture's chain into the gallery and the
    // album, and says so once the library holds it.
    kiplo::testing::advance(PortraitViewController::kHandOverDelay);
    // Save is clicked once the panel has asked for a preview, which shows that the photo has
    // reached it.
    ASSERT_TRUE(drain([&] { return editor->editView && editor->editView->previewsRequested() > 0; }));
    bool answered = false;
    // Set before the click so the answer cannot be missed. It writes to a local variable by
    // reference, and the wait below keeps that variable alive until the answer is in.
    editor->editView->saveAnswered = [&](const PortraitSaveOutcome& outcome) {
        EXPECT_EQ(outcome.kind, PortraitSaveOutcome::Kind::saved) << outcome.reason;
        answered = true;
    };
    editor->saveButton->click();
    ASSERT_TRUE(drain([&] { return answered && captureWorkIdle(); }));
    EXPECT_EQ(editor->editView->noticeText(), "SAVE COMPLEATE");
    EXPECT_EQ(galleryRecords().size(), 1u);
    // The album was empty before Save, so this one copy comes from the editor.
    EXPECT_EQ(libraryCopies(), 1u);

    // The editor covers the camera with its render on the window.
    const QImage shot = kiplo::testing::paintedWindow(&window());
    // The wrapper's geometry is relative to its parent. Adding the editor's place in the window
    // gives the rectangle in the coordinates of the painted window.
    const QRect picture = editor->editView->mainWrapper->geometry().translated(editor->mapTo(&window(), QPoint(0, 0)));
    // A picture area left black would have a luma near 0, so a small threshold is enough to tell
    // that something was drawn.
    EXPECT_GT(kiplo::testing::meanColor(shot, picture).luma(), 5) << "the render is painted";
    editor->closeButton->click();
    ASSERT_TRUE(drain([&] { return window().navigator().topScreen() != editor; }));
    screen().videoCamera->stop();
}

TEST_F(StillCaptureTest, ASavePreviewThatCannotOpenLeavesTheCameraRunning)
{
    startCamera();
    // Nothing can show the preview: the pause's stop, still queued when the preview gives up,
    // must not leave the camera stopped.
    Navigator* navigator = Navigator::main();
    // The real navigator is put back before the first check, so a failing check cannot leave the
    // following tests without one.
    Navigator::setMain(nullptr);
    const gpu::PlatformImage photo(QImage(QSize(8, 6), QImage::Format_RGB32));
    // While the hold lasts, the stop stays in the queue and the preview gives up before it.
    // Without the hold the stop might run first and the order under test would not occur.
    kiplo::camera::testing::GlobalQueueHold hold; // the stop waits behind it
    const bool shown = screen().parts().shutter.stillCapture().openSavePreview(std::nullopt, photo, {});
    hold.release();
    Navigator::setMain(navigator);
    EXPECT_FALSE(shown);
    // No preview is left to free the volume keys by closing, so the failed opening has to do it
    // itself.
    EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
    bool settled = false;
    // A camera looked at before the pending stop is dealt with could still be running and stop a
    // moment later. The check therefore waits until settle has answered.
    screen().parts().session.pendingStops->settle([&] { settled = true; });
    ASSERT_TRUE(drain([&] { return settled; }));
    // Called off before it began, or waited for and the camera reset.
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.11); // a reset camera starts a moment later
    EXPECT_TRUE(drain([&] { return screen().videoCamera && screen().videoCamera->isRunning(); }));
    ASSERT_TRUE(drain(captureWorkIdle));
    if (screen().videoCamera)
        screen().videoCamera->stop();
}

TEST_F(StillCaptureTest, TheSavePreviewsEditOpensThePhotoEditorOnTheProcessedPhotoHostedDirectly)
{
    startCamera();
    int disappeared = 0;
    // Declared after the counter its handler writes to, so it is destroyed before the counter is.
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear", [&](const Notification&) { ++disappeared; });
    QImage shot(QSize(64, 48), QImage::Format_RGB32);
    shot.fill(qRgb(200, 40, 40));
    ASSERT_TRUE(screen().parts().shutter.stillCapture().openSavePreview(std::nullopt, gpu::PlatformImage(shot), {}));
    SavePreview* preview = nullptr;
    ASSERT_TRUE(drain([&] { return (preview = qobject_cast<SavePreview*>(window().navigator().topScreen())); }));
    // The preview's pause of the camera has settled.
    bool settled = false;
    screen().parts().session.pendingStops->settle([&] { settled = true; });
    ASSERT_TRUE(drain([&] { return settled; }));
    ASSERT_TRUE(drain(captureWorkIdle));
    kiplo::testing::runMainQueue();
    // The state is noted, not assumed, and compared at the end: what matters is that opening and
    // closing the editor does not change it.
    const bool runningUnderPreview = screen().videoCamera->isRunning();
    preview->edit();
    auto* editor = qobject_cast<VRX_UI*>(preview->editor());
    ASSERT_NE(editor, nullptr) << "the photo editor, not a stand-in";
    ASSERT_TRUE(editor->viewModel().originalImage.value());
    EXPECT_EQ(editor->viewModel().originalImage.value()->width(), 64);
    EXPECT_EQ(editor->viewModel().originalImage.value()->height(), 48);
    EXPECT_EQ(window().navigator().topScreen(), editor) << "hosted directly, over the preview";

    // The close function is copied out of the editor because it is called again after that editor
    // has closed, when the editor itself may no longer be there to ask.
    const std::function<void()> closeFirst = editor->dismiss;
    closeFirst();
    ASSERT_TRUE(drain([&] { return !preview->showingEditView(); }));
    EXPECT_EQ(window().navigator().topScreen(), preview);
    // A second close of the same editor tells the preview nothing: a new editor stays open.
    preview->edit();
    ASSERT_TRUE(preview->showingEditView());
    // This is the first editor's close, called while the second editor is open. The queue is run
    // afterwards so that a delayed effect would show too.
    closeFirst();
    kiplo::testing::runMainQueue();
    EXPECT_TRUE(preview->showingEditView());
    qobject_cast<VRX_UI*>(preview->editor())->dismiss();
    ASSERT_TRUE(drain([&] { return !preview->showingEditView(); }));
    kiplo::testing::runMainQueue();
    // Two editors have closed by now, and neither close posted the notification.
    EXPECT_EQ(disappeared, 0);
    EXPECT_EQ(screen().videoCamera->isRunning(), runningUnderPreview) << "the editor's close resumes nothing";
    window().navigator().dismiss(preview);
    ASSERT_TRUE(drain(captureWorkIdle));
    if (screen().videoCamera)
        screen().videoCamera->stop();
}

TEST_F(StillCaptureTest, TheLevelGuideShowsOnlyWhileALongExposureRuns)
{
    startCamera();
    // Mode 2 with a length of 0.5 seconds makes the press a long exposure, which is what brings up
    // the level guide.
    screen().parts().cameraModes.cameraMode = 2;
    screen().parts().cameraModes.liveCaptuerTime = 0.5;
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.takePicture();
    // The guide is there when takePicture returns, with no wait between.
    ASSERT_TRUE(screen().parts().cameraModes.shakeView);
    EXPECT_EQ(screen().parts().cameraModes.shakeView->parentWidget(), screen().filterView) << "over the preview";
    // The exposure ends at its length, or with the camera's first frame when none came by then.
    kiplo::testing::advance(0.5);
    EXPECT_TRUE(drain([&] { return !screen().parts().cameraModes.shakeView; })) << "taken away when the exposure ends";
    // An emptied field does not prove that the widget is gone, so the preview's children are
    // searched as well.
    EXPECT_TRUE(screen().filterView->findChildren<ShakeDetectionView*>().isEmpty());
    ASSERT_TRUE(drain(captureWorkIdle));
    screen().videoCamera->stop();
}
