/*
 * Converts float arrays to 16-bit half floats and back, and rounds floats in place to values a
 * half can hold. The four functions at the end choose a path at run time: vector code where the
 * processor has it, otherwise one value at a time through cv::float16_t. Vector loops take whole
 * blocks and leave the remainder to narrower steps, so n may be any count, including 0.
 */
#include "gpu/Half.h"

#include "gpu/Kernel.h"

#include <opencv2/core.hpp>

#include <cpuid.h>
#include <immintrin.h>


namespace kiplo::gpu {

namespace {

// The target attribute allows these instructions in this function alone, so callers must check
// hasF16c() first. Loads and stores are unaligned, and ties round to even: 2049 becomes 2048.
__attribute__((target("avx,f16c"))) void toHalvesF16c(const float* in, uint16_t* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < n; ++i)
        out[i] = uint16_t(_cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

__attribute__((target("avx,f16c"))) void toHalvesStreamF16c(const float* in, uint16_t* out, size_t n)
{
    size_t i = 0;
    // _mm_stream_si128 faults unless its address is a multiple of 16, so single values are written
    // until out + i is. With out 6 bytes past a boundary and n = 20, that is 5 singles, one block
    // of 8, then 7 singles.
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i)
        out[i] = uint16_t(_cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i + 8 <= n; i += 8)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < n; ++i)
        out[i] = uint16_t(_cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    // Streamed stores are weakly ordered; the fence puts them ahead of any later store, such as a
    // flag telling another thread that the buffer is ready.
    _mm_sfence();
}

__attribute__((target("avx,f16c"))) void fromHalvesF16c(const uint16_t* in, float* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
    for (; i < n; ++i)
        out[i] = _cvtsh_ss(in[i]);
}

__attribute__((target("avx,f16c"))) void roundF16c(float* v, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(v + i, _mm256_cvtph_ps(_mm256_cvtps_ph(_mm256_loadu_ps(v + i),
                                                                _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    for (; i < n; ++i)
        v[i] = _cvtsh_ss(uint16_t(_cvtss_sh(v[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
}

__attribute__((target("avx512f"))) void roundAvx512(float* v, size_t n)
{
    size_t i = 0;
    // The masked forms, with their sources given, leave nothing undefined.
    for (; i + 16 <= n; i += 16) {
        const __m256i h = _mm512_mask_cvtps_ph(_mm256_setzero_si256(), 0xffff, _mm512_loadu_ps(v + i),
                                               _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        _mm512_storeu_ps(v + i, _mm512_mask_cvtph_ps(_mm512_setzero_ps(), 0xffff, h));
    }
    // Up to 15 values remain: with n = 29, 16 are done here, then roundF16c takes 8 and 5 singles.
    roundF16c(v + i, n - i);
}

bool hasF16c()
{
    // Detected once, on the first call; later calls only read the result.
    static const bool has = [] {
        __builtin_cpu_init();
        // F16C is bit 29 of ECX in leaf 1: read directly, as clang's builtin does not know the name.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // The AVX test is needed too, since the conversions use 256-bit registers.
        return __builtin_cpu_supports("avx") && __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 29)) != 0;
    }();
    return has;
}

} // namespace

void floatsToHalves(const float* in, uint16_t* out, size_t n)
{
    if (hasF16c())
        return toHalvesF16c(in, out, n);
    for (size_t i = 0; i < n; ++i)
        out[i] = cv::float16_t(in[i]).bits();
}

void floatsToHalvesStored(const float* in, uint16_t* out, size_t n)
{
    if (hasF16c())
        return toHalvesStreamF16c(in, out, n);
    floatsToHalves(in, out, n);
}

void halvesToFloats(const uint16_t* in, float* out, size_t n)
{
    if (hasF16c())
        return fromHalvesF16c(in, out, n);
    for (size_t i = 0; i < n; ++i)
        out[i] = float(cv::float16_t::fromBits(in[i]));
}

// A float goes to half and back, so magnitudes from 65520 up become infinity.
void roundToHalves(float* values, size_t n)
{
    // The same values on 16 lanes where the processor runs them.
    if (widestVectorLanes() >= 16)
        return roundAvx512(values, n);
    if (hasF16c())
        return roundF16c(values, n);
    for (size_t i = 0; i < n; ++i)
        values[i] = float(cv::float16_t(values[i]));
}

} // namespace kiplo::gpu
