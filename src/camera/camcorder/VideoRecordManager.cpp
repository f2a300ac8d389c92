#include "camera/camcorder/VideoRecordManager.h"

#include "camera/camcorder/CamcorderGpuContext.h"
#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/MetalImageToPixelBuffer.h"
#include "media/capture/CaptureTypes.h"
#include "media/video/VideoWriter.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <charconv>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

double systemSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A size as the encoder takes it: whole pixels, rounded down to an even number; 0 when unusable.
int evenPixels(double v)
{
    if (!std::isfinite(v) || v < 2 || v > 16384)
        return 0;
    const int pixels = int(v);
    return pixels - pixels % 2;
}

} // namespace

VideoRecordManager& VideoRecordManager::shared()
{
    static SharedInstance<VideoRecordManager> instance;
    return instance.get();
}

VideoRecordManager::VideoRecordManager(Environment environment) : environment_(std::move(environment))
{
    // A take under way at a quit is finished before the process ends.
    queue_.holdProcessEndForWork();
}

VideoRecordManager::~VideoRecordManager()
{
    // A take is never left half-written: it is finished before the queue stops.
    queue_.async([this] {
        if (isRecording_)
            finish({});
    });
    queue_.waitIdle();
}

std::string VideoRecordManager::fileName(double secondsSince1970)
{
    // Fixed notation, as a time of day in seconds is written: "1718000000.25", "1718000000.0".
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, secondsSince1970, std::chars_format::fixed);
    std::string text = ec == std::errc() ? std::string(digits, end) : toText(secondsSince1970);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return "output_video_" + text + ".mp4";
}

int VideoRecordManager::removeAbandonedTakes(const QString& folder)
{
    static const QRegularExpression take(QStringLiteral(R"(^output_video_\d+\.\d+\.mp4$)"));
    return media::removeAbandonedPartialFiles((folder.isEmpty() ? Paths::documents() : folder).toStdString(),
                                              [](const std::string& destination) {
                                                  return take.match(QString::fromStdString(destination)).hasMatch();
                                              },
                                              media::abandonedInHomeAfter());
}

media::TrackTransform VideoRecordManager::transform(DeviceOrientation orientation)
{
    switch (orientation) {
    case DeviceOrientation::portraitUpsideDown: return media::TrackTransform::rotation(std::numbers::pi);
    case DeviceOrientation::landscapeLeft: return media::TrackTransform::rotation(-std::numbers::pi / 2);
    case DeviceOrientation::landscapeRight: return media::TrackTransform::rotation(std::numbers::pi / 2);
    default: return media::TrackTransform::identity();
    }
}

std::string VideoRecordManager::videoURL() const
{
    std::lock_guard lock(urlMutex_);
    return videoURL_.value_or(std::string());
}

bool VideoRecordManager::isReadyForMoreMediaData()
{
    return queue_.syncResult([this] { return isRecording_ && assetWriter && assetWriter->isReadyForMoreMediaData(); });
}

void VideoRecordManager::setEnvironment(Environment environment)
{
    queue_.sync([&] { environment_ = std::move(environment); });
}

QString VideoRecordManager::documentsFolder() const
{
    return environment_.documents ? environment_.documents() : Paths::documents();
}

void VideoRecordManager::postState(bool recording)
{
    MainQueue::async([recording] {
        NotificationCenter::defaultCenter().post(kRecordingStateChanged, std::any(recording));
    });
}

// Public operations: posted, in order ------------------------------------------------------------

void VideoRecordManager::startRecording(double width, double height)
{
    ++pendingStarts_;
    queue_.async([this, width, height] { start(width, height); });
}

void VideoRecordManager::appendVideo(const gpu::PixelBuffer& buffer, media::MediaTime time, media::MediaTime captureTime)
{
    // The buffer stays out of its pool until the writer has copied it.
    queue_.async([this, buffer, time, captureTime] { append(buffer, time, captureTime); });
}

void VideoRecordManager::appendAudio(const media::SampleBuffer& sample)
{
    queue_.async([this, sample] { appendSound(sample); });
}

