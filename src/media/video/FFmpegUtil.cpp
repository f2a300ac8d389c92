/*
 * Connects the media code to FFmpeg: opening movie files, decoding one of their streams,
 * resampling audio, and converting times, transforms and error codes. Decoding starts in
 * openDecoding, which fills an input and a decoder; the decoder keeps bare pointers into that
 * input, so the input has to outlive it. Frames are then pulled with receive, which reads packets
 * on demand. After seeking the input, the caller has to call reset before the next receive.
 */
#include "media/video/FFmpegUtil.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <thread>

namespace kiplo::media {

TrackTransform TrackTransform::rotation(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    // std::cos and std::sin leave residues such as 6e-17 at a quarter turn. Snapping them to 0.0
    // gives exact entries, so that a full turn still passes the exact comparison in isIdentity.
    auto snap = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; };
    return {snap(c), snap(s), snap(-s), snap(c), 0, 0};
}

bool TrackTransform::isIdentity() const
{
    return *this == TrackTransform{};
}

// Takes the direction of the transformed x axis, rounded to the nearest quarter turn, as 0, 90,
// 180 or 270. With a = 0 and b = -1 the angle is -90, which survives the remainder and becomes 270
// by adding 360.
int TrackTransform::rotationDegrees() const
{
    const double deg = std::atan2(b, a) * 180.0 / M_PI;
    int snapped = int(std::lround(deg / 90.0)) * 90;
    snapped %= 360;
    if (snapped < 0)
        snapped += 360;
    return snapped;
}

} // namespace kiplo::media

namespace kiplo::media::ff {

std::string errorText(int averror)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buf, sizeof buf);
    return buf;
}

void initialise()
{
    static const bool done = [] {
        av_log_set_level(AV_LOG_FATAL); // failures reach callers through our own errors
        return true;
    }();
    (void)done;
}

// The file sits in the destination's own folder, so the final rename stays within one file system.
std::string temporaryPathFor(const std::string& path)
{
    const std::filesystem::path p(path);
    std::random_device rd;
    // Sixteen hex digits and the terminating zero. With up to 100 bytes of the original name, the
    // whole name is at most 1 + 100 + 1 + 16 + 5 = 123 bytes.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
    // Short enough for any file-system name limit, whatever the destination's name.
    const std::string name = "." + p.filename().string().substr(0, 100) + "." + suffix + ".part";
    return (p.parent_path().empty() ? std::filesystem::path(name) : p.parent_path() / name).string();
}

std::string isoTime(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    // Integer division rounds towards zero, so a moment before 1970 with a fraction needs one
    // second less to keep the fraction positive: -250000 µs gives second -1 and fraction 750000.
    const std::time_t seconds = std::time_t(micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0));
    const long fraction = long(micros - std::int64_t(seconds) * 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06ldZ", fraction);
    return text;
}

InputPtr openInput(const std::string& path, std::string& error)
{
    initialise();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        error = "File not found: " + path;
        return nullptr;
    }
    if (std::filesystem::is_directory(path, ec)) {
        error = "Not a file: " + path;
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself and leaves raw null, so InputPtr takes ownership
    // after success; from there the early return closes the file.
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = "Cannot open " + path + ": " + errorText(rc);
        return nullptr;
    }
    InputPtr in(raw);
    rc = avformat_find_stream_info(in.get(), nullptr);
    if (rc < 0) {
        error = "Cannot read the streams of " + path + ": " + errorText(rc);
        return nullptr;
    }
    return in;
}

// The linear terms and offsets are 16.16 fixed point, so 1.0 is stored as 65536; the last entry is
// 2.30, where 1.0 is 1 << 30.
void transformToMatrix(const TrackTransform& t, int32_t m[9])
{
    auto fixed16 = [](double v) { return int32_t(std::lround(v * 65536.0)); };
    m[0] = fixed16(t.a);
    m[1] = fixed16(t.b);
    m[2] = 0;
    m[3] = fixed16(t.c);
    m[4] = fixed16(t.d);
    m[5] = 0;
    m[6] = fixed16(t.tx);
    m[7] = fixed16(t.ty);
    m[8] = 1 << 30;
}

// Entries 2, 5 and 8 are dropped: the matrix is taken as affine with a last entry of 1.0.
TrackTransform matrixToTransform(const int32_t m[9])
{
    auto f = [](int32_t v) { return double(v) / 65536.0; };
    return {f(m[0]), f(m[1]), f(m[3]), f(m[4]), f(m[6]), f(m[7])};
}

TrackTransform streamTransform(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    return matrixToTransform(reinterpret_cast<const int32_t*>(data));
}

void setStreamTransform(AVStream* stream, const TrackTransform& t)
{
    if (t.isIdentity())
        return;
    auto* data = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (data)
        transformToMatrix(t, data);
}

MediaTime toMediaTime(int64_t ts, AVRational tb)
{
    if (ts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0)
        return MediaTime::invalid();
    // A time base of 1/n converts exactly, with the ticks unchanged and n as the timescale. Others
    // are rescaled to 90000 per second: tick 1 of 1001/30000 becomes 3003.
    if (tb.num == 1)
        return {ts, tb.den};
    return {av_rescale_q(ts, tb, AVRational{1, 90000}), 90000};
}

