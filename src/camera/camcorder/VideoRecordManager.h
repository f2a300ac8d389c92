#pragma once
// The camcorder's recorder: one take at a time written into "output_video_<seconds>.mp4" in the
// documents folder (H.264 High, 8 Mb/s, key frames at most 30 apart, AAC 44.1 kHz mono at
// 64 kbit/s, movie header first), and the preview's recording switch that feeds it.
//
// Every writer change runs on the serial queue "com.videorecord.recording", whose work holds the
// process's end (a take stopped at a quit is finished first); the public operations only post
// there, so starts, frames, sound and stops are handled in the order they were posted. The
// file's zero is the capture time of the first written frame: frames and sound keep their
// capture-clock times, sound before that frame is dropped and holes in the sound become silence.
// Sound waits until the frames of its moment are written (from the take's start, so it begins
// with the first frame), and a finished take's sound ends with its last frame. Frames are never
// waited for: frames wait beside the one being encoded, and with every waiting place taken one of
// them is passed over for a newer frame (and counted). A take ends with stopRecording(), or with
// a failure (logged, cleaned up, no file left); either way "RecordingStateChanged" is posted
// with false.

#include "gpu/Image.h"
#include "gpu/PixelBuffer.h"
#include "media/video/MediaTime.h"
#include "media/video/VideoTypes.h"
#include "media/video/VideoWriter.h"
#include "platform/Dispatch.h"
#include "platform/MotionProvider.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo {

namespace media {
class SampleBuffer;
}

class VideoRecordManager {
public:
    // Object: a Bool, true when a start was accepted, false when the take has ended.
    static constexpr const char* kRecordingStateChanged = "RecordingStateChanged";
    static constexpr const char* kQueueLabel = "com.videorecord.recording";
    static constexpr int64_t kVideoBitRate = 8'000'000;
    static constexpr int kMaxKeyFrameInterval = 30;
    static constexpr double kDefaultFrameRate = 30;
    static constexpr int kAudioSampleRate = 44'100;
    static constexpr int kAudioChannels = 1;
    static constexpr int64_t kAudioBitRate = 64'000;
    // Seconds of sound kept while the take's first frame is on its way.
    static constexpr double kSoundBeforeFirstFrame = 2.0;

    // Where a take goes and when it is named; tests replace them.
    struct Environment {
        std::function<QString()> documents; // empty: Paths::documents()
        std::function<double()> now;        // seconds since 1970; empty: the system clock
        std::function<double()> frameRate;  // the capture's rate; empty: the camcorder's format, else 30
    };
    // What finishing a take gives: the finished file, or none when there was no take or it failed.
    using Completion = std::function<void(std::optional<std::string> path)>;

    static VideoRecordManager& shared();
    explicit VideoRecordManager(Environment environment = {});
    // A take still running is finished first.
    ~VideoRecordManager();
    VideoRecordManager(const VideoRecordManager&) = delete;
    VideoRecordManager& operator=(const VideoRecordManager&) = delete;

    // Posts a start for frames of that size (rounded down to even numbers); a start while a
    // take runs is refused ("[VideoRecordManager] 이미 녹화 중입니다.").
    void startRecording(double width, double height);
    // Posts a frame at `time` on the take's timeline (from its first frame seen). `captureTime`
    // is the frame's time on the capture clock, which the sound shares; without it `time` is
    // taken for both.
    void appendVideo(const gpu::PixelBuffer& buffer, media::MediaTime time,
                     media::MediaTime captureTime = media::MediaTime::invalid());
    // Posts a sound buffer of the capture (its time on the capture clock).
    void appendAudio(const media::SampleBuffer& sample);
    // Posts the end of the take: no further appends, the file finished, "RecordingStateChanged"
    // false on the main queue, "[VideoRecordManager] Recording finished: <path>", then cleanup().
    // A finish that fails is logged, leaves no file and also posts false. Without a take nothing
    // happens. `completion` runs on the main queue.
    void stopRecording(Completion completion = {});

