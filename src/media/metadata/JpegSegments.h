#pragma once
// The marker segments of a JPEG's headers, read from its bytes without decoding anything.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kiplo::media {

// One marker segment of the JPEG's header: its marker and the payload after the length field.
struct JpegSegment {
    std::uint8_t marker = 0;
    std::size_t start = 0; // where its 0xFF is
    std::size_t end = 0;   // one past its last byte
    std::span<const std::uint8_t> payload;
};

// The segments from the start of image to the first scan (or the end of image). None when a
// length runs past the data or a marker is missing.
std::optional<std::vector<JpegSegment>> jpegHeaderSegments(std::span<const std::uint8_t> d);

// Where the compressed data begins (just past the first start-of-scan segment); none when the
// headers do not lead straight to one.
std::optional<std::size_t> jpegScanDataStart(std::span<const std::uint8_t> d);

} // namespace kiplo::media
