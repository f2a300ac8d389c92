/*
 * Stores a grey matte inside a JPEG as a run of APP10 segments and reads it back. Writing encodes
 * the matte as one PNG and cuts it into chunks, each behind a header that repeats the count, the
 * size and the PNG length; reading collects the chunks by index, checks them against those
 * statements and only then decodes. A JPEG without Exif can also be given a minimal Exif segment
 * for its orientation. The edits work on the segment list of jpegHeaderSegments() and copy the
 * compressed image data byte for byte.
 */
#include "media/metadata/PortraitMatteData.h"
#include "media/metadata/JpegSegments.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <map>

namespace kiplo::media {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kSOI = 0xD8, kAPP0 = 0xE0, kAPP1 = 0xE1, kAPP10 = 0xEA;
// "KiploMatte" and its terminating zero.
constexpr char kIdentifier[] = "KiploMatte";
// sizeof counts the terminating zero, so this is 11 and the whole header below takes 28 bytes.
constexpr std::size_t kIdentifierSize = sizeof(kIdentifier);
constexpr std::uint8_t kVersion = 1;
// Identifier, version, index, count, width, height, PNG length.
constexpr std::size_t kHeaderSize = kIdentifierSize + 1 + 2 + 2 + 4 + 4 + 4;
// A segment's length field counts itself: at most 65535 bytes of it.
constexpr std::size_t kLargestPayload = 65535 - 2;
// 65533 - 28 = 65505 PNG bytes in each segment but the last, which takes the rest. Changing it
// changes how new files are cut, while the reader accepts chunks of other lengths.
constexpr std::size_t kLargestChunk = kLargestPayload - kHeaderSize;
// PNG data past this is refused before it is put together (a 100-megapixel grey PNG that does
// not compress stays well below it).
constexpr std::size_t kLargestPngBytes = std::size_t(128) << 20;

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
// The bytes are widened before the shift, since a top byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]; }
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// Has to pass before jpegHeaderSegments() is called: that walk starts at offset 2 and does not
// look at the start of image itself.
bool isJpeg(std::span<const std::uint8_t> d) { return d.size() >= 4 && d[0] == kMarker && d[1] == kSOI && d[2] == kMarker; }

using Segment = JpegSegment;

// The comparison includes the terminating zero, so a longer identifier that merely begins the same
// way does not match.
bool isMatteSegment(const Segment& s)
{
    return s.marker == kAPP10 && s.payload.size() >= kIdentifierSize
        && std::memcmp(s.payload.data(), kIdentifier, kIdentifierSize) == 0;
}

// APP1 also carries XMP, so the marker alone does not tell an Exif segment.
bool isExifSegment(const Segment& s)
{
    return s.marker == kAPP1 && s.payload.size() >= 6 && std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0;
}

// Where new segments go: after the JFIF segment when the JPEG starts with one, else after the
// start of image.
std::size_t insertionPoint(const std::vector<Segment>& segments)
{
    return !segments.empty() && segments.front().marker == kAPP0 ? segments.front().end : 2;
}

// The length field counts its own two bytes: a 32-byte payload is stored with length 34 and makes
// a segment of 36 bytes. The payload must not exceed kLargestPayload, or put16() would drop the
// high bits of the length.
Bytes segment(std::uint8_t marker, const Bytes& payload)
{
    Bytes s{kMarker, marker};
    put16(s, std::uint32_t(payload.size() + 2));
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

std::optional<QByteArray> pngOf(const gpu::PixelBuffer& gray)
{
    // This QImage only wraps the buffer's pixels, with the buffer's own stride, so `gray` has to
    // outlive the call.
    return greyPngData(
        QImage(gray.data(), gray.width(), gray.height(), qsizetype(gray.stride()), QImage::Format_Grayscale8));
}

} // namespace

std::optional<QByteArray> greyPngData(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PNG")
        || png.isEmpty())
        return std::nullopt;
    return png;
}

std::string describe(MatteReadError error)
{
    switch (error) {
    case MatteReadError::notJpeg: return "The photo is not a JPEG";
    case MatteReadError::noMatte: return "The photo holds no portrait matte";
    case MatteReadError::damaged: return "The photo's portrait matte is damaged";
    case MatteReadError::tooLarge: return "The photo's portrait matte is too large";
    case MatteReadError::wrongSize: return "The photo's portrait matte is not of its stated size";
    case MatteReadError::undecodable: return "The photo's portrait matte does not decode";
    case MatteReadError::unreadable: return "The photo cannot be read";
    }
    return "The photo's portrait matte cannot be read";
}

