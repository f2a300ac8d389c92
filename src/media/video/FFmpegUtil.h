#pragma once
// FFmpeg helpers shared by the video sources. Internal: include only from .cpp files.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/video/VideoTypes.h"

#include <chrono>
#include <memory>
#include <string>

namespace kiplo::media::ff {

std::string errorText(int averror);

// Process-wide FFmpeg set-up (quiet logging); cheap to call repeatedly.
void initialise();

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

struct OutputDeleter {
    void operator()(AVFormatContext* oc) const
    {
        if (oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};

using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// A hidden, unique file name beside `path` for writing before the final rename.
std::string temporaryPathFor(const std::string& path);

// A moment as the "creation_time" metadata the containers read: "2024-05-01T09:30:05.250000Z".
std::string isoTime(std::chrono::system_clock::time_point when);

// Opens `path` for reading with stream information; null with `error` set on failure.
InputPtr openInput(const std::string& path, std::string& error);

// Decodes one stream of an input: packets of other streams are skipped, damaged packets are
// dropped (a long run of them is an error), the end of the input drains the decoder.
class StreamDecoder {
public:
    // Opens a decoder for stream `index` of `input` (not owned). False with `error` set.
    bool open(AVFormatContext* input, int index, std::string& error);
    // 1: a frame in `out`; 0: end of stream; -1: error (see error()).
    int receive(AVFrame* out);
    // After a seek: forget buffered data and the end state.
    void reset();
    bool atEnd() const { return ended_; }
    const std::string& error() const { return error_; }
    AVCodecContext* context() const { return ctx_.get(); }
    AVStream* stream() const { return stream_; }

private:
    AVFormatContext* input_ = nullptr;
    AVStream* stream_ = nullptr;
    CodecContextPtr ctx_;
    PacketPtr packet_;
    bool inputEnded_ = false;
    bool ended_ = false;
    int badPackets_ = 0;
    std::string error_;
};

// Opens `path` and a decoder for its main stream of `type`; the demuxer skips all other
// streams. The stream index, or -1 with `error` set (and `input` empty).
int openDecoding(const std::string& path, AVMediaType type, InputPtr& input, StreamDecoder& decoder,
                 std::string& error);

// A sample converter between two formats; mixing down never raises the level (no clipping
// when the channels carry the same signal). Null when the formats are not supported.
SwrPtr makeResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                     const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate);

// A track transform to and from the 3×3 display matrix stored with a stream.
void transformToMatrix(const TrackTransform& t, int32_t matrix[9]);
TrackTransform matrixToTransform(const int32_t matrix[9]);
// The stream's transform, identity when it carries none.
TrackTransform streamTransform(const AVStream* stream);
void setStreamTransform(AVStream* stream, const TrackTransform& t);

// Stream time base ↔ media time.
MediaTime toMediaTime(int64_t ts, AVRational timeBase);
int64_t fromMediaTime(MediaTime t, AVRational timeBase);

} // namespace kiplo::media::ff
