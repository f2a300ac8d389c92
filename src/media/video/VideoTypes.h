#pragma once
// Small value types shared by the video writer, reader and exporter.

#include "gpu/PixelBuffer.h"
#include "media/video/MediaTime.h"

#include <cstdint>
#include <vector>

namespace kiplo::media {

enum class ContainerType : uint8_t {
    QuickTimeMovie, // .mov
    Mpeg4,          // .mp4
};

enum class VideoCodec : uint8_t {
    Hevc, // libx265, tagged 'hvc1'
    H264, // libx264
};

// A track's display transform, the affine matrix stored with the track
// ([a b 0; c d 0; tx ty 1], x' = a·x + c·y + tx, y' = b·x + d·y + ty, y pointing down).
// A positive rotation angle turns the picture clockwise on screen, so a portrait recording
// from a landscape sensor carries rotation(+π/2).
struct TrackTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static TrackTransform identity() { return {}; }
    static TrackTransform rotation(double radians);
    bool isIdentity() const;
    // The clockwise display rotation snapped to 0, 90, 180 or 270 degrees.
    int rotationDegrees() const;
    friend bool operator==(const TrackTransform&, const TrackTransform&) = default;
};

struct VideoSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// One decoded or to-be-encoded video frame: BGRA8 pixels and the presentation time.
struct VideoFrame {
    gpu::PixelBuffer buffer;
    MediaTime time;
};

// Interleaved PCM. Exactly one of `floats` / `int16s` holds the samples.
struct AudioSamples {
    std::vector<float> floats;
    std::vector<int16_t> int16s;
    int sampleRate = 48000;
    int channels = 2;
    MediaTime time; // presentation time of the first sample frame

    int64_t frameCount() const
    {
        const size_t n = floats.empty() ? int16s.size() : floats.size();
        return channels > 0 ? int64_t(n / size_t(channels)) : 0;
    }
};

} // namespace kiplo::media
