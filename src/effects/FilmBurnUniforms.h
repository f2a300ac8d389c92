#pragma once
// The shape of a film burn as the two light-leak kernels ("Kiplo_FilmBurn", "FilmRoll_FilmBurn")
// read it, and the closed-range random draws their callers make it from.

#include "gpu/Kernel.h"

#include <array>
#include <cstdint>

namespace kiplo {

// Uniform 32-bit floats over a closed range [a, b], both ends reachable.
class ClosedRangeRandom {
public:
    // Seeded from the system's entropy source.
    ClosedRangeRandom();
    explicit ClosedRangeRandom(uint64_t seed);
    float next(float a, float b);
    // A whole number uniformly over lo…hi (both included); lo when hi < lo.
    int32_t nextInt(int32_t lo, int32_t hi);

private:
    uint64_t state_ = 0;
    uint64_t nextBits();
};

// The kernels' 24-byte uniform block, little-endian, in this order.
struct FilmBurnUniforms {
    float width = 0;         // offset 0
    float intensity = 0;     // offset 4
    float position = 0;      // offset 8
    float distortion = 0;    // offset 12
    float rotation = 0;      // offset 16, degrees 0…360
    int32_t patternType = 0; // offset 20, 0…3
    bool operator==(const FilmBurnUniforms&) const = default;

    std::array<uint8_t, 24> bytes() const;
    gpu::Bytes data() const;
};

} // namespace kiplo
