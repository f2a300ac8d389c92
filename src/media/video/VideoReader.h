#pragma once
// Reading video files: track facts, sequential decoding to BGRA8 pixel buffers, exact frames at
// a time, a looping reader for overlay videos, and the audio track as PCM.
//
// Readers are blocking and not thread-safe: one owner at a time, off the UI thread.
// Failures never throw: a call returns false / nothing and error() tells why.

#include "media/video/VideoTypes.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {

enum class ColourConversion : uint8_t {
    // sRGB as a player shows it: Y'CbCr to RGB with the file's matrix and range (BT.709 when
    // untagged HD, BT.601 for SD); wide-gamut (BT.2020) colours are mapped into sRGB and HDR
    // (HLG, PQ) is brought to SDR.
    Standard,
    // The decoded RGB values as they are: the file's matrix and range, no mapping of primaries
    // or transfer (an HDR video looks flat); for callers that treat the pixels as data.
    None,
};

struct VideoReaderOptions {
    bool applyRotation = true; // turn frames upright by the track transform
    ColourConversion colour = ColourConversion::Standard;
    // Frames larger than this (as handed out, after the rotation) are scaled down to fit inside
    // it, the aspect kept, in the same pass as the colour conversion; empty: natural size.
    VideoSize fitInside;
};

struct VideoInfo {
    MediaTime duration;          // of the container (longest track)
    VideoSize naturalSize;       // coded picture size, before the transform
    VideoSize displaySize;       // after the transform's rotation
    TrackTransform transform;
    int rotation = 0;            // clockwise degrees: 0, 90, 180, 270
    double frameRate = 0;        // nominal frames per second
    int64_t frameCountEstimate = 0;
    std::string codecName;       // "hevc", "h264", …
    std::string codecTag;        // the sample entry's four characters: "hvc1", "avc1", …
    std::string profile;         // as signalled in the stream: "Main", "High", …; empty if none
    int64_t bitRate = 0;         // the track's bits per second as stored, 0 when unknown
    bool hasAudio = false;
    int audioSampleRate = 0;
    int audioChannels = 0;
    std::string audioCodecName;
    // When the movie was made, as its header says (whole seconds); none when it says nothing.
    std::optional<std::chrono::system_clock::time_point> creationTime;
};

class VideoReader {
public:
    VideoReader();
    ~VideoReader();

    // Opens the first video track of `path`. False with error() on a missing file, a file that
    // is not a video, or a codec this build cannot decode.
    bool open(const std::string& path, const VideoReaderOptions& options = {});
    bool isOpen() const;
    void close();
    const std::string& error() const;
    const VideoInfo& info() const;

    // The next frame in presentation order, times from the start of the file.
    // Nothing at the end of the track (atEnd() true) or on a decoding error (error() set).
    std::optional<VideoFrame> nextFrame();
    bool atEnd() const;
    // Back to the first frame.
    bool rewind();
    // The size frames are fitted into from the next frame on (see VideoReaderOptions).
    void setFitInside(VideoSize box);

    // The frame shown at `time` with zero tolerance: the last frame whose presentation time is
    // at or before `time` (the first frame for earlier times, the last one for later times).
    // Decodes forward from the previous key frame; sequential requests reuse the decoder.
    // Afterwards nextFrame() continues with the frame after the returned one.
    std::optional<VideoFrame> frameAt(MediaTime time);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Still images from a video at given times, the image generator of overlay videos and
// thumbnails. Zero tolerance: the exact frame at each time.
class FrameGrabber {
public:
    FrameGrabber();
    explicit FrameGrabber(const std::string& path, const VideoReaderOptions& options = {});
    ~FrameGrabber();

    bool open(const std::string& path, const VideoReaderOptions& options = {});
    bool isValid() const;
    const std::string& error() const;
    const VideoInfo& info() const;
    MediaTime duration() const;

    // The frame at `time`; `actualTime` receives its presentation time. Nothing on failure.
    std::optional<gpu::PixelBuffer> copyImage(MediaTime time, MediaTime* actualTime = nullptr);

private:
    std::unique_ptr<VideoReader> reader_;
    std::string error_;
};

// Sequential frames that wrap to the start at the end of the file, for overlay videos and a
// video file played as a camera. Frame times are positions inside the file.
class LoopingVideoReader {
public:
    LoopingVideoReader();
    ~LoopingVideoReader();

    bool open(const std::string& path, const VideoReaderOptions& options = {});
    const std::string& error() const;
    const VideoInfo& info() const;

    // Always a frame while the file holds at least one; nothing only on an error.
    std::optional<VideoFrame> nextFrame();
    // How many times the reader has wrapped to the start.
    int loopCount() const { return loops_; }

private:
    VideoReader reader_;
    std::string error_;
    int loops_ = 0;
};

// The audio track of a file as interleaved float PCM, resampled to the asked rate and channel
// count (0 keeps the file's).
class AudioTrackReader {
public:
    AudioTrackReader();
    ~AudioTrackReader();

    // False with error() when the file is missing or has no decodable audio track.
    bool open(const std::string& path, int sampleRate = 0, int channels = 0);
    bool isOpen() const;
    const std::string& error() const;
    int sampleRate() const;
    int channels() const;

    // The next block of samples (about `maxFrames` sample frames per channel or fewer);
    // nothing at the end or on an error.
    std::optional<AudioSamples> read(int maxFrames = 4096);
    bool atEnd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kiplo::media
