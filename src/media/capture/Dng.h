#pragma once
// Minimal DNG files: uncompressed 16-bit linear RGB ("LinearRaw") in a little-endian TIFF/EP
// container with the DNG tags a raw developer needs (version, colour matrix, as-shot neutral,
// black/white levels, orientation). Written for RAW stills, read back for their processing.

#include "gpu/PixelBuffer.h"
#include "media/capture/CaptureTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::media {

struct DngInfo {
    std::string make = "Kiplo";
    std::string model = "Kiplo Camera";
    std::string software = "Kiplo";
    uint16_t orientation = 1;          // EXIF orientation 1…8
    WhiteBalanceGains asShotGains;     // the gains in force; the as-shot neutral is their inverse
    float exposureTime = 0;            // seconds, 0: not recorded
    float iso = 0;
    float aperture = 0;
};

// `linearRGB`: RGBA32F camera-linear values (0…1, alpha ignored), before white balance.
std::vector<uint8_t> encodeDng(const gpu::PixelBuffer& linearRGB, const DngInfo& info);

// An uncompressed 8-bit RGB TIFF of a BGRA8 or RGBA8 picture (alpha not written); empty for
// other formats.
std::vector<uint8_t> encodeTiff(const gpu::PixelBuffer& bgra);

// Camera-linear RGB from a processed BGRA8 image (sRGB curve removed, white balance undone).
gpu::PixelBuffer linearFromProcessed(const gpu::PixelBuffer& bgra, WhiteBalanceGains gains);

struct DecodedDng {
    gpu::PixelBuffer image; // BGRA8, white-balanced with the as-shot neutral, sRGB curve
    DngInfo info;
};
// Reads DNG files of the form encodeDng writes. Nothing (and `error`) for anything else.
std::optional<DecodedDng> decodeDng(const std::vector<uint8_t>& data, std::string* error = nullptr);

} // namespace kiplo::media
