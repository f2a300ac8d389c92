// The front of the writer: appends are checked and queued, and the encoding thread takes them
// one by one; a live source's frames wait beside the one being encoded and one is passed over
// when they are all taken.

#include "media/video/VideoWriterImpl.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>

namespace kiplo::media {

namespace {

// A live source's encoding pace is measured over these frames at the start, after the first
// few that fill the encoder's threads.
constexpr int kPaceWarmUpFrames = 4;
constexpr int kPaceFrames = 24;

// A live source's frames waiting for the encoder besides the one it is encoding. When they are
// all taken, a newer frame joins them and the waiting frame whose leaving opens the smallest gap
// leaves: the newest is always kept, and one slow encode (a busy machine) thins the frames
// around it evenly instead of leaving a hole as long as itself.
constexpr int kRealTimeWaitingFrames = 3;

} // namespace

void VideoWriter::Impl::runWorker()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queueMutex);
            queueChanged.wait(lock, [&] { return stopWorker || (!jobs.empty() && !workerHeld); });
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
            if (!job.audio) {
                --waitingFrames;
                takenPts = job.pts;
            }
            workerBusy = true;
        }
        if (!job.audio && beforeVideoEncode)
            beforeVideoEncode();
        std::string why;
        if (!job.audio && !job.frame) {
            std::lock_guard serial(convertMutex);
            job.frame = convert(job.pixels, job.pts, why);
            job.pixels = {};
        }
        bool ok;
        {
            std::lock_guard lock(mutex);
            const auto began = std::chrono::steady_clock::now();
            if (!job.audio && !job.frame) { // not convertible: skipped, the take goes on
                error = why;
                ok = status == WriterStatus::Writing;
            } else
                ok = status == WriterStatus::Writing &&
                     (job.audio ? encodeAudio(*job.audio) : encodeVideo(job.frame.get()));
            if (ok && !job.audio)
                measurePace(std::chrono::steady_clock::now() - began);
        }
        std::lock_guard lock(queueMutex);
        workerBusy = false;
        if (!job.audio)
            --queuedFrames;
        if (!ok)
            dropQueue();
        queueChanged.notify_all();
    }
}

// A live source's pace: the encoder's time per frame over the first frames once its threads
// are full, told once in the log when it falls short of the source's rate. With `mutex` held.
void VideoWriter::Impl::measurePace(std::chrono::steady_clock::duration took)
{
    if (!video.realTime || encodeRate > 0 || ++pacedFrames <= kPaceWarmUpFrames)
        return;
    pacedTime += took;
    if (pacedFrames < kPaceWarmUpFrames + kPaceFrames)
        return;
    const double seconds = std::max(1e-6, std::chrono::duration<double>(pacedTime).count());
    encodeRate = kPaceFrames / seconds;
    const double asked = video.frameRate > 0 ? video.frameRate : 30;
    if (encodeRate < asked) {
        char rates[64];
        std::snprintf(rates, sizeof rates, "%.1f frames a second, below the %.4g", encodeRate.load(), asked);
        log(std::string("⚠️ [VideoWriter] ") + venc->codec->name + " (" + kRealTimePreset + ", its fastest preset) encodes " +
            std::to_string(video.width) + "x" + std::to_string(video.height) + " at " + rates +
            " of the source: frames will be dropped");
    }
}

// With `queueMutex` held, before a live frame at `newPts` joins the waiting ones: removes the
// waiting frame whose leaving opens the smallest gap between its neighbours (the frame the
// encoder took last, the waiting ones, the new one); of equal gaps the oldest leaves. The
// frame that opens the timeline never leaves: the picture starts with the sound even when
// the encoder is slow to take it. False when no frame could leave.
bool VideoWriter::Impl::passOverOne(int64_t newPts)
{
    auto leaving = jobs.end();
    int64_t smallest = INT64_MAX;
    int64_t before = takenPts;
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->audio)
            continue;
        auto next = std::find_if(std::next(it), jobs.end(), [](const Job& j) { return !j.audio; });
        const int64_t after = next == jobs.end() ? newPts : next->pts;
        const int64_t gap = before == INT64_MIN ? after - it->pts : after - before;
        if (it->pts != 0 && gap < smallest) {
            smallest = gap;
            leaving = it;
        }
        before = it->pts;
    }
    if (leaving == jobs.end())
        return false;
    jobs.erase(leaving);
    return true;
}

