#pragma once
// A short movie for tests that hand a video file on (header only: a test that includes it links
// the media library, as those tests do anyway).

#include "gpu/PixelBuffer.h"
#include "media/video/VideoWriter.h"

#include <QString>
#include <gtest/gtest.h>

namespace kiplo::testing {

// Three 64 × 48 H.264 frames at 24 frames per second in a QuickTime file; fails the test on error.
inline void writeShortMovie(const QString& path)
{
    media::VideoWriter writer(path.toStdString(), media::ContainerType::QuickTimeMovie);
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::H264;
    settings.width = 64;
    settings.height = 48;
    settings.frameRate = 24;
    ASSERT_TRUE(writer.setVideoSettings(settings)) << writer.error();
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(media::MediaTime(0, 24));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.appendVideo(gpu::PixelBuffer(64, 48, gpu::PixelFormat::BGRA8), media::MediaTime(i, 24)));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
}

} // namespace kiplo::testing
