/*
 * Plays a movie's sound through Qt's audio output and derives from that output the time the
 * pictures can follow. A worker decodes samples into a shared buffer, and the output pulls them
 * from there through a QIODevice, which asks the worker for more when the buffer runs low. The
 * order is prepare(), then play() once isReady() is true; prepare() again moves to another time. A
 * mutex guards the buffer, and a generation number makes decoding begun for an earlier position
 * stop without touching the new one.
 */
#include "media/video/PlayerSound.h"

#include "platform/Dispatch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace kiplo::media::detail {

namespace {

constexpr double kAheadSeconds = 0.5; // decoded ahead of the output
constexpr double kLowSeconds = 0.25;  // a refill starts below this
constexpr double kStartSeconds = 0.1; // decoded before the output may start
constexpr double kReportSlack = 0.2;  // how far the position runs on past the output's last report

// The decoded samples between the worker and the output.
struct SoundBuffer {
    std::mutex mutex;
    std::deque<float> samples; // interleaved
    // Raised by each prepare(); a fill that carries an older number gives up.
    uint64_t generation = 0;
    bool trackEnded = false;
    // True from the moment a fill is queued until it finishes, so the output never queues a second
    // one beside it.
    bool filling = false;
    // Also set when the track ends or can't be opened, so that a very short or unreadable track
    // doesn't keep a caller waiting.
    bool ready = false;
    int64_t underrunFrames = 0; // silence given while the decoder was behind
    std::atomic<bool> closed{false};
    // Worker only.
    AudioTrackReader reader;
};

class QtPlayerSound final : public PlayerSound {
public:
    QtPlayerSound(std::string path, const QAudioDevice& device, const QAudioFormat& format)
        : path_(std::move(path)), device_(device), format_(format), buffer_(std::make_shared<SoundBuffer>()),
          feed_(this)
    {
        // The output can only pull from a device that is already open.
        feed_.open(QIODevice::ReadOnly);
    }

    ~QtPlayerSound() override
    {
        // A fill still running holds its own reference to the buffer, not to this object, and
        // stops at its next check of this flag.
        buffer_->closed = true;
        if (sink_)
            sink_->stop();
        // The output reads through feed_, which points back here, so it has to go before the other
        // members do.
        sink_.reset();
    }

    void prepare(double seconds) override
    {
        // The old output goes first, so it can't pull from the buffer while that changes position;
        // play() makes a new one, whose processed time starts again from zero.
        if (sink_) {
            sink_->stop();
            sink_.reset();
        }
        uint64_t generation;
        {
            std::lock_guard lock(buffer_->mutex);
            generation = ++buffer_->generation;
            buffer_->samples.clear();
            buffer_->trackEnded = false;
            buffer_->ready = false;
            // Set before the fill is even queued, since the emptied buffer would otherwise look
            // due for a refill.
            buffer_->filling = true;
            buffer_->underrunFrames = 0;
        }
        start_ = last_ = seconds;
        reported_ = 0;
        queue_.async([buffer = buffer_, path = path_, rate = rate(), channels = channels(), generation, seconds] {
            fill(buffer, generation, path, rate, channels, seconds);
        });
    }

    bool isReady() const override
    {
        std::lock_guard lock(buffer_->mutex);
        return buffer_->ready;
    }

    void play() override
    {
        paused_ = false;
        // Restarts the wall clock run-on, or the time spent paused would count as played, up to
        // kReportSlack.
        reportedAt_ = std::chrono::steady_clock::now();
        if (sink_) {
            sink_->resume();
            return;
        }
        sink_ = std::make_unique<QAudioSink>(device_, format_);
        sink_->start(&feed_);
    }

    void pause() override
    {
        if (sink_ && !paused_) {
            // Brings last_ up to date while paused_ is still false; from then on position()
            // returns that frozen value.
            position();
            sink_->suspend();
        }
        paused_ = true;
    }

