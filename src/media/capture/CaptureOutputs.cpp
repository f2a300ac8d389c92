/*
 * Hands camera frames, sound, depth maps and face metadata to client delegates on the delivery
 * queue each delegate was set with. The consume methods take one frame bundle or audio buffer,
 * look up delegate and connection, and queue a job that holds shared pointers to output, delegate
 * and connection until it has run. Video and depth count jobs in flight and skip frames while the
 * delegate is behind. Once a synchronizer is attached, outputs stop calling their own delegates:
 * sound is stored in the synchronizer, and the next accepted video frame gathers it with that
 * frame's depth and faces into one collection.
 */
#include "media/capture/CaptureOutputs.h"

#include "media/capture/detail/SessionCore.h"
#include "platform/Log.h"

#include <algorithm>

namespace kiplo::media {

namespace {

// Deliveries queued on a busy delegate beyond this are dropped even when late frames are kept.
constexpr int kMaxQueuedFrames = 16;

// The time is a count of sample frames over the sample rate, so 1024 frames at 48000 Hz become
// 1024/48000, about 21 ms. A missing or negative rate falls back to 48000, which keeps the
// timescale above zero.
MediaTime audioDuration(const AudioBuffer& b)
{
    return {b.frameCount(), b.sampleRate > 0 ? b.sampleRate : 48000};
}

// Adapts two plain callbacks to the delegate interface. Either may be empty, and its event is then
// ignored; calling an empty std::function would throw.
class FunctionSampleBufferDelegate : public SampleBufferDelegate {
public:
    FunctionSampleBufferDelegate(std::function<void(CaptureOutput&, const SampleBuffer&, CaptureConnection&)> out,
                                 std::function<void(CaptureOutput&, MediaTime, CaptureConnection&)> drop)
        : out_(std::move(out)), drop_(std::move(drop))
    {
    }
    void didOutput(CaptureOutput& o, const SampleBuffer& b, CaptureConnection& c) override
    {
        if (out_)
            out_(o, b, c);
    }
    void didDrop(CaptureOutput& o, MediaTime t, CaptureConnection& c) override
    {
        if (drop_)
            drop_(o, t, c);
    }

private:
    std::function<void(CaptureOutput&, const SampleBuffer&, CaptureConnection&)> out_;
    std::function<void(CaptureOutput&, MediaTime, CaptureConnection&)> drop_;
};

} // namespace

std::shared_ptr<SampleBufferDelegate> SampleBufferDelegate::make(
    std::function<void(CaptureOutput&, const SampleBuffer&, CaptureConnection&)> onOutput,
    std::function<void(CaptureOutput&, MediaTime, CaptureConnection&)> onDrop)
{
    return std::make_shared<FunctionSampleBufferDelegate>(std::move(onOutput), std::move(onDrop));
}

// Video ---------------------------------------------------------------------------------------

std::shared_ptr<VideoDataOutput> VideoDataOutput::create() { return std::shared_ptr<VideoDataOutput>(new VideoDataOutput()); }

// Changes no state: it only answers whether the requested format is the one delivered, so callers
// must check the result.
bool VideoDataOutput::setVideoPixelFormat(uint32_t pixelFormat)
{
    if (pixelFormat == pixelformat::BGRA32)
        return true;
    kiplo::log("⚠️ [Capture] Video data outputs deliver BGRA only; the pixel format is refused");
    return false;
}

void VideoDataOutput::setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate, DeliveryQueue queue)
{
    slot_.set(std::move(delegate), std::move(queue));
}

