#include "camera/recording/VideoRecorder.h"

#include "camera/recording/RecordingFileGate.h"
#include "capture/VideoRecordingSave.h"
#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/capture/CaptureTypes.h"
#include "media/video/VideoWriter.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

constexpr double kStartDelay = 0.1;       // from a set-up (or the start of writing) to recording
constexpr size_t kPoolBuffers = 9;        // pooled frames: waiting, being converted, shown, the last, spares
constexpr double kHeldSound = 2.0;        // seconds of sound kept for the writer's start
constexpr double kSoundGrace = 0.5;       // longest wait at the end for sound lagging the frames
constexpr int64_t kAudioBitRate = 320000;
constexpr int kAudioSampleRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kMaxKeyFrameInterval = 30;
constexpr const char* kFileName = "recordedTemp.mov";

// "[VideoRecorder.cpp:<line>] <operation> - <message>"
void recorderLog(int line, const char* operation, const std::string& message)
{
    log("[VideoRecorder.cpp:" + std::to_string(line) + "] " + operation + " - " + message);
}
#define RECORDER_LOG(operation, message) recorderLog(__LINE__, operation, message)

} // namespace

std::optional<media::TrackTransform> recordingTransform(int cameraOrientation)
{
    if (cameraOrientation < 1 || cameraOrientation > 4)
        return std::nullopt;
    media::TrackTransform transform = media::TrackTransform::identity();
    capture::updateTransformForCurrentOrientation(transform, cameraOrientation);
    return transform;
}

// The pixel-buffer adaptor of the video input: the pool the frames are rendered into, at the
// movie's size.
struct VideoRecorder::Adaptor {
    Adaptor(int width, int height) : pool(width, height, gpu::PixelFormat::BGRA8, kPoolBuffers) {}
    gpu::PixelBufferPool pool;
};

VideoRecorder::VideoRecorder(VideoRecorderHooks hooks)
    : hooks_(std::move(hooks)), context(Kiplo_GpuContextHelper::shared().context())
{
}

VideoRecorder::~VideoRecorder()
{
    shared_->alive = false;
}

int VideoRecorder::removeAbandonedTakes(const QString& folder)
{
    const QString documents = folder.isEmpty() ? Paths::documents() : folder;
    const int removed = media::removeAbandonedPartialFiles(
        documents.toStdString(), [](const std::string& destination) { return destination == kFileName; },
        media::abandonedInHomeAfter());
    if (removed > 0)
        RECORDER_LOG("removeAbandonedTakes", "A recording that an earlier run ended before it was finished is lost (" +
                                                 std::to_string(removed) + " partial file(s) removed)");
    return removed;
}

void VideoRecorder::setDelegate(std::weak_ptr<VideoRecorderDelegate> d)
{
    std::lock_guard lock(mutex_);
    delegate = std::move(d);
}

std::string VideoRecorder::outputPath() const
{
    const QString folder = hooks_.documents.empty() ? Paths::documents() : QString::fromStdString(hooks_.documents);
    return QDir(folder).filePath(kFileName).toStdString();
}

VideoRecorder::MovieFormat VideoRecorder::movieFormat(double heightFactor)
{
    // The whole part of the factor's height, even for the encoder.
    int height = int(heightFactor * kWidth);
    height = std::clamp(height - height % 2, 2, 4 * kWidth);
    return {kWidth, height, int64_t(kWidth) * height * 3};
}

bool VideoRecorder::isRecording() const
{
    return isRecording_ || failedHold_;
}

bool VideoRecorder::isReadyForMoreFrames() const
{
    std::shared_ptr<media::VideoWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = assetWriter;
    }
    return writer && writer->status() == media::WriterStatus::Writing && writer->isReadyForMoreMediaData();
}

VideoRecorder::FrameCounts VideoRecorder::frameCounts() const
{
    std::shared_ptr<media::VideoWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = countedWriter_;
    }
    FrameCounts c;
    c.delivered = shared_->delivered;
    c.passedOver = writer ? writer->droppedVideoFrames() : 0;
    c.kept = writer ? writer->appendedVideoFrames() - c.passedOver : 0;
    c.notRendered = shared_->notRendered;
    c.refused = shared_->refused;
    c.cameraMissed = shared_->cameraMissed;
    return c;
}

int64_t VideoRecorder::framesWritten() const
{
    return frameCounts().kept;
}

