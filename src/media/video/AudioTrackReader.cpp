/*
 * Decodes one audio stream of a media file and hands it out as blocks of interleaved float samples
 * at a chosen rate and channel count. open() selects the stream and fixes the output format;
 * read() then pulls decoded frames through a resampler until a block is full. The resampler is
 * built from the first decoded frame, which also sets the time of the first sample. Later block
 * times come from a running count of samples handed out, so reads go forward only.
 */
#include "media/video/FFmpegUtil.h"
#include "media/video/VideoReader.h"

namespace kiplo::media {

struct AudioTrackReader::Impl {
    std::string error;
    ff::InputPtr input;
    ff::StreamDecoder decoder;
    ff::SwrPtr swr;
    ff::FramePtr frame = ff::makeFrame();
    int outRate = 0;
    int outChannels = 0;
    int64_t startPts = 0;
    MediaTime firstTime;
    int64_t samplesOut = 0; // sample frames handed out so far
    bool flushed = false;

    // Appends what `swr` gives for `in` (null: drain) to `out`.
    bool convert(const AVFrame* in, std::vector<float>& out)
    {
        const int inSamples = in ? in->nb_samples : 0;
        const int capacity = swr_get_out_samples(swr.get(), inSamples);
        if (capacity <= 0)
            return true;
        // `out` may already hold samples from earlier frames of the same read, so new ones go
        // after them. The buffer grows to the resampler's upper bound and is cut to what arrived:
        // in stereo, a capacity of 1100 adds 2200 floats, and 1024 converted frames leave 2048.
        const size_t old = out.size();
        out.resize(old + size_t(capacity) * size_t(outChannels));
        // Packed float output has one plane, so a single pointer is enough for any channel count.
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + old)};
        const int got = swr_convert(swr.get(), dst, capacity, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    inSamples);
        if (got < 0) {
            out.resize(old);
            error = "Audio conversion failed: " + ff::errorText(got);
            return false;
        }
        out.resize(old + size_t(got) * size_t(outChannels));
        return true;
    }
};

AudioTrackReader::AudioTrackReader() = default;
AudioTrackReader::~AudioTrackReader() = default;

bool AudioTrackReader::open(const std::string& path, int sampleRate, int channels)
{
    // A fresh Impl clears the sample count, the first time and the end flag of a file opened
    // before.
    d = std::make_unique<Impl>();
    const int ai = ff::openDecoding(path, AVMEDIA_TYPE_AUDIO, d->input, d->decoder, d->error);
    if (ai < 0)
        return false;
    AVFormatContext* in = d->input.get();
    AVCodecContext* c = d->decoder.context();
    AVStream* st = in->streams[ai];
    // Zero or a negative request means the source's own rate or channel count.
    d->outRate = sampleRate > 0 ? sampleRate : c->sample_rate;
    d->outChannels = channels > 0 ? channels : c->ch_layout.nb_channels;
    if (d->outRate <= 0 || d->outChannels <= 0 || d->outChannels > 8) {
        d->error = "Unsupported audio format";
        // Dropping the input makes isOpen() false, while the Impl stays so that error() can still
        // tell why.
        d->input.reset();
        return false;
    }
    // Time zero is the container's start, converted to the stream's units, so a track that begins
    // later than the container keeps its offset. The stream's own start is used only when the
    // container gives none.
    d->startPts = in->start_time != AV_NOPTS_VALUE ? av_rescale_q(in->start_time, AV_TIME_BASE_Q, st->time_base)
                  : st->start_time != AV_NOPTS_VALUE ? st->start_time
                                                     : 0;
    return true;
}

bool AudioTrackReader::isOpen() const
{
    return d && d->input;
}

const std::string& AudioTrackReader::error() const
{
    static const std::string none;
    return d ? d->error : none;
}

int AudioTrackReader::sampleRate() const
{
    return d ? d->outRate : 0;
}

int AudioTrackReader::channels() const
{
    return d ? d->outChannels : 0;
}

bool AudioTrackReader::atEnd() const
{
    return isOpen() && d->flushed;
}

std::optional<AudioSamples> AudioTrackReader::read(int maxFrames)
{
    if (!isOpen() || d->flushed)
        return std::nullopt;
    Impl& p = *d;
    AudioSamples out;
    out.sampleRate = p.outRate;
    out.channels = p.outChannels;
    // Counted in floats: 4096 stereo frames are 8192. Decoded frames are converted whole, so a
    // block may exceed the request; a request below 1 counts as 1.
    const size_t want = size_t(std::max(maxFrames, 1)) * size_t(p.outChannels);
    while (out.floats.size() < want) {
        const int rc = p.decoder.receive(p.frame.get());
        if (rc < 0) {
            p.error = p.decoder.error();
            return std::nullopt;
        }
        if (rc == 0) {
            // At the end of the stream the resampler may still hold delayed samples, which go into
            // this last block. Without a single decoded frame there is no resampler to drain.
            if (p.swr && !p.convert(nullptr, out.floats))
                return std::nullopt;
            p.flushed = true;
            break;
        }
        if (!p.swr) {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, p.outChannels);
            p.swr = ff::makeResampler(outLayout, AV_SAMPLE_FMT_FLT, p.outRate, p.frame->ch_layout,
                                      AVSampleFormat(p.frame->format), p.frame->sample_rate);
            av_channel_layout_uninit(&outLayout);
            if (!p.swr) {
                p.error = "Unsupported audio format";
                return std::nullopt;
            }
            const int64_t pts = p.frame->best_effort_timestamp;
            p.firstTime = pts != AV_NOPTS_VALUE
                              ? ff::toMediaTime(pts - p.startPts, p.decoder.stream()->time_base)
                              : MediaTime::zero();
        }
        const bool ok = p.convert(p.frame.get(), out.floats);
        av_frame_unref(p.frame.get());
        if (!ok)
            return std::nullopt;
    }
    if (out.floats.empty())
        return std::nullopt;
    // With 96000 frames already handed out at 48000 Hz, this block starts 2 s after the first
    // sample.
    out.time = p.firstTime + MediaTime(p.samplesOut, p.outRate);
    p.samplesOut += out.frameCount();
    return out;
}

} // namespace kiplo::media
