#pragma once
// A region of code compiled for a wider instruction set than the build's, for kernels written
// once per vector width and chosen at run time (widestVectorLanes). Every function in the region,
// lambdas included, gets the target; GCC and clang both honour it.
//
//   KIPLO_VECTOR_TARGET_BEGIN("avx2,fma")
//   #include "Rows.inc"
//   KIPLO_VECTOR_TARGET_END

#define KIPLO_VECTOR_TARGET_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define KIPLO_VECTOR_TARGET_BEGIN(features)                                                                            \
    KIPLO_VECTOR_TARGET_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define KIPLO_VECTOR_TARGET_END KIPLO_VECTOR_TARGET_PRAGMA(clang attribute pop)
#else
#define KIPLO_VECTOR_TARGET_BEGIN(features)                                                                            \
    KIPLO_VECTOR_TARGET_PRAGMA(GCC push_options) KIPLO_VECTOR_TARGET_PRAGMA(GCC target(features))
#define KIPLO_VECTOR_TARGET_END KIPLO_VECTOR_TARGET_PRAGMA(GCC pop_options)
#endif

// The feature sets of the widths: 16 lanes (AVX-512 F, DQ, VL, BW) and 8 lanes (AVX2 with FMA).
#define KIPLO_VECTOR_TARGET_16 "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"
#define KIPLO_VECTOR_TARGET_8 "avx2,fma"

namespace kiplo::gpu {

// The width the planar steps of a chain run at (the grain, the colour steps, the rounding to
// bytes) and the byte copies: widestVectorLanes(), or at most `narrowTo` lanes once narrowed
// (tests run every path this way; 0 widens again, -1 only asks).
int planarLanes(int narrowTo = -1);

} // namespace kiplo::gpu