void VideoRecorder::recordVideo(const media::SampleBuffer& buffer, double heightFactor)
{
    // A buffer without content.
    if (!buffer.isValid() || failedHold_)
        return;
    const bool video = buffer.mediaType() == media::MediaType::video;
    // The first video buffer sets the writer up; it is not written itself.
    bool hasWriter;
    {
        std::lock_guard lock(mutex_);
        hasWriter = assetWriter != nullptr;
    }
    if (!hasWriter && video) {
        if (const auto error = setUpWriter())
            return failHold(*error);
        startRecordingSoon(shared_->session);
        return;
    }
    if (!isRecording_) {
        if (!video && buffer.mediaType() == media::MediaType::audio)
            takeLateSound(buffer);
        return;
    }
    if (video)
        recordVideoBuffer(buffer, heightFactor);
    else if (buffer.mediaType() == media::MediaType::audio)
        recordAudioBuffer(buffer);
}

std::optional<std::string> VideoRecorder::setUpWriter()
{
    // The file is not deleted here: the finished movie replaces it (see RecordingFileGate).
    const std::string path = outputPath();
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    if (!Paths::createFolder(folder).isEmpty() || !QFileInfo(folder).isWritable())
        return "Failed to create AVAssetWriter";
    auto writer = std::make_shared<media::VideoWriter>(path, media::ContainerType::QuickTimeMovie);
    writer->setShouldOptimizeForNetworkUse(true);
    if (hooks_.writerMade)
        hooks_.writerMade(*writer);
    {
        std::lock_guard lock(mutex_);
        assetWriter = writer;
        countedWriter_ = writer;
        assetWriterInput = audioAssetWriterInput = false;
        pixelBufferAdaptor.reset();
        lastRecordedTime_ = media::MediaTime::invalid();
        audioSampleBufferQueue.clear();
    }
    ++shared_->session;
    shared_->sessionOpen = false;
    shared_->delivered = 0;
    shared_->notRendered = 0;
    shared_->refused = 0;
    shared_->cameraMissed = 0;
    if (!writer->setAudioSettings({kAudioSampleRate, kAudioChannels, kAudioBitRate}))
        return "Cannot add audio input to asset writer";
    std::lock_guard lock(mutex_);
    audioAssetWriterInput = true;
    return std::nullopt;
}

void VideoRecorder::failHold(const std::string& reason)
{
    RECORDER_LOG("recordVideo", "Failed to initialize recording: " + reason);
    // Nothing of the attempt stays: the next hold starts from the beginning.
    {
        std::lock_guard lock(mutex_);
        assetWriter.reset();
        assetWriterInput = audioAssetWriterInput = false;
        pixelBufferAdaptor.reset();
    }
    isAssetWriterStartCalled_ = false;
    failedHold_ = true;
    tellFailure(reason);
}

void VideoRecorder::tellFailure(const std::string& reason)
{
    MainQueue::async([weak = weak_from_this(), reason] {
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<VideoRecorderDelegate> d;
        {
            std::lock_guard lock(self->mutex_);
            d = self->delegate.lock();
        }
        if (d)
            d->recorderDidFailRecording(reason);
    });
}

void VideoRecorder::startRecordingSoon(uint64_t session)
{
    MainQueue::asyncAfter(kStartDelay, [weak = weak_from_this(), session] {
        // Only for the recording that asked: an end in between keeps it ended.
        if (auto self = weak.lock(); self && self->shared_->session == session)
            self->isRecording_ = true;
    });
}