    // Start time plus what the output has processed, less the silence that stood in for late
    // samples, plus the time since the last report. Started at 10 s, with 1,000,000 µs processed,
    // 4800 underrun frames at 48000 Hz and 0.05 s since the report: 10 + 1 - 0.1 + 0.05 = 10.95 s.
    double position() const override
    {
        if (!sink_)
            return start_;
        if (paused_)
            return last_;
        int64_t underrun;
        {
            std::lock_guard lock(buffer_->mutex);
            underrun = buffer_->underrunFrames;
        }
        // What the output reports moves in steps (and at the start counts what it has taken, not
        // played): between steps the position runs on by the wall clock, at most kReportSlack
        // past the last report, so it neither stutters nor runs away from sound that stalls.
        const int64_t processed = sink_->processedUSecs();
        const auto now = std::chrono::steady_clock::now();
        if (processed != reported_) {
            reported_ = processed;
            reportedAt_ = now;
        }
        const double sinceReport = std::chrono::duration<double>(now - reportedAt_).count();
        const double played = double(reported_) / 1e6 - double(underrun) / rate() + std::min(sinceReport, kReportSlack);
        // Underrun is counted when the output pulls, before that silence has been processed, so
        // the sum can dip; the larger value is kept.
        last_ = std::max(last_, start_ + std::max(0.0, played));
        return last_;
    }

private:
    int rate() const { return format_.sampleRate(); }
    int channels() const { return format_.channelCount(); }

    // Worker: decodes from `seconds` on (when >= 0, after opening the track anew), until the
    // buffer holds kAheadSeconds or the track ends.
    static void fill(const std::shared_ptr<SoundBuffer>& b, uint64_t generation, const std::string& path, int rate,
                     int channels, double seconds)
    {
        auto current = [&] {
            std::lock_guard lock(b->mutex);
            return b->generation == generation && !b->closed;
        };
        // A refill passes -1 and reads on from where the reader stopped.
        if (seconds >= 0) {
            if (!b->reader.open(path, rate, channels)) {
                std::lock_guard lock(b->mutex);
                b->trackEnded = b->ready = true;
                b->filling = false;
                return;
            }
        }
        // Counted in single floats, not frames: at 48000 Hz stereo, ahead is 48000 and enough is
        // 9600.
        const size_t ahead = size_t(kAheadSeconds * rate) * size_t(channels);
        const size_t enough = size_t(kStartSeconds * rate) * size_t(channels);
        for (;;) {
            // Leaves filling alone, because by now that flag belongs to the newer fill.
            if (!current())
                return;
            {
                std::lock_guard lock(b->mutex);
                if (b->samples.size() >= ahead) {
                    b->filling = false;
                    return;
                }
            }
            // Decoded without the lock, so the output can go on pulling meanwhile.
            std::optional<AudioSamples> block = b->reader.read(2048);
            size_t skip = 0;
            if (block && seconds >= 0) { // leave out what lies before the start
                const double blockStart = block->time.seconds();
                if (blockStart < seconds) {
                    // With a start at 2.0 s and a block at 1.98 s, 0.02 s at 48000 Hz is 960
                    // frames, so 1920 stereo floats are skipped; a block wholly before the start
                    // is skipped entirely.
                    const auto frames = size_t(std::max<int64_t>(0, std::llround((seconds - blockStart) * rate)));
                    skip = std::min(frames * size_t(channels), block->floats.size());
                }
            }
            std::lock_guard lock(b->mutex);
            // prepare() may have emptied the buffer during the read, and this block would then put
            // sound from the old position into it.
            if (b->generation != generation || b->closed)
                return;
            if (!block) {
                b->trackEnded = b->ready = true;
                b->filling = false;
                return;
            }
            b->samples.insert(b->samples.end(), block->floats.begin() + std::ptrdiff_t(skip), block->floats.end());
            if (b->samples.size() >= enough)
                b->ready = true;
        }
    }

