/*
 * Draws random floats and whole numbers from a 64-bit state that advances on each draw, and packs
 * a burn's six values into 24 bytes for the kernels.
 */
#include "effects/FilmBurnUniforms.h"

#include <cstring>
#include <random>

namespace kiplo {

// ---- ClosedRangeRandom (splitmix64)

ClosedRangeRandom::ClosedRangeRandom()
{
    std::random_device device;
    state_ = (uint64_t(device()) << 32) ^ uint64_t(device());
}

ClosedRangeRandom::ClosedRangeRandom(uint64_t seed) : state_(seed) {}

uint64_t ClosedRangeRandom::nextBits()
{
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

float ClosedRangeRandom::next(float a, float b)
{
    // k is uniform over the 2^24 + 1 steps 0…2^24, so both ends come up.
    constexpr uint64_t steps = uint64_t(1) << 24;
    uint64_t k;
    do {
        // Draws above 2^24 are thrown away and repeated, which is just under half of them.
        k = nextBits() >> 39; // 25 bits: 0 … 2^25 − 1
    } while (k > steps);
    const float t = float(k) / float(steps);
    // Returns b itself, since a + (b - a) can round to a neighbouring value.
    if (t >= 1.0f)
        return b;
    return a + (b - a) * t;
}

int32_t ClosedRangeRandom::nextInt(int32_t lo, int32_t hi)
{
    if (hi <= lo)
        return lo;
    // Widened to 64 bits first: the full int32_t range gives 2^32, which would overflow 32 bits.
    const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // With a span of 4 the limit is 2^64 - 4, a multiple of 4, so no remainder is favoured.
    uint64_t bits;
    do {
        bits = nextBits();
    } while (bits >= limit);
    return int32_t(int64_t(lo) + int64_t(bits % span));
}

// ---- FilmBurnUniforms

std::array<uint8_t, 24> FilmBurnUniforms::bytes() const
{
    std::array<uint8_t, 24> out{};
    auto put = [&out](size_t offset, uint32_t bits) {
        for (size_t i = 0; i < 4; ++i)
            out[offset + i] = uint8_t(bits >> (8 * i));
    };
    // Copies the bit pattern without converting the value: 1.0f is 0x3f800000, which put stores as
    // 00 00 80 3f.
    auto floatBits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    put(0, floatBits(width));
    put(4, floatBits(intensity));
    put(8, floatBits(position));
    put(12, floatBits(distortion));
    put(16, floatBits(rotation));
    put(20, uint32_t(patternType));
    return out;
}

gpu::Bytes FilmBurnUniforms::data() const
{
    const auto b = bytes();
    return gpu::Bytes{std::vector<uint8_t>(b.begin(), b.end())};
}

} // namespace kiplo
