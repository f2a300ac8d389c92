#include "media/video/Exporter.h"

#include "media/video/FFmpegUtil.h"
#include "media/video/MovieBoxes.h"
#include "media/video/VideoReader.h"
#include "platform/BackgroundWork.h"
#include "platform/Cancellable.h"
#include "platform/Dispatch.h"

#include <cmath>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace kiplo::media {

namespace {

constexpr const char* kQuickTimeLocationKey = "com.apple.quicktime.location.ISO6709";
constexpr const char* kUserDataLocationKey = "location"; // '©xyz'

// One stage of the export's pipeline: makes frames on a thread of its own (decoding, or the frame
// handler on the previous stage's frames), a few ahead of whoever takes them, so decoding, the
// handler and encoding overlap. Stopped and joined when it goes.
class FrameStage {
public:
    static constexpr size_t kAhead = 3;
    // The next frame, or none at the end.
    using Producer = std::function<std::optional<VideoFrame>()>;

    explicit FrameStage(Producer produce) : produce_(std::move(produce)), thread_([this] { run(); }) {}
    ~FrameStage()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    FrameStage(const FrameStage&) = delete;
    FrameStage& operator=(const FrameStage&) = delete;

    // The next frame; none at the end (or an error, which the producer's owner tells).
    std::optional<VideoFrame> next()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !frames_.empty() || done_; });
        if (frames_.empty())
            return std::nullopt;
        VideoFrame frame = std::move(frames_.front());
        frames_.pop_front();
        cv_.notify_all();
        return frame;
    }

private:
    void run()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    return;
            }
            std::optional<VideoFrame> frame = produce_();
            std::unique_lock lock(mutex_);
            if (!frame) {
                done_ = true;
                cv_.notify_all();
                return;
            }
            cv_.wait(lock, [this] { return frames_.size() < kAhead || stop_; });
            if (stop_)
                return;
            frames_.push_back(std::move(*frame));
            cv_.notify_all();
        }
    }

    Producer produce_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<VideoFrame> frames_;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the rest is there
};

} // namespace

struct Exporter::Impl {
    std::string source;
    std::string destination;
    ExportSettings settings;
    FrameHandler frameHandler;

    mutable std::mutex mutex; // guards `error`
    std::string error;
    // Shared with the step the process's end runs, which cancels a running export.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    // The export start() handed to a global queue: `over` is left once that work has gone, run
    // or dropped.
    struct Run {
        DispatchGroup over;
        std::atomic<std::thread::id> on; // the thread running it
    };
    std::shared_ptr<Run> run;
    Cancellable cancelAtEnd;

    VideoReader video;
    AudioTrackReader audio;
    bool prepared = false;
    bool hasAudio = false;

    void setError(const std::string& e)
    {
        std::lock_guard lock(mutex);
        error = e;
    }
};

Exporter::Exporter(const std::string& source, const std::string& destination, const ExportSettings& settings)
    : d(std::make_unique<Impl>())
{
    d->source = source;
    d->destination = destination;
    d->settings = settings;
}

Exporter::~Exporter()
{
    cancel();
    if (!d->run)
        return;
    if (d->run->on.load() != std::this_thread::get_id()) // not released from its own completion
        d->run->over.wait();
}

void Exporter::setFrameHandler(FrameHandler handler)
{
    d->frameHandler = std::move(handler);
}

std::string Exporter::error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

void Exporter::cancel()
{
    *d->cancelled = true;
}

bool Exporter::prepare()
{
    if (d->prepared)
        return true;
    if (!d->video.open(d->source)) {
        d->setError(d->video.error());
        status_ = ExportStatus::Failed;
        return false;
    }
    d->hasAudio = d->settings.includeAudio && d->video.info().hasAudio &&
                  d->audio.open(d->source, d->settings.audio.sampleRate, d->settings.audio.channels);
    d->prepared = true;
    return true;
}

void Exporter::start(ProgressHandler progress, Completion completion)
{
    if (d->run)
        return; // one export per exporter
    d->run = std::make_shared<Impl::Run>();
    // A quit ends the export at its next frame: no one would take its file (its outcome goes to
    // the main queue, which no loop runs any more), and the process's end waits for it.
    d->cancelAtEnd = BackgroundWork::whenEnding([cancelled = d->cancelled] { *cancelled = true; });
    // Leaves `over` as the work goes, whether it ran or a closed queue dropped it.
    d->run->over.enter();
    auto over = std::shared_ptr<void>(nullptr, [run = d->run](void*) { run->over.leave(); });
    // On a global queue, which the process's end waits for: the export never runs while the
    // process's shared state is destroyed.
    DispatchQueue::global(QoS::userInitiated)
        .async([this, runs = d->run, over = std::move(over), progress = std::move(progress),
                completion = std::move(completion)] {
            runs->on = std::this_thread::get_id();
            run(progress);
            const ExportStatus s = status();
            const std::string e = error();
            if (completion)
                completion(s, e); // may release the exporter: nothing touches `this` after this
        });
}

