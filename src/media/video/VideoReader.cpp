/*
 * Turns a video file into BGRA8 frames whose times count from the start of the file, using FFmpeg
 * to demux, decode and convert. VideoReader::open() collects the track facts and the start
 * timestamp; after that a picture comes out of decodeNext(), which settles its timestamp, and goes
 * through deliver(), which converts, scales and rotates it. Two decoded frames are carried between
 * calls: `pending`, read too far and still to be handed out, and `current`, handed out last. They
 * let frameAt() and nextFrame() be mixed and spare seeks for nearby times. FrameGrabber and
 * LoopingVideoReader add single images and wrapping on top of that reader.
 */
#include "media/video/VideoReader.h"

#include "media/video/ColourMapping.h"
#include "media/video/FFmpegUtil.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <opencv2/core.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kiplo::media {

namespace {

const std::string kNotOpen = "No video is open";

// Decoder output that swscale should read as its non-deprecated twin plus a full range.
AVPixelFormat plainFormat(AVPixelFormat f, bool& fullRange)
{
    // `fullRange` is only ever set here, never cleared, so a full range already signalled by the
    // frame itself survives the default case.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
    }
}

// Untagged pictures, and tags not listed, go by the decoded height before any rotation: 1080 lines
// give BT.709, 576 lines give BT.601.
int swsColourspace(AVColorSpace cs, int height)
{
    switch (cs) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Expects 0, 90, 180 or 270; another value would be turned like 270. Quarter turns swap the sides,
// so 1920x1080 comes out as 1080x1920.
gpu::PixelBuffer rotated(const gpu::PixelBuffer& src, int degrees)
{
    if (degrees == 0)
        return src;
    const bool quarter = degrees == 90 || degrees == 270;
    gpu::PixelBuffer dst(quarter ? src.height() : src.width(), quarter ? src.width() : src.height(),
                         gpu::PixelFormat::BGRA8);
    // Both matrices wrap the buffers' own memory. `out` must have exactly the size and type of the
    // result: otherwise cv::rotate would allocate new memory for it and `dst` would stay unfilled.
    const cv::Mat in(src.height(), src.width(), CV_8UC4, const_cast<uint8_t*>(src.data()), src.stride());
    cv::Mat out(dst.height(), dst.width(), CV_8UC4, dst.data(), dst.stride());
    const int code = degrees == 90 ? cv::ROTATE_90_CLOCKWISE
                     : degrees == 180 ? cv::ROTATE_180
                                      : cv::ROTATE_90_COUNTERCLOCKWISE;
    cv::rotate(in, out, code);
    return dst;
}

} // namespace

struct VideoReader::Impl {
    VideoReaderOptions options;
    VideoInfo info;
    std::string error;

    ff::InputPtr input;
    ff::StreamDecoder decoder;
    // In the stream's time base; the timestamp that counts as time zero.
    int64_t startPts = 0;

    ff::FramePtr pending; // decoded, to be handed out next
    ff::FramePtr current; // the frame handed out last
    MediaTime currentTime;
    // The timestamp a frame gets when it carries none: the previous frame's plus its duration.
    // Unset after a seek, since the previous frame is then no neighbour.
    int64_t nextPtsGuess = AV_NOPTS_VALUE;

    ff::SwsPtr sws;
    // What `sws` was made for; convert() makes a new one as soon as one of these differs.
    int swsW = 0, swsH = 0, swsOutW = 0, swsOutH = 0, swsFmt = -1, swsSpace = -1, swsRange = -1;
    AVPixelFormat swsTarget = AV_PIX_FMT_NONE;
    std::vector<uint16_t> wide; // 16-bit RGB before colour mapping

    AVStream* stream() const { return decoder.stream(); }

    // Relies on decodeNext() having written a usable `pts` into the frame.
    MediaTime timeOf(const AVFrame* f) const { return ff::toMediaTime(f->pts - startPts, stream()->time_base); }

