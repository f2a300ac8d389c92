/*
 * Controls the writing of a movie whose encoding runs on a worker thread. Settings are taken only
 * while the status is Unknown; startWriting() opens the encoders and a temporary file and starts
 * the worker, startSession() sets the source time the movie begins at, and finishing or cancelling
 * ends it. `mutex` guards settings, status and the output, `queueMutex` what is shared with the
 * queue; where both are held, `mutex` is taken first, and new code must keep that order to avoid a
 * deadlock.
 */
#include "media/video/VideoWriter.h"

#include "media/video/VideoWriterImpl.h"

#include "platform/Dispatch.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace kiplo::media {

VideoWriter::VideoWriter(const std::string& path, ContainerType container) : d(std::make_unique<Impl>())
{
    ff::initialise();
    d->path = path;
    d->container = container;
}

VideoWriter::~VideoWriter()
{
    // Released from its own completion handler too: the finishing is done by then.
    if (d->finishing)
        d->finishing->wait();
    // A writer released while still writing is thereby cancelled and its output discarded; one
    // that has already ended is left as it is.
    cancelWriting();
}

bool VideoWriter::setVideoSettings(const VideoSettings& s)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
    // A refusal sets the error but leaves the status Unknown and earlier accepted settings in
    // place, so the caller can try again with other values.
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.width > 8192 || s.height > 8192) {
        d->error = "Unsupported video size " + std::to_string(s.width) + "x" + std::to_string(s.height);
        return false;
    }
    if (s.averageBitRate < 0 || s.frameRate < 0) {
        d->error = "Invalid video settings";
        return false;
    }
    if ((s.profile == VideoProfile::hevcMain && s.codec != VideoCodec::Hevc) ||
        (s.profile == VideoProfile::h264High && s.codec != VideoCodec::H264)) {
        d->error = "The profile does not belong to the codec";
        return false;
    }
    d->video = s;
    d->hasVideo = true;
    return true;
}

bool VideoWriter::setAudioSettings(const AudioSettings& s)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
    if (s.channels < 1 || s.channels > 8 || s.sampleRate < 8000 || s.sampleRate > 96000 || s.bitRate <= 0) {
        d->error = "Unsupported audio settings";
        return false;
    }
    d->audio = s;
    d->hasAudio = true;
    return true;
}

bool VideoWriter::setTransform(const TrackTransform& t)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
    d->transform = t;
    return true;
}

void VideoWriter::setShouldOptimizeForNetworkUse(bool on)
{
    std::lock_guard lock(d->mutex);
    // Later calls have no effect, as the flag is handed to the muxer together with the header.
    if (d->status == WriterStatus::Unknown)
        d->faststart = on;
}

bool VideoWriter::setCreationTime(std::chrono::system_clock::time_point when)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
    d->created = when;
    return true;
}

std::optional<std::chrono::system_clock::time_point> VideoWriter::creationTime() const
{
    std::lock_guard lock(d->mutex);
    return d->created;
}

bool VideoWriter::startWriting()
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
    d->status = WriterStatus::Writing; // fail() below turns it into Failed
    if (!d->hasVideo)
        return d->fail("No video settings were given");

    const fs::path dest(d->path);
    const fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return d->fail("Folder does not exist: " + folder.string());
    if (fs::is_directory(dest, ec))
        return d->fail("A folder is in the way: " + d->path);

    // The destination path itself is not opened here. `tmpPath` is emptied again below where
    // creating the output failed before a file came into being.
    d->tmpPath = ff::temporaryPathFor(d->path);
    AVFormatContext* raw = nullptr;
    const char* format = d->container == ContainerType::QuickTimeMovie ? "mov" : "mp4";
    int rc = avformat_alloc_output_context2(&raw, nullptr, format, d->tmpPath.c_str());
    if (rc < 0 || !raw) {
        d->tmpPath.clear();
        return d->fail(std::string("Cannot create a ") + format + " file: " + ff::errorText(rc));
    }
    d->oc.reset(raw);
    d->packet = ff::makePacket();
    if (!d->openVideoEncoder())
        return false;
    if (d->hasAudio && !d->openAudioEncoder())
        return false;

    // Opened after the encoders, so that settings an encoder refuses leave no file behind.
    rc = avio_open(&d->oc->pb, d->tmpPath.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        const std::string why = ff::errorText(rc);
        d->tmpPath.clear(); // nothing was created
        return d->fail("Cannot write to " + folder.string() + ": " + why);
    }
    // Metadata has to be in place before the header is written.
    if (d->created)
        av_dict_set(&d->oc->metadata, "creation_time", ff::isoTime(*d->created).c_str(), 0);
    AVDictionary* opts = nullptr;
    if (d->faststart)
        av_dict_set(&opts, "movflags", "+faststart", 0);
    // The streams must exist by now, since the header describes them. FFmpeg leaves options it did
    // not use in `opts`, hence the free on success and failure alike.
    rc = avformat_write_header(d->oc.get(), &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return d->fail("Cannot start " + d->tmpPath + ": " + ff::errorText(rc));
    {
        std::lock_guard queue(d->queueMutex);
        // Set only once the header is written: no sample may reach the muxer before it.
        d->accepting = true;
        d->realTime = d->video.realTime;
        d->audioTrack = d->aenc != nullptr;
    }
    // The thread holds a bare pointer to Impl, so it has to be stopped before Impl goes.
    d->worker = std::thread([impl = d.get()] { impl->runWorker(); });
    return true;
}

