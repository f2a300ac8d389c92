#include "media/video/VideoWriter.h"

#include "media/video/FFmpegUtil.h"
#include "platform/Log.h"

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <optional>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <sched.h>

namespace fs = std::filesystem;

namespace kiplo::media {

const char* writerStatusName(WriterStatus s)
{
    switch (s) {
    case WriterStatus::Unknown: return "unknown";
    case WriterStatus::Writing: return "writing";
    case WriterStatus::Completed: return "completed";
    case WriterStatus::Failed: return "failed";
    case WriterStatus::Cancelled: return "cancelled";
    }
    return "?";
}

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
// The fastest preset of both encoders, the one a live source uses.
constexpr const char* kRealTimePreset = "ultrafast";
// H.264 holding few pictures (VideoSettings::lowMemory).
constexpr const char* kLowMemoryParams = "threads=3:bframes=0:rc-lookahead=0:sync-lookahead=0";
// A live source's encoding pace is measured over these frames at the start, after the first
// few that fill the encoder's threads.
constexpr int kPaceWarmUpFrames = 4;
constexpr int kPaceFrames = 24;

// A live source's frames waiting for the encoder besides the one it is encoding. When they are
// all taken, a newer frame joins them and the waiting frame whose leaving opens the smallest gap
// leaves: the newest is always kept, and one slow encode (a busy machine) thins the frames
// around it evenly instead of leaving a hole as long as itself.
constexpr int kRealTimeWaitingFrames = 3;

// BGRA/RGBA at the encoder's size into BT.709 studio-range 4:2:0, in bands of row pairs on the
// pixel workers (each chroma sample the mean of its 2 × 2 pixels).
void convertToYuv420(const gpu::PixelBuffer& frame, bool bgra, AVFrame* out)
{
    // 16.16 fixed-point coefficients of BT.709 scaled to 219 (luma) and 224 (chroma) levels.
    constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
    constexpr int kUr = -6596, kUg = -22189, kUb = 28785;
    constexpr int kVr = 28785, kVg = -26145, kVb = -2640;
    const int width = out->width, height = out->height;
    const int ri = bgra ? 2 : 0, bi = bgra ? 0 : 2;
    const int pairs = height / 2;
    cv::parallel_for_(cv::Range(0, pairs), [&](const cv::Range& range) {
        for (int cy = range.start; cy < range.end; ++cy) {
            const uint8_t* s0 = frame.row(2 * cy);
            const uint8_t* s1 = frame.row(2 * cy + 1);
            uint8_t* y0 = out->data[0] + size_t(2 * cy) * size_t(out->linesize[0]);
            uint8_t* y1 = y0 + out->linesize[0];
            uint8_t* u = out->data[1] + size_t(cy) * size_t(out->linesize[1]);
            uint8_t* v = out->data[2] + size_t(cy) * size_t(out->linesize[2]);
            for (int x = 0; x < width; x += 2) {
                const uint8_t* a = s0 + 4 * x;
                const uint8_t* b = s1 + 4 * x;
                y0[x] = uint8_t((kYr * a[ri] + kYg * a[1] + kYb * a[bi] + (16 << 16) + 32768) >> 16);
                y0[x + 1] = uint8_t((kYr * a[4 + ri] + kYg * a[5] + kYb * a[4 + bi] + (16 << 16) + 32768) >> 16);
                y1[x] = uint8_t((kYr * b[ri] + kYg * b[1] + kYb * b[bi] + (16 << 16) + 32768) >> 16);
                y1[x + 1] = uint8_t((kYr * b[4 + ri] + kYg * b[5] + kYb * b[4 + bi] + (16 << 16) + 32768) >> 16);
                const int r = a[ri] + a[4 + ri] + b[ri] + b[4 + ri];
                const int g = a[1] + a[5] + b[1] + b[5];
                const int bl = a[bi] + a[4 + bi] + b[bi] + b[4 + bi];
                u[x / 2] = uint8_t((kUr * r + kUg * g + kUb * bl + (512 << 16) + 131072) >> 18);
                v[x / 2] = uint8_t((kVr * r + kVg * g + kVb * bl + (512 << 16) + 131072) >> 18);
            }
        }
    }, std::max(1.0, pairs / 16.0));
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct BufferPoolDeleter {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};

} // namespace

struct VideoWriter::Impl {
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