    // The next decoded frame with a usable time; null at the end or on an error.
    ff::FramePtr decodeNext()
    {
        // A frame held back goes out first; its timestamp was settled when it was decoded.
        if (pending)
            return std::move(pending);
        ff::FramePtr f = ff::makeFrame();
        const int rc = decoder.receive(f.get());
        if (rc < 0)
            error = decoder.error();
        // Zero yields no frame either but records no error, which is how callers tell the two
        // cases apart.
        if (rc <= 0)
            return nullptr;
        int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = nextPtsGuess != AV_NOPTS_VALUE ? nextPtsGuess : startPts;
        f->pts = pts;
        // The step comes from the packet, else from the nominal rate: 25 frames per second in a
        // time base of 1/12800 gives 512 ticks. The last resort of one tick still keeps guessed
        // times rising.
        const int64_t step = f->pkt_duration > 0 ? f->pkt_duration
                             : info.frameRate > 0
                                 ? av_rescale_q(1, av_inv_q(av_d2q(info.frameRate, 100000)), stream()->time_base)
                                 : 1;
        nextPtsGuess = pts + step;
        return f;
    }

    // Goes to a key frame at or before `pts` (stream time base), so the next decoded frame is
    // usually earlier than the one asked for. Both held frames belong to the old position and are
    // dropped even when the seek fails.
    bool seekTo(int64_t pts)
    {
        pending.reset();
        current.reset();
        nextPtsGuess = AV_NOPTS_VALUE;
        const int rc = av_seek_frame(input.get(), stream()->index, pts, AVSEEK_FLAG_BACKWARD);
        // av_seek_frame moves only the demuxer; the decoder may still hold pictures from before
        // the jump.
        decoder.reset();
        if (rc < 0) {
            error = "Seek failed: " + ff::errorText(rc);
            return false;
        }
        return true;
    }

    std::optional<VideoFrame> deliver(ff::FramePtr f)
    {
        // The position moves on only after the conversion succeeded. `current` keeps the decoded
        // picture, not the converted one, so frameAt() can hand it out again in another size.
        gpu::PixelBuffer buffer = convert(f.get());
        if (buffer.isNull())
            return std::nullopt;
        currentTime = timeOf(f.get());
        current = std::move(f);
        return VideoFrame{std::move(buffer), currentTime};
    }

