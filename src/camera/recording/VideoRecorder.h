#pragma once
// The long-press video recorder. While the shutter is held the frame path hands it every camera
// buffer (video on the frame queue, sound on the main queue). It renders each frame through the
// camera screen's live look, once, at exactly the movie's size into a pooled buffer, shows that
// picture in the preview and queues it for the writer; the sound goes to the writer at its
// capture times. The movie is HEVC Main 1920 × (1920 × the ratio's height factor) at 24 frames
// per second with AAC stereo sound, written to "recordedTemp.mov" in the documents folder.
//
// Life of a recording: the first video buffer sets the writer up; 0.1 s later recording starts;
// the next video buffer adds the video input, starts writing and opens the timeline at that
// buffer's capture time; endVideoRecord() finishes the file and tells the delegate. From the end
// until the library has the movie (RecordedMovie::hold goes) the take holds the process's end,
// its steps on the main queue included: a quit then lets it reach the album first.
//
// The movie appears at its place only once finished, and only after the save of the previous
// recording let go of it (RecordedMovie::hold); until then the previous file stays. A set-up
// that fails is logged, told to the delegate and not tried again in the same hold; the release
// (endVideoRecord) makes the next hold try anew. Appends never hold up the frame queue: frames
// wait beside the one being encoded, and with every waiting place taken one of them is passed
// over for a newer frame, so the frames kept are spread evenly over the take whatever the
// encoder's pace. The sound waits from the start of recording until the first frame
// opens the timeline, and is cut where the pictures end: both tracks span the take. Sound comes
// on the main queue and can lag the frames: at the end the movie waits for it to reach the last
// picture (at most kSoundGrace) before it is finished. The recording's last line says how many frames were delivered, kept and dropped, and why.

#include "camera/PartInterfaces.h"
#include "capture/VideoRecordingSave.h"
#include "gpu/Image.h"
#include "gpu/PixelBuffer.h"
#include "media/video/MediaTime.h"
#include "media/video/VideoTypes.h"
#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::gpu {
class Context;
}
namespace kiplo::media {
class SampleBuffer;
class VideoWriter;
} // namespace kiplo::media

namespace kiplo {

// A finished recording as the recorder hands it on.
struct RecordedMovie {
    std::string url;                      // the movie file
    std::optional<gpu::Image> lastImage;  // the last frame after the live look
    // Keeps the file in place (the next recording replaces it only once every copy of this is
    // gone) and the process's end waiting for the take. Keep it until the photo library has
    // taken its copy.
    std::shared_ptr<const void> hold;
    // When the recording started (its first frame): the movie's creation time.
    std::optional<QDateTime> started;
};

// What the recorder tells the recording indicator (VideoRecordUI) and through it the screen.
class VideoRecorderDelegate {
public:
    virtual ~VideoRecorderDelegate() = default;
    // The writer started writing; once per recorder. Frame queue.
    virtual void recorderDidStartWriting() {}
    // The movie is finished. Main queue.
    virtual void recorderDidFinishRecording(const RecordedMovie& movie) { (void)movie; }
    // The recording failed (set-up, writing or finishing) and nothing was handed on; `reason`
    // is the logged description. Main queue.
    virtual void recorderDidFailRecording(const std::string& reason) { (void)reason; }
};

// What the recorder takes from the camera screen.
struct VideoRecorderHooks {
    // The screen's live look (film and ratio crop). Empty: frames are neither shown nor written.
    std::function<gpu::Image(const gpu::Image&)> applyLiveLook;
    // Shows a recorded frame in the preview. Frame queue.
    std::function<void(const gpu::Image&)> showPreviewImage;
    // The track transform of the capture orientation, read before writing starts. Empty or none:
    // the movie is stored as it is.
    std::function<std::optional<media::TrackTransform>()> transform;
    // The folder of "recordedTemp.mov"; empty: the documents folder.
    std::string documents;
    // Test seam: each writer the recorder makes, before it starts (a test slows its encoder).
    std::function<void(media::VideoWriter&)> writerMade;
};

// The track transform of capture::updateTransformForCurrentOrientation (with its line) by the
// camera orientation (1 portrait: +90°, 2 upside down: −90°, 3 landscape right: 180°, 4 landscape
// left: none); nothing for any other value.
std::optional<media::TrackTransform> recordingTransform(int cameraOrientation);

class VideoRecorder : public LiveRecorder, public std::enable_shared_from_this<VideoRecorder> {
public:
    static constexpr int kWidth = 1920;
    static constexpr double kFrameRate = 24;
    static constexpr const char* kOnItsWay = capture::kRecordingOnItsWay;

    explicit VideoRecorder(VideoRecorderHooks hooks = {});
    // A recording still being written is given up (nothing is left behind); one already
    // finishing completes.
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    void setDelegate(std::weak_ptr<VideoRecorderDelegate> delegate);