    std::thread finisher;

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

    void runWorker()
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
    int pacedFrames = 0;
    std::chrono::steady_clock::duration pacedTime{};
    std::atomic<double> encodeRate{0};
    void measurePace(std::chrono::steady_clock::duration took)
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
    bool passOverOne(int64_t newPts)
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
    void dropQueue()
    {
        accepting = false;
        queuedFrames -= waitingFrames;
        waitingFrames = 0;
        jobs.clear();
        queueChanged.notify_all();
    }

    // Waits until every queued append is encoded; no new ones are accepted.
    void drain()
    {
        std::unique_lock lock(queueMutex);
        accepting = false;
        queueChanged.wait(lock, [&] { return jobs.empty() && !workerBusy; });
    }

    void stopWorkerThread()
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

    void refuse(const std::string& why)
    {
        std::lock_guard lock(mutex);
        error = why;
    }

    // Everything below runs with `mutex` held.
    bool fail(const std::string& message)
    {
        error = message;
        status = WriterStatus::Failed;
        discardOutput();
        return false;
    }

    void discardOutput()
    {
        oc.reset();
        if (!tmpPath.empty()) {
            std::error_code ec;
            fs::remove(tmpPath, ec);
        }
    }

    bool openVideoEncoder()
    {
        const bool hevc = video.codec == VideoCodec::Hevc;
        const char* name = hevc ? "libx265" : "libx264";
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec)
            return fail(std::string(hevc ? "HEVC" : "H.264") + " encoder (" + name + ") is not available");
        venc.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = venc.get();
        c->width = video.width;
        c->height = video.height;
        c->time_base = kVideoTimeBase;
        c->framerate = av_d2q(video.frameRate > 0 ? video.frameRate : 30, 100000);
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = video.maxKeyFrameInterval > 0 ? video.maxKeyFrameInterval : 30;
        if (video.averageBitRate > 0)
            c->bit_rate = video.averageBitRate;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // A live source's encoder on the processors the process may use (the encoders would
        // count the machine's and start more threads than can run).
        const int cores = usableCores();
        if (video.realTime)
            c->thread_count = cores;
        videoFrameTicks = av_rescale_q(1, av_inv_q(c->framerate), kVideoTimeBase);

        AVDictionary* opts = nullptr;
        // A live source takes the codec's fastest preset. libx265 keeps its frame threads (its
        // zero-latency tune would encode one frame at a time): the queue in front of it absorbs
        // the few frames of delay they add.
        if (video.realTime && !hevc)
            av_dict_set(&opts, "tune", "zerolatency", 0);
        if (hevc) {
            av_dict_set(&opts, "preset", video.realTime ? kRealTimePreset : "superfast", 0);
            // No reordered frames: libx265 can hand out garbage decoding times for the first
            // pictures of a very short take, which the muxer then refuses.
            // A live source: a thread pool of the usable processors, the frame threads libx265
            // picks for them (2 on 4 processors, the fastest of 1…4 measured there) and the
            // lighter mode decision (rd=1: some 15 % less processor time a frame at 1920 × 1440).
            const std::string params = std::string("log-level=error:bframes=0") +
                                       (video.realTime ? ":rd=1:pools=" + std::to_string(cores) : std::string());
            av_dict_set(&opts, "x265-params", params.c_str(), 0);
            if (video.profile == VideoProfile::hevcMain)
                av_dict_set(&opts, "profile", "main", 0);
        } else {
            av_dict_set(&opts, "preset", video.realTime ? kRealTimePreset : "veryfast", 0);
            std::string params;
            if (video.profile == VideoProfile::h264High) {
                av_dict_set(&opts, "profile", "high", 0);
                // The stream says High only when it uses a High tool; ultrafast turns the 8×8
                // transform off and would signal Baseline.
                params = "8x8dct=1";
            }
            // Each frame thread, look-ahead picture and reordered picture holds a picture with
            // its sub-pixel planes (some 10 MB at 1080p).
            if (video.lowMemory && !video.realTime)
                params += std::string(params.empty() ? "" : ":") + kLowMemoryParams;
            // A live source: frame threads instead of the zero-latency tune's slices, about twice
            // the pace at 1080 × 1920 on 4 processors; the few frames of delay they add end up
            // in the file all the same.
            if (video.realTime)
                params += std::string(params.empty() ? "" : ":") + "sliced-threads=0";
            if (!params.empty())
                av_dict_set(&opts, "x264-params", params.c_str(), 0);
        }
        const int rc = avcodec_open2(c, codec, &opts);
        av_dict_free(&opts);
        if (rc < 0)
            return fail(std::string("Cannot open the ") + name + " encoder: " + ff::errorText(rc));