void VideoRecordManager::stopRecording(Completion completion)
{
    queue_.async([this, completion = std::move(completion)] {
        if (!isRecording_) {
            if (completion)
                MainQueue::async([completion] { completion(std::nullopt); });
            return;
        }
        finish(completion);
    });
}

// On the queue ------------------------------------------------------------------------------------

void VideoRecordManager::start(double width, double height)
{
    if (isRecording_) {
        --pendingStarts_;
        log("[VideoRecordManager] 이미 녹화 중입니다.");
        return;
    }
    isRecording_ = true;
    --pendingStarts_; // after the flag: a start that has run is seen as recording or ended
    written_ = 0;
    dropped_ = 0;
    delivered_ = 0;
    passedOver_ = 0;
    postState(true);
    setupWriter(width, height);
    if (assetWriter && assetWriter->startWriting()) {
        log("[VideoRecordManager] writer.startWriting() OK.");
        return;
    }
    log("[VideoRecordManager] writer.startWriting() 실패.");
    cleanup();
    postState(false);
}

void VideoRecordManager::setupWriter(double width, double height)
{
    const std::string name = fileName(environment_.now ? environment_.now() : systemSeconds());
    // The documents folder, made when it is missing (a desktop has none until the first use).
    const QString folder = documentsFolder();
    const QString why = folder.isEmpty() ? QStringLiteral("no documents folder") : Paths::createFolder(folder);
    if (!why.isEmpty()) {
        log("[VideoRecordManager] 문서 경로 실패: " + why.toStdString());
        return;
    }
    const QString path = QDir(folder).filePath(QString::fromStdString(name));
    {
        std::lock_guard lock(urlMutex_);
        videoURL_ = path.toStdString();
    }
    if (QFileInfo::exists(path)) {
        QFile old(path);
        if (!old.remove()) {
            log("[VideoRecordManager] 기존 파일 삭제 실패: " + old.errorString().toStdString());
            cleanup();
            return;
        }
    }
    // The writer keeps its file open in the folder: a folder that takes no new file has none.
    if (QTemporaryFile probe(QDir(folder).filePath(".output_video_XXXXXX")); !probe.open()) {
        log("[VideoRecordManager] AVAssetWriter 생성 실패: " + probe.errorString().toStdString());
        cleanup();
        return;
    }
    auto writer = std::make_shared<media::VideoWriter>(path.toStdString(), media::ContainerType::Mpeg4);
    writer->setShouldOptimizeForNetworkUse(true);
    assetWriter = writer;

    const auto video = makeVideoInput(width, height);
    if (!video || !writer->setVideoSettings(*video)
        || !writer->setTransform(transform(MotionProvider::shared().deviceOrientation()))) {
        log("[VideoRecordManager] 비디오 인풋 추가 실패");
        cleanup();
        return;
    }
    assetWriterVideoInput = true;
    frameDuration = media::MediaTime(std::llround(1e6 / video->frameRate), 1000000);
    if (!writer->setAudioSettings(makeAudioInput())) {
        log("[VideoRecordManager] 오디오 인풋 추가 실패");
        cleanup();
        return;
    }
    assetWriterAudioInput = true;
}

std::optional<media::VideoSettings> VideoRecordManager::makeVideoInput(double width, double height) const
{
    const int w = evenPixels(width), h = evenPixels(height);
    if (w == 0 || h == 0)
        return std::nullopt;
    double rate = kDefaultFrameRate;
    if (environment_.frameRate)
        rate = environment_.frameRate();
    else if (const auto format = CameraManager::shared().selectedFormt(); format && format->fps > 0)
        rate = format->fps;
    media::VideoSettings s;
    s.codec = media::VideoCodec::H264;
    s.profile = media::VideoProfile::h264High;
    s.width = w;
    s.height = h;
    s.averageBitRate = kVideoBitRate;
    s.maxKeyFrameInterval = kMaxKeyFrameInterval;
    s.frameRate = rate > 0 && std::isfinite(rate) ? rate : kDefaultFrameRate;
    s.realTime = true;
    return s;
}