// With `queueMutex` held: accept nothing more and forget what waits.
void VideoWriter::Impl::dropQueue()
{
    accepting = false;
    queuedFrames -= waitingFrames;
    waitingFrames = 0;
    jobs.clear();
    queueChanged.notify_all();
}

// Waits until every queued append is encoded; no new ones are accepted.
void VideoWriter::Impl::drain()
{
    std::unique_lock lock(queueMutex);
    accepting = false;
    queueChanged.wait(lock, [&] { return jobs.empty() && !workerBusy; });
}

void VideoWriter::Impl::stopWorkerThread()
{
    {
        std::lock_guard lock(queueMutex);
        stopWorker = true;
        queueChanged.notify_all();
    }
    std::lock_guard join(workerJoinMutex);
    if (worker.joinable())
        worker.join();
}

void VideoWriter::Impl::refuse(const std::string& why)
{
    std::lock_guard lock(mutex);
    error = why;
}

bool VideoWriter::appendVideo(const gpu::PixelBuffer& frame, MediaTime time)
{
    if (frame.format() != gpu::PixelFormat::BGRA8 && frame.format() != gpu::PixelFormat::RGBA8) {
        d->refuse(std::string("Unsupported pixel format ") + gpu::pixelFormatName(frame.format()));
        return false;
    }
    if (frame.isNull() || !time.isValid())
        return false;
    std::lock_guard serial(d->convertMutex);
    int64_t pts;
    {
        std::unique_lock lock(d->queueMutex);
        if (!d->accepting || !d->frontSession)
            return false;
        if (time < d->frontSessionStart)
            return true;
        pts = ff::fromMediaTime(time - d->frontSessionStart, Impl::kVideoTimeBase);
        if (pts <= d->frontLastPts) {
            lock.unlock();
            d->refuse("Frame time " + time.toString() + " is not after the previous frame");
            return false;
        }
        // A live source never waits: its frame joins the waiting ones (one of them passed over
        // when they are all taken) and is converted only when the encoder takes it.
        if (d->realTime) {
            d->frontLastPts = pts;
            ++d->acceptedFrames;
            if (d->waitingFrames >= kRealTimeWaitingFrames && d->passOverOne(pts))
                ++d->droppedFrames;
            else {
                ++d->queuedFrames;
                ++d->waitingFrames;
            }
            d->jobs.push_back({nullptr, std::nullopt, frame, pts});
            d->queueChanged.notify_all();
            return true;
        }
        d->queueChanged.wait(lock, [&] { return d->queuedFrames < Impl::kMaxQueuedFrames || !d->accepting; });
        if (!d->accepting)
            return false;
        ++d->queuedFrames; // a place for this frame
    }
    // The pixels are copied here, so the caller may reuse its buffer at once.
    std::string why;
    ff::FramePtr converted = d->convert(frame, pts, why);
    std::unique_lock lock(d->queueMutex);
    if (!converted || !d->accepting) {
        --d->queuedFrames;
        d->queueChanged.notify_all();
        lock.unlock();
        if (!converted)
            d->refuse(why);
        return false;
    }
    d->frontLastPts = pts;
    ++d->acceptedFrames;
    ++d->waitingFrames;
    d->jobs.push_back({std::move(converted), std::nullopt, {}, 0});
    d->queueChanged.notify_all();
    return true;
}

bool VideoWriter::appendAudio(const AudioSamples& s)
{
    if (s.channels < 1 || s.channels > 8 || s.sampleRate < 1000 || s.sampleRate > 384000 || !s.time.isValid()) {
        d->refuse("Unsupported audio samples");
        return false;
    }
    std::lock_guard lock(d->queueMutex);
    if (!d->accepting || !d->frontSession || !d->audioTrack)
        return false;
    if (s.frameCount() > 0)
        d->jobs.push_back({nullptr, s, {}, 0});
    d->queueChanged.notify_all();
    return true;
}

bool VideoWriter::isReadyForMoreMediaData() const
{
    std::lock_guard lock(d->queueMutex);
    return d->accepting && (d->realTime ? d->waitingFrames < kRealTimeWaitingFrames : d->queuedFrames < Impl::kMaxQueuedFrames);
}

void VideoWriter::setWorkerHeldForTesting(bool held)
{
    std::lock_guard lock(d->queueMutex);
    d->workerHeld = held;
    d->queueChanged.notify_all();
}

void VideoWriter::setBeforeVideoEncodeForTesting(std::function<void()> hook)
{
    std::lock_guard lock(d->queueMutex);
    d->beforeVideoEncode = std::move(hook);
}

} // namespace kiplo::media
