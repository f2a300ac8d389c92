#pragma once
// Test movies: frames that carry their own number as big black/white blocks, a sine tone,
// and a scratch folder per test.

#include "media/video/VideoWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kiplo::media {
inline void PrintTo(const MediaTime& t, std::ostream* os)
{
    *os << t.toString();
}
} // namespace kiplo::media

namespace kiplo::media::testing {

constexpr int kPatternBits = 8; // frame numbers 0…255

// A BGRA frame: the top half holds the bits of `number` as 8 blocks (white = 1), the bottom
// half a grey ramp with a bar that moves with the frame number.
gpu::PixelBuffer patternFrame(int width, int height, int number);
// Reads the number back; `rotation` is the clockwise rotation the frame underwent.
// -1 when a block is neither clearly black nor clearly white.
int patternNumber(const gpu::PixelBuffer& frame, int rotation = 0);

VideoSettings videoSettings(VideoCodec codec, int width, int height, int64_t bitRate = 0);

// Interleaved float sine, `frames` sample frames starting at sample frame `offset`.
AudioSamples sineBlock(int sampleRate, int channels, int64_t offset, int frames, double hz = 440.0);

// The first channel of a movie's audio track as the reader gives it (empty without audio).
std::vector<float> readFirstChannel(const std::string& path);
// Root mean square of `pcm` between two sample indices (clamped), and sign changes over all.
double rms(const std::vector<float>& pcm, size_t from = 0, size_t to = SIZE_MAX);
int zeroCrossings(const std::vector<float>& pcm);

struct MovieSpec {
    ContainerType container = ContainerType::QuickTimeMovie;
    VideoCodec codec = VideoCodec::Hevc;
    int width = 320;
    int height = 240;
    int frames = 60;
    int fps = 30;
    double rotationRadians = 0;
    bool audio = true;
    int sampleRate = 48000;
    int channels = 2;
};

// Writes a movie with the pattern frames (and the tone); fails the test on any error.
void writeMovie(const std::string& path, const MovieSpec& plan = {});

// A fresh folder for one test, removed afterwards.
class VideoFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // Names of all entries in the folder (hidden ones too), sorted.
    std::vector<std::string> entries() const;

    std::filesystem::path dir_;
};

} // namespace kiplo::media::testing
