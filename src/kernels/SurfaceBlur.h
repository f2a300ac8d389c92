#pragma once
// The surface blur ("surfaceblur::surfaceBlur") runs on vectors as wide as the processor has:
// 16 floats (AVX-512), 8 (AVX2 with FMA) or 4 (any x86-64), chosen when it first runs.

namespace kiplo::kernels {

// The vector width in use. With `narrowTo` 4, 8 or 16 it first limits the width to that (tests
// run every path the processor can run); 0 lifts the limit; a negative value only asks.
int surfaceBlurLanes(int narrowTo = -1);

} // namespace kiplo::kernels