    // The size a decoded picture of `w` × `h` is converted to, before the rotation.
    std::pair<int, int> outputSize(int w, int h) const
    {
        // The box applies to the upright picture, the scaling to the unrotated one, so a quarter
        // turn swaps the box. Example: 3840x2160 turned by 90 into a box of 1080x1920 is measured
        // against 1920x1080, scaled by 0.5 to 1920x1080, and leaves rotated() as 1080x1920.
        const VideoSize box = options.fitInside;
        if (box.width <= 0 || box.height <= 0)
            return {w, h};
        const bool quarter = options.applyRotation && (info.rotation == 90 || info.rotation == 270);
        const double boxW = quarter ? box.height : box.width, boxH = quarter ? box.width : box.height;
        const double scale = std::min({1.0, boxW / w, boxH / h});
        if (scale >= 1.0)
            return {w, h};
        // At least one pixel per side: 4000x2 fitted into 100x100 has a scale of 0.025, and its
        // height would round to 0.
        return {std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale)))};
    }

    gpu::PixelBuffer convert(const AVFrame* f)
    {
        bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat fmt = plainFormat(AVPixelFormat(f->format), fullRange);
        const int space = swsColourspace(f->colorspace, f->height);
        const colour::Transfer transfer = f->color_trc == AVCOL_TRC_ARIB_STD_B67 ? colour::Transfer::Hlg
                                          : f->color_trc == AVCOL_TRC_SMPTE2084  ? colour::Transfer::Pq
                                                                                 : colour::Transfer::Sdr;
        const bool wideGamut = f->color_primaries == AVCOL_PRI_BT2020;
        const bool mapped = options.colour == ColourConversion::Standard &&
                            (transfer != colour::Transfer::Sdr || wideGamut);
        // RGB48 has 16 bits per channel in the machine's byte order, so the rows can be read as
        // uint16_t by the colour mapping. Everything else goes straight to BGRA.
        const AVPixelFormat target = mapped ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_BGRA;
        const auto [outW, outH] = outputSize(f->width, f->height);
        // Compared for each frame, because a stream may change its size or colour tags midway and
        // setFitInside() may change the output size.
        if (!sws || swsW != f->width || swsH != f->height || swsFmt != fmt || swsSpace != space ||
            swsRange != int(fullRange) || swsTarget != target || swsOutW != outW || swsOutH != outH) {
            sws.reset(sws_getContext(f->width, f->height, fmt, outW, outH, target,
                                     outW == f->width && outH == f->height ? SWS_BILINEAR : SWS_AREA, nullptr,
                                     nullptr, nullptr));
            // With `sws` null the next frame tries again, whatever the remembered values say.
            if (!sws) {
                error = std::string("Cannot convert pixels of format ") +
                        (av_get_pix_fmt_name(fmt) ? av_get_pix_fmt_name(fmt) : "?");
                return {};
            }
            // Source matrix and range come from the frame, the output is full-range RGB.
            // Brightness 0 and 1 << 16 for contrast and saturation (1.0 in 16.16 fixed point)
            // leave the picture unadjusted.
            sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            swsW = f->width;
            swsH = f->height;
            swsOutW = outW;
            swsOutH = outH;
            swsFmt = fmt;
            swsSpace = space;
            swsRange = int(fullRange);
            swsTarget = target;
        }
        gpu::PixelBuffer out(outW, outH, gpu::PixelFormat::BGRA8);
        if (out.isNull()) {
            error = "Out of memory for a frame";
            return {};
        }
        if (mapped) {
            // Counted in samples, three per pixel, while swscale wants bytes: a width of 1920
            // gives 5760 samples and 11520 bytes a row.
            const size_t stride = size_t(outW) * 3;
            wide.resize(stride * size_t(outH));
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(wide.data())};
            const int dstStride[1] = {int(stride * sizeof(uint16_t))};
            sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
            colour::toSrgb(wide.data(), stride * sizeof(uint16_t), transfer, wideGamut, out);
        } else {
            uint8_t* dst[1] = {out.data()};
            const int dstStride[1] = {int(out.stride())};
            sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        }
        // Rotating comes last, when the picture is already scaled down and has fewer pixels to
        // move.
        return options.applyRotation ? rotated(out, info.rotation) : out;
    }
};

VideoReader::VideoReader() = default;
VideoReader::~VideoReader() = default;

