// "Kiplo_RoundTo8Bits": each channel as an 8-bit render stores it and reading it back gives it:
// × 255, to the nearest whole number (ties to even), clamped to 0 … 255 (NaN and values beyond
// the 32-bit range to 0), × 1/255. A chain that must see a picture as 8-bit pixels (as a flattened
// picture would give them) takes this step instead of rendering the picture apart first.

#include "kernels/Registration.h"

namespace kiplo::kernels {

using namespace gpu;

namespace {

inline float roundedTo8Bits(float v)
{
    const float scaled = v * 255.0f;
    const float low = scaled > 0.0f && scaled < 2147483648.0f ? scaled : 0.0f; // NaN and −0 too
    const float level = low < 255.0f ? low : 255.0f;
    // 1.5 × 2^23 added and taken away: to the nearest whole number, ties to even (the rounding of
    // the 8-bit conversion), as selects and additions the loop vectoriser keeps.
    constexpr float kRound = 12582912.0f;
    return ((level + kRound) - kRound) * float(1.0 / 255.0);
}

} // namespace

KIPLO_REGISTER_KERNELS(EightBitRounding)
{
    KernelRegistry::addPixelKernel({"Kiplo_RoundTo8Bits", 1, {}, PixelFormat::RGBA8},
                                   [](const KernelParams&, int, int) -> PixelKernelForms {
                                       PixelKernelForms forms;
                                       forms.rows = [](int, int, int n, float* px) {
                                           for (int i = 0; i < 4 * n; ++i)
                                               px[i] = roundedTo8Bits(px[i]);
                                       };
                                       forms.planar = [](int, int, int n, const PlanarPixels& px) {
                                           for (float* line : px.c)
                                               for (int i = 0; i < n; ++i)
                                                   line[i] = roundedTo8Bits(line[i]);
                                       };
                                       return forms;
                                   });
}

} // namespace kiplo::kernels