void VideoRecorder::recordVideoBuffer(const media::SampleBuffer& buffer, double heightFactor)
{
    std::shared_ptr<media::VideoWriter> writer;
    std::shared_ptr<Adaptor> adaptor;
    {
        std::lock_guard lock(mutex_);
        writer = assetWriter;
        adaptor = pixelBufferAdaptor;
    }
    if (!writer)
        return;
    const media::MediaTime time = buffer.presentationTime();
    // The video input and the start of writing.
    if (writer->status() == media::WriterStatus::Unknown) {
        const MovieFormat format = movieFormat(heightFactor);
        media::VideoSettings settings;
        settings.codec = media::VideoCodec::Hevc;
        settings.width = format.width;
        settings.height = format.height;
        settings.averageBitRate = format.bitRate;
        settings.maxKeyFrameInterval = kMaxKeyFrameInterval;
        settings.profile = media::VideoProfile::hevcMain;
        settings.frameRate = kFrameRate;
        settings.realTime = true;
        if (hooks_.transform)
            if (const auto transform = hooks_.transform())
                writer->setTransform(*transform);
        if (!writer->setVideoSettings(settings)) {
            RECORDER_LOG("recordVideoBuffer", "Cannot add video input to asset writer");
            return;
        }
        adaptor = std::make_shared<Adaptor>(format.width, format.height);
        {
            std::lock_guard lock(mutex_);
            assetWriterInput = true;
            pixelBufferAdaptor = adaptor;
        }
        // The movie is of the moment its first frame is taken.
        writer->setCreationTime(std::chrono::system_clock::now());
        if (writer->startWriting()) {
            writer->startSession(time);
            shared_->sessionOpen = true;
            startRecordingSoon(shared_->session);
        } else {
            RECORDER_LOG("recordVideoBuffer", "Asset writer startWriting error: " + writer->error());
            if (!writer->error().empty())
                return;
        }
    }
    // The frame through the live look, rendered once at the movie's size.
    if (!buffer.hasImage())
        return;
    const gpu::Image frame = resizeRenderImage(gpu::Image::fromBuffer(buffer.imageBuffer(), /*opaque*/ true), kWidth);
    if (!hooks_.applyLiveLook)
        return;
    const gpu::Image look = hooks_.applyLiveLook(frame);
    const std::optional<gpu::PixelBuffer> pixels = adaptor ? createPixelBuffer(look) : std::nullopt;
    const gpu::Image shown = pixels ? gpu::Image::fromBuffer(*pixels, /*opaque*/ true) : look;
    {
        std::lock_guard lock(mutex_);
        videoRecodeLastImage = shown;
        lastVideoSampleTime = time;
    }
    if (hooks_.showPreviewImage)
        hooks_.showPreviewImage(shown);
    // The writing-started notice.
    const bool writing = writer->status() == media::WriterStatus::Writing;
    if (writing && !isAssetWriterStartCalled_.exchange(true)) {
        std::shared_ptr<VideoRecorderDelegate> d;
        {
            std::lock_guard lock(mutex_);
            d = delegate.lock();
        }
        if (d)
            d->recorderDidStartWriting();
    }
    // The append: the pooled buffer waits for the encoder beside the frame it is encoding (with
    // every waiting place taken, one waiting frame is passed over for it) and is converted when
    // it is taken.
    if (!isRecording_ || !writing)
        return;
    countCameraGap(buffer);
    Shared& shared = *shared_;
    ++shared.delivered;
    if (!pixels) {
        ++shared.notRendered;
        return;
    }
    if (!writer->appendVideo(*pixels, time)) {
        ++shared.refused;
        const std::string error = writer->error();
        if (!error.empty())
            RECORDER_LOG("recordVideoBuffer", "Error appending pixel buffer: " + error);
        else if (isRecording_) // not one that came as the recording ended
            RECORDER_LOG("recordVideoBuffer", "Error appending pixel buffer with time: " + time.toString());
    }
}

void VideoRecorder::countCameraGap(const media::SampleBuffer& buffer)
{
    const media::MediaTime time = buffer.presentationTime();
    media::MediaTime last;
    {
        std::lock_guard lock(mutex_);
        last = std::exchange(lastRecordedTime_, time);
    }
    const double step = buffer.duration().isValid() && buffer.duration().seconds() > 0 ? buffer.duration().seconds()
                                                                                        : 1.0 / kFrameRate;
    if (!last.isValid() || !time.isValid())
        return;
    // Frames the camera discarded as late leave a gap of their length.
    const auto missed = std::llround((time - last).seconds() / step) - 1;
    if (missed > 0)
        shared_->cameraMissed += missed;
}

void VideoRecorder::recordAudioBuffer(const media::SampleBuffer& buffer)
{
    if (!buffer.sharedAudioBuffer())
        return;
    std::shared_ptr<media::VideoWriter> writer;
    std::vector<media::SampleBuffer> sound;
    {
        std::lock_guard lock(mutex_);
        if (!audioAssetWriterInput || !assetWriter)
            return;
        writer = assetWriter;
        // Until the first frame opens the movie's timeline the sound waits (the last seconds of
        // it); the writer keeps what lies after that frame, so the sound starts with the picture.
        audioSampleBufferQueue.push_back(buffer);
        if (!shared_->sessionOpen) {
            double held = 0;
            for (const auto& b : audioSampleBufferQueue)
                held += b.duration().isValid() ? b.duration().seconds() : 0;
            while (held > kHeldSound && audioSampleBufferQueue.size() > 1) {
                const auto& front = audioSampleBufferQueue.front();
                held -= front.duration().isValid() ? front.duration().seconds() : 0;
                audioSampleBufferQueue.erase(audioSampleBufferQueue.begin());
            }
            return;
        }
        sound.swap(audioSampleBufferQueue);
        for (const auto& b : sound)
            soundEnd_ = std::max(soundEnd_, b.presentationTime() + b.duration());
    }
    if (writer->status() != media::WriterStatus::Writing)
        return;
    audioQueue.async([shared = shared_, writer, sound = std::move(sound)] {
        if (!shared->alive)
            return;
        for (const auto& b : sound)
            if (!writer->appendAudio(*b.sharedAudioBuffer()) && !writer->error().empty())
                RECORDER_LOG("recordAudioBuffer", "recordAudio error: " + writer->error());
    });
}

