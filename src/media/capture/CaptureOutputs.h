#pragma once
// Outputs of a capture session: video and audio data, still photos, depth data, face metadata,
// and a synchroniser that delivers matching video, depth, metadata and audio together.

#include "media/capture/CaptureSession.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace kiplo::media {

// A delegate and the queue it is called on, replaced together.
template <class Delegate>
class DelegateSlot {
public:
    void set(std::shared_ptr<Delegate> d, DeliveryQueue q)
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(d);
        queue_ = delegate_ ? std::move(q) : DeliveryQueue{};
    }
    // Both, or neither when one is missing.
    std::pair<std::shared_ptr<Delegate>, DeliveryQueue> get() const
    {
        std::lock_guard lock(mutex_);
        if (!delegate_ || !queue_)
            return {};
        return {delegate_, queue_};
    }
    std::shared_ptr<Delegate> delegate() const
    {
        std::lock_guard lock(mutex_);
        return delegate_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Delegate> delegate_;
    DeliveryQueue queue_;
};

// Receives the buffers of a VideoDataOutput or AudioDataOutput on the output's queue.
class SampleBufferDelegate {
public:
    virtual ~SampleBufferDelegate() = default;
    virtual void didOutput(CaptureOutput& output, const SampleBuffer& buffer, CaptureConnection& connection) = 0;
    // A frame was discarded because the delegate was still busy with an earlier one.
    virtual void didDrop(CaptureOutput&, MediaTime /*presentationTime*/, CaptureConnection&) {}
    // The largest frame it needs of camera frames `full` large (as delivered, turned by the
    // connection), asked on the camera's thread before each frame: a camera that draws its
    // picture draws it no larger, the format's shape kept (a preview shown smaller than the
    // camera's frames). Frames it keeps (a photo taken from a frame, a recording) need their
    // size: it answers so before they are drawn, and tells them by SampleBuffer::frameScale().
    virtual Dimensions neededFrameSize(Dimensions full) { return full; }

    // A delegate made of functions.
    static std::shared_ptr<SampleBufferDelegate> make(
        std::function<void(CaptureOutput&, const SampleBuffer&, CaptureConnection&)> onOutput,
        std::function<void(CaptureOutput&, MediaTime, CaptureConnection&)> onDrop = {});
};

class VideoDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<VideoDataOutput> create();

    bool alwaysDiscardsLateVideoFrames() const { return discardLate_; }
    void setAlwaysDiscardsLateVideoFrames(bool v) { discardLate_ = v; }
    // Only BGRA32 is delivered; other formats are refused (false).
    bool setVideoPixelFormat(uint32_t pixelFormat);
    uint32_t videoPixelFormat() const { return pixelformat::BGRA32; }

    // The output keeps the delegate until it is replaced (nullptr removes it).
    void setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate, DeliveryQueue queue);

    uint64_t deliveredFrameCount() const { return delivered_; }
    uint64_t droppedFrameCount() const { return dropped_; }

    // What its delegate (or the synchroniser's, while one delivers its frames) needs of frames
    // `full` large in the sensor's orientation (see SampleBufferDelegate::neededFrameSize);
    // empty without a delegate.
    Dimensions neededFrameSize(Dimensions full) const;

protected:
    MediaType mediaType() const override { return MediaType::video; }
    void consumeFrame(const detail::FrameBundle& bundle) override;

private:
    friend class OutputSynchronizer;
    std::atomic<bool> discardLate_{true};
    DelegateSlot<SampleBufferDelegate> slot_;
    std::atomic<int> inFlight_{0};
    std::atomic<uint64_t> delivered_{0}, dropped_{0};
    std::deque<MediaTime> pendingDrops_;
};

class AudioDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<AudioDataOutput> create();
    void setSampleBufferDelegate(std::shared_ptr<SampleBufferDelegate> delegate, DeliveryQueue queue);
    // Delivered format: float PCM, 48 kHz, two channels, interleaved.

protected:
    MediaType mediaType() const override { return MediaType::audio; }
    void consumeAudio(const std::shared_ptr<const AudioBuffer>& buffer) override;

private:
    DelegateSlot<SampleBufferDelegate> slot_;
};

// Depth -------------------------------------------------------------------------------------

struct DepthData {
    gpu::PixelBuffer depthDataMap; // GrayF32
    uint32_t depthDataType = pixelformat::depthFloat32; // metres, or disparity (1/m)
    bool isDepthDataFiltered = true;
};

class DepthDataDelegate {
public:
    virtual ~DepthDataDelegate() = default;
    virtual void didOutputDepthData(class DepthDataOutput& output, const DepthData& depth, MediaTime timestamp,
                                    CaptureConnection& connection) = 0;
};

class DepthDataOutput : public CaptureOutput {
public:
    static std::shared_ptr<DepthDataOutput> create();
    bool isFilteringEnabled() const { return filtering_; }
    void setFilteringEnabled(bool v) { filtering_ = v; }
    void setDelegate(std::shared_ptr<DepthDataDelegate> delegate, DeliveryQueue queue);

protected:
    MediaType mediaType() const override { return MediaType::depthData; }
    void consumeFrame(const detail::FrameBundle& bundle) override;

private:
    std::atomic<bool> filtering_{true}, discardLate_{true};
    DelegateSlot<DepthDataDelegate> slot_;
    std::atomic<int> inFlight_{0};
};

