#pragma once
// The benchmarks' 1920 × 1080, 30 frames-per-second clip: a daylight scene with a bar moving
// across it, so each picture differs, optionally with a stereo 440 Hz tone. Header only: the
// benchmarks that include it link the media library.

#include "BenchSupport.h"
#include "media/video/VideoWriter.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <string>

namespace kiplo::bench {

inline constexpr int kClipWidth = 1920, kClipHeight = 1080, kClipFps = 30;

// Writes the clip of `seconds` at `path` unless a file is there already; the path, or empty
// when it cannot be written. The writer's default codec (HEVC) unless `codec` is given.
inline std::string writeSceneClip(const std::string& path, int seconds, bool withSound = false,
                                  std::optional<media::VideoCodec> codec = std::nullopt)
{
    if (QFileInfo::exists(QString::fromStdString(path)))
        return path;
    constexpr int kW = kClipWidth, kH = kClipHeight, kFps = kClipFps;
    media::VideoWriter writer(path, media::ContainerType::QuickTimeMovie);
    media::VideoSettings settings;
    if (codec)
        settings.codec = *codec;
    settings.width = kW;
    settings.height = kH;
    settings.frameRate = kFps;
    settings.averageBitRate = int64_t(kW) * kH * 4;
    if (!writer.setVideoSettings(settings) || (withSound && !writer.setAudioSettings({48000, 2, 128000})) ||
        !writer.startWriting())
        return {};
    writer.startSession(media::MediaTime::zero());
    const gpu::PixelBuffer& scene = testFrame(kW, kH, gpu::PixelFormat::BGRA8);
    constexpr int kSamplesPerFrame = 48000 / kFps;
    for (int i = 0; i < seconds * kFps; ++i) {
        gpu::PixelBuffer frame = scene.clone();
        const int bar = (i * 24) % kW;
        for (int y = kH / 2; y < kH / 2 + 60; ++y)
            for (int x = bar; x < std::min(kW, bar + 80); ++x)
                frame.row(y)[4 * x + 1] = 250;
        writer.appendVideo(frame, media::MediaTime(i, kFps));
        if (withSound) {
            media::AudioSamples tone;
            tone.sampleRate = 48000;
            tone.channels = 2;
            tone.time = media::MediaTime(int64_t(i) * kSamplesPerFrame, 48000);
            for (int k = 0; k < kSamplesPerFrame; ++k) {
                const float v = 0.2f * float(std::sin(2 * M_PI * 440 * double(i * kSamplesPerFrame + k) / 48000));
                tone.floats.push_back(v);
                tone.floats.push_back(v);
            }
            writer.appendAudio(tone);
        }
    }
    return writer.finishWritingAndWait() ? path : std::string();
}

} // namespace kiplo::bench
