// The orientation numberings and the two tables of a delivered photo: the original's tag (A) and
// the GPU image's turn (B) with its line, for both cameras and every pose; and that both tables
// give the same upright picture.
#include "capture/CaptureOrientation.h"
#include "gpu/Context.h"
#include "gpu/PlatformImageConversions.h"
#include "media/capture/detail/DeviceBackend.h"

#include <gtest/gtest.h>

#include <QImage>

#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using gpu::ImageOrientation;

namespace {

// One camera in one pose. An empty tag or turn means that the function returns nothing, which is
// distinct from returning "up".
struct Row {
    CameraPosition position;
    int device;
    std::optional<ImageOrientation> tag;
    std::optional<ExifOrientation> turn;
    std::string line;
};

// Upright and upside down are the same for both cameras, while the two landscape poses swap: pose
// 3 is down on the back and up on the front, pose 4 the reverse. The back camera in pose 4 has the
// tag up but no turn, whereas the front camera in pose 3 names up in both. Flat poses 5 and 6 have
// neither.
const std::vector<Row> kRows = {
    {CameraPosition::back, 1, ImageOrientation::right, ExifOrientation::right, "📸 [photoOutput] 후면 MTIImage - 1"},
    {CameraPosition::back, 2, ImageOrientation::left, ExifOrientation::left, "📸 [photoOutput] 후면 MTIImage - 2"},
    {CameraPosition::back, 3, ImageOrientation::down, ExifOrientation::down, "📸 [photoOutput] 후면 MTIImage - 3"},
    {CameraPosition::back, 4, ImageOrientation::up, std::nullopt, "landscape no rotate"},
    {CameraPosition::back, 5, std::nullopt, std::nullopt,
     "📸 [photoOutput] 후면 MTIImage - no rotation applied, deviceOrientation: 5"},
    {CameraPosition::back, 6, std::nullopt, std::nullopt,
     "📸 [photoOutput] 후면 MTIImage - no rotation applied, deviceOrientation: 6"},
    {CameraPosition::front, 1, ImageOrientation::right, ExifOrientation::right,
     "📸 [photoOutput] 셀카 MTIImage - portrait (right)"},
    {CameraPosition::front, 2, ImageOrientation::left, ExifOrientation::left,
     "📸 [photoOutput] 셀카 MTIImage - portrait upside down (left)"},
    {CameraPosition::front, 3, ImageOrientation::up, ExifOrientation::up, "📸 [photoOutput] 셀카 MTIImage - landscape left (up)"},
    {CameraPosition::front, 4, ImageOrientation::down, ExifOrientation::down,
     "📸 [photoOutput] 셀카 MTIImage - landscape right (down)"},
    {CameraPosition::front, 5, std::nullopt, std::nullopt,
     "📸 [photoOutput] 셀카 MTIImage - no rotation applied, deviceOrientation: 5"},
    {CameraPosition::front, 6, std::nullopt, std::nullopt,
     "📸 [photoOutput] 셀카 MTIImage - no rotation applied, deviceOrientation: 6"},
};

// Labels a failed check with the camera and the raw pose number.
std::string name(const Row& r)
{
    return std::string(r.position == CameraPosition::front ? "front " : "back ") + std::to_string(r.device);
}

} // namespace

TEST(CaptureOrientationTables, OriginalTagAndGpuTurnForEveryPose)
{
    for (const Row& r : kRows) {
        const DeviceOrientation device = deviceOrientationFromRaw(r.device);
        EXPECT_EQ(originalOrientation(r.position, device), r.tag) << name(r);
        // The raw number goes in beside the converted pose because some lines print it, as in the
        // rows for poses 5 and 6.
        const GpuImageTurn turn = gpuImageTurn(r.position, device, r.device);
        EXPECT_EQ(turn.orientation, r.turn) << name(r);
        EXPECT_EQ(turn.line, r.line) << name(r);
    }
}

