#pragma once
// The four ways orientation is numbered around a capture, each its own type, and the two tables
// that turn a delivered photo the way the phone was held:
//
//   DeviceOrientation  how the device is held (1 portrait, 2 upside down, 3 landscape left,
//                      4 landscape right, 5 face up, 6 face down, 0 unknown)
//   VideoOrientation   a capture connection's orientation (1 portrait, 2 upside down,
//                      3 landscape right, 4 landscape left)
//   gpu::ImageOrientation  a platform image's tag (0 up, 1 down, 2 left, 3 right, …)
//   ExifOrientation    what a GPU image is turned by (1 up, 3 down, 6 right, 8 left, …)
//
// Table A tags the delivered pixels as the upright original; Table B turns the GPU image of the
// same pixels. Both give the same upright picture for every row.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/MotionProvider.h"

#include <optional>
#include <string>

namespace kiplo::capture {

// How the device is held: the platform's own numbering.
using kiplo::DeviceOrientation;

enum class VideoOrientation { portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };

enum class ExifOrientation {
    up = 1,
    upMirrored = 2,
    down = 3,
    downMirrored = 4,
    leftMirrored = 5,
    right = 6,
    rightMirrored = 7,
    left = 8,
};

// The platform's device positions.
enum class CameraPosition { back = 1, front = 2 };

// A raw device orientation; values outside 0…6 are unknown.
DeviceOrientation deviceOrientationFromRaw(int raw);
// The platform's position value: 2 is the front camera, every other value the back one.
CameraPosition cameraPositionFromRaw(int raw);
// The connection orientation that shows the device's orientation upright; none when the device
// lies flat or its orientation is unknown (landscape left of the device is landscape right of
// the video, and the other way round).
std::optional<VideoOrientation> videoOrientation(DeviceOrientation device);
// The EXIF value of a platform image tag, and back.
ExifOrientation exifOrientation(gpu::ImageOrientation orientation);
gpu::ImageOrientation imageOrientation(ExifOrientation orientation);

// Table A: the tag of the upright original; none (the pixels as delivered) for a device lying
// flat or of unknown orientation.
std::optional<gpu::ImageOrientation> originalOrientation(CameraPosition position, DeviceOrientation device);

// Table B: how the GPU image is turned (none: unchanged), with the row's log line.
struct GpuImageTurn {
    std::optional<ExifOrientation> orientation;
    std::string line;
};
GpuImageTurn gpuImageTurn(CameraPosition position, DeviceOrientation device, int rawDeviceOrientation);

// A preview frame (the long exposure's) turned for the pose: the frames come as the preview
// shows them, upright for the held camera and, from the front camera, mirrored by their
// connection; they are turned like a back camera's photo (Table B's back column) and a front
// camera's mirrored back, so that they reach the chain as every photo does.
gpu::Image previewFrameUpright(const gpu::Image& frame, CameraPosition position, int rawDeviceOrientation);

// The photo connection of a RAW shot: portrait and upside down kept, the two landscapes swapped
// (for both cameras: the DNG's orientation is then Table A's tag); other values leave the
// connection as it is. The front camera's rows write a line, except landscape right on the
// ProRAW branch.
struct ConnectionTurn {
    std::optional<VideoOrientation> orientation;
    std::optional<std::string> line;
};
ConnectionTurn rawConnectionTurn(CameraPosition position, int rawDeviceOrientation, bool proRaw);
// The photo connection of a portrait shot, for both cameras: portrait and upside down kept,
// landscape left to 4, every other value to 3.
VideoOrientation portraitConnectionOrientation(int rawDeviceOrientation);

} // namespace kiplo::capture
