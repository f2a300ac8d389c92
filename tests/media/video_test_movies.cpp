/*
 * Makes movies whose content can still be recognised after lossy compression, and measures what
 * comes back. patternFrame draws a frame number as black and white blocks and patternNumber
 * decodes it; both rely on the same block layout, so they must change together. writeMovie sends
 * such frames and sineBlock tones through a VideoWriter, while readFirstChannel fetches the sound
 * for rms and zeroCrossings to judge. The fixture's folder exists only between SetUp and TearDown.
 */
#include "video_test_movies.h"

#include "media/video/VideoReader.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kiplo::media::testing {

namespace {

// Centre of block `bit` in an upright frame of the given size.
void blockCentre(int width, int height, int bit, int& x, int& y)
{
    // At 320 by 240 a block is 40 wide, so bit 2 is sampled at (100, 60), as far as possible from
    // the block edges that compression blurs.
    const int blockW = width / kPatternBits;
    x = bit * blockW + blockW / 2;
    y = height / 4;
}

} // namespace

gpu::PixelBuffer patternFrame(int width, int height, int number)
{
    gpu::PixelBuffer buf(width, height, gpu::PixelFormat::BGRA8);
    // The width must be at least kPatternBits, or the block width becomes zero and the division
    // below fails.
    const int blockW = width / kPatternBits;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buf.row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t v;
            if (y < height / 2) {
                // If the width is no multiple of 8, the columns left over join the last block: at
                // width 100 a block is 12 wide and x = 99 would otherwise give bit 8.
                const int bit = std::min(x / blockW, kPatternBits - 1);
                v = ((number >> bit) & 1) ? 235 : 20;
            } else {
                const int barX = (number * 7) % width;
                v = (x >= barX && x < barX + 12) ? 255 : uint8_t(40 + 150 * x / width);
            }
            row[4 * x + 0] = v;
            row[4 * x + 1] = v;
            row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
    return buf;
}

int patternNumber(const gpu::PixelBuffer& frame, int rotation)
{
    const bool quarter = rotation == 90 || rotation == 270;
    // Block positions are worked out in the upright frame and then carried over to the rotated
    // one. At 90 degrees, (20, 60) of a 320 by 240 frame is found at (179, 20).
    const int w = quarter ? frame.height() : frame.width(); // upright size
    const int h = quarter ? frame.width() : frame.height();
    int number = 0;
    for (int bit = 0; bit < kPatternBits; ++bit) {
        int x, y;
        blockCentre(w, h, bit, x, y);
        int fx = x, fy = y; // where (x, y) of the upright frame landed
        switch (rotation) {
        case 90: fx = h - 1 - y; fy = x; break;
        case 180: fx = w - 1 - x; fy = h - 1 - y; break;
        case 270: fx = y; fy = w - 1 - x; break;
        default: break;
        }
        const uint8_t* px = frame.row(fy) + 4 * fx;
        const int luma = (px[0] + px[1] + px[2]) / 3;
        // The blocks are drawn at 235 and 20, so both limits leave a wide margin for coding
        // errors. A value from 81 to 170 counts as damage and gives -1 rather than a wrong number.
        if (luma > 170)
            number |= 1 << bit;
        else if (luma > 80)
            return -1;
    }
    return number;
}

AudioSamples sineBlock(int sampleRate, int channels, int64_t offset, int frames, double hz)
{
    AudioSamples s;
    s.sampleRate = sampleRate;
    s.channels = channels;
    s.time = MediaTime(offset, sampleRate);
    s.floats.resize(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        // The phase follows from the absolute sample position, so blocks with consecutive offsets
        // join without a click that would add zero crossings.
        const float v = float(0.5 * std::sin(2 * M_PI * hz * double(offset + i) / sampleRate));
        for (int c = 0; c < channels; ++c)
            s.floats[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    return s;
}

std::vector<float> readFirstChannel(const std::string& path)
{
    AudioTrackReader audio;
    std::vector<float> pcm;
    // A movie that cannot be opened gives an empty vector instead of a failure here; callers
    // notice through the length they expect.
    if (!audio.open(path))
        return pcm;
    while (auto block = audio.read())
        for (int64_t i = 0; i < block->frameCount(); ++i)
            pcm.push_back(block->floats[size_t(i) * size_t(block->channels)]);
    return pcm;
}

double rms(const std::vector<float>& pcm, size_t from, size_t to)
{
    // Clamping lets the default end mean the whole vector. An empty range then gives 0 instead of
    // a division by zero.
    to = std::min(to, pcm.size());
    double energy = 0;
    for (size_t i = from; i < to; ++i)
        energy += double(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(energy / double(to - from)) : 0.0;
}

int zeroCrossings(const std::vector<float>& pcm)
{
    int n = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        n += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return n;
}

VideoSettings videoSettings(VideoCodec codec, int width, int height, int64_t bitRate)
{
    VideoSettings vs;
    vs.codec = codec;
    vs.width = width;
    vs.height = height;
    vs.averageBitRate = bitRate;
    return vs;
}

void writeMovie(const std::string& path, const MovieSpec& plan)
{
    VideoWriter writer(path, plan.container);
    VideoSettings vs = videoSettings(plan.codec, plan.width, plan.height, 2'000'000);
    vs.frameRate = plan.fps;
    ASSERT_TRUE(writer.setVideoSettings(vs)) << writer.error();
    if (plan.audio) {
        AudioSettings as;
        as.sampleRate = plan.sampleRate;
        as.channels = plan.channels;
        ASSERT_TRUE(writer.setAudioSettings(as)) << writer.error();
    }
    ASSERT_TRUE(writer.setTransform(TrackTransform::rotation(plan.rotationRadians)));
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    // Camera-like clock: the session starts at an arbitrary source time.
    const MediaTime origin(123456, 1000);
    writer.startSession(origin);
    // 48000 / 30 gives 1600 samples per frame. The rate should divide evenly, or the sound falls
    // slightly short of the picture.
    const int samplesPerFrame = plan.sampleRate / plan.fps;
    for (int i = 0; i < plan.frames; ++i) {
        const MediaTime t = origin + MediaTime(i, plan.fps);
        ASSERT_TRUE(writer.appendVideo(patternFrame(plan.width, plan.height, i), t)) << writer.error();
        if (plan.audio) {
            AudioSamples s = sineBlock(plan.sampleRate, plan.channels, int64_t(i) * samplesPerFrame, samplesPerFrame);
            // The offset passed to sineBlock sets only the phase; the timestamp is replaced so
            // that sound and picture share the camera-like clock.
            s.time = t;
            ASSERT_TRUE(writer.appendAudio(s)) << writer.error();
        }
    }
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    ASSERT_EQ(writer.status(), WriterStatus::Completed);
}

void VideoFolderTest::SetUp()
{
    std::random_device rd;
    // Two random numbers keep tests running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("kiplo-video-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

void VideoFolderTest::TearDown()
{
    std::error_code ec;
    // The error_code form does not throw on a file system error, so a failed clean-up cannot fail
    // the test.
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> VideoFolderTest::entries() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    // The directory iterator promises no order, so sorting makes comparisons repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kiplo::media::testing
