/*
 * Turns rows of 16-bit RGB into 8-bit BGRA in sRGB. Each pixel is made linear through a table for
 * its transfer, optionally moved from BT.2020 to BT.709 primaries, compressed at the top if HDR,
 * and encoded through a second table. The tables are built once and then only read, so the
 * parallel row ranges share them without locking.
 */
#include "media/video/ColourMapping.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kiplo::media::colour {

namespace {

// Display-referred linear light relative to SDR reference white, for a 16-bit code value.
double toLinear(Transfer t, double e)
{
    switch (t) {
    case Transfer::Hlg: {
        constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        // The two branches meet at 0.5, where both give about 1/12. A signal of 0.75 gives about
        // 0.265, which the division below turns into 1.0; full signal ends near 3.77.
        const double scene = e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
        constexpr double reference = 0.26496256; // scene light of a 75 % signal
        return scene / reference;
    }
    case Transfer::Pq: {
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                         c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(e, 1.0 / m2);
        // Near black p falls below c1, and a negative base with a fractional exponent would give
        // NaN, hence the clamp to 0. A code of 1.0 gives 10000 nits, about 49 times the 203 nit
        // reference.
        const double nits = 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
        return nits / 203.0;
    }
    case Transfer::Sdr: break;
    }
    return std::pow(e, 2.4);
}

// Keeps everything up to the knee, then rolls highlights off smoothly towards 1.
float rollOff(float x)
{
    constexpr float knee = 0.7f;
    if (x <= knee)
        return std::max(x, 0.0f);
    // Value and slope (1) both match the straight part at the knee, so no edge shows there. An
    // input of 1.0 becomes about 0.89, and larger ones approach 1.
    return knee + (1.0f - knee) * (1.0f - std::exp(-(x - knee) / (1.0f - knee)));
}

struct Tables {
    std::vector<float> linear; // 65536 code values
    std::array<uint8_t, 4096> encode{}; // sRGB code for linear 0…1 in 4096 steps

    explicit Tables(Transfer t) : linear(65536)
    {
        for (size_t i = 0; i < linear.size(); ++i)
            linear[i] = float(toLinear(t, double(i) / 65535.0));
        for (size_t i = 0; i < encode.size(); ++i) {
            const double l = double(i) / double(encode.size() - 1);
            // sRGB is a straight line near black: entries 0 to 12 use it, and the power curve
            // takes over from 13.
            const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            encode[i] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
        }
    }
};

const Tables& tablesFor(Transfer t)
{
    // The first call builds all three sets, whichever transfer it asks for; initialisation of
    // local statics is thread-safe.
    static const Tables sdr(Transfer::Sdr), hlg(Transfer::Hlg), pq(Transfer::Pq);
    return t == Transfer::Hlg ? hlg : t == Transfer::Pq ? pq : sdr;
}

} // namespace

void toSrgb(const uint16_t* src, size_t srcStrideBytes, Transfer transfer, bool bt2020Primaries,
            gpu::PixelBuffer& dst)
{
    const Tables& tables = tablesFor(transfer);
    // Linear BT.2020 to linear BT.709 (ITU-R BT.2087).
    static constexpr float k2020To709[9] = {1.6605f,  -0.5876f, -0.0728f, -0.1246f, 1.1329f,
                                            -0.0083f, -0.0182f, -0.1006f, 1.1187f};
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each row of the BT.2020 matrix sums to about 1, so greys stay grey. Saturated colours can
    // come out negative: pure green gives a red of -0.5876, which is clipped to 0 further down.
    const float* m = bt2020Primaries ? k2020To709 : kIdentity;
    const bool hdr = transfer != Transfer::Sdr;
    const int width = dst.width();
    cv::parallel_for_(cv::Range(0, dst.height()), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            // The stride is in bytes and may include padding, so the row is found through a byte
            // pointer.
            const auto* in = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                               size_t(y) * srcStrideBytes);
            uint8_t* out = dst.row(y);
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                const float r = tables.linear[in[0]], g = tables.linear[in[1]], b = tables.linear[in[2]];
                const float rgb[3] = {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b,
                                      m[6] * r + m[7] * g + m[8] * b};
                for (int c = 0; c < 3; ++c) {
                    const float l = hdr ? rollOff(rgb[c]) : std::max(rgb[c], 0.0f);
                    // `2 - c` stores red, green and blue in BGRA order. Capping at 1 keeps the
                    // index within 4095, and adding 0.5 rounds to the nearest entry: 0.5 picks
                    // entry 2048, which encodes to 188.
                    out[2 - c] = tables.encode[size_t(std::min(l, 1.0f) * 4095.0f + 0.5f)];
                }
                out[3] = 255;
            }
        }
    });
}

} // namespace kiplo::media::colour