bool VideoReader::open(const std::string& path, const VideoReaderOptions& options)
{
    // A fresh Impl drops the position, facts and error of a file opened before. It stays after a
    // failure so that error() can be read.
    d = std::make_unique<Impl>();
    d->options = options;
    const int vi = ff::openDecoding(path, AVMEDIA_TYPE_VIDEO, d->input, d->decoder, d->error);
    if (vi < 0)
        return false;
    AVFormatContext* in = d->input.get();
    AVStream* st = in->streams[vi];

    VideoInfo& info = d->info;
    info.codecName = avcodec_get_name(st->codecpar->codec_id);
    if (const uint32_t tag = st->codecpar->codec_tag) {
        // The first character sits in the lowest byte: 0x31637668 reads as "hvc1".
        for (int i = 0; i < 4; ++i)
            info.codecTag += char((tag >> (8 * i)) & 0xff);
    }
    if (const char* profile = avcodec_profile_name(st->codecpar->codec_id, st->codecpar->profile))
        info.profile = profile;
    info.bitRate = st->codecpar->bit_rate;
    info.naturalSize = {st->codecpar->width, st->codecpar->height};
    info.transform = ff::streamTransform(st);
    info.rotation = info.transform.rotationDegrees();
    info.displaySize = (info.rotation % 180) ? VideoSize{info.naturalSize.height, info.naturalSize.width}
                                             : info.naturalSize;
    // The average rate is preferred. When neither rate is usable `frameRate` is 0, and a frame
    // count estimated from it is 0 too.
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = st->r_frame_rate;
    info.frameRate = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0)
        info.duration = MediaTime(in->duration, AV_TIME_BASE);
    else if (st->duration != AV_NOPTS_VALUE)
        info.duration = ff::toMediaTime(st->duration, st->time_base);
    else
        info.duration = MediaTime::zero();
    if (st->nb_frames > 0) {
        info.frameCountEstimate = st->nb_frames;
    } else {
        const double seconds = st->duration != AV_NOPTS_VALUE ? st->duration * av_q2d(st->time_base)
                                                               : info.duration.seconds();
        // Rounded, not cut: 10.01 s at 29.97 frames per second is 299.9997 and counts as 300.
        info.frameCountEstimate = int64_t(std::llround(seconds * info.frameRate));
    }
    if (const AVDictionaryEntry* created = av_dict_get(in->metadata, "creation_time", nullptr, 0)) {
        int64_t micros = 0;
        if (av_parse_time(&micros, created->value, 0) == 0)
            info.creationTime = std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
    }
    const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, vi, nullptr, 0);
    if (ai >= 0) {
        const AVCodecParameters* ap = in->streams[ai]->codecpar;
        info.hasAudio = true;
        info.audioSampleRate = ap->sample_rate;
        info.audioChannels = ap->ch_layout.nb_channels;
        info.audioCodecName = avcodec_get_name(ap->codec_id);
    }

    d->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Time zero is the earlier of the track's and the container's start, so a picture that begins
    // after the sound keeps its delay: with a time base of 1/1000, a track starting at 40 in a
    // container starting at 0 has its first frame at 0.04 s.
    if (in->start_time != AV_NOPTS_VALUE)
        d->startPts = std::min(d->startPts, av_rescale_q(in->start_time, AV_TIME_BASE_Q, st->time_base));
    return true;
}

bool VideoReader::isOpen() const
{
    return d && d->input;
}

void VideoReader::close()
{
    // Only the input goes, so info() and error() still answer after closing.
    if (d)
        d->input.reset();
}

const std::string& VideoReader::error() const
{
    static const std::string none;
    return d ? d->error : none;
}

const VideoInfo& VideoReader::info() const
{
    static const VideoInfo none;
    return d ? d->info : none;
}

std::optional<VideoFrame> VideoReader::nextFrame()
{
    if (!isOpen()) {
        if (d && d->error.empty())
            d->error = kNotOpen;
        return std::nullopt;
    }
    ff::FramePtr f = d->decodeNext();
    if (!f)
        return std::nullopt;
    return d->deliver(std::move(f));
}

bool VideoReader::atEnd() const
{
    // The decoder may have run dry while a held frame is still to be handed out.
    return isOpen() && !d->pending && d->decoder.atEnd();
}

void VideoReader::setFitInside(VideoSize box)
{
    // Held frames are not converted yet, so the new box applies to them as well.
    if (d)
        d->options.fitInside = box;
}

bool VideoReader::rewind()
{
    if (!isOpen())
        return false;
    return d->seekTo(d->startPts);
}