// An ended movie until it is finished; finished once, by its last sound or by the grace's end.
struct VideoRecorder::Ending {
    std::shared_ptr<media::VideoWriter> writer;
    std::optional<gpu::Image> lastImage;
    std::shared_ptr<BackgroundWork::Token> underWay;
    media::MediaTime soundUntil;
    std::atomic<double> lateSeconds{0}; // sound that came after the end
    std::atomic<bool> finished{false};

    void finishOnce(VideoRecorder& recorder)
    {
        if (finished.exchange(true))
            return;
        {
            std::lock_guard lock(recorder.mutex_);
            if (recorder.ending_.get() == this)
                recorder.ending_.reset();
        }
        recorder.finish(writer, lastImage, underWay);
    }
};

void VideoRecorder::endVideoRecord()
{
    if (failedHold_.exchange(false))
        return; // the release after a failed set-up: the next hold tries anew
    // Only the first of racing ends goes on.
    if (!isRecording_.exchange(false)) {
        RECORDER_LOG("endVideoRecord", "Not recording, ignoring end record request");
        return;
    }
    ++shared_->session;
    shared_->sessionOpen = false;
    std::shared_ptr<media::VideoWriter> writer;
    std::optional<gpu::Image> lastImage;
    media::MediaTime pictureEnd, soundEnd;
    {
        std::lock_guard lock(mutex_);
        writer = assetWriter;
        lastImage = videoRecodeLastImage;
        pictureEnd = lastRecordedTime_ + media::MediaTime(1, int32_t(kFrameRate));
        soundEnd = soundEnd_;
    }
    if (!writer) {
        RECORDER_LOG("endVideoRecord", "No asset writer available");
        reset();
        return;
    }
    // Never started, or failed.
    const media::WriterStatus status = writer->status();
    if (status != media::WriterStatus::Writing) {
        RECORDER_LOG("endVideoRecord", "Asset writer is not in writing status: " + std::to_string(int(status)));
        const std::string error = writer->error();
        if (!error.empty())
            RECORDER_LOG("endVideoRecord", "Asset writer error: " + error);
        logFrames();
        if (status == media::WriterStatus::Failed)
            tellFailure(error);
        reset();
        return;
    }
    // The sound lags the frames (it comes on the main queue): a take with sound waits for it
    // to reach the last picture, at most kSoundGrace (on the clock or in sound come meanwhile),
    // so both tracks end together.
    reset();
    auto ending = std::make_shared<Ending>();
    ending->writer = writer;
    ending->lastImage = lastImage;
    // From here until the library has its copy the take holds the process's end: a quit now
    // lets it finish and reach the album first.
    ending->underWay = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin(kOnItsWay));
    ending->soundUntil = pictureEnd;
    if (!soundEnd.isValid() || !pictureEnd.isValid() || soundEnd >= pictureEnd) {
        ending->finishOnce(*this);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ending_ = ending;
    }
    MainQueue::asyncAfterHoldingEnd(kSoundGrace, [weak = weak_from_this(), ending] {
        if (auto self = weak.lock())
            ending->finishOnce(*self);
    }, kOnItsWay);
}

void VideoRecorder::takeLateSound(const media::SampleBuffer& buffer)
{
    std::shared_ptr<Ending> ending;
    {
        std::lock_guard lock(mutex_);
        ending = ending_;
    }
    if (!ending || !buffer.sharedAudioBuffer())
        return;
    audioQueue.async([shared = shared_, writer = ending->writer, buffer] {
        if (shared->alive)
            writer->appendAudio(*buffer.sharedAudioBuffer());
    });
    // Its last sound, or as much sound as the grace lasts without reaching it (another clock).
    const double late = ending->lateSeconds += buffer.duration().seconds();
    if (buffer.presentationTime() + buffer.duration() >= ending->soundUntil || late >= kSoundGrace)
        ending->finishOnce(*this);
}

