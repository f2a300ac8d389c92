/*
 * Gives a classic TIFF a new date in two passes. The first directory and the Exif directory it
 * points at are read into memory, and their final sizes fix where each appended block will lie.
 * Only then are the entries built with those offsets and the blocks written in the same order, so
 * the size calculation and the writing must agree byte for byte.
 */
#include "media/metadata/TiffDate.h"

#include "media/metadata/ExifDates.h"
#include "media/metadata/TiffDirectories.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiplo::media {

namespace {

using namespace tiff;

constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kIfdType = 13;
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
// Replaces the entry of `e.tag`, or adds it; the entries stay in the ascending order TIFF asks.
void put(std::vector<Entry>& entries, Entry e)
{
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.tag == e.tag; });
    if (same != entries.end()) {
        *same = std::move(e);
        return;
    }
    // A new tag goes at the end here; append() sorts by tag when it writes.
    entries.push_back(std::move(e));
}

void append(QByteArray& out, const Directory& dir, const ByteOrder& order)
{
    std::vector<Entry> sorted = dir.entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    order.put16(out, std::uint32_t(sorted.size()));
    for (const Entry& e : sorted)
        out += e.bytes;
    out += dir.next;
}

// Two bytes of count, 12 per entry and four for the next pointer: 18 for one entry, 30 for two.
// The sum is even, so a directory that starts on a word boundary also ends on one.
qsizetype sizeOf(const Directory& dir) { return 2 + qsizetype(dir.entries.size()) * 12 + 4; }

// The text of an ASCII value with its closing zero, padded to a word.
QByteArray asciiValue(const std::string& text)
{
    QByteArray value = QByteArray::fromStdString(text);
    value.append('\0');
    if (value.size() % 2)
        value.append('\0');
    return value;
}

} // namespace

std::optional<QByteArray> withTiffDateTimeOriginal(const QByteArray& tiff, const QDateTime& created, QString* error)
{
    QString why;
    const auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
        if (error)
            *error = QStringLiteral("The file's date cannot be written: ") + reason;
        return std::nullopt;
    };
    const bool little = tiff.startsWith(QByteArray("II*\0", 4));
    if (!little && !tiff.startsWith(QByteArray("MM\0*", 4)))
        return fail(QStringLiteral("it is not a TIFF file"));
    if (tiff.size() < 8)
        return fail(QStringLiteral("its header is cut short"));
    if (!created.isValid())
        return fail(QStringLiteral("no date"));
    const ByteOrder order(little);

    auto first = readDirectory(tiff, order.u32(tiff, 4), order, why, "first");
    if (!first)
        return fail(why);
    Directory exif;
    // Without an Exif directory a new one is made. Its next pointer must still be four bytes,
    // since sizeOf() counts them; zero means no further directory.
    exif.next = QByteArray(4, '\0');
    for (const Entry& e : first->entries) {
        if (e.tag != kExifPointer)
            continue;
        const std::uint32_t type = order.u16(e.bytes, 2);
        if ((type != kLong && type != kIfdType) || order.u32(e.bytes, 4) != 1)
            return fail(QStringLiteral("its Exif pointer is malformed"));
        auto found = readDirectory(tiff, order.u32(e.bytes, 8), order, why, "Exif");
        if (!found)
            return fail(why);
        exif = std::move(*found);
    }

    // The same text as a library JPEG's.
    const QByteArray date = asciiValue(exifDateText(created));
    const QByteArray offset = asciiValue(exifOffsetText(created));

    // Appended in this order, each on a word boundary: the Exif directory, the first directory,
    // then the two texts.
    const qsizetype exifAt = tiff.size() + (tiff.size() % 2);
    // The Exif directory's size once its two dates are in it.
    Directory sizing = exif;
    // put() adds to the size only when the tag is absent, so dates already there are not counted
    // twice. The empty bytes serve for counting and are not written.
    put(sizing.entries, {kDateTimeOriginal, {}});
    put(sizing.entries, {kOffsetTimeOriginal, {}});
    // With 1001 bytes of data, no Exif directory and ten first entries, exifAt is 1002, firstAt
    // 1032 (two entries take 30) and dateAt 1170 (eleven take 138).
    const qsizetype firstAt = exifAt + sizeOf(sizing);
    Directory firstSizing = *first;
    put(firstSizing.entries, {kExifPointer, {}});
    const qsizetype dateAt = firstAt + sizeOf(firstSizing);
    const qsizetype offsetAt = dateAt + date.size();
    const qsizetype end = offsetAt + offset.size();
    // Each offset written lies below `end`, so this check lets the casts to 32 bits below keep
    // their values.
    if (end > qsizetype(0xFFFFFFFF))
        return fail(QStringLiteral("the file is too large for a TIFF directory at its end"));

    // Counts up to the closing zero and leaves out the padding: a six-character text has count 7
    // though it takes 8 bytes.
    const std::uint32_t dateCount = std::uint32_t(qstrlen(date.constData()) + 1);
    const std::uint32_t offsetCount = std::uint32_t(qstrlen(offset.constData()) + 1);
    put(exif.entries, order.entry(kDateTimeOriginal, kAscii, dateCount, std::uint32_t(dateAt)));
    put(exif.entries, order.entry(kOffsetTimeOriginal, kAscii, offsetCount, std::uint32_t(offsetAt)));
    put(first->entries, order.entry(kExifPointer, kLong, 1, std::uint32_t(exifAt)));
    // Replaces, never adds: a new entry here would make the first directory larger than
    // firstSizing and shift the texts away from their offsets.
    const bool firstDated = std::any_of(first->entries.begin(), first->entries.end(),
                                        [](const Entry& e) { return e.tag == kDateTimeOriginal; });
    if (firstDated)
        put(first->entries, order.entry(kDateTimeOriginal, kAscii, dateCount, std::uint32_t(dateAt)));

    QByteArray out;
    out.reserve(end);
    out.append(tiff);
    QByteArray header;
    order.put32(header, std::uint32_t(firstAt));
    out.replace(4, 4, header);
    if (out.size() < exifAt)
        out.append('\0');
    append(out, exif, order);
    append(out, *first, order);
    out += date;
    out += offset;
    return out;
}

} // namespace kiplo::media