// With a synchronizer attached the frame goes there and this output's own delegate is not called.
// Otherwise the frame is either queued or recorded as dropped; a frame without delegate,
// connection or image is neither counted nor reported.
void VideoDataOutput::consumeFrame(const detail::FrameBundle& b)
{
    if (auto sync = synchronizer()) {
        sync->deliverFrame(*this, b);
        return;
    }
    auto [del, queue] = slot_.get();
    auto conn = activeConnection();
    if (!del || !conn || b.image.isNull())
        return;
    // The count includes the job now running, since it falls only after didOutput returns. With
    // late frames discarded, one unfinished job is enough to drop this frame; with them kept, up
    // to 16 may be outstanding and the next one is dropped.
    const int busy = inFlight_.load();
    if ((discardLate_ && busy > 0) || busy >= kMaxQueuedFrames) {
        ++dropped_;
        std::lock_guard lock(outputMutex_);
        // Drops are not queued as jobs of their own, which would lengthen the queue of a delegate
        // already behind. Their times wait here for the next delivered frame.
        pendingDrops_.push_back(b.pts);
        // Bounds the list while a delegate is stalled: the oldest time goes first, so didDrop may
        // report fewer drops than dropped_ counts.
        if (pendingDrops_.size() > 64)
            pendingDrops_.pop_front();
        return;
    }
    // Raised before queueing, so the job's decrement can't come first even if the queue runs it at
    // once.
    ++inFlight_;
    auto self = std::static_pointer_cast<VideoDataOutput>(shared_from_this());
    queue([self, del, conn, image = b.image, pts = b.pts, dur = b.duration, scale = b.frameScale] {
        std::deque<MediaTime> drops;
        {
            // Swapping the list out keeps the lock short and calls the delegate without it, so a
            // callback can use methods that take outputMutex_.
            std::lock_guard lock(self->outputMutex_);
            drops.swap(self->pendingDrops_);
        }
        for (MediaTime t : drops)
            del->didDrop(*self, t, *conn);
        // Drops are reported before the frame that follows them, which keeps the times in order.
        // The connection is applied to the image inside the job, so dropped frames never pay for
        // it.
        del->didOutput(*self, SampleBuffer::video(conn->apply(image), pts, dur, scale), *conn);
        ++self->delivered_;
        --self->inFlight_;
    });
}

// Asks the delegate how large a frame it needs, given the full camera size. The question is put in
// the delegate's orientation and the answer turned back: for a portrait connection 1920x1080 is
// asked as 1080x1920, and a reply of 540x960 returns as 960x540. Without a connection or delegate
// the result is a default Dimensions.
Dimensions VideoDataOutput::neededFrameSize(Dimensions full) const
{
    const auto conn = connection(MediaType::video);
    if (!conn)
        return {};
    // The delegate sees the frames turned by the connection.
    const VideoOrientation o = conn->videoOrientation();
    const bool turned = o == VideoOrientation::portrait || o == VideoOrientation::portraitUpsideDown;
    const auto swap = [&](Dimensions d) { return turned ? Dimensions{d.height, d.width} : d; };
    // Under a synchronizer its delegate is the one that receives the frames, so that one is asked
    // instead.
    if (const auto sync = synchronizer()) {
        const auto del = sync->slot_.delegate();
        return del ? swap(del->neededFrameSize(swap(full))) : Dimensions{};
    }
    const auto del = slot_.delegate();
    return del ? swap(del->neededFrameSize(swap(full))) : Dimensions{};
}

// Audio ---------------------------------------------------------------------------------------

std::shared_ptr<AudioDataOutput> AudioDataOutput::create() { return std::shared_ptr<AudioDataOutput>(new AudioDataOutput()); }

void AudioDataOutput::setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate, DeliveryQueue queue)
{
    slot_.set(std::move(delegate), std::move(queue));
}

// Unlike video there is no in-flight limit here: each buffer that finds a delegate and connection
// is queued, as skipping one would leave a gap in the sound.
void AudioDataOutput::consumeAudio(const std::shared_ptr<const AudioBuffer>& buffer)
{
    if (!buffer)
        return;
    if (auto sync = synchronizer()) {
        sync->addAudio(*this, buffer);
        return;
    }
    auto [del, queue] = slot_.get();
    auto conn = activeConnection();
    if (!del || !conn)
        return;
    auto self = shared_from_this();
    queue([self, del, conn, buffer] { del->didOutput(*self, SampleBuffer::audio(buffer, audioDuration(*buffer)), *conn); });
}

// Depth ---------------------------------------------------------------------------------------

std::shared_ptr<DepthDataOutput> DepthDataOutput::create() { return std::shared_ptr<DepthDataOutput>(new DepthDataOutput()); }

void DepthDataOutput::setDelegate(std::shared_ptr<DepthDataDelegate> delegate, DeliveryQueue queue)
{
    slot_.set(std::move(delegate), std::move(queue));
}

// Applies the same lateness rule as video, but a skipped depth map is neither counted nor
// reported. With a synchronizer attached it does nothing, because deliverFrame() takes the depth
// from the same bundle.
void DepthDataOutput::consumeFrame(const detail::FrameBundle& b)
{
    if (synchronizer() || b.depth.isNull())
        return;
    auto [del, queue] = slot_.get();
    auto conn = activeConnection();
    if (!del || !conn)
        return;
    const int busy = inFlight_.load();
    if ((discardLate_ && busy > 0) || busy >= kMaxQueuedFrames)
        return;
    ++inFlight_;
    auto self = std::static_pointer_cast<DepthDataOutput>(shared_from_this());
    // The filtering flag is read now, so a later change doesn't affect a depth map already queued.
    DepthData depth{b.depth, pixelformat::depthFloat32, filtering_.load()};
    queue([self, del, conn, depth, pts = b.pts] {
        del->didOutputDepthData(*self, depth, pts, *conn);
        --self->inFlight_;
    });
}