std::optional<Bytes> withExifOrientation(std::span<const std::uint8_t> jpeg, int exifOrientation)
{
    if (!isJpeg(jpeg) || exifOrientation < 1 || exifOrientation > 8)
        return std::nullopt;
    const auto segments = jpegHeaderSegments(jpeg);
    if (!segments)
        return std::nullopt;
    // An Exif segment that is already there wins: the JPEG comes back unchanged, whatever
    // orientation that segment states, and `exifOrientation` is not applied.
    if (std::any_of(segments->begin(), segments->end(), isExifSegment))
        return Bytes(jpeg.begin(), jpeg.end());
    // "Exif", a big-endian TIFF header and one directory with the orientation alone.
    Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    // Offsets count from the "MM" of the TIFF header, which is 8 bytes long, so the directory
    // follows it directly.
    put32(exif, 8);      // the first directory
    put16(exif, 1);      // one entry
    put16(exif, 0x0112); // Orientation
    put16(exif, 3);      // SHORT
    put32(exif, 1);
    // A SHORT sits at the front of the four-byte value field and is padded behind: orientation 6
    // becomes 00 06 00 00.
    put16(exif, std::uint32_t(exifOrientation));
    put16(exif, 0);
    put32(exif, 0); // no next directory
    const std::size_t at = insertionPoint(*segments);
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    const Bytes s = segment(kAPP1, exif);
    out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

std::optional<Bytes> withPortraitMatte(std::span<const std::uint8_t> jpeg, const gpu::PixelBuffer& matte)
{
    if (!isJpeg(jpeg) || matte.isNull() || matte.format() != gpu::PixelFormat::Gray8)
        return std::nullopt;
    // Widened to 64 bits before multiplying, so the product of two int sides cannot overflow.
    if (std::int64_t(matte.width()) * matte.height() > kLargestMattePixels)
        return std::nullopt;
    const auto segments = jpegHeaderSegments(jpeg);
    if (!segments)
        return std::nullopt;
    const auto png = pngOf(matte);
    if (!png || std::size_t(png->size()) > kLargestPngBytes)
        return std::nullopt;
    const std::size_t total = std::size_t(png->size());
    // Rounded up: a PNG of 150000 bytes takes 3 segments, holding 65505, 65505 and 18990 bytes. At
    // kLargestPngBytes the count is 2049, well within its 16-bit field.
    const std::size_t count = (total + kLargestChunk - 1) / kLargestChunk;

    // The JPEG without a matte it held, the new segments where they belong.
    const std::size_t at = insertionPoint(*segments);
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    for (std::size_t i = 0; i < count; ++i) {
        Bytes payload(kIdentifier, kIdentifier + kIdentifierSize);
        payload.push_back(kVersion);
        put16(payload, std::uint32_t(i));
        put16(payload, std::uint32_t(count));
        put32(payload, std::uint32_t(matte.width()));
        put32(payload, std::uint32_t(matte.height()));
        put32(payload, std::uint32_t(total));
        const std::size_t from = i * kLargestChunk;
        const std::size_t n = std::min(kLargestChunk, total - from);
        payload.insert(payload.end(), png->constData() + from, png->constData() + from + n);
        const Bytes s = segment(kAPP10, payload);
        out.insert(out.end(), s.begin(), s.end());
    }
    // `copied` marks how far the source has been taken over. Each old matte segment flushes the
    // bytes before it and moves the mark past its end, so everything between such segments is kept
    // in order.
    std::size_t copied = at;
    for (const Segment& s : *segments) {
        // A JFIF segment in front of the insertion point is already in `out`.
        if (s.start < at)
            continue;
        if (isMatteSegment(s)) {
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.begin() + std::ptrdiff_t(s.start));
            copied = s.end;
        }
    }
    // The rest after the last dropped segment, compressed data included.
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.end());
    return out;
}

