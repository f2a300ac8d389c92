// The sound: blocks converted to the encoder's rate, channels and format, gaps filled with
// silence, held in a FIFO and handed to the encoder a frame at a time (a live source's only as
// far as its pictures reach).

#include "media/video/VideoWriterImpl.h"

#include <algorithm>

namespace kiplo::media {

// Samples of the FIFO the encoder may take now: all of them, or for a live source those
// before the pictures' end.
int VideoWriter::Impl::encodableAudio() const
{
    const int64_t held = av_audio_fifo_size(fifo.get());
    if (!video.realTime)
        return int(held);
    // For a live source the limit is the pictures' end in encoder samples, less what has already
    // been encoded: with videoEndPts 90000 (one second) at 48 kHz the end is 48000, so at
    // audioEncodePts 47104 at most 896 held samples are free. It is zero once the sound has
    // reached that end.
    const int64_t end = av_rescale_q(videoEndPts, kVideoTimeBase, AVRational{1, aenc->sample_rate});
    return int(std::clamp<int64_t>(end - audioEncodePts, 0, held));
}

// Moves sound from the FIFO to the encoder one frame size at a time. Without `final` a shorter
// remainder waits in the FIFO for the next call; with it the remainder goes out too, though a live
// source's samples beyond the pictures' end still stay behind.
bool VideoWriter::Impl::encodeAudioFrames(bool final)
{
    AVCodecContext* c = aenc.get();
    const bool smallLast = c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE ||
                           c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    while (encodableAudio() >= c->frame_size || (final && encodableAudio() > 0)) {
        const int available = encodableAudio();
        const int n = std::min(available, c->frame_size);
        // The encoder may still reference the previous buffer, so each frame gets a new one. Unref
        // also clears the fields, which have to be set again before av_frame_get_buffer() can size
        // the allocation.
        av_frame_unref(aframe.get());
        aframe->format = c->sample_fmt;
        av_channel_layout_copy(&aframe->ch_layout, &c->ch_layout);
        aframe->sample_rate = c->sample_rate;
        aframe->nb_samples = smallLast ? n : c->frame_size;
        if (av_frame_get_buffer(aframe.get(), 0) < 0)
            return fail("Out of memory for audio");
        // For an encoder that takes only full frames the whole frame is silenced first; the read
        // below then overwrites the first n samples and the tail stays silent.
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
bool VideoWriter::Impl::queueAudio(const uint8_t* const* in, int inFrames, int silenceFrames)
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
    // This upper bound counts input the converter still holds, so with no input it is the room
    // needed to drain it.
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
        // Counts what came out, not what went in: the converter may keep samples back until the
        // next block.
        audioNextSample += got;
    }
    av_freep(&planes[0]);
    av_freep(&planes);
    if (got < 0)
        return fail("Audio conversion failed: " + ff::errorText(got));
    return true;
}

bool VideoWriter::Impl::configureResampler(int rate, int channels, AVSampleFormat fmt)
{
    // After an unsupported format swr is null while swrRate, swrChannels and swrFmt keep older
    // values; the null test makes the next block build a converter even when they match.
    if (swr && rate == swrRate && channels == swrChannels && fmt == swrFmt)
        return true;
    if (swr && !queueAudio(nullptr, 0, 0)) // drain what the old converter holds
        return false;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    swr = ff::makeResampler(aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, inLayout, fmt, rate);
    av_channel_layout_uninit(&inLayout);
    if (!swr) {
        // Only the text is set here, not the status, which lets encodeAudio() tell a block to skip
        // from a failed writer.
        error = "Unsupported audio format";
        return false;
    }
    swrRate = rate;
    swrChannels = channels;
    swrFmt = fmt;
    return true;
}

bool VideoWriter::Impl::encodeAudio(const AudioSamples& s)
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
        // The first block sets both positions to its own start, so a late beginning is carried by
        // timestamps and not by silence: half a second into the session at 48 kHz, both become
        // 24000.
        audioNextSample = at;
        audioEncodePts = at;
    } else {
        // Rounded times and samples held in the converter cause small gaps, which are ignored: at
        // 48 kHz 480 missing samples pass and 481 are filled. For an overlapping block the gap is
        // negative and its samples simply follow on. One block brings at most ten seconds of
        // silence.
        const int64_t gap = at - audioNextSample;
        if (gap > rate / 100) // more than 10 ms missing: fill with silence
            silence = int(std::min<int64_t>(gap, int64_t(rate) * 10));
    }
    const uint8_t* planes[1] = {data};
    if (!queueAudio(planes, int(frames), silence))
        return false;
    return encodeAudioFrames(false);
}

} // namespace kiplo::media