        vst = avformat_new_stream(oc.get(), nullptr);
        if (!vst || avcodec_parameters_from_context(vst->codecpar, c) < 0)
            return fail("Cannot add the video track");
        vst->time_base = c->time_base;
        if (hevc)
            vst->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        ff::setStreamTransform(vst, transform);

        return true;
    }

    bool openAudioEncoder()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return fail("AAC encoder is not available");
        aenc.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = aenc.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = audio.sampleRate;
        av_channel_layout_default(&c->ch_layout, audio.channels);
        c->bit_rate = audio.bitRate;
        c->time_base = AVRational{1, audio.sampleRate};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(c, codec, nullptr);
        if (rc < 0)
            return fail("Cannot open the AAC encoder: " + ff::errorText(rc));
        ast = avformat_new_stream(oc.get(), nullptr);
        if (!ast || avcodec_parameters_from_context(ast->codecpar, c) < 0)
            return fail("Cannot add the audio track");
        ast->time_base = c->time_base;
        fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4));
        aframe = ff::makeFrame();
        if (!fifo || !aframe)
            return fail("Out of memory for audio");
        return true;
    }

    // Sends `frame` (null: flush) to `enc` and writes the packets it gives back.
    bool encode(AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        int rc = avcodec_send_frame(enc, frame);
        if (rc < 0 && rc != AVERROR_EOF)
            return fail("Encoding failed: " + ff::errorText(rc));
        for (;;) {
            rc = avcodec_receive_packet(enc, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail("Encoding failed: " + ff::errorText(rc));
            if (enc == venc.get()) {
                if (packet->duration == 0)
                    packet->duration = videoFrameTicks;
                if (video.codec == VideoCodec::Hevc)
                    packet->dts = packet->pts; // in order, see openVideoEncoder()
            }
            av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
            packet->stream_index = st->index;
            rc = av_interleaved_write_frame(oc.get(), packet.get());
            if (rc < 0)
                return fail("Cannot write " + tmpPath + ": " + ff::errorText(rc));
        }
    }

    // Samples of the FIFO the encoder may take now: all of them, or for a live source those
    // before the pictures' end.
    int encodableAudio() const
    {
        const int64_t held = av_audio_fifo_size(fifo.get());
        if (!video.realTime)
            return int(held);
        const int64_t end = av_rescale_q(videoEndPts, kVideoTimeBase, AVRational{1, aenc->sample_rate});
        return int(std::clamp<int64_t>(end - audioEncodePts, 0, held));
    }

    bool encodeAudioFrames(bool final)
    {
        AVCodecContext* c = aenc.get();
        const bool smallLast = c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE ||
                               c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        while (encodableAudio() >= c->frame_size || (final && encodableAudio() > 0)) {
            const int available = encodableAudio();
            const int n = std::min(available, c->frame_size);
            av_frame_unref(aframe.get());
            aframe->format = c->sample_fmt;
            av_channel_layout_copy(&aframe->ch_layout, &c->ch_layout);
            aframe->sample_rate = c->sample_rate;
            aframe->nb_samples = smallLast ? n : c->frame_size;
            if (av_frame_get_buffer(aframe.get(), 0) < 0)
                return fail("Out of memory for audio");
            if (!smallLast && n < c->frame_size)
                av_samples_set_silence(aframe->extended_data, 0, c->frame_size, c->ch_layout.nb_channels,
                                       c->sample_fmt);
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(aframe->extended_data), n) < n)
                return fail("Audio buffering failed");
            aframe->pts = audioEncodePts;
            audioEncodePts += aframe->nb_samples;
            if (!encode(c, ast, aframe.get()))
                return false;
        }
        return true;
    }

    // Queues converted samples (or silence when `in` is null) into the FIFO.
    bool queueAudio(const uint8_t* const* in, int inFrames, int silenceFrames)
    {
        AVCodecContext* c = aenc.get();
        if (silenceFrames > 0) {
            uint8_t** planes = nullptr;
            if (av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels, silenceFrames,
                                                   c->sample_fmt, 0) < 0)
                return fail("Out of memory for audio");
            av_samples_set_silence(planes, 0, silenceFrames, c->ch_layout.nb_channels, c->sample_fmt);
            av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), silenceFrames);
            audioNextSample += silenceFrames;
            av_freep(&planes[0]);
            av_freep(&planes);
        }
        if (!swr)
            return true;
        const int capacity = swr_get_out_samples(swr.get(), inFrames);
        if (capacity <= 0)
            return true;
        uint8_t** planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels, capacity,
                                               c->sample_fmt, 0) < 0)
            return fail("Out of memory for audio");
        const int got = swr_convert(swr.get(), planes, capacity, const_cast<const uint8_t**>(in), inFrames);
        if (got > 0) {
            av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), got);
            audioNextSample += got;
        }
        av_freep(&planes[0]);
        av_freep(&planes);
        if (got < 0)
            return fail("Audio conversion failed: " + ff::errorText(got));
        return true;
    }

    bool configureResampler(int rate, int channels, AVSampleFormat fmt)
    {
        if (swr && rate == swrRate && channels == swrChannels && fmt == swrFmt)
            return true;
        if (swr && !queueAudio(nullptr, 0, 0)) // drain what the old converter holds
            return false;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, channels);
        swr = ff::makeResampler(aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, inLayout, fmt, rate);
        av_channel_layout_uninit(&inLayout);
        if (!swr) {
            error = "Unsupported audio format";
            return false;
        }
        swrRate = rate;
        swrChannels = channels;
        swrFmt = fmt;
        return true;
    }

    bool encodeVideo(AVFrame* frame)
    {
        if (!encode(venc.get(), vst, frame))
            return false;
        ++videoFrames;
        videoEndPts = std::max(videoEndPts, frame->pts + videoFrameTicks);
        // The sound waiting for this picture.
        return !aenc || !audioStarted || !video.realTime || encodeAudioFrames(false);
    }

    // Converts `frame` to a new encoder-ready picture; serialised by `convertMutex`.
    ff::FramePtr convert(const gpu::PixelBuffer& frame, int64_t pts, std::string& why)
    {
        const AVPixelFormat fmt = frame.format() == gpu::PixelFormat::RGBA8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
        const bool sameSize = frame.width() == venc->width && frame.height() == venc->height;
        if (!sameSize && (!sws || swsW != frame.width() || swsH != frame.height() || swsFmt != fmt)) {
            sws.reset(sws_getContext(frame.width(), frame.height(), fmt, venc->width, venc->height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!sws) {
                why = "Cannot convert frames of " + std::to_string(frame.width()) + "x" + std::to_string(frame.height());
                return nullptr;
            }
            sws_setColorspaceDetails(sws.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                                     sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
            swsW = frame.width();
            swsH = frame.height();
            swsFmt = fmt;
        }
        ff::FramePtr out = ff::makeFrame();
        out->format = venc->pix_fmt;
        out->width = venc->width;
        out->height = venc->height;
        out->color_primaries = venc->color_primaries;
        out->color_trc = venc->color_trc;
        out->colorspace = venc->colorspace;
        out->color_range = venc->color_range;
        // From a pool: the queue's few pictures are reused frame after frame.
        if (!framePool)
            framePool.reset(av_buffer_pool_init(
                av_image_get_buffer_size(venc->pix_fmt, venc->width, venc->height, kFrameAlign), nullptr));
        if (framePool)
            out->buf[0] = av_buffer_pool_get(framePool.get());
        if (!out->buf[0] || av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, venc->pix_fmt,
                                                 venc->width, venc->height, kFrameAlign) < 0) {
            why = "Out of memory for video frames";
            return nullptr;
        }
        if (sameSize) {
            convertToYuv420(frame, fmt == AV_PIX_FMT_BGRA, out.get());
        } else {
            const uint8_t* src[1] = {frame.data()};
            const int srcStride[1] = {int(frame.stride())};
            sws_scale(sws.get(), src, srcStride, 0, frame.height(), out->data, out->linesize);
        }
        out->pts = pts;
        return out;
    }

    bool encodeAudio(const AudioSamples& s)
    {
        const bool isFloat = !s.floats.empty();
        int64_t frames = s.frameCount();
        if (frames <= 0)
            return true;
        const size_t bytesPerFrame = size_t(s.channels) * (isFloat ? sizeof(float) : sizeof(int16_t));
        const uint8_t* data = isFloat ? reinterpret_cast<const uint8_t*>(s.floats.data())
                                      : reinterpret_cast<const uint8_t*>(s.int16s.data());
        MediaTime start = s.time;
        if (start < sessionStart) { // trim what lies before the session
            const int64_t skip = ff::fromMediaTime(sessionStart - start, AVRational{1, s.sampleRate});
            if (skip >= frames)
                return true;
            data += size_t(skip) * bytesPerFrame;
            frames -= skip;
            start = sessionStart;
        }
        if (!configureResampler(s.sampleRate, s.channels, isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16))
            return status == WriterStatus::Writing; // an odd block is skipped, the track goes on
        const int rate = aenc->sample_rate;
        const int64_t at = ff::fromMediaTime(start - sessionStart, AVRational{1, rate});
        int silence = 0;
        if (!audioStarted) {
            audioStarted = true;
            audioNextSample = at;
            audioEncodePts = at;
        } else {
            const int64_t gap = at - audioNextSample;
            if (gap > rate / 100) // more than 10 ms missing: fill with silence
                silence = int(std::min<int64_t>(gap, int64_t(rate) * 10));
        }
        const uint8_t* planes[1] = {data};
        if (!queueAudio(planes, int(frames), silence))
            return false;
        return encodeAudioFrames(false);
    }

    bool finish()
    {
        if (status == WriterStatus::Unknown)
            return fail("Writing has not started");
        if (status != WriterStatus::Writing)
            return status == WriterStatus::Completed;
        if (videoFrames == 0)
            return fail("No video frames were appended");
        if (aenc) {
            if (swr && !queueAudio(nullptr, 0, 0))
                return false;
            if (!encodeAudioFrames(true) || !encode(aenc.get(), ast, nullptr))
                return false;
        }
        if (!encode(venc.get(), vst, nullptr))
            return false;
        const int rc = av_write_trailer(oc.get());
        if (rc < 0)
            return fail("Cannot complete " + tmpPath + ": " + ff::errorText(rc));
        const int closed = avio_closep(&oc->pb);
        if (closed < 0)
            return fail("Cannot write " + tmpPath + ": " + ff::errorText(closed));
        oc.reset();
        std::error_code ec;
        fs::rename(tmpPath, path, ec);
        if (ec)
            return fail("Cannot move the finished movie to " + path + ": " + ec.message());
        tmpPath.clear();
        status = WriterStatus::Completed;
        return true;
    }
};

