// Opening the encoders: libx265 or libx264 for the pictures (presets and threads for a live
// source, the profile asked for, the low-memory parameters) and FFmpeg's AAC for the sound,
// each with its track in the file.

#include "media/video/VideoWriterImpl.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>

#include <sched.h>

namespace kiplo::media {

namespace {

// H.264 holding few pictures (VideoSettings::lowMemory).
constexpr const char* kLowMemoryParams = "threads=3:bframes=0:rc-lookahead=0:sync-lookahead=0";

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

bool VideoWriter::Impl::openVideoEncoder()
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

bool VideoWriter::Impl::openAudioEncoder()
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

} // namespace kiplo::media
