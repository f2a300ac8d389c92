#pragma once
// Short movies for tests that hand a video file on or play one (header only: a test that
// includes it links the media library, as those tests do anyway).

#include "TestSupport.h"
#include "gpu/PixelBuffer.h"
#include "media/video/MovieAsset.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"

#include <QColor>
#include <QDir>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo::testing {

// A file `name` in `folder` standing for a writer's partial file, last written two hours ago when
// `old`; its path.
inline std::string writePartialFile(const QString& folder, const std::string& name, bool old)
{
    const std::string path = QDir(folder).filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << "partial";
    if (old)
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    return path;
}

// Three H.264 frames of one colour (black unless given), 64 × 48 unless given, at 24 frames per
// second in a QuickTime file, made at `created` when given; fails the test on error.
inline void writeShortMovie(const QString& path, QColor colour = Qt::black, QSize size = {64, 48},
                            std::optional<std::chrono::system_clock::time_point> created = std::nullopt)
{
    media::VideoWriter writer(path.toStdString(), media::ContainerType::QuickTimeMovie);
    if (created)
        writer.setCreationTime(*created);
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::H264;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = 24;
    ASSERT_TRUE(writer.setVideoSettings(settings)) << writer.error();
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(media::MediaTime(0, 24));
    gpu::PixelBuffer frame(size.width(), size.height(), gpu::PixelFormat::BGRA8);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            uint8_t* p = frame.row(y) + 4 * x;
            p[0] = uint8_t(colour.blue()), p[1] = uint8_t(colour.green()), p[2] = uint8_t(colour.red()), p[3] = 255;
        }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.appendVideo(frame, media::MediaTime(i, 24)));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
}


// A picture of a clip: a grey ramp from left to right, lighter with each frame, and a white bar
// that moves with the frame number, so every frame differs and has room to brighten and darken.
inline gpu::PixelBuffer clipFrame(int width, int height, int number)
{
    gpu::PixelBuffer frame(width, height, gpu::PixelFormat::BGRA8);
    const int bar = (number * 9) % width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.row(y) + 4 * x;
            const uint8_t v = x >= bar && x < bar + 8 ? 250 : uint8_t(60 + 100 * x / width + number % 20);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return frame;
}

// How a test clip is stored beyond its pictures.
struct ClipExtras {
    bool sound = false;   // a stereo 440 Hz tone at 48 kHz
    double rotation = 0;  // the track's display rotation (radians), the pictures stored on their side
};

// A clip of `frames` pictures at `fps` in the test's home, written by the project's writer, and
// loaded. Null (with a failure) when it cannot be written.
inline std::shared_ptr<const media::MovieAsset> writeClip(const QString& name, int width, int height, int frames,
                                                          int fps = 10, ClipExtras extras = {})
{
    const std::string path = QDir(homeDir()).filePath(name).toStdString();
    media::VideoWriter writer(path, media::ContainerType::QuickTimeMovie);
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::H264;
    settings.width = width;
    settings.height = height;
    settings.frameRate = fps;
    EXPECT_TRUE(writer.setVideoSettings(settings));
    if (extras.sound) {
        EXPECT_TRUE(writer.setAudioSettings({48000, 2, 128000}));
    }
    if (extras.rotation != 0) {
        EXPECT_TRUE(writer.setTransform(media::TrackTransform::rotation(extras.rotation)));
    }
    EXPECT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(media::MediaTime::zero());
    const int samplesPerFrame = 48000 / fps;
    for (int i = 0; i < frames; ++i) {
        EXPECT_TRUE(writer.appendVideo(clipFrame(width, height, i), media::MediaTime(i, fps)));
        if (!extras.sound)
            continue;
        media::AudioSamples tone;
        tone.sampleRate = 48000;
        tone.channels = 2;
        tone.time = media::MediaTime(int64_t(i) * samplesPerFrame, 48000);
        for (int s = 0; s < samplesPerFrame; ++s) {
            const float v = 0.3f * float(std::sin(2 * M_PI * 440 * double(i * samplesPerFrame + s) / 48000));
            tone.floats.insert(tone.floats.end(), {v, v});
        }
        EXPECT_TRUE(writer.appendAudio(tone));
    }
    EXPECT_TRUE(writer.finishWritingAndWait()) << writer.error();
    auto asset = media::MovieAsset::load(path);
    EXPECT_TRUE(asset) << (asset ? "" : asset.error().message);
    return asset ? *asset : nullptr;
}

// Where a movie's sound track starts and ends (seconds in the file); none without sound.
struct SoundSpan {
    double start = 0, end = 0;
};
inline std::optional<SoundSpan> soundSpan(const std::string& path)
{
    media::AudioTrackReader audio;
    if (!audio.open(path))
        return std::nullopt;
    std::optional<SoundSpan> span;
    while (auto block = audio.read(1024)) {
        if (!span)
            span = SoundSpan{block->time.seconds(), 0};
        span->end = block->time.seconds() + double(block->frameCount()) / block->sampleRate;
    }
    return span;
}

// A writer's encoder held at a gate (a slow encoder): each frame waits there until the test lets
// one through, or until the gate is opened.
class EncoderGate {
public:
    void install(media::VideoWriter& writer)
    {
        writer.setBeforeVideoEncodeForTesting([this] {
            std::unique_lock lock(mutex_);
            ++arrived_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_ || passes_ > 0; });
            if (passes_ > 0)
                --passes_;
        });
    }
    // Lets one frame through and waits until the encoder is held at the gate with the next.
    void passOne()
    {
        std::unique_lock lock(mutex_);
        const int target = arrived_ + 1;
        ++passes_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return arrived_ >= target; });
    }
    void waitHeld(int frames)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= frames; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0, passes_ = 0;
    bool open_ = false;
};

} // namespace kiplo::testing
