#pragma once
// Writing movie files: one HEVC or H.264 video track and an optional AAC audio track in a
// QuickTime (.mov) or MPEG-4 (.mp4) container.
//
// Life of a writer: configure (video/audio settings, transform) → startWriting() →
// startSession(atSourceTime) → appendVideo()/appendAudio() → finishWriting(). The file is written
// to a hidden temporary file in the destination folder and renamed to the destination only when
// finishing succeeds; after a failure or cancelWriting() nothing is left behind.
//
// Threads: every call may come from any thread, so video and audio may be appended from
// different queues. appendVideo() converts the frame to the encoder's format on the calling
// thread (the caller may reuse its buffer at once) and queues it; encoding runs on the writer's
// own thread. A real-time writer instead keeps the frame's buffer (shared, not copied: hand it a
// buffer that is not written again, such as a pooled one) and converts it on the pixel workers
// when the encoder takes it, so a frame passed over is never converted. At most a few frames
// wait: isReadyForMoreMediaData() is false while the queue is full, and an appendVideo() made
// then waits for room (a real-time writer never waits, see VideoSettings::realTime).
// finishWriting(completion) drains the queue and the encoders on a global queue (which the
// process's end waits for) and calls `completion` there.
// Failures never throw: status() becomes Failed (an encoding failure shows up after the append
// that caused it) and error() tells why.

#include "media/video/VideoTypes.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {

enum class WriterStatus : int {
    Unknown = 0,   // configured, not started
    Writing = 1,
    Completed = 2,
    Failed = 3,
    Cancelled = 4,
};

// The profile signalled in the video stream.
enum class VideoProfile : uint8_t {
    automatic, // the encoder's choice
    hevcMain,  // HEVC Main (8-bit 4:2:0); with VideoCodec::Hevc only
    h264High,  // H.264 High; with VideoCodec::H264 only
};

struct VideoSettings {
    VideoCodec codec = VideoCodec::Hevc;
    int width = 1920;
    int height = 1080;
    int64_t averageBitRate = 0;  // bits per second; 0 lets the encoder choose its quality
    int maxKeyFrameInterval = 30; // frames between key frames at most
    double frameRate = 30;       // nominal rate, for rate control and the last frame's length
    VideoProfile profile = VideoProfile::automatic;
    // A live source (camera frames): appendVideo() never waits. A few frames wait beside the one
    // being encoded; when they are all taken a newer frame joins them and one waiting frame is
    // passed over and counted (droppedVideoFrames()), the one whose leaving opens the smallest
    // gap. So the newest frame is always kept and the frames kept are spread evenly over the take
    // whatever the encoder's pace, a slow encode now and then included. The sound is cut where
    // the pictures end. The encoder takes its fastest preset without reordered frames (H.264 also
    // without look-ahead) on the processors the process may use.
    bool realTime = false;
    // The encoder holds few pictures at once: H.264 with three frame threads, no look-ahead and
    // no reordered pictures (at 1080p about 100 MB instead of 400 MB, a little slower and larger).
    bool lowMemory = false;
};

struct AudioSettings {
    int sampleRate = 48000;
    int channels = 2;
    int64_t bitRate = 128000;
};

class VideoWriter {
public:
    // `path` is the destination; its extension does not decide the container, `container` does.
    VideoWriter(const std::string& path, ContainerType container);
    ~VideoWriter(); // a writer still writing is cancelled
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Configuration, before startWriting(); false when the writer has already started or the
    // settings are unusable (odd or zero size, channel count outside 1…8, …).
    bool setVideoSettings(const VideoSettings& settings);
    bool setAudioSettings(const AudioSettings& settings);
    bool setTransform(const TrackTransform& transform);
    // Movie header in front of the media data, for progressive playback.
    void setShouldOptimizeForNetworkUse(bool on);
    // When the movie was made: its header's creation time (whole seconds, as the container keeps
    // it; players and photo libraries show it). Before startWriting(); none: the container's
    // zero, which readers take for no time.
    bool setCreationTime(std::chrono::system_clock::time_point when);
    std::optional<std::chrono::system_clock::time_point> creationTime() const;

    // Opens the encoders and the temporary file. False (status Failed) when the folder cannot be
    // written, an encoder is missing, or no video settings were given.
    bool startWriting();
    // Media timeline origin: samples before `sourceTime` are dropped, the sample at it starts
    // the file. Must come after startWriting() and before the first append.
    void startSession(MediaTime sourceTime);

    // Queues one frame (BGRA8 or RGBA8; other sizes are scaled to the settings' size).
    // False when the frame is refused: not writing, no session, unsupported format, a time
    // not after the previous frame's; the writer goes on. A frame before the session start is
    // skipped (true).
    bool appendVideo(const gpu::PixelBuffer& frame, MediaTime time);
    // Interleaved float or int16 PCM at any rate and channel count (converted to the settings).
    // Samples follow each other without gaps; a block whose time lies ahead of the end of the
    // previous one is preceded by silence. False as for video, and without audio settings.
    bool appendAudio(const AudioSamples& samples);
    // True while appends are accepted and the encoding queue has room (real time: no frame waits,
    // so a frame appended now passes none over).
    bool isReadyForMoreMediaData() const;

    // Completes the file and renames it into place; the completion runs on the global
    // user-initiated queue once status() is Completed or Failed. Once that queue has closed at the
    // process's end, nothing runs: the file is dropped as by cancelWriting().
    void finishWriting(std::function<void()> completion);
    // The same, blocking; true when the file is complete.
    bool finishWritingAndWait();
    // Stops writing and removes the temporary file; status Cancelled.
    void cancelWriting();

    WriterStatus status() const;
    std::string error() const;
    int64_t appendedVideoFrames() const;
    // Frames a real-time writer took and then passed over for a newer one while the encoder was
    // busy; the frames in the file are appendedVideoFrames() − droppedVideoFrames().
    int64_t droppedVideoFrames() const;
    // A real-time writer's encoding pace in frames a second, measured over its first frames
    // (0 until then); one log line tells when it is below the settings' frame rate.
    double measuredEncodeRate() const;

    // Test seam: `hook` runs on the encoding thread before each frame is encoded (a slow encoder).
    void setBeforeVideoEncodeForTesting(std::function<void()> hook);
    // Test seam: while held the encoding thread takes no job (a worker not yet scheduled).
    void setWorkerHeldForTesting(bool held);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Partial files: a writer (and a location remux) writes ".<name>.<16 hex digits>.part" beside its
// destination <name> and renames it into place at the end, so a process ended mid-write leaves
// one behind. Removes those in `folder` whose destination name `isDestination` accepts and that
// were last written at least `age` ago (regular files only; links stay), one log line each; the
// number removed.
int removeAbandonedPartialFiles(const std::string& folder, const std::function<bool(const std::string&)>& isDestination,
                                std::chrono::seconds age = std::chrono::hours(1));
// The age at which a partial file in the home counts as abandoned: any while this process holds
// the home's lock (no other run writes there), else an hour.
std::chrono::seconds abandonedInHomeAfter();

} // namespace kiplo::media
