#pragma once
// The state of a VideoWriter and its private steps, shared by the files that implement it:
//   VideoWriter.cpp            configuration, start, session, finishing, cancelling, status
//   VideoWriterQueue.cpp       the appends, the queue in front of the encoder and its thread
//   VideoWriterConversion.cpp  frames into the encoder's pictures
//   VideoWriterEncoders.cpp    opening the video and audio encoders and their tracks
//   VideoWriterAudio.cpp       the sound: resampling, the FIFO, the encoder's frames
//   VideoWriterMuxing.cpp      packets into the file, its completion, failure and discarding
// Internal: include only from those files.

#include "media/video/FFmpegUtil.h"
#include "media/video/VideoWriter.h"
#include "platform/Dispatch.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kiplo::media {

struct VideoWriter::Impl {
    static constexpr AVRational kVideoTimeBase{1, 90000};
    // The fastest preset of both encoders, the one a live source uses.
    static constexpr const char* kRealTimePreset = "ultrafast";

    struct FifoDeleter {
        void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
    };
    struct BufferPoolDeleter {
        void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
    };

    mutable std::mutex mutex;
    std::string path;
    std::string tmpPath;
    ContainerType container;

    VideoSettings video;
    bool hasVideo = false;
    AudioSettings audio;
    bool hasAudio = false;
    TrackTransform transform;
    bool faststart = false;
    std::optional<std::chrono::system_clock::time_point> created;

    std::atomic<WriterStatus> status{WriterStatus::Unknown}; // changed with `mutex` held
    std::string error;

    ff::OutputPtr oc;
    ff::CodecContextPtr venc, aenc;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    ff::FramePtr aframe;
    ff::PacketPtr packet;

    std::mutex convertMutex; // video appends: conversion and queueing, one at a time
    ff::SwsPtr sws;
    static constexpr int kFrameAlign = 64;
    std::unique_ptr<AVBufferPool, BufferPoolDeleter> framePool; // the converted pictures' memory
    int swsW = 0, swsH = 0;
    AVPixelFormat swsFmt = AV_PIX_FMT_NONE;

    ff::SwrPtr swr;
    int swrRate = 0, swrChannels = 0;
    AVSampleFormat swrFmt = AV_SAMPLE_FMT_NONE;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;

    MediaTime sessionStart;
    bool sessionStarted = false;
    int64_t videoFrames = 0;
    int64_t videoFrameTicks = 3000; // one nominal frame in kVideoTimeBase
    bool audioStarted = false;
    int64_t audioNextSample = 0; // encoder-rate position after the last queued sample
    int64_t audioEncodePts = 0;  // position of the next encoder frame
    // A live source's sound is encoded only as far as its pictures reach (the end of the last
    // encoded frame), and a finished take's sound ends there: both tracks end together.
    int64_t videoEndPts = 0; // in kVideoTimeBase

    // The finishing of finishWriting(), on a global queue (the process's end waits for those):
    // left once the file is complete or failed, before the completion runs, or once the work is
    // dropped unrun (the queues closed at the process's end).
    std::optional<DispatchGroup> finishing;

    // The front: appends are checked and queued under `queueMutex` and encoded by `worker`.
    // Lock order: `mutex` before `queueMutex`.
    struct Job {
        ff::FramePtr frame; // converted to the encoder's size and format, pts set
        std::optional<AudioSamples> audio;
        // A live source's frame, converted only when the encoder takes it (one passed over for a
        // newer frame never is), at `pts`.
        gpu::PixelBuffer pixels;
        int64_t pts = 0;
    };
    static constexpr int kMaxQueuedFrames = 4;
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Job> jobs;
    int queuedFrames = 0; // video jobs queued or being encoded
    int waitingFrames = 0; // of them, those still in `jobs`
    bool workerBusy = false;
    bool accepting = false; // writing and not finishing
    bool realTime = false;  // a full queue refuses frames instead of waiting
    bool stopWorker = false;
    bool audioTrack = false;
    MediaTime frontSessionStart;
    bool frontSession = false;
    int64_t frontLastPts = INT64_MIN;
    int64_t takenPts = INT64_MIN; // the last video job the encoder took
    std::atomic<int64_t> acceptedFrames{0};
    std::atomic<int64_t> droppedFrames{0};
    std::function<void()> beforeVideoEncode; // test seam: runs on the worker before each frame
    bool workerHeld = false;                 // test seam: the worker takes no job
    std::mutex workerJoinMutex;
    std::thread worker;

    // A live source's pace (measurePace), with `mutex` held.
    int pacedFrames = 0;
    std::chrono::steady_clock::duration pacedTime{};
    std::atomic<double> encodeRate{0};

    // The queue and its thread (VideoWriterQueue.cpp).
    void runWorker();
    void measurePace(std::chrono::steady_clock::duration took);
    bool passOverOne(int64_t newPts); // with `queueMutex` held
    void dropQueue();                 // with `queueMutex` held
    void drain();
    void stopWorkerThread();
    void refuse(const std::string& why);

    // Everything below runs with `mutex` held, except convert(), serialised by `convertMutex`.

    // The output file (VideoWriterMuxing.cpp).
    bool fail(const std::string& message);
    void discardOutput();
    bool encode(AVCodecContext* enc, AVStream* st, AVFrame* frame);
    bool encodeVideo(AVFrame* frame);
    bool finish();

    // The encoders (VideoWriterEncoders.cpp).
    bool openVideoEncoder();
    bool openAudioEncoder();

    // The sound (VideoWriterAudio.cpp).
    int encodableAudio() const;
    bool encodeAudioFrames(bool final);
    bool queueAudio(const uint8_t* const* in, int inFrames, int silenceFrames);
    bool configureResampler(int rate, int channels, AVSampleFormat fmt);
    bool encodeAudio(const AudioSamples& s);

    // The pictures (VideoWriterConversion.cpp).
    ff::FramePtr convert(const gpu::PixelBuffer& frame, int64_t pts, std::string& why);
};

} // namespace kiplo::media
