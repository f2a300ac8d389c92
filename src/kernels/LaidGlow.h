#pragma once
// A glow laid over pixels like a screen: v' = max(0, v + g × max(0, 1 − v)), g between two glow
// lines, max(0, x) taking 0 for NaN. Compiled inside functions built for a vector width (the
// bloom's composite steps), `L` floats at a time.

#include <cstring>
#include <immintrin.h>

namespace kiplo::kernels {

// One value: the glow g laid over v.
inline float laidOver(float v, float g)
{
    const float room = 1.0f - v;
    const float sum = v + g * (0.0f < room ? room : 0.0f);
    return 0.0f < sum ? sum : 0.0f;
}

// Lanes of L floats (and of L integers), with v = max(v, 0) in one instruction (NaN becoming 0:
// the instruction takes its second operand where either is NaN); the builtins compile in the
// functions built for each width (which is also where these vectors are passed, so no call
// between widths is affected).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <int L>
struct GlowLanes;
template <>
struct GlowLanes<16> {
    typedef float f __attribute__((vector_size(64)));
    typedef int i __attribute__((vector_size(64)));
    [[gnu::always_inline]] static inline void clampBelow(f& v)
    {
        v = __builtin_ia32_maxps512_mask(v, f{}, f{}, 0xffff, _MM_FROUND_CUR_DIRECTION);
    }
};
template <>
struct GlowLanes<8> {
    typedef float f __attribute__((vector_size(32)));
    typedef int i __attribute__((vector_size(32)));
    [[gnu::always_inline]] static inline void clampBelow(f& v) { v = __builtin_ia32_maxps256(v, f{}); }
};
template <>
struct GlowLanes<4> {
    typedef float f __attribute__((vector_size(16)));
    typedef int i __attribute__((vector_size(16)));
    [[gnu::always_inline]] static inline void clampBelow(f& v) { v = __builtin_ia32_maxps(v, f{}); }
};
#pragma GCC diagnostic pop

// The glow top + (bottom − top) × weight laid over `n` values of `v`.
template <int L>
[[gnu::always_inline]] inline void layGlowLine(const float* __restrict top, const float* __restrict bottom, float weight,
                                               float* __restrict v, int n)
{
    using V = GlowLanes<L>;
    using vf = typename V::f;
    int i = 0;
    for (; i + L <= n; i += L) {
        vf t, u, x;
        std::memcpy(&t, top + i, sizeof t);
        std::memcpy(&u, bottom + i, sizeof u);
        std::memcpy(&x, v + i, sizeof x);
        const vf g = t + (u - t) * weight;
        vf room = 1.0f - x;
        V::clampBelow(room);
        x += g * room;
        V::clampBelow(x);
        std::memcpy(v + i, &x, sizeof x);
    }
    for (; i < n; ++i)
        v[i] = laidOver(v[i], top[i] + (bottom[i] - top[i]) * weight);
}

} // namespace kiplo::kernels
