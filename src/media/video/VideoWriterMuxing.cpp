// The output file: encoded packets written into it in order, its completion (flushing the
// encoders, the trailer, the rename into place) and, on failure, its removal.

#include "media/video/VideoWriterImpl.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace kiplo::media {

// Always returns false, so a caller can record the error, mark the writer failed and remove the
// partial output in one return statement.
bool VideoWriter::Impl::fail(const std::string& message)
{
    error = message;
    status = WriterStatus::Failed;
    discardOutput();
    return false;
}

void VideoWriter::Impl::discardOutput()
{
    oc.reset();
    // finish() clears tmpPath after its rename, so a later call has nothing to delete.
    if (!tmpPath.empty()) {
        std::error_code ec;
        fs::remove(tmpPath, ec);
    }
}

// Sends `frame` (null: flush) to `enc` and writes the packets it gives back.
bool VideoWriter::Impl::encode(AVCodecContext* enc, AVStream* st, AVFrame* frame)
{
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return fail("Encoding failed: " + ff::errorText(rc));
    for (;;) {
        rc = avcodec_receive_packet(enc, packet.get());
        // Both are normal ends: EAGAIN means the encoder wants another frame, EOF that a flush has
        // drained it. One frame may yield no packet or several.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail("Encoding failed: " + ff::errorText(rc));
        if (enc == venc.get()) {
            // Filled in before the rescale below, because videoFrameTicks counts in the encoder's
            // time base.
            if (packet->duration == 0)
                packet->duration = videoFrameTicks;
            if (video.codec == VideoCodec::Hevc)
                packet->dts = packet->pts; // in order, see openVideoEncoder()
        }
        av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
        packet->stream_index = st->index;
        // This call takes over the packet's reference and leaves it blank, even on error, so the
        // same packet serves the next round without an unref.
        rc = av_interleaved_write_frame(oc.get(), packet.get());
        if (rc < 0)
            return fail("Cannot write " + tmpPath + ": " + ff::errorText(rc));
    }
}

bool VideoWriter::Impl::encodeVideo(AVFrame* frame)
{
    if (!encode(venc.get(), vst, frame))
        return false;
    ++videoFrames;
    // Reads frame->pts, so `frame` must not be null; finish() flushes through encode() instead.
    videoEndPts = std::max(videoEndPts, frame->pts + videoFrameTicks);
    // The sound waiting for this picture.
    return !aenc || !audioStarted || !video.realTime || encodeAudioFrames(false);
}

bool VideoWriter::Impl::finish()
{
    if (status == WriterStatus::Unknown)
        return fail("Writing has not started");
    // A repeated call reports the earlier outcome and keeps the first error message.
    if (status != WriterStatus::Writing)
        return status == WriterStatus::Completed;
    if (videoFrames == 0)
        return fail("No video frames were appended");
    if (aenc) {
        if (swr && !queueAudio(nullptr, 0, 0))
            return false;
        // The null frame goes last, since a flushed encoder accepts no more input.
        if (!encodeAudioFrames(true) || !encode(aenc.get(), ast, nullptr))
            return false;
    }
    if (!encode(venc.get(), vst, nullptr))
        return false;
    const int rc = av_write_trailer(oc.get());
    if (rc < 0)
        return fail("Cannot complete " + tmpPath + ": " + ff::errorText(rc));
    // Closing writes out buffered bytes, so a full disk may show up only here.
    const int closed = avio_closep(&oc->pb);
    if (closed < 0)
        return fail("Cannot write " + tmpPath + ": " + ff::errorText(closed));
    oc.reset();
    std::error_code ec;
    // Until this succeeds tmpPath stays set, so fail() can still remove the temporary file.
    fs::rename(tmpPath, path, ec);
    if (ec)
        return fail("Cannot move the finished movie to " + path + ": " + ec.message());
    tmpPath.clear();
    status = WriterStatus::Completed;
    return true;
}

} // namespace kiplo::media