VideoWriter::VideoWriter(const std::string& path, ContainerType container) : d(std::make_unique<Impl>())
{
    ff::initialise();
    d->path = path;
    d->container = container;
}

VideoWriter::~VideoWriter()
{
    if (d->finisher.joinable()) {
        if (d->finisher.get_id() == std::this_thread::get_id())
            d->finisher.detach(); // released from its own completion handler
        else
            d->finisher.join();
    }
    cancelWriting();
}

bool VideoWriter::setVideoSettings(const VideoSettings& s)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Unknown)
        return false;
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
    if (d->status == WriterStatus::Unknown)
        d->faststart = on;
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

    rc = avio_open(&d->oc->pb, d->tmpPath.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        const std::string why = ff::errorText(rc);
        d->tmpPath.clear(); // nothing was created
        return d->fail("Cannot write to " + folder.string() + ": " + why);
    }
    AVDictionary* opts = nullptr;
    if (d->faststart)
        av_dict_set(&opts, "movflags", "+faststart", 0);
    rc = avformat_write_header(d->oc.get(), &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return d->fail("Cannot start " + d->tmpPath + ": " + ff::errorText(rc));
    {
        std::lock_guard queue(d->queueMutex);
        d->accepting = true;
        d->realTime = d->video.realTime;
        d->audioTrack = d->aenc != nullptr;
    }
    d->worker = std::thread([impl = d.get()] { impl->runWorker(); });
    return true;
}