// Metadata ----------------------------------------------------------------------------------

enum class MetadataObjectType : uint8_t { face };

struct MetadataObject {
    MetadataObjectType type = MetadataObjectType::face;
    MediaTime time;
    RectF bounds; // normalised to the sensor frame (landscape), origin top left
    int faceID = 0;
    bool hasRollAngle = false;
    double rollAngle = 0;
    bool hasYawAngle = false;
    double yawAngle = 0;
};

class MetadataObjectsDelegate {
public:
    virtual ~MetadataObjectsDelegate() = default;
    virtual void didOutputMetadataObjects(class MetadataOutput& output, const std::vector<MetadataObject>& objects,
                                          CaptureConnection& connection) = 0;
};

class MetadataOutput : public CaptureOutput {
public:
    static std::shared_ptr<MetadataOutput> create();
    // What the session's camera can report (faces on cameras that detect them).
    std::vector<MetadataObjectType> availableMetadataObjectTypes() const;
    std::vector<MetadataObjectType> metadataObjectTypes() const;
    // Types that are not available are refused (false, nothing changes).
    bool setMetadataObjectTypes(std::vector<MetadataObjectType> types);
    void setDelegate(std::shared_ptr<MetadataObjectsDelegate> delegate, DeliveryQueue queue);
    bool wantsFaces() const;

protected:
    MediaType mediaType() const override { return MediaType::metadata; }
    void consumeFrame(const detail::FrameBundle& bundle) override;

private:
    std::vector<MetadataObjectType> types_;
    DelegateSlot<MetadataObjectsDelegate> slot_;
};

std::vector<MetadataObject> toMetadataObjects(const detail::FrameBundle& bundle);

// Synchroniser -------------------------------------------------------------------------------

struct SynchronizedSampleBufferData {
    SampleBuffer sampleBuffer;
    bool sampleBufferWasDropped = false;
};
struct SynchronizedDepthData {
    DepthData depthData;
    bool depthDataWasDropped = false;
};
struct SynchronizedMetadataObjectData {
    std::vector<MetadataObject> metadataObjects;
};

// The data of several outputs for one video frame time.
class SynchronizedDataCollection {
public:
    MediaTime timestamp() const { return timestamp_; }
    // Video: the frame; audio: the buffers captured since the previous collection.
    std::vector<SampleBuffer> sampleBuffers(const CaptureOutput& output) const;
    const SynchronizedSampleBufferData* sampleBufferData(const CaptureOutput& output) const;
    const SynchronizedDepthData* depthData(const CaptureOutput& output) const;
    const SynchronizedMetadataObjectData* metadataObjectData(const CaptureOutput& output) const;

private:
    friend class OutputSynchronizer;
    MediaTime timestamp_;
    std::map<const CaptureOutput*, SynchronizedSampleBufferData> video_;
    std::map<const CaptureOutput*, std::vector<SampleBuffer>> audio_;
    std::map<const CaptureOutput*, SynchronizedDepthData> depth_;
    std::map<const CaptureOutput*, SynchronizedMetadataObjectData> metadata_;
};

class OutputSynchronizerDelegate {
public:
    virtual ~OutputSynchronizerDelegate() = default;
    virtual void didOutput(OutputSynchronizer& synchronizer, const SynchronizedDataCollection& collection) = 0;
    // What it needs of the video frames, as SampleBufferDelegate::neededFrameSize.
    virtual Dimensions neededFrameSize(Dimensions full) { return full; }
};

// Once made, the outputs it holds deliver through it instead of their own delegates. It needs
// a video data output among them; collections follow that output's late-frame policy.
class OutputSynchronizer : public std::enable_shared_from_this<OutputSynchronizer> {
public:
    static std::shared_ptr<OutputSynchronizer> create(std::vector<std::shared_ptr<CaptureOutput>> outputs);
    ~OutputSynchronizer();
    const std::vector<std::shared_ptr<CaptureOutput>>& dataOutputs() const { return outputs_; }
    void setDelegate(std::shared_ptr<OutputSynchronizerDelegate> delegate, DeliveryQueue queue);

    uint64_t deliveredCount() const { return delivered_; }
    uint64_t droppedCount() const { return dropped_; }

private:
    friend class VideoDataOutput;
    friend class AudioDataOutput;
    friend class DepthDataOutput;
    friend class MetadataOutput;
    OutputSynchronizer() = default;
    void deliverFrame(const VideoDataOutput& video, const detail::FrameBundle& bundle);
    void addAudio(const AudioDataOutput& audio, const std::shared_ptr<const AudioBuffer>& buffer);

    std::vector<std::shared_ptr<CaptureOutput>> outputs_;
    mutable std::mutex mutex_;
    DelegateSlot<OutputSynchronizerDelegate> slot_;
    std::map<const CaptureOutput*, std::vector<SampleBuffer>> pendingAudio_;
    std::atomic<int> inFlight_{0};
    std::atomic<uint64_t> delivered_{0}, dropped_{0};
};

} // namespace kiplo::media
