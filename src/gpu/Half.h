#pragma once
// Half-precision floats (IEEE binary16) for rows kept at half the memory: conversions that use
// the processor's conversion instructions (F16C) where it has them, rounding to nearest even.

#include <cstddef>
#include <cstdint>

namespace kiplo::gpu {

void floatsToHalves(const float* in, uint16_t* out, size_t n);
// The same, writing around the caches: for rows stored now and read back only much later.
void floatsToHalvesStored(const float* in, uint16_t* out, size_t n);
void halvesToFloats(const uint16_t* in, float* out, size_t n);
// Each value rounded to the nearest half-precision value, in place.
void roundToHalves(float* values, size_t n);

} // namespace kiplo::gpu
