#pragma once
// What a JPEG carries beside its picture for a portrait shot: its EXIF orientation and the
// portrait effects matte. The matte is stored as an 8-bit grey PNG in application segments of
// its own (APP10, "KiploMatte"), split into as many segments as it needs, each naming its place,
// the matte's size and the PNG's length. Reading checks every length against the data before it
// uses it and refuses anything that does not add up.

#include "gpu/PixelBuffer.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QImage;

namespace kiplo::media {

enum class MatteReadError {
    notJpeg,     // the data does not start as a JPEG
    noMatte,     // a JPEG without a stored matte
    damaged,     // segments cut short, missing, repeated or disagreeing
    tooLarge,    // a matte of more than kLargestMattePixels, or PNG data past its limit
    wrongSize,   // the PNG is not of the size the segments state
    undecodable, // the PNG does not decode
    unreadable,  // the file cannot be opened
};
std::string describe(MatteReadError error);

// The largest matte read back: 100 megapixels.
inline constexpr std::int64_t kLargestMattePixels = 100'000'000;

// The JPEG with a one-entry EXIF segment holding `exifOrientation` (1…8) put in after its JFIF
// segment; none when `jpeg` is not a JPEG or the value is outside 1…8. Data that carries EXIF
// already is given back as it is.
std::optional<std::vector<std::uint8_t>> withExifOrientation(std::span<const std::uint8_t> jpeg, int exifOrientation);

// The JPEG with `matte` (Gray8, as delivered) stored in it, replacing a matte it held; none when
// `jpeg` is not a JPEG, the matte is empty, not grey or past the largest size, or does not encode.
std::optional<std::vector<std::uint8_t>> withPortraitMatte(std::span<const std::uint8_t> jpeg, const gpu::PixelBuffer& matte);

// `image` as 8-bit grey PNG data; none when it does not encode.
std::optional<QByteArray> greyPngData(const QImage& image);

// The matte a JPEG holds (Gray8, as stored).
Expected<gpu::PixelBuffer, MatteReadError> readPortraitMatte(std::span<const std::uint8_t> jpeg);
// The same for a file, mapped rather than read whole.
Expected<gpu::PixelBuffer, MatteReadError> readPortraitMatteFile(const QString& path);

} // namespace kiplo::media