void VideoRecorder::finish(std::shared_ptr<media::VideoWriter> writer, std::optional<gpu::Image> lastImage,
                           std::shared_ptr<BackgroundWork::Token> underWay)
{
    // Both inputs take what is queued for them, then the file is finished: once the save of the
    // previous recording has let go of the file's place. The finishing holds the writer itself,
    // so the recorder is free for the next hold at once.
    DispatchGroup group;
    group.enter();
    audioQueue.async([group]() mutable { group.leave(); });
    group.enter();
    queue.async([group]() mutable { group.leave(); });
    group.notify(DispatchQueue::global(QoS::userInitiated), [weak = weak_from_this(), writer, lastImage, underWay,
                                                             path = outputPath()] {
        RecordingFileGate::shared().acquire([weak, writer, lastImage, path, underWay](std::shared_ptr<const void> place) {
            writer->finishWriting([weak, writer, lastImage, path, place, underWay] {
                MainQueue::asyncHoldingEnd([weak, writer, lastImage, path, place, underWay] {
                    auto self = weak.lock();
                    if (writer->status() != media::WriterStatus::Completed) {
                        RECORDER_LOG("endVideoRecord", "Asset writer finish error: " + writer->error());
                        if (self) {
                            self->logFrames();
                            self->tellFailure(writer->error());
                        }
                        return;
                    }
                    RECORDER_LOG("endVideoRecord", "Recording finished successfully: " + path);
                    if (!self)
                        return;
                    self->logFrames();
                    std::shared_ptr<VideoRecorderDelegate> d;
                    {
                        std::lock_guard lock(self->mutex_);
                        d = self->delegate.lock();
                    }
                    std::optional<QDateTime> started;
                    if (const auto created = writer->creationTime())
                        started = QDateTime::fromMSecsSinceEpoch(
                            std::chrono::duration_cast<std::chrono::milliseconds>(created->time_since_epoch()).count());
                    // Whoever keeps the hold until the library has its copy keeps the file in
                    // place and the process's end waiting for it.
                    struct Hold {
                        std::shared_ptr<const void> place;
                        std::shared_ptr<BackgroundWork::Token> underWay;
                    };
                    if (d)
                        d->recorderDidFinishRecording(
                            {path, lastImage, std::make_shared<const Hold>(Hold{place, underWay}), started});
                }, kOnItsWay);
            });
        });
    });
}

std::string VideoRecorder::FrameCounts::text() const
{
    const auto n = [](int64_t v) { return std::to_string(v); };
    return "Frames delivered: " + n(delivered) + ", kept: " + n(kept) + ", dropped: " + n(delivered - kept) + " (" +
           n(passedOver) + " passed over for a newer frame while the encoder was busy, " + n(notRendered) +
           " not rendered, " + n(refused) + " refused by the writer); the camera missed " + n(cameraMissed);
}

void VideoRecorder::logFrames()
{
    RECORDER_LOG("endVideoRecord", frameCounts().text());
}

void VideoRecorder::endVideoRecordAfterRelease(double seconds)
{
    MainQueue::asyncAfter(seconds, [weak = weak_from_this(), session = shared_->session.load()] {
        auto self = weak.lock();
        if (self && self->shared_->session == session && self->isRecording())
            self->endVideoRecord();
    });
}

void VideoRecorder::reset()
{
    // Queued appends hold the writer themselves, so the fields are let go at once.
    std::lock_guard lock(mutex_);
    assetWriter.reset();
    assetWriterInput = audioAssetWriterInput = false;
    pixelBufferAdaptor.reset();
    lastVideoSampleTime = media::MediaTime::invalid();
    lastRecordedTime_ = media::MediaTime::invalid();
    soundEnd_ = media::MediaTime::invalid();
    videoRecodeLastImage.reset();
    audioSampleBufferQueue.clear();
}

std::optional<gpu::PixelBuffer> VideoRecorder::createPixelBuffer(const gpu::Image& image)
{
    std::shared_ptr<Adaptor> adaptor;
    {
        std::lock_guard lock(mutex_);
        adaptor = pixelBufferAdaptor;
    }
    if (!context || !adaptor)
        return std::nullopt;
    gpu::PixelBuffer target = adaptor->pool.acquire();
    if (target.isNull()) {
        RECORDER_LOG("createPixelBuffer", "Failed to create pixel buffer");
        return std::nullopt;
    }
    // Exactly the movie's size: a ratio crop of another shape (1:1, 3:2) is scaled to it.
    const int w = adaptor->pool.width(), h = adaptor->pool.height();
    const gpu::Image fitted =
        gpu::pixelsFor(image.width()) == w && gpu::pixelsFor(image.height()) == h ? image : image.resized({double(w), double(h)});
    std::string error;
    if (!context->renderInto(fitted, target, gpu::AlphaType::AlphaIsOne, &error)) {
        RECORDER_LOG("createPixelBuffer", "Error creating CIImage: " + error);
        return std::nullopt;
    }
    return target;
}

} // namespace kiplo
