/*
 * Builds test cameras from a text list of formats, fills single-colour frames and records
 * resolution notices as lines of text. A camera's description is completed first and then joined
 * to one of two backends, one rendering a synthetic scene and one that does nothing. The recorder
 * and its observer share a list and the mutex guarding it, so notices can be written and read on
 * different threads.
 */
#include "camcorder_test_support.h"

#include "camera/camcorder/UINotification.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/detail/SyntheticBackends.h"
#include "platform/NotificationCenter.h"

#include <atomic>

namespace kiplo::camera::testing {

namespace md = media::detail;
using namespace media;

namespace {

// Reports a successful start but leaves both sinks unused, so the device counts as started without
// any frame arriving.
struct QuietBackend : md::DeviceBackend {
    bool start(CaptureDevice&, const md::StreamRequest&, md::FrameSink, md::AudioSink, CaptureError*) override
    {
        return true;
    }
    void stop() override {}
};

} // namespace

std::shared_ptr<CaptureDevice> makeCamera(const std::string& formats, DevicePosition position, bool sendsFrames,
                                          float maxZoom)
{
    CaptureDevice::Description d;
    // Derived from the list alone: two cameras made with the same formats share an ID, even at
    // different positions.
    d.uniqueID = "test:" + formats;
    d.name = "Test Camera";
    d.type = DeviceType::wideAngle;
    d.position = position;
    d.mediaTypes = {MediaType::video};
    const auto items = SyntheticCamera::parseFormats(formats);
    // A list that does not parse raises no error here; the camera is simply created without
    // formats.
    if (items)
        for (const auto& s : *items) {
            CaptureDeviceFormat f;
            // The size is read before the push, so numbering starts at 0: the second format of a
            // list ends in "#1".
            f.identifier = d.uniqueID + "#" + std::to_string(d.formats.size());
            f.dimensions = s.dimensions;
            f.videoSupportedFrameRateRanges = {{s.minFrameRate, s.maxFrameRate}};
            f.videoMaxZoomFactor = maxZoom;
            f.minISO = 50;
            f.maxISO = 1600;
            f.minExposureDuration = MediaTime(1, 8000);
            f.maxExposureDuration = MediaTime(1, 2);
            f.stabilizationModes = {VideoStabilizationMode::standard};
            f.highResolutionStillImageDimensions = s.dimensions;
            d.formats.push_back(std::move(f));
        }
    d.synthetic = true;
    std::shared_ptr<md::DeviceBackend> backend;
    if (sendsFrames)
        backend = std::make_shared<md::SyntheticCameraBackend>(
            std::make_shared<md::SyntheticScene>(md::SceneKind::outdoor, 1.0));
    else
        backend = std::make_shared<QuietBackend>();
    return CaptureDevice::create(std::move(d), std::move(backend));
}

gpu::PixelBuffer solid(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    gpu::PixelBuffer out(width, height, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each row is looked up through row(y), so the fill does not rely on rows lying back
            // to back. Bytes go in as B, G, R, A, with alpha opaque.
            uint8_t* p = out.row(y) + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return out;
}

ResolutionNotices::ResolutionNotices()
{
    // The observer holds the mutex and the list by shared pointer rather than `this`, so a
    // delivery that overlaps the recorder's destruction still writes to live objects.
    token_ = NotificationCenter::defaultCenter().addObserver(
        UINotification::resolutionChanged, [mutex = mutex_, lines = lines_](const Notification& n) {
            // The pointer form of any_cast gives null instead of throwing, so a missing object,
            // one of another type and `false` are all written as "other".
            const bool* object = std::any_cast<bool>(&n.object);
            auto field = [&](const char* key) {
                const auto it = n.userInfo.find(key);
                if (it == n.userInfo.end())
                    return std::string("none");
                if (const auto* s = it->second.asString())
                    return *s;
                return it->second.describe();
            };
            std::lock_guard lock(*mutex);
            lines->push_back("resolution=" + field("resolution") + " fps=" + field("fps")
                             + " object=" + (object && *object ? "true" : "other"));
        });
}

std::vector<std::string> ResolutionNotices::lines() const
{
    std::lock_guard lock(*mutex_);
    return *lines_;
}

} // namespace kiplo::camera::testing
