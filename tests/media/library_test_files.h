#pragma once
// Small files for the photo library, metadata and model tests, made in the per-test home folder.

#include "TestSupport.h"
#include "gpu/PixelBuffer.h"
#include "media/capture/Dng.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace kiplo::testing {

// A JPEG of a colour gradient.
inline QByteArray testJpeg(int w = 64, int h = 48)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return data;
}

// A small whole DNG of the camera's form (16 × 12, every pixel dark).
inline QByteArray smallDng()
{
    gpu::PixelBuffer linear(16, 12, gpu::PixelFormat::RGBA32F);
    const auto bytes = media::encodeDng(linear, {});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Writes `data` to homeDir()/name and returns the path.
inline QString writeTestFile(const QString& name, const QByteArray& data)
{
    const QString path = homeDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace kiplo::testing
