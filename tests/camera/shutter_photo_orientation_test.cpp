// Each road of a photo, from the shutter of the running synthetic camera to the file in the
// album, at both camera positions: the saved picture is the scene upright, as the preview shows
// it, mirrored only when the selfie flip asks for it (front camera). A RAW shot's DNG, developed
// and turned by its own orientation, shows what its photo shows; a portrait shot's file and its
// editor's SAVE follow the flip likewise.
#include "camera/ViewController.h"

#include "camera/manual/CameraModes.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "capture/PortraitCapture.h"
#include "capture/StillCaptureController.h"
#include "classic/portrait/PortraitEditView.h"
#include "classic/portrait/PortraitViewController.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImage.h"
#include "media/capture/Dng.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/SyntheticCamera.h"
#include "media/library/PhotoLibrary.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QImage>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::captureWorkIdle;

namespace {

constexpr QSize kThumb(32, 24);

// A small grey copy, each pixel a float, mean 0 and spread 1: how a picture is laid out, whatever
// the film look did to its colours.
std::vector<double> layout(const QImage& picture)
{
    const QImage small = picture.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(kThumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<double> v;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            v.push_back(qGray(small.pixel(x, y)));
    double mean = 0, spread = 0;
    for (double p : v)
        mean += p;
    mean /= double(v.size());
    for (double p : v)
        spread += (p - mean) * (p - mean);
    spread = std::sqrt(spread / double(v.size())) + 1e-9;
    for (double& p : v)
        p = (p - mean) / spread;
    return v;
}

double likeness(const QImage& a, const QImage& b)
{
    const auto x = layout(a), y = layout(b);
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * y[i];
    return sum / double(x.size());
}

enum class Seen { upright, mirrored, upsideDown, upsideDownMirrored };

const char* describe(Seen s)
{
    switch (s) {
    case Seen::upright: return "upright";
    case Seen::mirrored: return "mirrored";
    case Seen::upsideDown: return "upside down";
    case Seen::upsideDownMirrored: return "upside down and mirrored";
    }
    return "";
}

// How `saved` shows `scene`: the closest of the four ways a landscape picture can be laid.
Seen howSeen(const QImage& saved, const QImage& scene)
{
    const std::pair<Seen, QImage> ways[] = {{Seen::upright, scene},
                                            {Seen::mirrored, scene.mirrored(true, false)},
                                            {Seen::upsideDown, scene.mirrored(true, true)},
                                            {Seen::upsideDownMirrored, scene.mirrored(false, true)}};
    Seen best = Seen::upright;
    double bestLikeness = -2;
    for (const auto& [way, picture] : ways)
        if (const double l = likeness(saved, picture); l > bestLikeness) {
            bestLikeness = l;
            best = way;
        }
    return best;
}

QImage sceneAt(media::DevicePosition position)
{
    const gpu::PixelBuffer frame = media::SyntheticCamera::renderScene({640, 480}, position);
    return QImage(frame.data(), frame.width(), frame.height(), int(frame.stride()), QImage::Format_ARGB32).copy();
}

// The album's files of one kind (JPEGs unless told), newest first.
std::vector<QString> albumPhotos(const QString& suffix = "jpg")
{
    auto& library = media::PhotoLibrary::shared();
    std::vector<QString> out;
    if (const auto album = library.fetchAlbum("KIPLO"))
        for (const media::Asset& asset : library.fetchAssets(album->localIdentifier))
            if (QFileInfo(asset.filePath).suffix() == suffix)
                out.push_back(asset.filePath);
    return out;
}

// A DNG developed and turned upright by its orientation tag, as a DNG viewer shows it.
struct DevelopedDng {
    int orientation = 0;
    QImage upright;
};
std::optional<DevelopedDng> develop(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto dng = media::decodeDng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!dng)
        return std::nullopt;
    const gpu::PixelBuffer& px = dng->image;
    const QImage pixels = QImage(px.data(), px.width(), px.height(), int(px.stride()), QImage::Format_ARGB32).copy();
    const auto tag = gpu::orientationFromExif(dng->info.orientation);
    if (!tag)
        return std::nullopt;
    return DevelopedDng{dng->info.orientation, gpu::PlatformImage(pixels, 1, *tag).uprightBitmap()};
}

struct Road {
    const char* name;
    const char* caps;
    int outputMode;
    int cameraMode;
};

const Road kRoads[] = {
    {"queue", "front,back", 1, 0},
    {"RAW", "front,back,raw", 0, 0},
    {"long exposure", "front,back", 1, 2},
};

struct Shot {
    Road road;
    media::DevicePosition position;
    bool selfieFlip;
    Seen expected;
};

std::string shotName(const ::testing::TestParamInfo<Shot>& info)
{
    std::string name = std::string(info.param.road.name) + (info.param.selfieFlip ? "_flip" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<Shot> shots(media::DevicePosition position, std::initializer_list<std::pair<bool, Seen>> flips)
{
    std::vector<Shot> out;
    for (const Road& road : kRoads)
        for (const auto& [flip, seen] : flips)
            out.push_back({road, position, flip, seen});
    return out;
}

class PhotoShotTest : public CameraScreenTest {
protected:
    // The screen on its camera, delivering frames.
    bool startCamera()
    {
        load();
        kiplo::testing::runMainQueue();
        kiplo::testing::advance(0.11);
        return screen().videoCamera && kiplo::testing::pumpUntil([&] { return frames() > 1; });
    }
    int frames() { return int(screen().videoCamera->videoDataOutput->deliveredFrameCount()); }

    // Small photos: the roads' work stays short.
    kiplo::testing::ScopedEnv formats{"KIPLO_SYNTHETIC_FORMATS", "640x480@15-30"};

    // Takes one photo on `road` and returns the album's new JPEG.
    QImage takePhoto(const Road& road)
    {
        UserDefaults::standard().set("key_option_outputMode", Value(road.outputMode));
        if (!startCamera())
            return {};
        const std::size_t before = albumPhotos().size();
        screen().parts().cameraModes.cameraMode = road.cameraMode;
        screen().parts().cameraModes.liveCaptuerTime = 0.5;
        screen().parts().shutter.shutterEnable = false;
        screen().parts().shutter.takePicture();
        if (road.cameraMode == 2) {
            // A few frames into the exposure, then its end.
            const int start = frames();
            if (!kiplo::testing::pumpUntil([&] { return frames() >= start + 3; }))
                return {};
            kiplo::testing::advance(0.5);
        }
        const bool saved = kiplo::testing::pumpUntil(
            [&] {
                kiplo::testing::runMainQueue();
                return albumPhotos().size() > before && screen().parts().shutter.stillCapture().pendingRequests() == 0
                       && captureWorkIdle();
            },
            kiplo::testing::kWorkWait);
        screen().videoCamera->stop();
        return saved ? QImage(albumPhotos().front()) : QImage();
    }

    // Picks the camera and the selfie flip as the settings screen leaves them.
    static void choose(media::DevicePosition position, bool selfieFlip)
    {
        UserDefaults::standard().set("lastSelectedCameraButton",
                                     Value(position == media::DevicePosition::front ? "frontCamera" : "backCamera"));
        UserDefaults::standard().set("key_selfieFlip", Value(selfieFlip ? 1 : 0));
    }
};

class PhotoOrientationTest : public PhotoShotTest, public ::testing::WithParamInterface<Shot> {};

// A RAW shot on the Bayer or the ProRAW branch, and the orientation its DNG says.
struct DngShot {
    Road road;
    media::DevicePosition position;
    bool selfieFlip;
    Seen expected;
    int orientation;
};

class DngOrientationTest : public PhotoShotTest, public ::testing::WithParamInterface<DngShot> {};

std::string dngShotName(const ::testing::TestParamInfo<DngShot>& info)
{
    const DngShot& s = info.param;
    std::string name = std::string(s.road.name) + (s.position == media::DevicePosition::front ? "_front" : "_back")
                     + (s.selfieFlip ? "_flip" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

// Through the photo callback and each road into the album file.
TEST_P(PhotoOrientationTest, TheAlbumFileShowsTheSceneAsThePreviewDoes)
{
    const Shot& shot = GetParam();
    CameraEnv cameras(shot.road.caps);
    choose(shot.position, shot.selfieFlip);
    const QImage saved = takePhoto(shot.road);
    ASSERT_FALSE(saved.isNull()) << "no photo in the album";
    EXPECT_GT(saved.width(), saved.height()) << "the resting desktop's landscape";
    EXPECT_STREQ(describe(howSeen(saved, sceneAt(shot.position))), describe(shot.expected));
}

INSTANTIATE_TEST_SUITE_P(BackCamera, PhotoOrientationTest,
                         ::testing::ValuesIn(shots(media::DevicePosition::back, {{true, Seen::upright}})), shotName);
// Mirrored only by the selfie flip: the preview's mirror is not the photo's.
INSTANTIATE_TEST_SUITE_P(FrontCamera, PhotoOrientationTest,
                         ::testing::ValuesIn(shots(media::DevicePosition::front,
                                                   {{false, Seen::upright}, {true, Seen::mirrored}})),
                         shotName);

// The resting desktop holds the camera in landscape: the DNG of the back camera is upright as
// stored, the front camera's is stored half turned (its sensor faces the other way) and says so,
// mirrored too when the selfie flip mirrors its photo.
TEST_P(DngOrientationTest, ARawShotsDngShowsTheSceneAsItsPhotoDoes)
{
    const DngShot& shot = GetParam();
    CameraEnv cameras(shot.road.caps);
    choose(shot.position, shot.selfieFlip);
    const std::size_t before = albumPhotos("dng").size();
    const QImage photo = takePhoto(shot.road);
    ASSERT_FALSE(photo.isNull()) << "no photo in the album";
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        kiplo::testing::runMainQueue();
        return albumPhotos("dng").size() > before && captureWorkIdle();
    }, kiplo::testing::kWorkWait)) << "no DNG in the album";
    const auto dng = develop(albumPhotos("dng").front());
    ASSERT_TRUE(dng) << "the DNG does not read back";
    EXPECT_EQ(dng->orientation, shot.orientation);
    EXPECT_GT(dng->upright.width(), dng->upright.height()) << "the resting desktop's landscape";
    const QImage scene = sceneAt(shot.position);
    EXPECT_STREQ(describe(howSeen(dng->upright, scene)), describe(shot.expected));
    EXPECT_STREQ(describe(howSeen(photo, scene)), describe(shot.expected)) << "the DNG's photo";
}

const Road kBayerRaw{"RAW", "front,back,raw", 0, 0};
const Road kProRaw{"ProRAW", "front,back,proraw", 0, 0};
INSTANTIATE_TEST_SUITE_P(
    RawShots, DngOrientationTest,
    ::testing::Values(DngShot{kBayerRaw, media::DevicePosition::back, true, Seen::upright, 1},
                      DngShot{kBayerRaw, media::DevicePosition::front, false, Seen::upright, 3},
                      DngShot{kBayerRaw, media::DevicePosition::front, true, Seen::mirrored, 4},
                      DngShot{kProRaw, media::DevicePosition::back, true, Seen::upright, 1},
                      DngShot{kProRaw, media::DevicePosition::front, false, Seen::upright, 3},
                      DngShot{kProRaw, media::DevicePosition::front, true, Seen::mirrored, 4}),
    dngShotName);

// The portrait road of the front camera: the shot's file (the original the editor keeps) and the
// album copy of the portrait editor's SAVE are mirrored only when the selfie flip asks for it.
struct PortraitFlipShot {
    bool selfieFlip;
    Seen expected;
    int orientation; // the file's own
};

class PortraitOrientationTest : public PhotoShotTest, public ::testing::WithParamInterface<PortraitFlipShot> {};

TEST_P(PortraitOrientationTest, TheShotsFileAndTheEditorsSaveFollowTheSelfieFlip)
{
    const PortraitFlipShot& shot = GetParam();
    CameraEnv cameras("front,back,depth");
    choose(media::DevicePosition::front, shot.selfieFlip);
    UserDefaults::standard().set("key_depthDataEnable", Value(true));
    show();
    kiplo::testing::runMainQueue();
    ASSERT_TRUE(screen().isDepthModeOn());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera && screen().videoCamera->isRunning(); },
                                          kiplo::testing::kWorkWait));
    ASSERT_EQ(screen().parts().session.cameraPosition, 2);
    const std::size_t before = albumPhotos().size();
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.takePicture();
    QPointer<PortraitViewController> editor;
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        editor = qobject_cast<PortraitViewController*>(window().navigator().topScreen());
        return editor != nullptr;
    }, kiplo::testing::kWorkWait));
    const QImage scene = sceneAt(media::DevicePosition::front);

    // The file the editor keeps as the original.
    const auto data = capture::lastPortraitPhotoData();
    ASSERT_TRUE(data);
    const auto file = gpu::decodePhoto(*data);
    ASSERT_TRUE(file);
    EXPECT_EQ(gpu::exifValue(file->orientation()), shot.orientation);
    EXPECT_STREQ(describe(howSeen(file->uprightBitmap(), scene)), describe(shot.expected)) << "the shot's file";
    ASSERT_TRUE(editor->originImage);
    EXPECT_STREQ(describe(howSeen(editor->originImage->uprightBitmap(), scene)), describe(shot.expected))
        << "the editor's picture";

    // SAVE: the still capture's chain into the album.
    kiplo::testing::advance(PortraitViewController::kHandOverDelay);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return editor->editView && editor->editView->previewsRequested() > 0; },
                                          kiplo::testing::kWorkWait));
    editor->saveButton->click();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        kiplo::testing::runMainQueue();
        return albumPhotos().size() > before && captureWorkIdle();
    }, kiplo::testing::kWorkWait)) << "no photo in the album";
    const QImage saved(albumPhotos().front());
    ASSERT_FALSE(saved.isNull());
    EXPECT_STREQ(describe(howSeen(saved, scene)), describe(shot.expected)) << "the editor's SAVE";
    editor->closeButton->click();
    screen().videoCamera->stop();
}

INSTANTIATE_TEST_SUITE_P(FrontCamera, PortraitOrientationTest,
                         ::testing::Values(PortraitFlipShot{false, Seen::upright, 3}, PortraitFlipShot{true, Seen::mirrored, 4}),
                         [](const ::testing::TestParamInfo<PortraitFlipShot>& info) {
                             return std::string(info.param.selfieFlip ? "portrait_flip" : "portrait");
                         });

class FrontPreviewTest : public CameraScreenTest {};

TEST_F(FrontPreviewTest, ShowsTheSceneUprightAndMirrored)
{
    UserDefaults::standard().set("lastSelectedCameraButton", Value("frontCamera"));
    load();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.11);
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->videoDataOutput->deliveredFrameCount() > 1; }));
    const auto shown = Kiplo_GpuContextHelper::shared().uiImage(previewImage());
    ASSERT_TRUE(shown);
    EXPECT_STREQ(describe(howSeen(shown->uprightBitmap(), sceneAt(media::DevicePosition::front))), describe(Seen::mirrored));
    screen().videoCamera->stop();
}
