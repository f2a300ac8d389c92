#pragma once
// A short movie for tests that hand a video file on (header only: a test that includes it links
// the media library, as those tests do anyway).

#include "gpu/PixelBuffer.h"
#include "media/video/VideoWriter.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

namespace kiplo::testing {

// Three H.264 frames of one colour (black unless given), 64 × 48 unless given, at 24 frames per
// second in a QuickTime file; fails the test on error.
inline void writeShortMovie(const QString& path, QColor colour = Qt::black, QSize size = {64, 48})
{
    media::VideoWriter writer(path.toStdString(), media::ContainerType::QuickTimeMovie);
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

} // namespace kiplo::testing
