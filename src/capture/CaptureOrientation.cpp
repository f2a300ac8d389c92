/*
 * Lookups between the numberings of orientation, with no shared state, plus one function that
 * applies a lookup to pixels. Raw integers are narrowed to enums, and the tables then pick a tag
 * or a turn from the camera position and the pose. A row changed in originalOrientation needs the
 * same change in gpuImageTurn, since one tags the pixels that the other turns. The two connection
 * functions take the raw integer directly and differ in what they do with a pose that has no row.
 */
#include "capture/CaptureOrientation.h"

#include "platform/Log.h"

namespace kiplo::capture {

DeviceOrientation deviceOrientationFromRaw(int raw)
{
    // The cast does not check its value, so the range is tested first: 7 or -1 gives unknown,
    // while 5 and 6 pass and reach the tables' default rows.
    if (raw < 0 || raw > 6)
        return DeviceOrientation::unknown;
    return DeviceOrientation(raw);
}

CameraPosition cameraPositionFromRaw(int raw) { return raw == 2 ? CameraPosition::front : CameraPosition::back; }

std::optional<VideoOrientation> videoOrientation(DeviceOrientation device)
{
    switch (device) {
    case DeviceOrientation::portrait: return VideoOrientation::portrait;
    case DeviceOrientation::portraitUpsideDown: return VideoOrientation::portraitUpsideDown;
    // The names cross but the numbers do not: landscape left is 3 as a device orientation, and
    // landscape right is 3 as a video orientation.
    case DeviceOrientation::landscapeLeft: return VideoOrientation::landscapeRight;
    case DeviceOrientation::landscapeRight: return VideoOrientation::landscapeLeft;
    default: return std::nullopt;
    }
}

ExifOrientation exifOrientation(gpu::ImageOrientation orientation) { return ExifOrientation(gpu::exifValue(orientation)); }

gpu::ImageOrientation imageOrientation(ExifOrientation orientation)
{
    return gpu::orientationFromExif(int(orientation)).value_or(gpu::ImageOrientation::up);
}

std::optional<gpu::ImageOrientation> originalOrientation(CameraPosition position, DeviceOrientation device)
{
    const bool front = position == CameraPosition::front;
    switch (device) {
    case DeviceOrientation::portrait: return gpu::ImageOrientation::right;
    case DeviceOrientation::portraitUpsideDown: return gpu::ImageOrientation::left;
    // Only the landscapes depend on the camera: this pose is half a turn off for the back camera
    // (down) and already upright for the front one (up).
    case DeviceOrientation::landscapeLeft: return front ? gpu::ImageOrientation::up : gpu::ImageOrientation::down;
    case DeviceOrientation::landscapeRight: return front ? gpu::ImageOrientation::down : gpu::ImageOrientation::up;
    default: return std::nullopt;
    }
}

GpuImageTurn gpuImageTurn(CameraPosition position, DeviceOrientation device, int rawDeviceOrientation)
{
    if (position == CameraPosition::front) {
        switch (device) {
        case DeviceOrientation::portrait: return {ExifOrientation::right, "📸 [photoOutput] 셀카 MTIImage - portrait (right)"};
        case DeviceOrientation::portraitUpsideDown:
            return {ExifOrientation::left, "📸 [photoOutput] 셀카 MTIImage - portrait upside down (left)"};
        case DeviceOrientation::landscapeLeft: return {ExifOrientation::up, "📸 [photoOutput] 셀카 MTIImage - landscape left (up)"};
        case DeviceOrientation::landscapeRight:
            return {ExifOrientation::down, "📸 [photoOutput] 셀카 MTIImage - landscape right (down)"};
        default:
            return {std::nullopt, "📸 [photoOutput] 셀카 MTIImage - no rotation applied, deviceOrientation: "
                                      + std::to_string(rawDeviceOrientation)};
        }
    }
    switch (device) {
    case DeviceOrientation::portrait: return {ExifOrientation::right, "📸 [photoOutput] 후면 MTIImage - 1"};
    case DeviceOrientation::portraitUpsideDown: return {ExifOrientation::left, "📸 [photoOutput] 후면 MTIImage - 2"};
    case DeviceOrientation::landscapeLeft: return {ExifOrientation::down, "📸 [photoOutput] 후면 MTIImage - 3"};
    // No turn matches the up tag in originalOrientation: the pixels are already upright.
    case DeviceOrientation::landscapeRight: return {std::nullopt, "landscape no rotate"};
    default:
        return {std::nullopt, "📸 [photoOutput] 후면 MTIImage - no rotation applied, deviceOrientation: "
                                  + std::to_string(rawDeviceOrientation)};
    }
}

gpu::Image previewFrameUpright(const gpu::Image& frame, CameraPosition position, int rawDeviceOrientation)
{
    // The back camera's rows are used on purpose, whatever the position. For a front frame at raw
    // value 3 they give down, a half turn; the front rows would give up and leave the frame
    // unturned.
    const GpuImageTurn turn = gpuImageTurn(CameraPosition::back, deviceOrientationFromRaw(rawDeviceOrientation), rawDeviceOrientation);
    log(turn.line);
    const gpu::Image turned = turn.orientation ? frame.oriented(int(*turn.orientation)) : frame;
    // Mirroring has to follow the turn: around a quarter turn, the other order would leave the
    // picture half a turn off.
    return position == CameraPosition::front ? turned.mirrored(true) : turned;
}

ConnectionTurn rawConnectionTurn(CameraPosition position, int rawDeviceOrientation, bool proRaw)
{
    const bool front = position == CameraPosition::front;
    // The landscapes come out opposite to videoOrientation: raw 3 gives landscapeLeft (4) here and
    // landscapeRight (3) there. proRaw affects only the log line.
    switch (rawDeviceOrientation) {
    case 1: return {VideoOrientation::portrait, front ? std::optional<std::string>("!!!!!!!!!!!!!!! up") : std::nullopt};
    case 2: return {VideoOrientation::portraitUpsideDown, front ? std::optional<std::string>("!!!!!!!!!!!!!!! down") : std::nullopt};
    // Both cameras swap the landscapes: the connection that shows the held camera's picture
    // upright (landscape right at rest), so the DNG's orientation turns its pixels as the
    // delivered photo's table turns the processed picture.
    case 3: return {VideoOrientation::landscapeLeft, front ? std::optional<std::string>("!!!!!!!!!!!!!!! left") : std::nullopt};
    case 4:
        return {VideoOrientation::landscapeRight,
                front && !proRaw ? std::optional<std::string>("!!!!!!!!!!!!!!! right") : std::nullopt};
    default: return {};
    }
}

VideoOrientation portraitConnectionOrientation(int rawDeviceOrientation)
{
    switch (rawDeviceOrientation) {
    case 1: return VideoOrientation::portrait;
    case 2: return VideoOrientation::portraitUpsideDown;
    case 3: return VideoOrientation::landscapeLeft;
    // Unlike rawConnectionTurn, this has no "leave it alone" answer: 0, 5 and 6 land here together
    // with 4.
    default: return VideoOrientation::landscapeRight;
    }
}

} // namespace kiplo::capture