// Renders the same pixels along both paths, once through the tag and once through the explicit
// turn, so a change to one table without the other shows up as a different picture.
TEST(CaptureOrientationTables, BothTablesShowTheSamePictureUpright)
{
    // A picture whose every turn and mirror differs: a corner marked, wider than high.
    const QImage picture = kiplo::testing::testPicture(6, 4, 3);
    const auto context = gpu::Context::create();
    for (const Row& r : kRows) {
        // A missing tag counts as up here, to match the missing turn below, which leaves the
        // picture as it is.
        const gpu::PlatformImage original(picture, 1.0, r.tag.value_or(ImageOrientation::up));
        gpu::Image turned = gpu::Image::fromQImage(picture, true);
        // The turn is applied by its Exif number. For the back camera in pose 1 both paths make a
        // quarter turn, so the 6 × 4 picture comes out 4 × 6.
        if (r.turn)
            turned = turned.oriented(int(*r.turn));
        // Both images go through the same context, so a difference between them comes from
        // orientation and not from rendering.
        const QImage a = context->renderQImage(gpu::imageFromPlatformImage(original, true));
        const QImage b = context->renderQImage(turned);
        EXPECT_EQ(a, b) << name(r);
    }
}

TEST(CaptureOrientationTables, NumberingsConvert)
{
    struct DeviceCase {
        int raw;
        DeviceOrientation device;
        std::optional<VideoOrientation> video;
    };
    // The two landscapes cross over: device landscapeLeft gives video landscapeRight, and the
    // reverse. Flat and unknown poses have no video orientation. Numbers outside the scale, here 7
    // and -1, become unknown and do not fail.
    const std::vector<DeviceCase> devices = {
        {0, DeviceOrientation::unknown, std::nullopt},
        {1, DeviceOrientation::portrait, VideoOrientation::portrait},
        {2, DeviceOrientation::portraitUpsideDown, VideoOrientation::portraitUpsideDown},
        {3, DeviceOrientation::landscapeLeft, VideoOrientation::landscapeRight},
        {4, DeviceOrientation::landscapeRight, VideoOrientation::landscapeLeft},
        {5, DeviceOrientation::faceUp, std::nullopt},
        {6, DeviceOrientation::faceDown, std::nullopt},
        {7, DeviceOrientation::unknown, std::nullopt},
        {-1, DeviceOrientation::unknown, std::nullopt},
    };
    for (const auto& c : devices) {
        EXPECT_EQ(deviceOrientationFromRaw(c.raw), c.device) << c.raw;
        EXPECT_EQ(videoOrientation(c.device), c.video) << c.raw;
    }
    // Each pair is checked in both directions, so the eight values must map one to one and the
    // mirrored ones must keep their mirroring.
    const std::vector<std::pair<ImageOrientation, ExifOrientation>> images = {
        {ImageOrientation::up, ExifOrientation::up},
        {ImageOrientation::down, ExifOrientation::down},
        {ImageOrientation::left, ExifOrientation::left},
        {ImageOrientation::right, ExifOrientation::right},
        {ImageOrientation::upMirrored, ExifOrientation::upMirrored},
        {ImageOrientation::downMirrored, ExifOrientation::downMirrored},
        {ImageOrientation::leftMirrored, ExifOrientation::leftMirrored},
        {ImageOrientation::rightMirrored, ExifOrientation::rightMirrored},
    };
    for (const auto& [image, exif] : images) {
        EXPECT_EQ(exifOrientation(image), exif) << gpu::rawValue(image);
        EXPECT_EQ(imageOrientation(exif), image) << int(exif);
    }
    // Of the numbers tried, 2 alone means front. The rest, including 0 and 3, fall back to the
    // back camera.
    EXPECT_EQ(cameraPositionFromRaw(2), CameraPosition::front);
    for (int raw : {0, 1, 3})
        EXPECT_EQ(cameraPositionFromRaw(raw), CameraPosition::back) << raw;
}