    // Removes from `folder` (empty: the documents folder) the partial files of recordings an
    // earlier run ended before they were finished, and of their location tagging, with a line
    // saying a recording was lost; the number removed. While this process holds the home's lock
    // no other run writes there, so every one goes, however new; else those an hour old.
    static int removeAbandonedTakes(const QString& folder = {});

    // LiveRecorder. recordVideo: video buffers on the frame queue, sound on the main queue.
    void recordVideo(const media::SampleBuffer& buffer, double heightFactor) override;
    // Any thread; the first of several racing calls ends the recording.
    void endVideoRecord() override;
    // True from the start of a recording, or from a set-up that failed in this hold, until
    // endVideoRecord().
    bool isRecording() const override;

    // For the shutter's release: ends the recording `seconds` later when it still runs then
    // (no buffer came to end it), unless a new recording started meanwhile. Main thread.
    void endVideoRecordAfterRelease(double seconds = 0.3);

    void recordVideoBuffer(const media::SampleBuffer& buffer, double heightFactor);
    void recordAudioBuffer(const media::SampleBuffer& buffer);
    void reset();
    // The image rendered at the movie's size into a pooled buffer; none (after a log line)
    // without a render context, a free buffer or a successful render.
    std::optional<gpu::PixelBuffer> createPixelBuffer(const gpu::Image& image);

    // The movie's path and, once a video input is made, its size and bit rate.
    std::string outputPath() const;
    struct MovieFormat {
        int width = 0, height = 0;
        int64_t bitRate = 0;
    };
    static MovieFormat movieFormat(double heightFactor);
    bool isAssetWriterStartCalled() const { return isAssetWriterStartCalled_; }
    // True while writing and a frame offered now passes none over (no frame waits for the encoder).
    bool isReadyForMoreFrames() const;
    // The frames of the current or last recording: delivered while recording, kept in the movie
    // (final once it is finished), and why the others were dropped.
    struct FrameCounts {
        int64_t delivered = 0, kept = 0;
        int64_t passedOver = 0;  // replaced by a newer frame while the encoder was busy
        int64_t notRendered = 0; // no pooled buffer or a failed render
        int64_t refused = 0;     // the writer refused the append
        int64_t cameraMissed = 0; // never delivered: discarded by the camera as late
        // "Frames delivered: D, kept: K, dropped: D−K (…); the camera missed M"
        std::string text() const;
    };
    FrameCounts frameCounts() const;
    int64_t framesWritten() const; // kept

    // The recorder's queues: finishing, and sound appends.
    DispatchQueue& videoQueue() { return queue; }
    DispatchQueue& soundQueue() { return audioQueue; }

private:
    struct Adaptor;

    std::optional<std::string> setUpWriter();
    void failHold(const std::string& reason);
    void tellFailure(const std::string& reason);
    void countCameraGap(const media::SampleBuffer& buffer);
    void logFrames();
    void startRecordingSoon(uint64_t session);
    void finish(std::shared_ptr<media::VideoWriter> writer, std::optional<gpu::Image> lastImage,
                std::shared_ptr<BackgroundWork::Token> underWay);
    // Sound that came after the end for the movie still waiting for it.
    void takeLateSound(const media::SampleBuffer& buffer);
    struct Ending;

    VideoRecorderHooks hooks_;

    // Under `mutex_` (held only to read or replace them).
    mutable std::mutex mutex_;
    std::shared_ptr<media::VideoWriter> assetWriter;
    std::shared_ptr<media::VideoWriter> countedWriter_; // the last recording's, for its counts
    bool assetWriterInput = false; // the video input was added
    DispatchQueue queue{"recorder.video.queue"};
    bool audioAssetWriterInput = false; // the audio input was added
    DispatchQueue audioQueue{"Audio Queue"};
    std::vector<media::SampleBuffer> audioSampleBufferQueue;
    std::shared_ptr<Adaptor> pixelBufferAdaptor;
    std::shared_ptr<gpu::Context> context;
    std::atomic<bool> isRecording_{false};
    std::atomic<bool> isAssetWriterStartCalled_{false};
    media::MediaTime lastVideoSampleTime;
    std::optional<gpu::Image> videoRecodeLastImage;
    std::weak_ptr<VideoRecorderDelegate> delegate;
    media::MediaTime lastRecordedTime_; // the last frame offered to the writer (camera gaps)
    media::MediaTime soundEnd_;         // the end of the last sound handed to the writer
    std::shared_ptr<Ending> ending_;    // an ended movie waiting for its last sound

    // What the work queued on the recorder's queues shares with it; never the recorder itself,
    // whose last owner must not be one of its own queues.
    struct Shared {
        std::atomic<bool> alive{true};
        std::atomic<bool> sessionOpen{false}; // the first frame opened the timeline
        std::atomic<int64_t> delivered{0};
        std::atomic<int64_t> notRendered{0};
        std::atomic<int64_t> refused{0};
        std::atomic<int64_t> cameraMissed{0};
        std::atomic<uint64_t> session{0};   // raised by every set-up and every end
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<bool> failedHold_{false}; // a set-up failed in this hold: no retry until the release
};

} // namespace kiplo