void VideoWriter::startSession(MediaTime sourceTime)
{
    std::lock_guard lock(d->mutex);
    if (d->status != WriterStatus::Writing || d->sessionStarted || !sourceTime.isValid())
        return;
    d->sessionStart = sourceTime;
    d->sessionStarted = true;
    std::lock_guard queue(d->queueMutex);
    d->frontSessionStart = sourceTime;
    d->frontSession = true;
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
        pts = ff::fromMediaTime(time - d->frontSessionStart, kVideoTimeBase);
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

void VideoWriter::finishWriting(std::function<void()> completion)
{
    {
        std::lock_guard lock(d->queueMutex);
        d->accepting = false;
    }
    if (d->finisher.joinable()) { // a second call, possibly from the first one's completion
        if (d->finisher.get_id() == std::this_thread::get_id())
            d->finisher.detach();
        else
            d->finisher.join();
    }
    Impl* impl = d.get();
    // The thread starts its work only once it is stored as the finisher: a completion that
    // releases the writer then finds it and lets it go instead of leaving it unowned.
    std::promise<void> stored;
    d->finisher = std::thread([impl, go = stored.get_future(), completion = std::move(completion)] {
        go.wait();
        impl->drain();
        impl->stopWorkerThread();
        {
            std::lock_guard lock(impl->mutex);
            impl->finish();
        }
        if (completion)
            completion(); // may release the writer: nothing touches `impl` after this
    });
    stored.set_value();
}

bool VideoWriter::finishWritingAndWait()
{
    d->drain();
    d->stopWorkerThread();
    std::lock_guard lock(d->mutex);
    return d->finish();
}

void VideoWriter::cancelWriting()
{
    {
        std::lock_guard lock(d->queueMutex);
        d->dropQueue();
    }
    d->stopWorkerThread();
    std::lock_guard lock(d->mutex);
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
    return d->error;
}

const std::string& VideoWriter::path() const
{
    return d->path;
}

ContainerType VideoWriter::container() const
{
    return d->container;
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

namespace {

// "<name>" of ".<name>.<16 hex digits>.part" (ff::temporaryPathFor); empty for other names.
std::string partialDestination(const std::string& name)
{
    constexpr size_t kHex = 16;
    const std::string suffix = ".part";
    if (name.size() < 2 + 1 + kHex + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return {};
    const size_t hex = name.size() - suffix.size() - kHex;
    if (name[hex - 1] != '.' ||
        !std::all_of(name.begin() + long(hex), name.begin() + long(hex + kHex),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    return name.substr(1, hex - 2);
}

} // namespace

int removeAbandonedPartialFiles(const std::string& folder, const std::function<bool(const std::string&)>& isDestination,
                                std::chrono::seconds age)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return 0;
    const auto before = fs::file_time_type::clock::now() - age;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string destination = partialDestination(it->path().filename().string());
        if (destination.empty() || !isDestination(destination))
            continue;
        std::error_code e;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), e)) || fs::last_write_time(it->path(), e) > before || e)
            continue;
        if (fs::remove(it->path(), e)) {
            ++removed;
            log("🧹 [VideoWriter] removed " + it->path().string() + ", which an ended write left unfinished");
        }
    }
    return removed;
}

} // namespace kiplo::media
