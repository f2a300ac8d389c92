#include "gpu/PhotoReader.h"

#include "platform/SharedInstance.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace kiplo::gpu {

namespace {

// Qt refuses to allocate more than its own limit (128 MB), which turns away ordinary 48 MP
// photos. The pixel count is checked against the header first, so Qt's limit only has to admit
// the largest photo at its widest pixel format (16-bit RGBA, 8 bytes a pixel).
struct QtDecodeLimit {
    QtDecodeLimit()
    {
        const int megabytes = int(kLargestPhotoPixels * 8 / (1024 * 1024)) + 1;
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    }
};

void admitLargePhotos()
{
    static SharedInstance<QtDecodeLimit> limit;
    limit.get();
}

PhotoError problem(PhotoProblem kind, std::string message) { return PhotoError{kind, std::move(message)}; }

PhotoError notAPicture() { return problem(PhotoProblem::notAPicture, "The file is not a picture that can be read"); }
PhotoError incomplete() { return problem(PhotoProblem::incomplete, "The photo is incomplete"); }

std::string limitText(qint64 pixels)
{
    if (pixels < 1000000)
        return std::to_string(pixels) + " pixels";
    return std::to_string((pixels + 500000) / 1000000) + " megapixels";
}

const char* qtFormat(PhotoFormat format)
{
    switch (format) {
    case PhotoFormat::jpeg: return "jpeg";
    case PhotoFormat::png: return "png";
    case PhotoFormat::gif: return "gif";
    case PhotoFormat::bmp: return "bmp";
    }
    return "";
}

std::optional<ImageOrientation> fromQtTransformation(QImageIOHandler::Transformations t)
{
    switch (int(t)) {
    case QImageIOHandler::TransformationNone: return ImageOrientation::up;
    case QImageIOHandler::TransformationMirror: return ImageOrientation::upMirrored;
    case QImageIOHandler::TransformationRotate180: return ImageOrientation::down;
    case QImageIOHandler::TransformationFlip: return ImageOrientation::downMirrored;
    case QImageIOHandler::TransformationFlipAndRotate90: return ImageOrientation::leftMirrored;
    case QImageIOHandler::TransformationRotate90: return ImageOrientation::right;
    case QImageIOHandler::TransformationMirrorAndRotate90: return ImageOrientation::rightMirrored;
    case QImageIOHandler::TransformationRotate270: return ImageOrientation::left;
    }
    return std::nullopt;
}

// Sequential reading of a device in chunks, with skips that seek when they can. Every call
// reports whether the data went on that far.
class ByteStream {
public:
    explicit ByteStream(QIODevice& device) : device_(device) {}

    // The next byte, or -1 at the end.
    int next()
    {
        if (pos_ == chunk_.size() && !refill())
            return -1;
        return static_cast<unsigned char>(chunk_[pos_++]);
    }

    bool bytes(unsigned char* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int b = next();
            if (b < 0)
                return false;
            out[i] = static_cast<unsigned char>(b);
        }
        return true;
    }

    bool skip(qint64 count)
    {
        const qint64 buffered = std::min<qint64>(count, chunk_.size() - pos_);
        pos_ += buffered;
        count -= buffered;
        if (count == 0)
            return true;
        if (!device_.isSequential()) {
            const qint64 target = device_.pos() + count;
            if (target > device_.size())
                return false;
            return device_.seek(target);
        }
        while (count > 0) {
            if (!refill())
                return false;
            const qint64 n = std::min<qint64>(count, chunk_.size());
            pos_ = n;
            count -= n;
        }
        return true;
    }

    // Moves to the next 0xFF byte (consumed); false at the end.
    bool findFF()
    {
        for (;;) {
            const char* start = chunk_.constData() + pos_;
            if (const void* hit = std::memchr(start, 0xFF, size_t(chunk_.size() - pos_))) {
                pos_ += static_cast<const char*>(hit) - start + 1;
                return true;
            }
            pos_ = chunk_.size();
            if (!refill())
                return false;
        }
    }

private:
    bool refill()
    {
        chunk_ = device_.read(kChunk);
        pos_ = 0;
        return !chunk_.isEmpty();
    }

    static constexpr qint64 kChunk = 64 * 1024;
    QIODevice& device_;
    QByteArray chunk_;
    qsizetype pos_ = 0;
};

