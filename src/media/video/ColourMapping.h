#pragma once
// Mapping of wide-gamut and high-dynamic-range pictures to sRGB. Internal to the readers.

#include "gpu/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

namespace kiplo::media::colour {

enum class Transfer : uint8_t {
    Sdr, // BT.709 / BT.1886 video gamma
    Hlg, // hybrid log-gamma (ARIB STD-B67)
    Pq,  // perceptual quantiser (SMPTE ST 2084)
};

// 16-bit R'G'B' rows (as swscale's RGB48 gives them) in the source's transfer and primaries
// to BGRA8 sRGB in `dst` (same size). HDR is brought to SDR with reference white (75 % HLG,
// 203 cd/m² PQ) at SDR white and a soft roll-off above; BT.2020 colours are mapped into BT.709.
void toSrgb(const uint16_t* src, size_t srcStrideBytes, Transfer transfer, bool bt2020Primaries,
            gpu::PixelBuffer& dst);

} // namespace kiplo::media::colour
