// A photo from outside: its first bytes sniffed, its structure walked, its header read, and the
// picture decoded when small enough to keep the run quick.
#include "FuzzSupport.h"
#include "fuzz_targets.h"

#include "gpu/PhotoReader.h"

namespace kiplo::fuzz {

int photoHeader(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    gpu::sniffPhotoFormat(bytes.left(32));
    auto reader = gpu::PhotoReader::fromData(bytes);
    reader.setLargestPixels(1 << 22);
    const auto header = reader.header();
    if (!header)
        return 0;
    check(header->size.width() > 0 && header->size.height() > 0, "a header of no size passed");
    check(qint64(header->size.width()) * header->size.height() <= (1 << 22), "a header past the limit passed");
    if (const auto photo = reader.read()) {
        const QSize decoded = photo->bitmap().size();
        check(decoded.width() <= header->size.width() && decoded.height() <= header->size.height(),
              "the picture is larger than its header says");
        if (header->format == gpu::PhotoFormat::jpeg || header->format == gpu::PhotoFormat::png)
            check(decoded == header->size, "the picture is not the size its header says");
    }
    // Scaled while decoding, as the photo library's grid asks.
    auto scaled = gpu::PhotoReader::fromData(bytes);
    scaled.setLargestPixels(1 << 22);
    scaled.setDecodeSize((header->size / 3).expandedTo(QSize(1, 1)));
    (void)scaled.read();
    return 0;
}

} // namespace kiplo::fuzz

KIPLO_FUZZ_ENTRY(photoHeader)