// Rounds to the nearest tick of tb, so 3003/90000 in a time base of 1001/30000 gives 1 again.
int64_t fromMediaTime(MediaTime t, AVRational tb)
{
    if (!t.isValid())
        return AV_NOPTS_VALUE;
    return av_rescale_q(t.value, AVRational{1, t.timescale}, tb);
}

} // namespace kiplo::media::ff

namespace kiplo::media::ff {

bool StreamDecoder::open(AVFormatContext* input, int index, std::string& error)
{
    input_ = input;
    stream_ = input->streams[index];
    const AVCodecParameters* par = stream_->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        error = std::string("Unsupported codec: ") + avcodec_get_name(par->codec_id);
        return false;
    }
    ctx_.reset(avcodec_alloc_context3(codec));
    if (!ctx_ || avcodec_parameters_to_context(ctx_.get(), par) < 0) {
        error = "Cannot set up the decoder";
        return false;
    }
    ctx_->pkt_timebase = stream_->time_base;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1
        // and caps larger machines at 4.
        const unsigned cores = std::thread::hardware_concurrency();
        ctx_->thread_count = int(std::clamp(cores, 1u, 4u));
    }
    const int rc = avcodec_open2(ctx_.get(), codec, nullptr);
    if (rc < 0) {
        error = std::string("Cannot open the ") + avcodec_get_name(par->codec_id) + " decoder: " + errorText(rc);
        return false;
    }
    packet_ = makePacket();
    return true;
}

// Asks the decoder for a frame first and feeds it a packet when it answers EAGAIN, so one call may
// consume many packets, or none when a frame is already waiting.
int StreamDecoder::receive(AVFrame* out)
{
    constexpr int kMaxBadPackets = 100;
    for (;;) {
        int rc = avcodec_receive_frame(ctx_.get(), out);
        if (rc == 0)
            return 1;
        if (rc == AVERROR_EOF) {
            ended_ = true;
            return 0;
        }
        if (rc != AVERROR(EAGAIN)) {
            error_ = "Decoding failed: " + errorText(rc);
            return -1;
        }
        if (inputEnded_) {
            // Already drained and still asked for data: nothing more will come.
            ended_ = true;
            return 0;
        }
        rc = av_read_frame(input_, packet_.get());
        // Whatever ended the reading, the null packet starts draining, so frames still held by the
        // decoder are delivered before the final 0. After a read error that 0 comes with a message
        // in error(), which tells a truncated file from a plain end.
        if (rc < 0) {
            if (rc != AVERROR_EOF)
                error_ = "Read error, the file may be truncated: " + errorText(rc);
            inputEnded_ = true;
            avcodec_send_packet(ctx_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index != stream_->index) {
            av_packet_unref(packet_.get());
            continue;
        }
        rc = avcodec_send_packet(ctx_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            // Counts failures in a row, since an accepted packet sets the count back to 0; the
            // 101st in succession gives up.
            if (++badPackets_ > kMaxBadPackets) {
                error_ = "Too many damaged packets: " + errorText(rc);
                return -1;
            }
        } else {
            badPackets_ = 0;
        }
    }
}

// Flushing also takes the decoder out of draining, so it accepts packets again. Were inputEnded_
// left set, receive would report the end at the first EAGAIN. Seeking the input is left to the
// caller.
void StreamDecoder::reset()
{
    avcodec_flush_buffers(ctx_.get());
    inputEnded_ = false;
    ended_ = false;
    badPackets_ = 0;
}

} // namespace kiplo::media::ff

namespace kiplo::media::ff {

int openDecoding(const std::string& path, AVMediaType type, InputPtr& input, StreamDecoder& decoder,
                 std::string& error)
{
    input = openInput(path, error);
    if (!input)
        return -1;
    AVFormatContext* in = input.get();
    const int index = av_find_best_stream(in, type, -1, -1, nullptr, 0);
    if (index < 0) {
        error = std::string("No ") + (type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") + " track in " + path;
        input.reset();
        return -1;
    }
    if (!decoder.open(in, index, error)) {
        input.reset();
        return -1;
    }
    // The demuxer drops the packets of discarded streams itself, which spares receive from reading
    // and releasing them one by one.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (int(i) != index)
            in->streams[i]->discard = AVDISCARD_ALL;
    return index;
}

} // namespace kiplo::media::ff

namespace kiplo::media::ff {

SwrPtr makeResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                     const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate)
{
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&outLayout), outFormat, outRate,
                            const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate, 0, nullptr) < 0)
        return nullptr;
    SwrPtr swr(raw);
    // Has to be set before swr_init, which builds the mixing matrix. Weights whose sum exceeds 1.0
    // are scaled down: stereo to mono at 0.707 each would sum to 1.414 and becomes 0.5 each.
    av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
    if (swr_init(raw) < 0)
        return nullptr;
    return swr;
}

} // namespace kiplo::media::ff
