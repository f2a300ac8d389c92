#include "media/metadata/JpegSegments.h"

namespace kiplo::media {

namespace {

constexpr std::uint8_t kMarker = 0xFF, kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA;

std::size_t be16(const std::uint8_t* p) { return std::size_t((p[0] << 8) | p[1]); }

// Walks the headers from the start of image; `out` gets their segments. At the first scan,
// `scanData` gets where its compressed data begins (0 when the walk ends at the end of image).
bool walk(std::span<const std::uint8_t> d, std::vector<JpegSegment>& out, std::size_t& scanData)
{
    scanData = 0;
    std::size_t at = 2;
    for (;;) {
        if (at >= d.size() || d[at] != kMarker)
            return false;
        const std::size_t start = at;
        while (at < d.size() && d[at] == kMarker)
            ++at; // fill bytes
        if (at >= d.size())
            return false;
        const std::uint8_t marker = d[at++];
        if (marker == kEOI)
            return true;
        if (marker == kSOS) {
            if (d.size() - at >= 2 && be16(&d[at]) >= 2 && d.size() - at >= be16(&d[at]))
                scanData = at + be16(&d[at]);
            return true;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (d.size() - at < 2)
            return false;
        const std::size_t length = be16(&d[at]);
        if (length < 2 || d.size() - at < length)
            return false;
        out.push_back({marker, start, at + length, d.subspan(at + 2, length - 2)});
        at += length;
    }
}

} // namespace

std::optional<std::vector<JpegSegment>> jpegHeaderSegments(std::span<const std::uint8_t> d)
{
    std::vector<JpegSegment> out;
    std::size_t scanData = 0;
    if (!walk(d, out, scanData))
        return std::nullopt;
    return out;
}

std::optional<std::size_t> jpegScanDataStart(std::span<const std::uint8_t> d)
{
    if (d.size() < 4 || d[0] != kMarker || d[1] != kSOI)
        return std::nullopt;
    std::vector<JpegSegment> segments;
    std::size_t scanData = 0;
    if (!walk(d, segments, scanData) || scanData == 0)
        return std::nullopt;
    return scanData;
}

} // namespace kiplo::media