void VideoWriter::startSession(MediaTime sourceTime)
{
    std::lock_guard lock(d->mutex);
    // The first valid call while writing counts; earlier and repeated ones are ignored.
    if (d->status != WriterStatus::Writing || d->sessionStarted || !sourceTime.isValid())
        return;
    d->sessionStart = sourceTime;
    d->sessionStarted = true;
    // The start is kept twice, once under each lock, so the queue's side can read its copy without
    // taking `mutex`.
    std::lock_guard queue(d->queueMutex);
    d->frontSessionStart = sourceTime;
    d->frontSession = true;
}

void VideoWriter::finishWriting(std::function<void()> completion)
{
    {
        std::lock_guard lock(d->queueMutex);
        // Done at once on the calling thread, so samples arriving after this call are not accepted
        // even if the finishing starts later.
        d->accepting = false;
    }
    if (d->finishing) // a second call, possibly from the first one's completion
        d->finishing->wait();
    DispatchGroup finishing;
    // Entered before the group is stored, so anyone waiting on it blocks until the marker is gone.
    finishing.enter();
    d->finishing = finishing;
    // Leaves the group when the finishing has run, and when it is dropped unrun.
    auto marker = std::shared_ptr<void>(nullptr, [finishing](void*) mutable { finishing.leave(); });
    DispatchQueue::global(QoS::userInitiated).async(
        [impl = d.get(), marker = std::move(marker), completion = std::move(completion)]() mutable {
            // Queued samples are encoded and the worker stopped before finish() closes the movie.
            impl->drain();
            impl->stopWorkerThread();
            {
                std::lock_guard lock(impl->mutex);
                impl->finish();
            }
            // Must come before the completion: that may release the writer, whose destructor waits
            // for this group and would otherwise wait for itself.
            marker.reset();
            if (completion)
                completion(); // may release the writer: nothing touches `impl` after this
        });
}

bool VideoWriter::finishWritingAndWait()
{
    // The same steps as finishWriting(), but on the calling thread, which blocks until the movie
    // is done.
    d->drain();
    d->stopWorkerThread();
    std::lock_guard lock(d->mutex);
    return d->finish();
}

void VideoWriter::cancelWriting()
{
    {
        std::lock_guard lock(d->queueMutex);
        // Unlike drain(), this throws away what is still queued instead of encoding it.
        d->dropQueue();
    }
    // The worker has to be gone before the output it writes to is discarded.
    d->stopWorkerThread();
    std::lock_guard lock(d->mutex);
    // A writer that has already ended keeps its status. One never started does become Cancelled
    // and takes no settings afterwards.
    if (d->status != WriterStatus::Writing && d->status != WriterStatus::Unknown)
        return;
    d->status = WriterStatus::Cancelled;
    d->discardOutput();
    d->tmpPath.clear();
}

WriterStatus VideoWriter::status() const
{
    return d->status;
}

std::string VideoWriter::error() const
{
    std::lock_guard lock(d->mutex);
    // Returned by value, as another thread may change the text once the lock is released.
    return d->error;
}

int64_t VideoWriter::appendedVideoFrames() const
{
    return d->acceptedFrames;
}

int64_t VideoWriter::droppedVideoFrames() const
{
    return d->droppedFrames;
}

double VideoWriter::measuredEncodeRate() const
{
    return d->encodeRate;
}

} // namespace kiplo::media