std::optional<VideoFrame> VideoReader::frameAt(MediaTime time)
{
    if (!isOpen() || !time.isValid())
        return std::nullopt;
    Impl& p = *d;
    const AVRational tb = p.stream()->time_base;
    const MediaTime kForwardWindow(2, 1);

    ff::FramePtr candidate;
    // Up to two seconds ahead of the last frame, decoding on replaces a seek. With that frame at
    // 3.0 s, a request for 4.5 s decodes on, while 5.5 s or 2.9 s seeks.
    const bool forward = p.current && time >= p.currentTime && time - p.currentTime <= kForwardWindow;
    if (forward) {
        // It is the answer itself when the following frame lies after `time` or there is none.
        candidate = std::move(p.current);
    } else {
        // The key frame found may still lie after `time` (reordered frames): step further back.
        MediaTime seekTime = time;
        // At most four seeks: for a time of 10 s they aim at 10, 9, 8 and finally 0 s.
        for (int attempt = 0;; ++attempt) {
            if (!p.seekTo(p.startPts + ff::fromMediaTime(seekTime, tb)))
                return std::nullopt;
            ff::FramePtr first = p.decodeNext();
            if (!first)
                break;
            const bool early = p.timeOf(first.get()) <= time;
            // Held back so that the loop below starts with it; another seek drops it.
            p.pending = std::move(first);
            if (early || seekTime <= MediaTime::zero() || attempt >= 3)
                break;
            seekTime = attempt < 2 ? seekTime - MediaTime(1, 1) : MediaTime::zero();
            if (seekTime < MediaTime::zero())
                seekTime = MediaTime::zero();
        }
    }

    // Keeps the latest frame not after `time` and holds back the first one beyond it for
    // nextFrame(). At 25 frames per second, 0.05 s returns the frame at 0.04 s and leaves 0.08 s
    // pending.
    for (;;) {
        ff::FramePtr f = p.decodeNext();
        if (!f)
            break;
        if (p.timeOf(f.get()) <= time) {
            candidate = std::move(f);
        } else {
            p.pending = std::move(f);
            break;
        }
    }
    if (!candidate && p.pending) // before the first frame
        candidate = std::move(p.pending);
    if (!candidate) {
        if (p.error.empty())
            p.error = "No frame at " + time.toString();
        return std::nullopt;
    }
    return p.deliver(std::move(candidate));
}

// ---- FrameGrabber

FrameGrabber::FrameGrabber() = default;
FrameGrabber::~FrameGrabber() = default;

FrameGrabber::FrameGrabber(const std::string& path, const VideoReaderOptions& options)
{
    open(path, options);
}

bool FrameGrabber::open(const std::string& path, const VideoReaderOptions& options)
{
    reader_ = std::make_unique<VideoReader>();
    error_.clear();
    if (!reader_->open(path, options)) {
        // The message has to be copied before the reader that owns it is released.
        error_ = reader_->error();
        reader_.reset();
        return false;
    }
    return true;
}

bool FrameGrabber::isValid() const
{
    return reader_ && reader_->isOpen();
}

const std::string& FrameGrabber::error() const
{
    return reader_ && !reader_->error().empty() ? reader_->error() : error_;
}

const VideoInfo& FrameGrabber::info() const
{
    static const VideoInfo none;
    return reader_ ? reader_->info() : none;
}

MediaTime FrameGrabber::duration() const
{
    return info().duration;
}

std::optional<gpu::PixelBuffer> FrameGrabber::copyImage(MediaTime time, MediaTime* actualTime)
{
    if (!isValid()) {
        if (error_.empty())
            error_ = kNotOpen;
        return std::nullopt;
    }
    auto frame = reader_->frameAt(time);
    if (!frame)
        return std::nullopt;
    // Written only on success; it can be earlier than `time`, as the frame shown then may have
    // begun before it.
    if (actualTime)
        *actualTime = frame->time;
    return std::move(frame->buffer);
}

// ---- LoopingVideoReader

LoopingVideoReader::LoopingVideoReader() = default;
LoopingVideoReader::~LoopingVideoReader() = default;

bool LoopingVideoReader::open(const std::string& path, const VideoReaderOptions& options)
{
    loops_ = 0;
    error_.clear();
    if (!reader_.open(path, options)) {
        error_ = reader_.error();
        return false;
    }
    return true;
}

const std::string& LoopingVideoReader::error() const
{
    return error_.empty() ? reader_.error() : error_;
}

const VideoInfo& LoopingVideoReader::info() const
{
    return reader_.info();
}

// Wraps only at a true end of the track. A wrap counts once the first frame after it has been
// decoded, so loopCount() rises together with the frame whose time jumps back.
std::optional<VideoFrame> LoopingVideoReader::nextFrame()
{
    if (auto f = reader_.nextFrame())
        return f;
    if (!reader_.atEnd())
        return std::nullopt; // an error, not the end
    if (!reader_.rewind())
        return std::nullopt;
    auto f = reader_.nextFrame();
    if (!f) {
        if (error_.empty())
            error_ = "The video has no frames";
        return std::nullopt;
    }
    ++loops_;
    return f;
}

} // namespace kiplo::media
