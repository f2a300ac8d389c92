// Interface sounds: the shutter click, synthesised from code and a fixed seed as 16-bit PCM WAV.

#include "Producers.h"
#include "resources/SoundNames.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kiplo::resgen {

namespace {

// Part of the fingerprint: raise it when the sound changes.
constexpr const char* kSoundCodeVersion = "sounds-1";
constexpr int kSampleRate = 48000;
constexpr double kClickSeconds = 0.09;

void appendLE(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A mono 16-bit PCM WAV file of `samples` (−1…1).
QByteArray wav(const std::vector<double>& samples)
{
    QByteArray data;
    for (double s : samples)
        appendLE(data, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767))), 2);
    QByteArray out("RIFF");
    appendLE(out, std::uint32_t(36 + data.size()), 4);
    out.append("WAVEfmt ");
    appendLE(out, 16, 4);                  // format chunk size
    appendLE(out, 1, 2);                   // PCM
    appendLE(out, 1, 2);                   // mono
    appendLE(out, kSampleRate, 4);
    appendLE(out, kSampleRate * 2, 4);     // bytes per second
    appendLE(out, 2, 2);                   // block align
    appendLE(out, 16, 2);                  // bits per sample
    out.append("data");
    appendLE(out, std::uint32_t(data.size()), 4);
    return out + data;
}

// Two quick mechanical ticks (the shutter opening and closing): bursts of noise with a fast
// decay over a short resonance, then silence.
std::vector<double> shutterClick(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int count = int(kClickSeconds * kSampleRate);
    std::vector<double> out(size_t(count), 0.0);
    const double ticks[] = {0.0, 0.045};
    for (double start : ticks) {
        for (int i = int(start * kSampleRate); i < count; ++i) {
            const double t = double(i) / kSampleRate - start;
            const double envelope = std::exp(-t / 0.004);
            const double body = std::sin(2 * std::numbers::pi * 1800 * t) * std::exp(-t / 0.008);
            out[size_t(i)] += 0.55 * envelope * noise(random) + 0.3 * body;
        }
    }
    return out;
}

class SoundProducer : public Producer {
public:
    std::string_view name() const override { return "sounds"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        const std::string file(kiplo::resources::kShutterClickSound);
        const std::uint64_t seed = seedFor(file, 0x50d);
        return {{file,
                 [seed](const std::filesystem::path& dest) {
                     const QByteArray bytes = wav(shutterClick(seed));
                     writeFile(dest, bytes.constData(), size_t(bytes.size()));
                 },
                 std::string(kSoundCodeVersion) + ":" + file}};
    }
};

} // namespace

std::unique_ptr<Producer> makeSoundProducer() { return std::make_unique<SoundProducer>(); }

} // namespace kiplo::resgen