bool Exporter::run(ProgressHandler progress)
{
    status_ = ExportStatus::Exporting;
    auto finish = [this](ExportStatus s, const std::string& why = {}) {
        if (!why.empty())
            d->setError(why);
        status_ = s;
        return s == ExportStatus::Completed;
    };
    if (!prepare())
        return finish(ExportStatus::Failed);

    const VideoInfo& info = d->video.info();
    const ExportSettings& s = d->settings;
    VideoSize size = s.size.width > 0 && s.size.height > 0 ? s.size : info.displaySize;
    size.width &= ~1; // the encoders want even sizes
    size.height &= ~1;

    VideoWriter writer(d->destination, s.container);
    VideoSettings vs;
    vs.codec = s.codec;
    vs.width = size.width;
    vs.height = size.height;
    vs.averageBitRate = s.videoBitRate;
    vs.lowMemory = s.lowMemory;
    vs.frameRate = info.frameRate > 0 ? info.frameRate : 30;
    if (!writer.setVideoSettings(vs))
        return finish(ExportStatus::Failed, writer.error());
    if (d->hasAudio && !writer.setAudioSettings(s.audio))
        return finish(ExportStatus::Failed, writer.error());
    writer.setShouldOptimizeForNetworkUse(s.fastStart);
    if (!writer.startWriting())
        return finish(ExportStatus::Failed, writer.error());
    writer.startSession(MediaTime::zero());

    const double duration = info.duration.seconds();
    double reported = -1;
    auto report = [&](double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction - reported < 0.01 && fraction < 1.0)
            return;
        reported = fraction;
        progress_ = fraction;
        if (progress)
            progress(fraction);
    };
    report(0);

    std::optional<AudioSamples> pendingAudio;
    // Audio up to `until` (everything when invalid), so the two tracks stay close in the file.
    auto pumpAudio = [&](MediaTime until) {
        while (d->hasAudio) {
            if (!pendingAudio)
                pendingAudio = d->audio.read(4096);
            if (!pendingAudio)
                return d->audio.atEnd() || d->audio.error().empty();
            if (until.isValid() && pendingAudio->time > until)
                return true;
            if (!writer.appendAudio(*pendingAudio))
                return false;
            pendingAudio.reset();
        }
        return true;
    };

    // Decoding, the handler and encoding (with the conversion on this thread) run side by side.
    FrameStage decoded([this] { return d->video.nextFrame(); });
    FrameStage handled([this, &decoded]() -> std::optional<VideoFrame> {
        std::optional<VideoFrame> frame = decoded.next();
        if (!frame || !d->frameHandler || *d->cancelled)
            return frame;
        gpu::PixelBuffer out = d->frameHandler(frame->buffer, frame->time);
        if (!out.isNull())
            frame->buffer = std::move(out);
        return frame;
    });
    while (auto frame = handled.next()) {
        if (*d->cancelled) {
            writer.cancelWriting();
            return finish(ExportStatus::Cancelled, "Export cancelled");
        }
        const gpu::PixelBuffer& out = frame->buffer;
        if (!writer.appendVideo(out, frame->time) && writer.status() == WriterStatus::Failed)
            return finish(ExportStatus::Failed, writer.error());
        if (!pumpAudio(frame->time + MediaTime(1, 2)))
            return finish(ExportStatus::Failed, writer.error().empty() ? d->audio.error() : writer.error());
        if (duration > 0)
            report(frame->time.seconds() / duration);
    }
    if (!d->video.atEnd()) {
        writer.cancelWriting();
        return finish(ExportStatus::Failed, d->video.error());
    }
    if (*d->cancelled) {
        writer.cancelWriting();
        return finish(ExportStatus::Cancelled, "Export cancelled");
    }
    if (!pumpAudio(MediaTime::invalid()))
        return finish(ExportStatus::Failed, writer.error().empty() ? d->audio.error() : writer.error());
    if (!writer.finishWritingAndWait())
        return finish(ExportStatus::Failed, writer.error());
    report(1.0);
    return finish(ExportStatus::Completed);
}

// ---- location remux

std::string iso6709Location(double latitude, double longitude)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+08.4f%+09.4f/", latitude, longitude);
    return buf;
}