    // What the output pulls: the decoded samples in its format, silence where there are none.
    class Feed final : public QIODevice {
    public:
        explicit Feed(QtPlayerSound* owner) : owner_(owner) {}
        bool isSequential() const override { return true; }

    protected:
        // Always fills every whole frame asked for. If 1024 stereo frames are wanted and 1000
        // floats are there, 500 frames are copied and 524 are silence.
        qint64 readData(char* data, qint64 maxSize) override
        {
            const int channels = owner_->channels();
            const bool isFloat = owner_->format_.sampleFormat() == QAudioFormat::Float;
            const qint64 bytesPerFrame = qint64(channels) * (isFloat ? 4 : 2);
            const qint64 frames = maxSize / bytesPerFrame;
            if (frames <= 0)
                return 0;
            SoundBuffer& b = *owner_->buffer_;
            bool refill = false;
            uint64_t generation = 0;
            {
                std::lock_guard lock(b.mutex);
                const qint64 have = std::min<qint64>(frames, qint64(b.samples.size()) / channels);
                const size_t count = size_t(have) * size_t(channels);
                if (isFloat) {
                    std::copy_n(b.samples.begin(), count, reinterpret_cast<float*>(data));
                } else {
                    auto* out = reinterpret_cast<int16_t*>(data);
                    for (size_t i = 0; i < count; ++i)
                        out[i] = int16_t(std::clamp(b.samples[i], -1.0f, 1.0f) * 32767.0f);
                }
                b.samples.erase(b.samples.begin(), b.samples.begin() + std::ptrdiff_t(count));
                // Zero bytes are silence in both sample formats.
                std::memset(data + have * bytesPerFrame, 0, size_t((frames - have) * bytesPerFrame));
                // Silence after the end of the track isn't an underrun, so the position keeps
                // advancing past it.
                if (!b.trackEnded)
                    b.underrunFrames += frames - have;
                const size_t low = size_t(kLowSeconds * owner_->rate()) * size_t(channels);
                if (b.samples.size() < low && !b.trackEnded && !b.filling) {
                    // Claimed under the lock, together with the generation it belongs to; the fill
                    // is queued after the lock is released.
                    b.filling = refill = true;
                    generation = b.generation;
                }
            }
            if (refill)
                owner_->queue_.async([buffer = owner_->buffer_, path = owner_->path_, rate = owner_->rate(),
                                      channels, generation] { fill(buffer, generation, path, rate, channels, -1); });
            return frames * bytesPerFrame;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        QtPlayerSound* owner_;
    };

    std::string path_;
    QAudioDevice device_;
    QAudioFormat format_;
    std::shared_ptr<SoundBuffer> buffer_;
    DispatchQueue queue_{"player.sound"};
    Feed feed_;
    std::unique_ptr<QAudioSink> sink_;
    double start_ = 0;
    bool paused_ = false;
    mutable double last_ = 0;       // never runs backwards
    mutable int64_t reported_ = 0;  // the output's last report (µs) and when it came
    mutable std::chrono::steady_clock::time_point reportedAt_;
};

} // namespace

// Returns null when there is nothing to play or nowhere to play it: no audio track, output turned
// off, no device, or no usable format.
std::unique_ptr<PlayerSound> PlayerSound::make(const MovieAsset& asset)
{
    if (!asset.hasAudio())
        return nullptr;
    if (const char* choice = std::getenv("KIPLO_AUDIO_OUTPUT"); choice && std::strcmp(choice, "none") == 0)
        return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        // readData() writes only Float or Int16, so any other preferred format is changed to Int16
        // and then checked again with the device.
        if (format.sampleFormat() != QAudioFormat::Float)
            format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format) || format.channelCount() < 1 || format.sampleRate() <= 0)
            return nullptr;
    }
    return std::make_unique<QtPlayerSound>(asset.path(), device, format);
}

} // namespace kiplo::media::detail