// Metadata ------------------------------------------------------------------------------------

std::vector<MetadataObject> toMetadataObjects(const detail::FrameBundle& b)
{
    std::vector<MetadataObject> out;
    for (const auto& f : b.faces) {
        MetadataObject m;
        m.type = MetadataObjectType::face;
        m.time = b.pts;
        m.bounds = f.bounds;
        m.faceID = f.faceID;
        m.hasRollAngle = true;
        m.rollAngle = f.rollAngle;
        m.hasYawAngle = true;
        m.yawAngle = f.yawAngle;
        out.push_back(m);
    }
    return out;
}

std::shared_ptr<MetadataOutput> MetadataOutput::create() { return std::shared_ptr<MetadataOutput>(new MetadataOutput()); }

// Depends on the connected camera: without a video device the list is empty.
std::vector<MetadataObjectType> MetadataOutput::availableMetadataObjectTypes() const
{
    auto dev = videoDevice();
    if (dev && dev->backend().deliversFaces())
        return {MetadataObjectType::face};
    return {};
}

std::vector<MetadataObjectType> MetadataOutput::metadataObjectTypes() const
{
    std::lock_guard lock(outputMutex_);
    return types_;
}

// All or nothing: one unavailable type refuses the whole list and leaves the previous types in
// place. Before a camera is connected any non-empty list is refused, so connect first; an empty
// list is accepted and turns metadata off.
bool MetadataOutput::setMetadataObjectTypes(std::vector<MetadataObjectType> types)
{
    const auto available = availableMetadataObjectTypes();
    for (auto t : types) {
        if (std::find(available.begin(), available.end(), t) == available.end()) {
            kiplo::log("⚠️ [Capture] Metadata object type not available on this camera; refused");
            return false;
        }
    }
    {
        std::lock_guard lock(outputMutex_);
        types_ = std::move(types);
    }
    // Runs after outputMutex_ is released, since wantsFaces() and metadataObjectTypes() take that
    // mutex themselves. The session can then adapt to the new types.
    if (auto s = session())
        s->reconcile();
    return true;
}

void MetadataOutput::setDelegate(std::shared_ptr<MetadataObjectsDelegate> delegate, DeliveryQueue queue)
{
    slot_.set(std::move(delegate), std::move(queue));
}

// Tests connection and types under one lock, so both belong to the same moment. deliverFrame()
// calls this while holding the synchronizer's mutex_, which fixes the lock order: mutex_ first,
// then outputMutex_.
bool MetadataOutput::wantsFaces() const
{
    std::lock_guard lock(outputMutex_);
    return connection_ && connection_->isActive() && connection_->isEnabled()
           && std::find(types_.begin(), types_.end(), MetadataObjectType::face) != types_.end();
}

// The test is on the hasFaces flag and not on the number of faces, so a flagged bundle with no
// faces delivers an empty list, which tells the delegate that earlier faces are gone.
void MetadataOutput::consumeFrame(const detail::FrameBundle& b)
{
    if (synchronizer() || !b.hasFaces || !wantsFaces())
        return;
    auto [del, queue] = slot_.get();
    auto conn = activeConnection();
    if (!del || !conn)
        return;
    auto self = std::static_pointer_cast<MetadataOutput>(shared_from_this());
    queue([self, del, conn, objects = toMetadataObjects(b)] { del->didOutputMetadataObjects(*self, objects, *conn); });
}

// Synchroniser --------------------------------------------------------------------------------

std::vector<SampleBuffer> SynchronizedDataCollection::sampleBuffers(const CaptureOutput& output) const
{
    if (auto it = video_.find(&output); it != video_.end())
        return {it->second.sampleBuffer};
    if (auto it = audio_.find(&output); it != audio_.end())
        return it->second;
    return {};
}

const SynchronizedSampleBufferData* SynchronizedDataCollection::sampleBufferData(const CaptureOutput& output) const
{
    auto it = video_.find(&output);
    return it == video_.end() ? nullptr : &it->second;
}

