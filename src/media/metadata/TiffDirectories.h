#pragma once
// The directories of a classic TIFF (II or MM, as a DNG is), read with every length checked:
// shared by the readers of media/metadata. Internal to kiplo_media.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiplo::media::tiff {

// Far more entries than any directory has; a count beyond it is no directory.
inline constexpr std::uint32_t kMostEntries = 4096;

// One directory entry as stored: its tag and its 12 bytes (tag, type, count, value or offset).
struct Entry {
    std::uint16_t tag = 0;
    QByteArray bytes;
};

class ByteOrder {
public:
    explicit ByteOrder(bool little) : little_(little) {}

    std::uint32_t u16(const QByteArray& d, qsizetype at) const
    {
        const auto b = [&](qsizetype i) { return std::uint32_t(std::uint8_t(d[at + i])); };
        return little_ ? b(0) | (b(1) << 8) : (b(0) << 8) | b(1);
    }
    std::uint32_t u32(const QByteArray& d, qsizetype at) const
    {
        return little_ ? u16(d, at) | (u16(d, at + 2) << 16) : (u16(d, at) << 16) | u16(d, at + 2);
    }
    void put16(QByteArray& out, std::uint32_t v) const
    {
        const char lo = char(v & 0xFF), hi = char((v >> 8) & 0xFF);
        out.append(little_ ? lo : hi);
        out.append(little_ ? hi : lo);
    }
    void put32(QByteArray& out, std::uint32_t v) const
    {
        put16(out, little_ ? v & 0xFFFF : v >> 16);
        put16(out, little_ ? v >> 16 : v & 0xFFFF);
    }
    // An entry whose value lies at `offset`, or fits in its last four bytes (`inline`, padded).
    Entry entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t offset) const
    {
        Entry e{tag, {}};
        put16(e.bytes, tag);
        put16(e.bytes, type);
        put32(e.bytes, count);
        put32(e.bytes, offset);
        return e;
    }

private:
    bool little_;
};

struct Directory {
    std::vector<Entry> entries;
    QByteArray next; // the four bytes pointing at the next directory, as stored
};

// The directory at `at`, whole inside the data; none otherwise.
inline std::optional<Directory> readDirectory(const QByteArray& d, std::uint32_t at, const ByteOrder& order, QString& why,
                                       const char* which)
{
    if (qsizetype(at) < 8 || qsizetype(at) + 2 > d.size()) {
        why = QStringLiteral("its %1 directory lies outside the data").arg(QLatin1String(which));
        return std::nullopt;
    }
    const std::uint32_t count = order.u16(d, at);
    if (count == 0 || count > kMostEntries || qsizetype(at) + 2 + qsizetype(count) * 12 + 4 > d.size()) {
        why = QStringLiteral("its %1 directory is cut short or empty").arg(QLatin1String(which));
        return std::nullopt;
    }
    Directory dir;
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = qsizetype(at) + 2 + qsizetype(i) * 12;
        dir.entries.push_back({std::uint16_t(order.u16(d, entry)), d.mid(entry, 12)});
    }
    dir.next = d.mid(qsizetype(at) + 2 + qsizetype(count) * 12, 4);
    return dir;
}

} // namespace kiplo::media::tiff