media::AudioSettings VideoRecordManager::makeAudioInput()
{
    return {kAudioSampleRate, kAudioChannels, kAudioBitRate};
}

void VideoRecordManager::append(const gpu::PixelBuffer& buffer, media::MediaTime time, media::MediaTime captureTime)
{
    const auto writer = assetWriter;
    if (!isRecording_ || !writer || !assetWriterVideoInput)
        return;
    if (writer->status() == media::WriterStatus::Failed)
        return handleWriterError(writer->error());
    // Frames and sound meet on the capture clock.
    const media::MediaTime clock = captureTime.isValid() ? captureTime : time;
    if (!hasStartedSession) {
        writer->startSession(clock);
        hasStartedSession = true;
        firstVideoPTS = time;
        log("[VideoRecordManager] 세션 시작: " + toText(time.seconds()));
    }
    // Never waits: the frame waits beside the one being encoded (a waiting frame passed over for
    // it when every waiting place is taken).
    ++delivered_;
    if (writer->appendVideo(buffer, clock)) {
        ++written_;
        passedOver_ = writer->droppedVideoFrames();
        picturesEnd = clock + frameDuration;
        passSound(false);
        return;
    }
    if (writer->status() == media::WriterStatus::Failed)
        return handleWriterError(writer->error());
    ++dropped_; // refused while the writer goes on (its queue filled meanwhile)
}

void VideoRecordManager::appendSound(const media::SampleBuffer& sample)
{
    const auto writer = assetWriter;
    if (!isRecording_ || !writer || !assetWriterAudioInput)
        return;
    if (writer->status() == media::WriterStatus::Failed)
        return handleWriterError(writer->error());
    const auto samples = sample.sharedAudioBuffer();
    if (!samples)
        return;
    if (!hasStartedSession || !firstVideoPTS) {
        // The first frame comes through the preview's render after the sound of its moment: the
        // sound waits (its last seconds), and the writer keeps what lies after that frame.
        heldSound.push_back(samples);
        while (heldSound.size() > 1 &&
               (heldSound.back()->time - heldSound.front()->time).seconds() > kSoundBeforeFirstFrame)
            heldSound.pop_front();
        return;
    }
    if (!firstAudioPTS) {
        firstAudioPTS = samples->time;
        accumulatedDuration = media::MediaTime::zero();
    }
    heldSound.push_back(samples);
    passSound(false);
}

bool VideoRecordManager::passSound(bool finishing)
{
    const auto writer = assetWriter;
    while (writer && picturesEnd && !heldSound.empty()) {
        std::shared_ptr<const media::AudioSamples> block = heldSound.front();
        const media::MediaTime end = block->time + media::MediaTime(block->frameCount(), block->sampleRate);
        if (end > *picturesEnd) {
            if (!finishing)
                break;
            // The block across the pictures' end is cut there; what follows is dropped.
            const int64_t keep = int64_t(std::floor((*picturesEnd - block->time).seconds() * block->sampleRate));
            heldSound.clear();
            if (keep <= 0)
                break;
            auto cut = std::make_shared<media::AudioSamples>(*block);
            const size_t values = size_t(keep) * size_t(cut->channels);
            if (!cut->floats.empty())
                cut->floats.resize(values);
            else
                cut->int16s.resize(values);
            block = cut;
        } else {
            heldSound.pop_front();
        }
        // At its capture time: the writer drops what lies before the first frame and fills holes
        // with silence.
        if (writer->appendAudio(*block)) {
            accumulatedDuration = accumulatedDuration + media::MediaTime(block->frameCount(), block->sampleRate);
            continue;
        }
        if (writer->status() == media::WriterStatus::Failed) {
            handleWriterError(writer->error());
            return false;
        }
        log("[Audio] 입력 준비 안됨 -> 드롭");
    }
    if (finishing)
        heldSound.clear();
    return true;
}