// Covers the connection's orientation for both kinds of RAW, its log lines, and its agreement with
// the tag of the processed photo.
TEST(CaptureOrientationTables, TheRawAndPortraitConnections)
{
    using VO = VideoOrientation;
    // An empty orientation means the connection is left without a turn; an empty line means that
    // nothing is to be logged.
    struct RawRow {
        CameraPosition position;
        int device;
        std::optional<VO> orientation;
        std::optional<std::string> bayerLine, proRawLine;
    };
    const auto back = CameraPosition::back, front = CameraPosition::front;
    // Landscape is not crossed here: pose 3 gives landscapeLeft, while videoOrientation() gives
    // landscapeRight for the same pose. The back camera has no log lines. The front camera logs
    // the same text for both kinds, except in pose 4, where ProRAW has none.
    const std::vector<RawRow> raw = {
        {back, 1, VO::portrait, {}, {}},
        {back, 2, VO::portraitUpsideDown, {}, {}},
        {back, 3, VO::landscapeLeft, {}, {}},
        {back, 4, VO::landscapeRight, {}, {}},
        {back, 5, std::nullopt, {}, {}},
        {front, 1, VO::portrait, "!!!!!!!!!!!!!!! up", "!!!!!!!!!!!!!!! up"},
        {front, 2, VO::portraitUpsideDown, "!!!!!!!!!!!!!!! down", "!!!!!!!!!!!!!!! down"},
        {front, 3, VO::landscapeLeft, "!!!!!!!!!!!!!!! left", "!!!!!!!!!!!!!!! left"},
        {front, 4, VO::landscapeRight, "!!!!!!!!!!!!!!! right", std::nullopt},
        {front, 0, std::nullopt, {}, {}},
    };
    for (const auto& r : raw) {
        const std::string what = std::string(r.position == front ? "front " : "back ") + std::to_string(r.device);
        // The last argument chooses the kind: false for Bayer, true for ProRAW. The orientation
        // must be the same for both; the line may differ.
        const ConnectionTurn bayer = rawConnectionTurn(r.position, r.device, false);
        const ConnectionTurn proRaw = rawConnectionTurn(r.position, r.device, true);
        EXPECT_EQ(bayer.orientation, r.orientation) << what;
        EXPECT_EQ(proRaw.orientation, r.orientation) << what;
        EXPECT_EQ(bayer.line, r.bayerLine) << what;
        EXPECT_EQ(proRaw.line, r.proRawLine) << what;
    }
    // Whatever the camera and the pose, the RAW connection's turn tags the DNG as Table A tags
    // the original of its processed photo: both show the same upright picture.
    for (const auto position : {back, front})
        for (int device = 1; device <= 4; ++device)
            for (const bool pro : {false, true}) {
                const ConnectionTurn turn = rawConnectionTurn(position, device, pro);
                // Stops the test here, because the orientation is dereferenced below.
                ASSERT_TRUE(turn.orientation);
                // The capture code and the media layer have separate camera enums, so the position
                // is translated by name.
                const auto camera = position == front ? media::DevicePosition::front : media::DevicePosition::back;
                // The cast relies on both video orientation enums using the same numbers. The
                // camera matters as much as the orientation: landscapeRight has to end as up on
                // the back camera and as down on the front one, since those are the Table A tags
                // for pose 4.
                const uint32_t dng =
                    media::detail::exifOrientation(media::detail::uprightTurn(media::VideoOrientation(int(*turn.orientation)), camera), false);
                // Dereferencing the tag is valid because poses 1 to 4 have one for both cameras;
                // the flat poses do not, and the loop leaves them out.
                EXPECT_EQ(int(dng), gpu::exifValue(*originalOrientation(position, deviceOrientationFromRaw(device))))
                    << (position == front ? "front " : "back ") << device << (pro ? " ProRAW" : "");
            }
    // The portrait shot's, the same for both cameras: flat and unknown count as landscape right.
    const std::vector<std::pair<int, VO>> portrait = {{1, VO::portrait},       {2, VO::portraitUpsideDown}, {3, VO::landscapeLeft},
                                                       {4, VO::landscapeRight}, {5, VO::landscapeRight},     {0, VO::landscapeRight},
                                                       {42, VO::landscapeRight}};
    // Unlike the RAW connection, the portrait one yields an orientation for flat, unknown and
    // out-of-range poses too, here 5, 0 and 42.
    for (const auto& [device, orientation] : portrait)
        EXPECT_EQ(portraitConnectionOrientation(device), orientation) << device;
}