quint32 bigEndian(const unsigned char* p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

quint32 littleEndian(const unsigned char* p, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// From the start of image to its end: segments are skipped by their length (an embedded
// thumbnail with them); scan data and anything between segments is searched for the next marker,
// as decoders do, past stuffed zeros and restart markers.
bool jpegIsWhole(ByteStream& in)
{
    unsigned char soi[2];
    if (!in.bytes(soi, 2))
        return false;
    for (;;) {
        if (!in.findFF())
            return false;
        int marker = in.next();
        while (marker == 0xFF) // fill bytes
            marker = in.next();
        if (marker < 0)
            return false;
        if (marker == 0xD9) // end of image
            return true;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no segment follows
        unsigned char length[2];
        if (!in.bytes(length, 2))
            return false;
        const quint32 size = bigEndian(length, 2);
        if (size < 2 || !in.skip(size - 2))
            return false;
    }
}

// Chunk by chunk up to IEND.
bool pngIsWhole(ByteStream& in)
{
    if (!in.skip(8))
        return false;
    for (;;) {
        unsigned char head[8];
        if (!in.bytes(head, 8))
            return false;
        const quint32 length = bigEndian(head, 4);
        if (length > 0x7FFFFFFFu)
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return true;
        if (!in.skip(qint64(length) + 4)) // data and CRC
            return false;
    }
}

// Sub-blocks up to their terminator.
bool gifSkipSubBlocks(ByteStream& in)
{
    for (;;) {
        const int size = in.next();
        if (size < 0)
            return false;
        if (size == 0)
            return true;
        if (!in.skip(size))
            return false;
    }
}

// Up to the end of the first image, the one decoded. `size` is the canvas the decoder may make:
// the logical screen and the first image's extent, whichever is larger (the decoder's own header
// read can report a smaller size than it then allocates).
bool gifIsWhole(ByteStream& in, QSize& size)
{
    unsigned char screen[13];
    if (!in.bytes(screen, 13))
        return false;
    size = QSize(int(littleEndian(screen + 6, 2)), int(littleEndian(screen + 8, 2)));
    if ((screen[10] & 0x80) && !in.skip(3 * (qint64(1) << ((screen[10] & 7) + 1))))
        return false;
    for (;;) {
        const int block = in.next();
        if (block < 0)
            return false;
        if (block == 0x3B) // trailer
            return true;
        if (block == 0x21) {
            if (in.next() < 0 || !gifSkipSubBlocks(in))
                return false;
        } else if (block == 0x2C) {
            unsigned char descriptor[9];
            if (!in.bytes(descriptor, 9))
                return false;
            size = size.expandedTo(QSize(int(littleEndian(descriptor, 2) + littleEndian(descriptor + 4, 2)),
                                         int(littleEndian(descriptor + 2, 2) + littleEndian(descriptor + 6, 2))));
            if ((descriptor[8] & 0x80) && !in.skip(3 * (qint64(1) << ((descriptor[8] & 7) + 1))))
                return false;
            return in.next() >= 0 && gifSkipSubBlocks(in);
        } else {
            return true; // not a block: the decoder says what it makes of it
        }
    }
}

// Uncompressed pixel rows must all be there; compressed ones are the decoder's to judge.
bool bmpIsWhole(ByteStream& in, qint64 available)
{
    unsigned char head[30];
    if (!in.bytes(head, 18))
        return false;
    const quint32 offset = littleEndian(head + 10, 4);
    const quint32 infoSize = littleEndian(head + 14, 4);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (infoSize == 12) {
        if (!in.bytes(head + 18, 8))
            return false;
        width = littleEndian(head + 18, 2);
        height = littleEndian(head + 20, 2);
        bits = littleEndian(head + 24, 2);
    } else if (infoSize >= 40) {
        if (!in.bytes(head + 18, 12))
            return false;
        width = qint32(littleEndian(head + 18, 4));
        height = qint32(littleEndian(head + 22, 4));
        bits = littleEndian(head + 28, 2);
        unsigned char c[4];
        if (!in.bytes(c, 4))
            return false;
        compression = littleEndian(c, 4);
    } else {
        return true;
    }
    if (available < 0 || (compression != 0 && compression != 3) || width <= 0 || bits <= 0 || bits > 64)
        return true;
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    const qint64 rows = height < 0 ? -height : height;
    // offset + stride × rows ≤ available, without the product (it can pass 64 bits).
    if (qint64(offset) > available)
        return false;
    return rows == 0 || stride <= (available - qint64(offset)) / rows;
}

} // namespace

std::string describe(const PhotoError& error) { return error.message; }

std::optional<PhotoFormat> sniffPhotoFormat(const QByteArray& head)
{
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return PhotoFormat::jpeg;
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0)
        return PhotoFormat::png;
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return PhotoFormat::gif;
    if (n >= 18 && p[0] == 'B' && p[1] == 'M') {
        const quint32 infoSize = littleEndian(p + 14, 4);
        if (infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64
            || infoSize == 108 || infoSize == 124)
            return PhotoFormat::bmp;
    }
    return std::nullopt;
}