    // True from an accepted start until the take ends (any thread).
    bool isRecording() const { return isRecording_; }
    // A start is posted and has not run yet (any thread).
    bool isStartPending() const { return pendingStarts_ > 0; }
    // Frames kept in and frames lost from the current (or last) take: passed over for a newer
    // one, or never reaching the recorder.
    int64_t framesWritten() const { return written_ - passedOver_; }
    int64_t framesDropped() const { return dropped_ + passedOver_; }
    // A frame of the running take that never reached the recorder (no free buffer).
    void countDroppedFrame() { ++dropped_; }
    // A take's writer has room for another frame now (asks the recording queue).
    bool isReadyForMoreMediaData();
    // Replaces where takes go and how they are named, for the takes started after it.
    void setEnvironment(Environment environment);
    // The file of the running take (empty when none).
    std::string videoURL() const;

    DispatchQueue& recordingQueue() { return queue_; }

    // The display transform of a take begun in that device orientation: upside down π,
    // landscape left −π/2, landscape right +π/2, any other none.
    static media::TrackTransform transform(DeviceOrientation orientation);
    // "output_video_<seconds since 1970 in its shortest decimal text>.mp4".
    static std::string fileName(double secondsSince1970);
    // Removes the partial files of takes an earlier run ended mid-way (killed while recording)
    // from `folder` (empty: the documents folder): all of them while this process holds the
    // home's lock, else those an hour old; the number removed.
    static int removeAbandonedTakes(const QString& folder = {});
    // The video of a take of frames that size (rounded down to even; none for sizes the encoder
    // cannot take) at the capture's rate, and its sound.
    std::optional<media::VideoSettings> makeVideoInput(double width, double height) const;
    static media::AudioSettings makeAudioInput();

private:
    // On the queue.
    void start(double width, double height);
    void setupWriter(double width, double height);
    void append(const gpu::PixelBuffer& buffer, media::MediaTime time, media::MediaTime captureTime);
    void appendSound(const media::SampleBuffer& sample);
    // Hands the held sound to the writer up to the end of the last written frame; `finishing`
    // cuts the block across that end and drops the rest. False after a writer failure.
    bool passSound(bool finishing);
    void finish(const Completion& completion);
    void handleWriterError(const std::optional<std::string>& error);
    void cleanup();
    void postState(bool recording);
    QString documentsFolder() const;

    Environment environment_;

    std::atomic<bool> isRecording_{false};
    std::atomic<int> pendingStarts_{0};
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> delivered_{0};
    std::atomic<int64_t> passedOver_{0};

    // The take, touched only on the queue (videoURL also read elsewhere, under urlMutex_).
    std::shared_ptr<media::VideoWriter> assetWriter;
    bool assetWriterVideoInput = false;
    bool assetWriterAudioInput = false;
    bool hasStartedSession = false;
    std::optional<media::MediaTime> firstVideoPTS;
    std::optional<media::MediaTime> firstAudioPTS;
    // The sound appended in the take so far (kept for the record; the sound is placed at its
    // capture time, not at the end of this sum).
    media::MediaTime accumulatedDuration = media::MediaTime::zero();
    // Sound waits here until the pictures have reached it, so that a take's tracks end together
    // (the pictures come later than the sound of the same moment, through the preview's render).
    std::deque<std::shared_ptr<const media::AudioSamples>> heldSound;
    std::optional<media::MediaTime> picturesEnd; // the capture-clock end of the last written frame
    media::MediaTime frameDuration{1, 30};
    mutable std::mutex urlMutex_;
    std::optional<std::string> videoURL_;

    // Last: its destruction waits for the work that uses the fields above.
    DispatchQueue queue_{kQueueLabel};
};

// The preview's recording switch and the start time of its take. While the switch is on, each
// processed preview frame is rendered into a pooled buffer and handed to the recorder; the
// first frame of a take only sets the start time. A take that ends on its own (a failure) turns
// the switch off instead of starting another.
class VideoRecordHelper {
public:
    // Turns the switch on: a new take starts with the next frame.
    void start();
    // Turns the switch off, clears the start time and asks the recorder to finish the take.
    void stop(VideoRecordManager::Completion completion = {});
    // The switch (read on the frame and sound queues).
    bool isRecording() const { return isRecording_; }
    std::optional<media::MediaTime> startTime() const;

    // On the frame queue: the processed image of a frame and the camera buffer it came from.
    void recordFrame(const gpu::Image& image, const media::SampleBuffer& sampleBuffer);

private:
    mutable std::mutex mutex_; // held to decide and post, never across a render
    std::atomic<bool> isRecording_{false};
    std::optional<media::MediaTime> startTime_;
    bool startRequested_ = false; // this take's start was asked for
};

} // namespace kiplo
