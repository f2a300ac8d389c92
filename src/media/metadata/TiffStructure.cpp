#include "media/metadata/TiffStructure.h"

#include "media/metadata/TiffDirectories.h"

#include <iterator>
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

constexpr std::uint32_t kShort = 3, kLong = 4, kIfd = 13;

struct FieldType {
    std::uint32_t size; // bytes per value
    const char* name;
};
// The TIFF field types by number; the size is 0 for a type this reader does not know (TIFF says
// such a field is skipped).
constexpr FieldType kTypes[] = {
    {0, nullptr}, {1, "BYTE"}, {1, "ASCII"}, {2, "SHORT"}, {4, "LONG"}, {8, "RATIONAL"}, {1, "SBYTE"},
    {1, "UNDEFINED"}, {2, "SSHORT"}, {4, "SLONG"}, {8, "SRATIONAL"}, {4, "FLOAT"}, {8, "DOUBLE"}, {4, "IFD"},
};

std::uint32_t typeSize(std::uint32_t type) { return type < std::size(kTypes) ? kTypes[type].size : 0; }

QString typeName(std::uint32_t type)
{
    return type < std::size(kTypes) && kTypes[type].name ? QString(QLatin1String(kTypes[type].name))
                                                         : QStringLiteral("unknown type %1").arg(type);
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
            if (e.tag == kSubDirectories || e.tag == kExifDirectory || e.tag == kGpsDirectory) {
                const char* which = e.tag == kSubDirectories ? "sub" : "Exif or GPS";
                if (!integers(e, QStringLiteral("links to %1 directories").arg(QLatin1String(which)), true))
                    return false;
                for (std::uint32_t i = 0; i < order_.u32(e.bytes, 4); ++i)
                    if (!directory(value(e, i), which, depth + 1))
                        return false;
            }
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

    // Whether `e` holds numbers this reader takes as offsets and lengths: SHORT or LONG, and IFD
    // for `links`. Any other type (a FLOAT, a RATIONAL, one it does not know) fails.
    bool integers(const Entry& e, const QString& what, bool links = false)
    {
        const std::uint32_t type = order_.u16(e.bytes, 2);
        if (type == kShort || type == kLong || (links && type == kIfd))
            return true;
        return fail(QStringLiteral("its %1 are of type %2, not %3")
                        .arg(what, typeName(type), QLatin1String(links ? "SHORT, LONG or IFD" : "SHORT or LONG")));
    }

    // Value `i` of a SHORT, LONG or IFD field (its bytes checked to lie inside the data); 0 for
    // a field of another type.
    std::uint32_t value(const Entry& e, std::uint32_t i) const
    {
        const std::uint32_t type = order_.u16(e.bytes, 2), count = order_.u32(e.bytes, 4);
        const std::uint32_t size = typeSize(type);
        if ((type != kShort && type != kLong && type != kIfd) || i >= count)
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
        if (!integers(*offsets, QStringLiteral("image data offsets")) || !integers(*counts, QStringLiteral("image data lengths")))
            return false;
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
