#pragma once
// Helpers of the editor tests: touchpad pinches sent through the window system's path, and
// simple pictures.

#include "PaintedWindow.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>

#include <initializer_list>

namespace kiplo::testing {

// One touchpad pinch at `at` (in `w`'s coordinates): begin, one zoom step per value (each the
// change of scale since the previous step, as the window system reports it), end.
inline void pinch(QWidget* w, QPoint at, std::initializer_list<double> steps)
{
    QWindow* window = w->window()->windowHandle();
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = window->mapToGlobal(local);
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, local, local, global, value, QPointF());
        QGuiApplication::sendEvent(window, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    for (double v : steps)
        send(Qt::ZoomNativeGesture, v);
    send(Qt::EndNativeGesture, 0);
    waitForPaint();
}

// A pinch by `magnification` in one step.
inline void pinchBy(QWidget* w, QPoint at, double magnification) { pinch(w, at, {magnification - 1}); }

inline QImage solidPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// `image` as JPEG bytes.
inline QByteArray jpegBytes(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(image);
    return out;
}

// A JPEG with an EXIF segment holding only the orientation tag (little-endian), as cameras write
// a photo taken upright while the sensor lay on its side.
inline QByteArray withExifOrientation(QByteArray jpeg, int orientation)
{
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    auto u16 = [&tiff](int v) {
        tiff.append(char(v & 0xFF));
        tiff.append(char((v >> 8) & 0xFF));
    };
    u16(1);                // one entry
    u16(0x0112);           // Orientation
    u16(3);                // SHORT
    u16(1), u16(0);        // count 1
    u16(orientation), u16(0);
    u16(0), u16(0);        // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    jpeg.insert(2, segment + payload);
    return jpeg;
}

// A JPEG whose frame header claims `size`: a reader learns that size without decoding a pixel.
inline QByteArray withClaimedSize(QByteArray jpeg, QSize size)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    // Marker, length (2), precision (1), then height and width (2 each, big-endian).
    const qsizetype at = sof + 5;
    jpeg[at] = char(size.height() >> 8), jpeg[at + 1] = char(size.height() & 0xFF);
    jpeg[at + 2] = char(size.width() >> 8), jpeg[at + 3] = char(size.width() & 0xFF);
    return jpeg;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace kiplo::testing

#include "TestSupport.h"
#include "engine/VRXEffectManager.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>

namespace kiplo::testing {

// A photo (or video) manager over settings stored first, as a hand-edited settings file would
// hold them, counting the manager's reprocess marks.
template <class Manager = VRXEffectManager_Photo>
struct ManagerFixture {
    std::unique_ptr<Manager> manager;
    int reprocessMarks = 0;
    Cancellable marks;

    // "vrx_filter.preset" → "com.kiplo.effect.vrx_filter.preset".
    static void store(const std::string& key, const Value& value)
    {
        UserDefaults::standard().set("com.kiplo.effect." + key, value);
    }
    static std::optional<Value> stored(const std::string& key)
    {
        return UserDefaults::standard().object("com.kiplo.effect." + key);
    }
    Manager& make()
    {
        manager = std::make_unique<Manager>();
        marks = manager->needsReprocess.subscribeDropFirst([this](const bool& v) { reprocessMarks += v; });
        return *manager;
    }
};

} // namespace kiplo::testing

#include "media/video/MovieAsset.h"
#include "media/video/VideoWriter.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace kiplo::testing {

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

} // namespace kiplo::testing
