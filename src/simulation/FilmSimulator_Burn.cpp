#include "simulation/FilmSimulator_Burn.h"

#include "effects/KernelCall.h"
#include "platform/Log.h"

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
        k = nextBits() >> 39; // 25 bits: 0 … 2^25 − 1
    } while (k > steps);
    const float t = float(k) / float(steps);
    if (t >= 1.0f)
        return b;
    return a + (b - a) * t;
}

// ---- FilmSimulator_Burn

std::array<uint8_t, 24> FilmSimulator_Burn::Uniforms::bytes() const
{
    std::array<uint8_t, 24> out{};
    auto put = [&out](size_t offset, uint32_t bits) {
        for (size_t i = 0; i < 4; ++i)
            out[offset + i] = uint8_t(bits >> (8 * i));
    };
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

gpu::Bytes FilmSimulator_Burn::Uniforms::data() const
{
    const auto b = bytes();
    return gpu::Bytes{std::vector<uint8_t>(b.begin(), b.end())};
}

FilmSimulator_Burn::FilmSimulator_Burn()
    : random_([source = std::make_shared<ClosedRangeRandom>()](float a, float b) { return source->next(a, b); })
{
}

FilmSimulator_Burn::FilmSimulator_Burn(RandomSource random) : random_(std::move(random)) {}

int32_t FilmSimulator_Burn::patternFor(float u)
{
    if (u < 0.4f)
        return 0;
    if (u < 0.7f)
        return 3;
    if (u < 0.9f)
        return 1;
    return 2;
}

FilmSimulator_Burn::Uniforms FilmSimulator_Burn::uniforms(float r)
{
    if (cachedRadius && *cachedRadius == r && cachedUniforms)
        return *cachedUniforms;
    Uniforms u;
    u.width = random_(15, 35) * r;
    u.intensity = random_(120, 150) * r;
    u.position = random_(0, 100) * r;
    u.distortion = random_(60, 95) * r;
    u.rotation = random_(0, 360);
    u.patternType = patternFor(random_(0, 1));
    cachedRadius = r;
    cachedUniforms = u;
    return u;
}

gpu::Image FilmSimulator_Burn::apply(const gpu::Image& image, double x)
{
    log("EffectOverlay_FilmBurn radius > " + toText(x));
    if (x == 0)
        return image;
    const Uniforms u = uniforms(float(x));
    const gpu::Kernel kernel = gpu::Kernel::named("Kiplo_FilmBurn");
    if (!kernel)
        return image;
    return runKernel(kernel, image, {{"uniforms", u.data()}}, gpu::PixelFormat::RGBA16F);
}

} // namespace kiplo