struct PhotoReader::Impl {
    QString path;
    std::unique_ptr<QIODevice> device;
    qint64 largestPixels = kLargestPhotoPixels;
    QSize decodeSize;
    std::optional<Expected<PhotoHeader, PhotoError>> header;

    // The device at its start; an error when the file cannot be opened.
    std::optional<PhotoError> rewind()
    {
        if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
            return problem(PhotoProblem::unreadable, "The file cannot be read: " + device->errorString().toStdString());
        if (device->pos() != 0 && !device->seek(0))
            return problem(PhotoProblem::unreadable, "The file cannot be read: " + device->errorString().toStdString());
        return std::nullopt;
    }

    Expected<PhotoHeader, PhotoError> inspect()
    {
        if (auto error = rewind())
            return unexpected(*error);
        const auto format = sniffPhotoFormat(device->peek(32));
        if (!format)
            return unexpected(notAPicture());
        // The checks read the data once and the decoder again: a pipe cannot be read twice.
        if (device->isSequential())
            return unexpected(problem(PhotoProblem::unreadable, "The file cannot be read: it is not a regular file"));
        ByteStream in(*device);
        bool whole = false;
        QSize ownSize; // where the walk knows the size better than the decoder's header read
        switch (*format) {
        case PhotoFormat::jpeg: whole = jpegIsWhole(in); break;
        case PhotoFormat::png: whole = pngIsWhole(in); break;
        case PhotoFormat::gif: whole = gifIsWhole(in, ownSize); break;
        case PhotoFormat::bmp: whole = bmpIsWhole(in, device->isSequential() ? -1 : device->size()); break;
        }
        if (!whole)
            return unexpected(incomplete());
        if (auto error = rewind())
            return unexpected(*error);
        QImageReader reader(device.get(), qtFormat(*format));
        reader.setAutoTransform(false);
        const QSize size = ownSize.isValid() && !ownSize.isEmpty() ? ownSize : reader.size();
        if (!size.isValid() || size.isEmpty())
            return unexpected(notAPicture());
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > largestPixels)
            return unexpected(problem(PhotoProblem::tooLarge,
                                      "The photo is too large: " + std::to_string(size.width()) + " × "
                                          + std::to_string(size.height()) + " pixels (at most "
                                          + limitText(largestPixels) + ")"));
        const auto orientation = fromQtTransformation(reader.transformation()).value_or(ImageOrientation::up);
        return PhotoHeader{*format, size, orientation};
    }
};

PhotoReader::PhotoReader(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
PhotoReader::~PhotoReader() = default;

PhotoReader PhotoReader::fromFile(const QString& path)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->device = std::make_unique<QFile>(path);
    return PhotoReader(std::move(impl));
}

PhotoReader PhotoReader::fromData(const QByteArray& data)
{
    auto impl = std::make_unique<Impl>();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    impl->device = std::move(buffer);
    return PhotoReader(std::move(impl));
}

void PhotoReader::setLargestPixels(qint64 pixels)
{
    d_->largestPixels = std::clamp<qint64>(pixels, 1, kLargestPhotoPixels);
    d_->header.reset();
}

void PhotoReader::setDecodeSize(QSize size) { d_->decodeSize = size; }

Expected<PhotoHeader, PhotoError> PhotoReader::header()
{
    if (!d_->header)
        d_->header = d_->inspect();
    return *d_->header;
}

Expected<PlatformImage, PhotoError> PhotoReader::read(double scale)
{
    const auto head = header();
    if (!head)
        return unexpected(head.error());
    if (auto error = d_->rewind())
        return unexpected(*error);
    admitLargePhotos();
    QImageReader reader(d_->device.get(), qtFormat(head->format));
    reader.setAutoTransform(false);
    if (d_->decodeSize.isValid() && !d_->decodeSize.isEmpty() && d_->decodeSize != head->size)
        reader.setScaledSize(d_->decodeSize);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return unexpected(notAPicture());
    // The header held the decoder to this size; a picture larger than it is not let through.
    if (image.width() > head->size.width() || image.height() > head->size.height())
        return unexpected(notAPicture());
    return PlatformImage(std::move(image), scale, head->orientation);
}

Expected<PlatformImage, PhotoError> readPhoto(const QString& path, double scale)
{
    return PhotoReader::fromFile(path).read(scale);
}

Expected<PlatformImage, PhotoError> decodePhoto(const QByteArray& data, double scale)
{
    return PhotoReader::fromData(data).read(scale);
}

} // namespace kiplo::gpu
