#pragma once
// A glow laid over pixels like a screen: v' = max(0, v + g × max(0, 1 − v)), g between two glow
// lines (floats, or half-precision floats), max(0, x) taking 0 for NaN. Compiled inside functions
// built for a vector width (the bloom's composite steps), `L` floats at a time; the 8-lane width
// reads half precision with F16C, which every processor with AVX2 has.

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace kiplo::kernels {

// One half-precision value (IEEE binary16) as a float.
inline float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16, e = (h >> 10) & 0x1fu, m = h & 0x3ffu;
    if (e == 0) {
        const float v = float(m) * 0x1p-24f; // zero or subnormal
        return sign ? -v : v;
    }
    const uint32_t bits = sign | (e == 31 ? 0x7f800000u | (m << 13) : ((e + 112) << 23) | (m << 13));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// One value: the glow g laid over v.
inline float laidOver(float v, float g)
{
    const float room = 1.0f - v;
    const float sum = v + g * (0.0f < room ? room : 0.0f);
    return 0.0f < sum ? sum : 0.0f;
}

// Lanes of L floats (and of L integers), with v = max(v, 0) in one instruction (NaN becoming 0:
// the instruction takes its second operand where either is NaN) and loads of floats or halves;
// the builtins compile in the functions built for each width (which is also where these vectors
// are passed, so no call between widths is affected).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <int L>
struct GlowLanes;
template <>
struct GlowLanes<16> {
    typedef float f __attribute__((vector_size(64)));
    typedef int i __attribute__((vector_size(64)));
    typedef short h __attribute__((vector_size(32)));
    [[gnu::always_inline]] static inline void clampBelow(f& v)
    {
        v = __builtin_ia32_maxps512_mask(v, f{}, f{}, 0xffff, _MM_FROUND_CUR_DIRECTION);
    }
    [[gnu::always_inline]] static inline void load(const float* p, f& v) { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static inline void load(const uint16_t* p, f& v)
    {
        h x;
        std::memcpy(&x, p, sizeof x);
        v = __builtin_ia32_vcvtph2ps512_mask(x, f{}, 0xffff, _MM_FROUND_CUR_DIRECTION);
    }
};
template <>
struct GlowLanes<8> {
    typedef float f __attribute__((vector_size(32)));
    typedef int i __attribute__((vector_size(32)));
    typedef short h __attribute__((vector_size(16)));
    [[gnu::always_inline]] static inline void clampBelow(f& v) { v = __builtin_ia32_maxps256(v, f{}); }
    [[gnu::always_inline]] static inline void load(const float* p, f& v) { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static inline void load(const uint16_t* p, f& v)
    {
        h x;
        std::memcpy(&x, p, sizeof x);
        v = __builtin_ia32_vcvtph2ps256(x);
    }
};
template <>
struct GlowLanes<4> {
    typedef float f __attribute__((vector_size(16)));
    typedef int i __attribute__((vector_size(16)));
    [[gnu::always_inline]] static inline void clampBelow(f& v) { v = __builtin_ia32_maxps(v, f{}); }
    [[gnu::always_inline]] static inline void load(const float* p, f& v) { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static inline void load(const uint16_t* p, f& v)
    {
        v = f{halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3])};
    }
};

inline float glowValue(float g) { return g; }
inline float glowValue(uint16_t g) { return halfToFloat(g); }

// The glow top + (bottom − top) × weight laid over `n` values of `v`; the glow lines `T` floats or
// half-precision floats (uint16_t).
template <int L, class T>
[[gnu::always_inline]] inline void layGlowLine(const T* __restrict top, const T* __restrict bottom, float weight,
                                               float* __restrict v, int n)
{
    using V = GlowLanes<L>;
    using vf = typename V::f;
    int i = 0;
    for (; i + L <= n; i += L) {
        vf t, u, x;
        V::load(top + i, t);
        V::load(bottom + i, u);
        std::memcpy(&x, v + i, sizeof x);
        const vf g = t + (u - t) * weight;
        vf room = 1.0f - x;
        V::clampBelow(room);
        x += g * room;
        V::clampBelow(x);
        std::memcpy(v + i, &x, sizeof x);
    }
    for (; i < n; ++i) {
        const float t = glowValue(top[i]);
        v[i] = laidOver(v[i], t + (glowValue(bottom[i]) - t) * weight);
    }
}
#pragma GCC diagnostic pop

} // namespace kiplo::kernels