const SynchronizedDepthData* SynchronizedDataCollection::depthData(const CaptureOutput& output) const
{
    auto it = depth_.find(&output);
    return it == depth_.end() ? nullptr : &it->second;
}

const SynchronizedMetadataObjectData* SynchronizedDataCollection::metadataObjectData(const CaptureOutput& output) const
{
    auto it = metadata_.find(&output);
    return it == metadata_.end() ? nullptr : &it->second;
}

std::shared_ptr<OutputSynchronizer> OutputSynchronizer::create(std::vector<std::shared_ptr<CaptureOutput>> outputs)
{
    // Null entries must go first, because the loop below locks a mutex inside each output.
    outputs.erase(std::remove(outputs.begin(), outputs.end(), nullptr), outputs.end());
    std::shared_ptr<OutputSynchronizer> sync(new OutputSynchronizer());
    sync->outputs_ = std::move(outputs);
    for (const auto& o : sync->outputs_) {
        std::lock_guard lock(o->outputMutex_);
        o->synchronizer_ = sync;
    }
    return sync;
}

OutputSynchronizer::~OutputSynchronizer() = default;

void OutputSynchronizer::setDelegate(std::shared_ptr<OutputSynchronizerDelegate> delegate, DeliveryQueue queue)
{
    slot_.set(std::move(delegate), std::move(queue));
}

// Stores the buffer until deliverFrame() collects it; sound alone never triggers a delivery.
void OutputSynchronizer::addAudio(const AudioDataOutput& audio, const std::shared_ptr<const AudioBuffer>& buffer)
{
    auto conn = audio.connection(MediaType::audio);
    if (!conn || !conn->isEnabled())
        return;
    std::lock_guard lock(mutex_);
    auto& list = pendingAudio_[&audio];
    // Buffers are appended in arrival order, and the limit below removes the oldest. With 1024
    // frames each at 48000 Hz, 470 buffers hold about 10 s.
    list.push_back(SampleBuffer::audio(buffer, audioDuration(*buffer)));
    // A stalled delegate must not let sound pile up without bound (about 10 s).
    if (list.size() > 470)
        list.erase(list.begin());
}

// The video frame drives the synchronizer: its time stamps the collection, and depth and faces
// come from the same bundle. The early returns come before the pending sound is touched, so a
// skipped frame loses none of it.
void OutputSynchronizer::deliverFrame(const VideoDataOutput& video, const detail::FrameBundle& b)
{
    auto videoConn = video.connection(MediaType::video);
    if (!videoConn || !videoConn->isEnabled() || b.image.isNull())
        return;
    auto [del, queue] = slot_.get();
    if (!del)
        return;
    const int busy = inFlight_.load();
    if ((video.alwaysDiscardsLateVideoFrames() && busy > 0) || busy >= kMaxQueuedFrames) {
        ++dropped_;
        return; // the sound waits for the next collection
    }
    auto collection = std::make_shared<SynchronizedDataCollection>();
    collection->timestamp_ = b.pts;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : outputs_) {
            if (auto* d = dynamic_cast<DepthDataOutput*>(o.get())) {
                auto c = d->connection(MediaType::depthData);
                if (c && c->isEnabled() && !b.depth.isNull())
                    collection->depth_[d] = {DepthData{b.depth, pixelformat::depthFloat32, d->isFilteringEnabled()}, false};
            } else if (auto* m = dynamic_cast<MetadataOutput*>(o.get())) {
                if (m->wantsFaces() && b.hasFaces)
                    collection->metadata_[m] = {toMetadataObjects(b)};
            } else if (auto* a = dynamic_cast<AudioDataOutput*>(o.get())) {
                auto it = pendingAudio_.find(a);
                if (it != pendingAudio_.end() && !it->second.empty()) {
                    collection->audio_[a] = std::move(it->second);
                    // A moved-from container has unspecified contents, so clearing it makes sure
                    // that no buffer is delivered twice.
                    it->second.clear();
                }
            }
        }
    }
    ++inFlight_;
    auto self = shared_from_this();
    // The plain pointer to the video output stays valid because the job holds the synchronizer,
    // whose outputs_ owns the output. Image and times are copied out, as the bundle is only
    // borrowed for this call.
    queue([self, del, collection, videoConn, out = &video, image = b.image, pts = b.pts, dur = b.duration,
           scale = b.frameScale] {
        collection->video_[out] = {SampleBuffer::video(videoConn->apply(image), pts, dur, scale), false};
        del->didOutput(*self, *collection);
        ++self->delivered_;
        --self->inFlight_;
    });
}

} // namespace kiplo::media
