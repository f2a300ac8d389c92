#pragma once
// Photos as cameras and attackers make them, built in memory: a camera JPEG with an EXIF
// thumbnail, headers that claim another size, cut files.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSize>

#include <array>

namespace kiplo::testing {

inline QByteArray encodedPhoto(const QImage& image, const char* format, int quality = 90)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// A picture with detail in every part, so a grey lower half shows.
inline QImage scenePicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 16)
        painter.fillRect(0, y, size.width(), 8, QColor(200, (y * 7) % 255, 60));
    return image;
}

// A GIF of the picture in 128 grey levels (Qt writes none). Its codes are all 8 bits wide: the
// table is cleared before it would need a wider code.
inline QByteArray gifOf(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray out("GIF89a");
    auto u16 = [&](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    u16(grey.width());
    u16(grey.height());
    out.append(char(0x80 | 0x60 | 6)).append('\0').append('\0'); // a table of 128 colours
    for (int i = 0; i < 128; ++i)
        out.append(QByteArray(3, char(i * 2)));
    out.append(',');
    u16(0), u16(0), u16(grey.width()), u16(grey.height());
    out.append('\0').append(char(7)); // no local table; 7-bit literals, 8-bit codes
    QByteArray codes;
    int run = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            if (run++ % 120 == 0)
                codes.append(char(128)); // clear
            codes.append(char(grey.constScanLine(y)[x] / 2));
        }
    codes.append(char(129)); // end
    for (qsizetype i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0').append(';');
    return out;
}

// A JPEG as a camera writes it: an EXIF segment right after the start marker carrying a small
// JPEG thumbnail (with scan data and an end marker of its own), then the picture.
inline QByteArray cameraJpeg(QSize size)
{
    const QByteArray main = encodedPhoto(scenePicture(size), "jpeg", 92);
    const QByteArray thumbnail = encodedPhoto(scenePicture(QSize(32, 24)), "jpeg", 70);
    // TIFF, little-endian: IFD0 without entries, IFD1 naming the thumbnail.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](int v) { tiff.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](qint64 v) { u16(int(v & 0xFFFF)), u16(int((v >> 16) & 0xFFFF)); };
    u16(0);  // IFD0: no entries
    u32(14); // next: IFD1 at 14
    u16(2);
    const qint64 thumbnailOffset = 14 + 2 + 2 * 12 + 4;
    u16(0x0201), u16(4), u32(1), u32(thumbnailOffset);  // JPEGInterchangeFormat
    u16(0x0202), u16(4), u32(1), u32(thumbnail.size()); // JPEGInterchangeFormatLength
    u32(0);
    tiff.append(thumbnail);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(((payload.size() + 2) >> 8) & 0xFF)).append(char((payload.size() + 2) & 0xFF));
    segment.append(payload);
    QByteArray out = main;
    out.insert(2, segment);
    return out;
}

// The JPEG with its frame header claiming another size.
inline QByteArray withJpegSize(QByteArray jpeg, QSize claimed)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const int length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = char((claimed.height() >> 8) & 0xFF);
            jpeg[i + 6] = char(claimed.height() & 0xFF);
            jpeg[i + 7] = char((claimed.width() >> 8) & 0xFF);
            jpeg[i + 8] = char(claimed.width() & 0xFF);
            break;
        }
        i += 2 + length;
    }
    return jpeg;
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG with its IHDR claiming another size (its checksum made right again).
inline QByteArray withPngSize(QByteArray png, QSize claimed)
{
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int k = 0; k < 4; ++k)
            png[at + k] = char((v >> (24 - 8 * k)) & 0xFF);
    };
    put32(16, quint32(claimed.width()));
    put32(20, quint32(claimed.height()));
    put32(29, crc32(png.mid(12, 17)));
    return png;
}

} // namespace kiplo::testing