bool remuxWithLocation(const std::string& source, const std::string& destination, ContainerType container,
                       const std::string& iso6709, std::string* errorOut)
{
    std::string error;
    auto failed = [&](const std::string& why) {
        if (errorOut)
            *errorOut = why;
        return false;
    };
    ff::InputPtr in = ff::openInput(source, error);
    if (!in)
        return failed(error);

    const fs::path dest(destination);
    const fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return failed("Folder does not exist: " + folder.string());
    const std::string tmp = ff::temporaryPathFor(destination);
    AVFormatContext* raw = nullptr;
    const char* format = container == ContainerType::QuickTimeMovie ? "mov" : "mp4";
    if (avformat_alloc_output_context2(&raw, nullptr, format, tmp.c_str()) < 0 || !raw)
        return failed(std::string("Cannot create a ") + format + " file");
    ff::OutputPtr out(raw);
    auto discard = [&](const std::string& why) {
        out.reset();
        fs::remove(tmp, ec);
        return failed(why);
    };

    std::vector<int> mapping(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* ist = in->streams[i];
        const AVMediaType type = ist->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (ist->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        AVStream* ost = avformat_new_stream(out.get(), nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0)
            return discard("Cannot copy the stream layout");
        // Keep the source's sample entry ('hvc1', …) when the container knows it.
        if (av_codec_get_id(out->oformat->codec_tag, ist->codecpar->codec_tag) != ist->codecpar->codec_id)
            ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        for (int k = 0; k < ist->nb_side_data; ++k) {
            const AVPacketSideData& sd = ist->side_data[k];
            uint8_t* copy = av_stream_new_side_data(ost, sd.type, sd.size);
            if (copy)
                std::memcpy(copy, sd.data, sd.size);
        }
        mapping[i] = ost->index;
    }
    if (out->nb_streams == 0)
        return discard("No audio or video stream in " + source);

    if (const AVDictionaryEntry* created = av_dict_get(in->metadata, "creation_time", nullptr, 0))
        av_dict_set(&out->metadata, "creation_time", created->value, 0);
    AVDictionary* opts = nullptr;
    if (container == ContainerType::QuickTimeMovie) {
        av_dict_set(&out->metadata, kQuickTimeLocationKey, iso6709.c_str(), 0);
        av_dict_set(&opts, "movflags", "+use_metadata_tags", 0);
    }

    int rc = avio_open(&out->pb, tmp.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        av_dict_free(&opts);
        return failed("Cannot write to " + folder.string() + ": " + ff::errorText(rc));
    }
    rc = avformat_write_header(out.get(), &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return discard("Cannot start " + tmp + ": " + ff::errorText(rc));

    ff::PacketPtr pkt = ff::makePacket();
    for (;;) {
        rc = av_read_frame(in.get(), pkt.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return discard("Cannot read " + source + ": " + ff::errorText(rc));
        const int target = pkt->stream_index < int(mapping.size()) ? mapping[size_t(pkt->stream_index)] : -1;
        if (target < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base, out->streams[target]->time_base);
        pkt->stream_index = target;
        pkt->pos = -1;
        rc = av_interleaved_write_frame(out.get(), pkt.get());
        if (rc < 0)
            return discard("Cannot write " + tmp + ": " + ff::errorText(rc));
    }
    rc = av_write_trailer(out.get());
    if (rc < 0)
        return discard("Cannot complete " + tmp + ": " + ff::errorText(rc));
    rc = avio_closep(&out->pb);
    if (rc < 0)
        return discard("Cannot write " + tmp + ": " + ff::errorText(rc));
    out.reset();
    in.reset();
    // The muxer writes no '©xyz' item when asked for metadata keys (.mov) nor in an .mp4: it is
    // added to the finished header, where older QuickTime readers look for the location.
    if (!boxes::appendUserDataText(tmp, "\xa9xyz", iso6709, error)) {
        fs::remove(tmp, ec);
        return failed(error);
    }
    fs::rename(tmp, destination, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return failed("Cannot move the movie to " + destination + ": " + ec.message());
    }
    return true;
}

std::optional<std::string> readLocation(const std::string& path)
{
    std::string error;
    ff::InputPtr in = ff::openInput(path, error);
    if (!in)
        return std::nullopt;
    for (const char* key : {kQuickTimeLocationKey, kUserDataLocationKey, "location-eng"}) {
        if (const AVDictionaryEntry* e = av_dict_get(in->metadata, key, nullptr, 0))
            return std::string(e->value);
    }
    return std::nullopt;
}

} // namespace kiplo::media