Expected<gpu::PixelBuffer, MatteReadError> readPortraitMatte(std::span<const std::uint8_t> jpeg)
{
    if (!isJpeg(jpeg))
        return unexpected(MatteReadError::notJpeg);
    const auto segments = jpegHeaderSegments(jpeg);
    if (!segments)
        return unexpected(MatteReadError::damaged);

    // What each segment repeats about the whole matte. All segments have to agree, so chunks of
    // two different mattes are not mixed.
    struct Stated {
        std::uint32_t count, width, height, total;
        bool operator==(const Stated&) const = default;
    };
    std::optional<Stated> stated;
    // Ordered by index, so the segments may stand in any order in the file. The spans point into
    // `jpeg`; nothing is copied yet.
    std::map<std::uint32_t, std::span<const std::uint8_t>> chunks;
    for (const Segment& s : *segments) {
        if (!isMatteSegment(s))
            continue;
        // The length is tested first, because the version byte and the 16 bytes of fields after it
        // are read without further checks.
        if (s.payload.size() < kHeaderSize || s.payload[kIdentifierSize] != kVersion)
            return unexpected(MatteReadError::damaged);
        const std::uint8_t* h = s.payload.data() + kIdentifierSize + 1;
        const std::uint32_t index = be16(h);
        const Stated here{be16(h + 2), be32(h + 4), be32(h + 8), be32(h + 12)};
        if (stated && !(*stated == here))
            return unexpected(MatteReadError::damaged);
        stated = here;
        // emplace() does not overwrite, so a second chunk with the same index is reported as
        // damage.
        if (index >= here.count || !chunks.emplace(index, s.payload.subspan(kHeaderSize)).second)
            return unexpected(MatteReadError::damaged);
    }
    if (!stated)
        return unexpected(MatteReadError::noMatte);
    if (stated->width == 0 || stated->height == 0)
        return unexpected(MatteReadError::damaged);
    // Two 32-bit sides multiply within 64 unsigned bits; a signed product could wrap.
    if (std::uint64_t(stated->width) * stated->height > std::uint64_t(kLargestMattePixels)
        || stated->total > kLargestPngBytes)
        return unexpected(MatteReadError::tooLarge);
    // The indexes are distinct and below the count, so an equal number means that none is missing.
    if (chunks.size() != stated->count)
        return unexpected(MatteReadError::damaged);
    std::size_t sum = 0;
    for (const auto& [index, chunk] : chunks)
        sum += chunk.size();
    // Compared before the chunks are joined, so the reserve below stays within kLargestPngBytes.
    if (sum != stated->total)
        return unexpected(MatteReadError::damaged);

    QByteArray png;
    png.reserve(qsizetype(sum));
    for (const auto& [index, chunk] : chunks)
        png.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The size the PNG's header names, checked before any pixel memory is taken.
    const QSize size = reader.size();
    if (!size.isValid())
        return unexpected(MatteReadError::undecodable);
    if (size != QSize(int(stated->width), int(stated->height)))
        return unexpected(MatteReadError::wrongSize);
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return unexpected(MatteReadError::undecodable);
    // The PNG may decode to another pixel format; the copy below needs exactly one byte per pixel.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    gpu::PixelBuffer out(image.width(), image.height(), gpu::PixelFormat::Gray8);
    // Copied row by row, since QImage pads its rows to four bytes and the buffer's stride may
    // differ.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.row(y), image.constScanLine(y), std::size_t(image.width()));
    return out;
}

Expected<gpu::PixelBuffer, MatteReadError> readPortraitMatteFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(MatteReadError::unreadable);
    const qint64 size = file.size();
    // An empty file cannot be mapped and holds no JPEG either.
    if (size <= 0)
        return unexpected(MatteReadError::notJpeg);
    const uchar* mapped = file.map(0, size);
    // Not every file can be mapped; then its bytes are read into memory instead.
    if (!mapped) {
        const QByteArray all = file.readAll();
        return readPortraitMatte({reinterpret_cast<const std::uint8_t*>(all.constData()), std::size_t(all.size())});
    }
    auto matte = readPortraitMatte({mapped, std::size_t(size)});
    // Unmapped only after decoding is done. The matte owns its pixels, so nothing in it refers to
    // the mapping.
    file.unmap(const_cast<uchar*>(mapped));
    return matte;
}

} // namespace kiplo::media
