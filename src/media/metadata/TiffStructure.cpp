#include "media/metadata/TiffStructure.h"

#include "media/metadata/TiffDirectories.h"

#include <set>

namespace kiplo::media {

namespace {

using namespace tiff;

constexpr std::uint16_t kWidth = 256, kLength = 257;
constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324, kTileByteCounts = 325;
constexpr std::uint16_t kSubDirectories = 330, kExifDirectory = 0x8769, kGpsDirectory = 0x8825;
// More directories than any camera file links; a longer chain is taken for a loop.
constexpr int kMostDirectories = 64;

// Bytes per value of a TIFF field type; 0 for a type this reader does not know (TIFF says such
// a field is skipped).
std::uint32_t typeSize(std::uint32_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                 // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;       // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

class Walk {
public:
    Walk(const QByteArray& data, bool little) : d_(data), order_(little) {}

    // Walks the directory at `at` and what it links; false (with `why`) at the first fault.
    bool directory(std::uint32_t at, const char* which, int depth)
    {
        if (!seen_.insert(at).second || int(seen_.size()) > kMostDirectories || depth > 3)
            return fail(QStringLiteral("its directories loop"));
        const auto dir = readDirectory(d_, at, order_, why_, which);
        if (!dir)
            return false;
        std::optional<Entry> width, length, offsets, counts, tileOffsets, tileCounts;
        for (const Entry& e : dir->entries) {
            const std::uint32_t type = order_.u16(e.bytes, 2), count = order_.u32(e.bytes, 4);
            const std::uint64_t bytes = std::uint64_t(typeSize(type)) * count;
            if (bytes > 4 && std::uint64_t(order_.u32(e.bytes, 8)) + bytes > std::uint64_t(d_.size()))
                return fail(QStringLiteral("a value of tag %1 lies outside the data").arg(e.tag));
            switch (e.tag) {
            case kWidth: width = e; break;
            case kLength: length = e; break;
            case kStripOffsets: offsets = e; break;
            case kStripByteCounts: counts = e; break;
            case kTileOffsets: tileOffsets = e; break;
            case kTileByteCounts: tileCounts = e; break;
            default: break;
            }
        }
        if (offsets || counts || tileOffsets || tileCounts) {
            const bool tiled = !offsets && !counts;
            if (!imageData(tiled ? tileOffsets : offsets, tiled ? tileCounts : counts, width, length))
                return false;
            ++images_;
        }
        for (const Entry& e : dir->entries)
            if (e.tag == kSubDirectories || e.tag == kExifDirectory || e.tag == kGpsDirectory)
                for (std::uint32_t i = 0; i < order_.u32(e.bytes, 4); ++i)
                    if (!directory(value(e, i), e.tag == kSubDirectories ? "sub" : "Exif or GPS", depth + 1))
                        return false;
        if (const std::uint32_t next = order_.u32(dir->next, 0); next != 0)
            return directory(next, "next", depth);
        return true;
    }

    std::optional<QString> problem() const
    {
        if (!why_.isEmpty())
            return why_;
        if (images_ == 0)
            return QStringLiteral("it holds no image data");
        return std::nullopt;
    }

private:
    bool fail(const QString& why)
    {
        why_ = why;
        return false;
    }

    // Value `i` of a SHORT, LONG or IFD field (its bytes checked to lie inside the data).
    std::uint32_t value(const Entry& e, std::uint32_t i) const
    {
        const std::uint32_t type = order_.u16(e.bytes, 2), count = order_.u32(e.bytes, 4);
        const std::uint32_t size = typeSize(type);
        if ((size != 2 && size != 4) || type == 11 || i >= count)
            return 0;
        const bool inline_ = std::uint64_t(size) * count <= 4;
        const qsizetype at = inline_ ? qsizetype(8 + i * size) : qsizetype(order_.u32(e.bytes, 8)) + qsizetype(i) * size;
        const QByteArray& from = inline_ ? e.bytes : d_;
        return size == 2 ? order_.u16(from, at) : order_.u32(from, at);
    }

    // Strips or tiles: as many offsets as byte counts, each piece inside the data, of a picture
    // with a size.
    bool imageData(const std::optional<Entry>& offsets, const std::optional<Entry>& counts,
                   const std::optional<Entry>& width, const std::optional<Entry>& length)
    {
        if (!offsets || !counts)
            return fail(QStringLiteral("its image data has no offsets or no lengths"));
        const std::uint32_t n = order_.u32(offsets->bytes, 4);
        if (n == 0 || n != order_.u32(counts->bytes, 4))
            return fail(QStringLiteral("its image data's offsets and lengths do not match"));
        if (!width || !length || value(*width, 0) == 0 || value(*length, 0) == 0)
            return fail(QStringLiteral("its image has no size"));
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t from = value(*offsets, i), bytes = value(*counts, i);
            if (bytes == 0 || from + bytes > std::uint64_t(d_.size()))
                return fail(QStringLiteral("its image data is cut short"));
        }
        return true;
    }

    const QByteArray& d_;
    ByteOrder order_;
    std::set<std::uint32_t> seen_;
    QString why_;
    int images_ = 0;
};

} // namespace

std::optional<QString> tiffImageProblem(const QByteArray& data)
{
    const bool little = data.startsWith(QByteArray("II*\0", 4));
    if (!little && !data.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("it is not a TIFF file");
    if (data.size() < 8)
        return QStringLiteral("its header is cut short");
    Walk walk(data, little);
    const ByteOrder order(little);
    walk.directory(order.u32(data, 4), "first", 0);
    return walk.problem();
}

} // namespace kiplo::media