void VideoRecordManager::finish(const Completion& completion)
{
    isRecording_ = false; // no further appends
    const auto writer = assetWriter;
    const std::string path = videoURL();
    std::optional<std::string> finished;
    const bool soundPassed = writer && passSound(true); // a failure there has cleaned up
    if (soundPassed && writer->finishWritingAndWait()) {
        postState(false);
        log("[VideoRecordManager] Recording finished: " + path);
        log("[VideoRecordManager] Frames delivered: " + std::to_string(delivered_.load()) + ", kept: " +
            std::to_string(framesWritten()) + ", dropped: " + std::to_string(delivered_ - framesWritten()) + " (" +
            std::to_string(passedOver_.load()) + " passed over for a newer frame while the encoder was busy); " +
            std::to_string(dropped_.load()) + " never reached the recorder");
        cleanup();
        finished = path;
    } else if (soundPassed || !writer) {
        handleWriterError(writer ? std::optional(writer->error()) : std::nullopt);
    }
    if (completion)
        MainQueue::async([completion, finished] { completion(finished); });
}

void VideoRecordManager::handleWriterError(const std::optional<std::string>& error)
{
    if (error && !error->empty())
        log("[VideoRecordManager] Writer error: " + *error);
    else
        log("[VideoRecordManager] Writer unknown error");
    cleanup();
    postState(false);
}

void VideoRecordManager::cleanup()
{
    // A writer that did not complete takes its unfinished file with it.
    if (assetWriter && assetWriter->status() != media::WriterStatus::Completed)
        assetWriter->cancelWriting();
    assetWriterVideoInput = false;
    assetWriterAudioInput = false;
    assetWriter.reset();
    {
        std::lock_guard lock(urlMutex_);
        videoURL_.reset();
    }
    isRecording_ = false;
    hasStartedSession = false;
    firstVideoPTS.reset();
    firstAudioPTS.reset();
    heldSound.clear();
    picturesEnd.reset();
    log("[VideoRecordManager] Cleanup complete.");
}

// The preview's switch ----------------------------------------------------------------------------

void VideoRecordHelper::start()
{
    std::lock_guard lock(mutex_);
    startTime_.reset();
    startRequested_ = false;
    isRecording_ = true;
}

void VideoRecordHelper::stop(VideoRecordManager::Completion completion)
{
    // Posted under the lock: no frame of this take is posted after the stop.
    std::lock_guard lock(mutex_);
    isRecording_ = false;
    startTime_.reset();
    startRequested_ = false;
    VideoRecordManager::shared().stopRecording(std::move(completion));
}

std::optional<media::MediaTime> VideoRecordHelper::startTime() const
{
    std::lock_guard lock(mutex_);
    return startTime_;
}

void VideoRecordHelper::recordFrame(const gpu::Image& image, const media::SampleBuffer& sampleBuffer)
{
    if (!isRecording_)
        return;
    const auto& context = CamcorderGpuContext::shared().context;
    if (!context)
        return;
    const gpu::PixelBuffer buffer = MetalImageToPixelBuffer::shared().render(image, context);
    const media::MediaTime time = sampleBuffer.presentationTime();
    auto& manager = VideoRecordManager::shared();

    std::lock_guard lock(mutex_);
    if (!isRecording_)
        return;
    if (startRequested_) {
        // Read in this order: a start that has run is recording, or its take has ended.
        const bool pending = manager.isStartPending();
        if (!pending && !manager.isRecording()) {
            // The take ended on its own (a failure): the switch goes off, no new take begins.
            isRecording_ = false;
            startTime_.reset();
            startRequested_ = false;
            return;
        }
    }
    if (buffer.isNull()) {
        if (startTime_)
            manager.countDroppedFrame(); // every pooled buffer is still on its way to the writer
        return;
    }
    if (!startRequested_ && !manager.isRecording()) {
        manager.startRecording(image.pixelWidth(), image.pixelHeight());
        startRequested_ = true;
    }
    if (!startTime_) {
        startTime_ = time; // the take's first frame is not written
        return;
    }
    manager.appendVideo(buffer, time - *startTime_, time);
}

} // namespace kiplo
