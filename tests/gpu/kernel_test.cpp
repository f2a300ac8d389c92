#include "gpu_test_support.h"

#include "gpu/Device.h"
#include "gpu/Filters.h"
#include "gpu/Half.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <sched.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

std::atomic<long> pixelsCounted{0};
std::atomic<double> rowsMean{-1.0}; // the last "Test_AddSampledMean" preparation's mean red from rows, or -1

// Test kernels: "Test_AddGain" adds "gain" to RGB (a pixel kernel); "Test_Pick" writes the
// second input sampled at the same relative place, times "scale" (an image kernel).
void registerTestKernels()
{
    static const bool done = [] {
        KernelInfo add;
        add.name = "Test_AddGain";
        add.params = {{"gain", ParamType::Float, ParamValue(0.0f), {ParamType::Double}},
                      {"offsetX", ParamType::Int64, ParamValue(int64_t(0)), {}}};
        KernelRegistry::addPixelKernel(add, [](const KernelParams& p, int, int) -> PixelRowFn {
            const float g = p.float32("gain");
            return [g](int, int, int n, float* px) {
                for (int i = 0; i < n; ++i, px += 4) {
                    px[0] += g;
                    px[1] += g;
                    px[2] += g;
                }
            };
        });

        KernelInfo pick;
        pick.name = "Test_Pick";
        pick.inputCount = 2;
        pick.params = {{"scale", ParamType::Float, ParamValue(1.0f), {}},
                       {"uniforms", ParamType::Bytes, ParamValue(Bytes{}), {}}};
        KernelRegistry::addImageKernel(
            pick, ImageKernelFn{
                      [](const KernelParams& p, const std::vector<FloatImage>&, int, int) {
                          // Rejects a uniform block of the wrong size.
                          const Bytes& b = p.bytes("uniforms");
                          return b.data.empty() || b.data.size() == 8;
                      },
                      [](const KernelParams& p, const std::vector<FloatImage>& in, const FloatImageOut& out, int y0,
                         int y1) {
                          const float k = p.float32("scale");
                          for (int y = y0; y < y1; ++y)
                              for (int x = 0; x < out.width; ++x) {
                                  float s[4];
                                  in[1].sample((x + 0.5f) * in[1].width / out.width,
                                               (y + 0.5f) * in[1].height / out.height, s);
                                  float* o = out.row(y) + x * 4;
                                  for (int c = 0; c < 3; ++c)
                                      o[c] = s[c] * k;
                                  o[3] = 1;
                              }
                      }});
        // "Test_Mean": every pixel becomes the input's mean red, computed once in the setup;
        // a negative "scale" makes the setup refuse the call.
        KernelInfo mean;
        mean.name = "Test_Mean";
        mean.params = {{"scale", ParamType::Float, ParamValue(1.0f), {}}};
        ImageKernelFn meanFn;
        meanFn.setup = [](const KernelParams& p, const std::vector<FloatImage>& in, int, int) -> ImageRowsFn {
            if (p.float32("scale") < 0)
                return {};
            auto total = std::make_shared<double>(0.0);
            for (int y = 0; y < in[0].height; ++y)
                for (int x = 0; x < in[0].width; ++x)
                    *total += in[0].row(y)[x * 4];
            const float m = float(*total / (in[0].width * in[0].height)) * p.float32("scale");
            return [m](const FloatImageOut& out, int y0, int y1) {
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < out.width; ++x) {
                        float* o = out.row(y) + x * 4;
                        o[0] = o[1] = o[2] = m;
                        o[3] = 1;
                    }
            };
        };
        KernelRegistry::addImageKernel(mean, meanFn);
        // "Test_AddMean" (streamed): every pixel plus the input's mean red, the mean taken in a
        // first pass that reads the input row by row; "scale" < 0 refuses the call.
        KernelInfo addMean;
        addMean.name = "Test_AddMean";
        addMean.params = {{"scale", ParamType::Float, ParamValue(1.0f), {}}};
        ImageKernelFn addMeanFn;
        addMeanFn.stream = [](const KernelParams& p, const std::vector<RowSource>& in, int, int) -> OutputRowsFn {
            if (p.float32("scale") < 0)
                return {};
            const RowSource src = in[0];
            std::vector<float> row(size_t(src.width) * 4);
            double total = 0;
            for (int y = 0; y < src.height; ++y) {
                src.read(y, 0, src.width, row.data());
                for (int x = 0; x < src.width; ++x)
                    total += row[size_t(x) * 4];
            }
            const float m = float(total / (src.width * src.height)) * p.float32("scale");
            return [src, m](int y, int x0, int n, float* out) {
                src.read(y, x0, n, out);
                for (int i = 0; i < n; ++i)
                    out[i * 4] += m;
            };
        };
        KernelRegistry::addImageKernel(addMean, addMeanFn);
        // "Test_AddSampledMean" (prepared): red plus the mean red of its input, read pixel by pixel
        // before any output row (and row by row into `rowsMean` where the input offers its rows);
        // "scale" < 0 refuses the call.
        KernelInfo sampledMean;
        sampledMean.name = "Test_AddSampledMean";
        sampledMean.params = {{"scale", ParamType::Float, ParamValue(1.0f), {}}};
        KernelRegistry::addPreparedPixelKernel(
            sampledMean, [](const KernelParams& p, const InputSamples& in, int width, int height) -> PixelKernelForms {
                if (p.float32("scale") < 0 || in.width != width || in.height != height)
                    return {};
                double total = 0;
                std::vector<int32_t> xs, ys;
                float lines[4][256];
                const PlanarPixels px{{lines[0], lines[1], lines[2], lines[3]}};
                for (int y = 0; y < height; ++y)
                    for (int x0 = 0; x0 < width; x0 += 256) {
                        const int n = std::min(256, width - x0);
                        xs.assign(size_t(n), 0);
                        ys.assign(size_t(n), y);
                        for (int i = 0; i < n; ++i)
                            xs[size_t(i)] = x0 + i;
                        in.gather(xs.data(), ys.data(), n, px);
                        for (int i = 0; i < n; ++i)
                            total += lines[0][i];
                    }
                double rowsTotal = 0;
                std::vector<float> row(size_t(width) * 4);
                for (int y = 0; in.rows && y < height; ++y) {
                    in.rows(y, 0, width, row.data());
                    for (int x = 0; x < width; ++x)
                        rowsTotal += row[size_t(x) * 4];
                }
                rowsMean = in.rows ? rowsTotal / (double(width) * height) : -1.0;
                const float m = float(total / (double(width) * height)) * p.float32("scale");
                PixelKernelForms forms;
                forms.rows = [m](int, int, int n, float* rgba) {
                    for (int i = 0; i < n; ++i)
                        rgba[i * 4] += m;
                };
                forms.planar = [m](int, int, int n, const PlanarPixels& q) {
                    for (int i = 0; i < n; ++i)
                        q.c[0][i] += m;
                };
                return forms;
            });
        // "Test_Ramp": red plus 0.001 × x, a pixel kernel that looks where a pixel lies.
        KernelInfo ramp;
        ramp.name = "Test_Ramp";
        KernelRegistry::addPixelKernel(ramp, [](const KernelParams&, int, int) -> PixelRowFn {
            return [](int, int x0, int n, float* px) {
                for (int i = 0; i < n; ++i)
                    px[i * 4] += 0.001f * float(x0 + i);
            };
        });
        // "Test_Count": a pixel kernel that counts the pixels it transforms.
        KernelInfo count;
        count.name = "Test_Count";
        KernelRegistry::addPixelKernel(count, [](const KernelParams&, int, int) -> PixelRowFn {
            return [](int, int, int n, float*) { pixelsCounted += n; };
        });
        KernelRegistry::addPassThrough("Test_Stub");
        return true;
    }();
    (void)done;
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestKernels(); }
    Image grey = Image::solid({0.5f, 0.5f, 0.5f, 1}, {4, 3});
};

} // namespace

TEST_F(KernelTest, UnknownNamesGiveNoKernel)
{
    for (const char* name : {"", "NoSuchKernel", "test_addgain", "Test_AddGain "}) {
        const Kernel k = Kernel::named(name);
        EXPECT_TRUE(k.isNull()) << name;
        EXPECT_TRUE(k.apply(grey).isEmpty());
    }
    EXPECT_FALSE(Kernel::named("Test_AddGain").isNull());
}

TEST_F(KernelTest, ParametersOfTheWrongTypeYieldNothing)
{
    const Kernel k = Kernel::named("Test_AddGain");
    struct Case {
        const char* name;
        Params params;
        bool works;
        float expected;
    };
    const std::vector<Case> cases = {
        {"declared type", {{"gain", 0.25f}}, true, 0.75f},
        {"accepted and converted", {{"gain", 0.25}}, true, 0.75f},
        {"missing takes the default", {}, true, 0.5f},
        {"integer not accepted", {{"gain", int64_t(1)}}, false, 0},
        {"bool not accepted", {{"gain", true}}, false, 0},
        {"vector not accepted", {{"gain", FloatVector{0.1f}}}, false, 0},
        {"unsigned for signed", {{"offsetX", uint64_t(3)}}, false, 0},
        {"unknown extra ignored", {{"gain", 0.25f}, {"other", Bytes{}}}, true, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image out = k.apply(grey, c.params);
        ASSERT_EQ(!out.isEmpty(), c.works);
        if (c.works) {
            EXPECT_NEAR(renderF(out)[0][0], c.expected, 1e-6);
        }
    }
}

TEST_F(KernelTest, OutputFormats)
{
    const Kernel k = Kernel::named("Test_AddGain");
    const Params p{{"gain", 0.7f}};
    EXPECT_NEAR(renderF(k.apply(grey, p))[0][0], 1.2f, 1e-6);                          // float keeps > 1
    EXPECT_FLOAT_EQ(renderF(k.apply(grey, p, PixelFormat::BGRA8))[0][0], 1.0f);         // 8-bit clamps
    EXPECT_FLOAT_EQ(renderF(k.apply(grey, {{"gain", -0.6f}}, PixelFormat::BGRA8))[0][0], 0.0f);
    EXPECT_FLOAT_EQ(renderF(k.apply(grey, {{"gain", 0.1f}}, PixelFormat::BGRA8))[0][0], 153.0f / 255.0f);
    const float half = renderF(k.apply(grey, {{"gain", 0.0001f}}, PixelFormat::RGBA16F))[0][0];
    EXPECT_FLOAT_EQ(half, float(cv::float16_t(0.5001f)));
    EXPECT_TRUE(k.apply(grey, p, PixelFormat::Gray8).isEmpty());
}

TEST_F(KernelTest, ImageKernelsTakeTheFirstInputsSize)
{
    const Kernel k = Kernel::named("Test_Pick");
    const Image small = imageOf({{0.2f, 0.4f, 0.6f, 1}, {0.8f, 0.8f, 0.8f, 1}}, 2, 1);
    const Image out = k.apply({grey, small}, {{"scale", 0.5f}});
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.size(), grey.size());
    const auto px = renderF(out);
    ASSERT_EQ(px.size(), 12u);
    EXPECT_NEAR(px[0][0], 0.1f, 1e-6);   // left half samples the first pixel
    EXPECT_NEAR(px[3][0], 0.4f, 1e-6);   // right half the second
    // Narrow output formats: 8 bits clamp, half floats round.
    const auto px8 = renderF(k.apply({grey, small}, {{"scale", 2.0f}}, PixelFormat::BGRA8));
    EXPECT_FLOAT_EQ(px8[3][0], 1.0f);
    EXPECT_FLOAT_EQ(px8[0][0], 102.0f / 255.0f);
    const auto px16 = renderF(k.apply({grey, small}, {{"scale", 0.3f}}, PixelFormat::RGBA16F));
    EXPECT_FLOAT_EQ(px16[0][0], float(cv::float16_t(0.06f)));
    // Too few inputs, or an empty one.
    EXPECT_TRUE(k.apply({grey}).isEmpty());
    EXPECT_TRUE(k.apply({grey, Image()}).isEmpty());
    // A kernel that rejects its parameters at run time fails the render.
    const Image bad = k.apply({grey, small}, {{"uniforms", Bytes{{1, 2, 3}}}});
    std::string error;
    EXPECT_TRUE(context()->render(bad, PixelFormat::RGBA8, AlphaType::AlphaIsOne, &error).isNull());
    EXPECT_NE(error.find("Test_Pick"), std::string::npos);
}

TEST_F(KernelTest, SetupComputesWholeImageDataOnce)
{
    const Image px = imageOf({{0.2f, 0, 0, 1}, {0.6f, 0, 0, 1}}, 2, 1);
    const auto out = renderF(Kernel::named("Test_Mean").apply(px, {{"scale", 0.5f}}));
    EXPECT_NEAR(out[0][0], 0.2f, 1e-6);
    EXPECT_NEAR(out[1][2], 0.2f, 1e-6);
    EXPECT_TRUE(context()->render(Kernel::named("Test_Mean").apply(px, {{"scale", -1.0f}})).isNull());
}

TEST_F(KernelTest, StreamedKernelsReadTheirInputRowsAndComputeOutputRowsWhenRead)
{
    const Image px = imageOf({{0.2f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.1f, 0.3f, 0, 1}, {0.3f, 0, 0, 1}}, 2, 2);
    // The input is a lazily computed chain: the first pass and the output rows each read it, and
    // nothing of it is stored.
    pixelsCounted = 0;
    const Image chain = Kernel::named("Test_Count").apply(px);
    const auto out = renderF(Kernel::named("Test_AddMean").apply(chain, {{"scale", 0.5f}}));
    EXPECT_NEAR(out[0][0], 0.2f + 0.15f, 1e-6);
    EXPECT_NEAR(out[2][1], 0.3f, 1e-6);
    EXPECT_EQ(pixelsCounted.load(), 8);
    // Other formats are rounded as the rows are read.
    const auto half = renderF(Kernel::named("Test_AddMean").apply(px, {{"scale", 1.0f}}, PixelFormat::RGBA16F));
    EXPECT_EQ(half[0][0], float(cv::float16_t(0.2f + 0.3f)));
    EXPECT_TRUE(context()->render(Kernel::named("Test_AddMean").apply(px, {{"scale", -1.0f}})).isNull());
}

TEST_F(KernelTest, PreparedKernelsReadTheirWholeInputFirstAndRunInTheRowPass)
{
    constexpr int w = 300, h = 7;
    const Image stored = Image::fromBuffer(pattern(w, h), true);
    const Image floats = imageOf(pixelsF(context()->render(stored, PixelFormat::RGBA32F)), w, h);
    const Kernel mean = Kernel::named("Test_AddSampledMean");
    struct Case {
        const char* name;
        Image input;
        bool storedFirst;
    };
    // Pixels are gathered through the steps below where they do the same anywhere; below a step
    // that looks where a pixel lies, or over a computed input, the input is stored first (halves)
    // and offers its rows.
    const Case cases[] = {
        {"stored bytes through colour steps", saturation(exposure(stored, 0.5f), 1.2f), false},
        {"floats", floats, false},
        {"below a step that looks where a pixel lies", Kernel::named("Test_Ramp").apply(stored), true},
        {"over a computed input", Kernel::named("Test_AddMean").apply(stored, {{"scale", 0.25f}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = renderF(c.input);
        double total = 0;
        for (const RgbaF& p : in)
            total += p[0];
        const float m = float(total / in.size()) * 0.5f;
        const Image out = exposure(mean.apply(c.input, {{"scale", 0.5f}}), 0.25f);
        rowsMean = -1;
        const auto got = renderF(out);
        ASSERT_EQ(got.size(), in.size());
        if (c.storedFirst)
            EXPECT_NEAR(rowsMean * 0.5, m, 1e-3);
        else
            EXPECT_EQ(rowsMean, -1.0);
        for (size_t i = 0; i < in.size(); i += 37) {
            EXPECT_NEAR(got[i][0], (in[i][0] + m) * std::exp2(0.25f), 2e-3f) << i;
            float green = in[i][1];
            if (c.storedFirst)
                roundToHalves(&green, 1);
            EXPECT_NEAR(got[i][1], green * std::exp2(0.25f), 1e-5f) << i;
        }
        // The 8-bit render runs the same chain.
        const auto bytes = render8(out);
        for (size_t i = 0; i < in.size(); i += 37)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(bytes[i][size_t(k)], std::clamp(got[i][size_t(k)], 0.0f, 1.0f) * 255.0f, 0.51f) << i;
    }
    // Over stored bytes the chain with the prepared step still gives its 8-bit rows from the bytes.
    const size_t before = context()->stats().byteRenders;
    render8(mean.apply(saturation(stored, 1.2f), {{"scale", 0.5f}}));
    EXPECT_EQ(context()->stats().byteRenders, before + 1);
    // A refused preparation fails the render.
    std::string error;
    EXPECT_TRUE(context()->render(mean.apply(stored, {{"scale", -1.0f}}), PixelFormat::RGBA8, AlphaType::AlphaIsOne, &error)
                    .isNull());
    EXPECT_NE(error.find("Test_AddSampledMean"), std::string::npos);
}

TEST(RowPoolTest, FollowsTheProcessorsTheProcessMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableProcessors(), CPU_COUNT(&all));
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one processor";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(usableProcessors(), 2);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(RenderPoolTest, KeepsWhatTheRendersInUseNeedAtOnce)
{
    // Three 300 MB blocks at once (more than the pool's floor of 768 MB): once returned, all three
    // are kept and the same blocks come back for the next render of those sizes. (Untouched, the
    // blocks cost no memory.)
    detail::trimPool();
    const size_t floats = size_t(300) << 18;
    std::vector<const float*> first;
    {
        std::vector<std::shared_ptr<float>> blocks;
        for (int i = 0; i < 3; ++i) {
            blocks.push_back(renderScratch(floats));
            first.push_back(blocks.back().get());
        }
        EXPECT_GE(detail::poolWorkingSet(), size_t(900) << 20);
    }
    // Renders of earlier tests may still hand small blocks back meanwhile: the figures are
    // compared by the large blocks only.
    const size_t kept = detail::pooledBytes();
    EXPECT_GE(kept, size_t(900) << 20);
    std::vector<std::shared_ptr<float>> again;
    for (int i = 0; i < 3; ++i)
        again.push_back(renderScratch(floats));
    for (const auto& b : again)
        EXPECT_NE(std::find(first.begin(), first.end(), b.get()), first.end());
    EXPECT_LT(detail::pooledBytes(), kept - (size_t(850) << 20));
    again.clear();
    detail::trimPool();
    EXPECT_LT(detail::pooledBytes(), size_t(300) << 20);
}

TEST(RenderPoolTest, ACapturesBlocksGoWhenOnlySmallerRendersFollow)
{
    // Two 40 MB blocks at once (a capture): a capture a minute and a half later finds the same
    // blocks; smaller renders every few seconds afterwards (a preview) keep the pool busy, yet
    // the capture's blocks go once no render has needed them for a few minutes.
    detail::trimPool();
    const size_t big = size_t(40) << 18, small = size_t(2) << 18; // floats: 40 MB, 2 MB
    std::vector<const float*> first;
    {
        std::vector<std::shared_ptr<float>> blocks{renderScratch(big), renderScratch(big)};
        first = {blocks[0].get(), blocks[1].get()};
    }
    detail::passPoolTime(90);
    {
        std::vector<std::shared_ptr<float>> blocks{renderScratch(big), renderScratch(big)};
        for (const auto& b : blocks)
            EXPECT_NE(std::find(first.begin(), first.end(), b.get()), first.end());
    }
    for (int t = 0; t < 300; t += 5) {
        detail::passPoolTime(5);
        renderScratch(small);
    }
    EXPECT_LT(detail::pooledBytes(), size_t(40) << 20);
    detail::trimPool();
}

TEST(RenderPoolTest, ABlockReturnedServesTheNextRequestOfItsSize)
{
    // Sizes just under and over whole huge pages: a block rounded up for one request must come
    // back for the same request (a 1200 × 900 single-channel float plane is 4.32 MB, kept as 6 MB).
    for (const size_t bytes : {size_t(1536) << 10, size_t(4320000), size_t(6) << 20, size_t(17280000), size_t(33) << 20}) {
        SCOPED_TRACE(bytes);
        detail::trimPool();
        const float* first = nullptr;
        {
            const auto block = renderScratch(bytes / sizeof(float));
            first = block.get();
        }
        EXPECT_GE(detail::pooledBytes(), bytes);
        const auto again = renderScratch(bytes / sizeof(float));
        EXPECT_EQ(again.get(), first);
    }
    detail::trimPool();
}

TEST_F(KernelTest, PassThroughStubsReturnTheirInput)
{
    const Image out = Kernel::named("Test_Stub").apply(grey);
    EXPECT_EQ(out.identity(), grey.identity());
}

TEST_F(KernelTest, InputsArriveStraightAndOutputIsStraight)
{
    // A premultiplied input (0.25 of 0.5 alpha = straight 0.5) reaches the kernel straight.
    const Image pre = imageOf({{0.25f, 0.25f, 0.25f, 0.5f}}, 1, 1, AlphaType::Premultiplied);
    const Image out = Kernel::named("Test_AddGain").apply(pre, {{"gain", 0.1f}});
    EXPECT_EQ(out.alphaType(), AlphaType::Unpremultiplied);
    EXPECT_NEAR(renderF(out)[0][0], 0.6f, 1e-6);
}

TEST(BytesTest, LittleEndianReads)
{
    const Bytes b = Bytes::of(std::vector<float>{0.9f, 2.0f, 1.0f, 0.5f});
    ASSERT_EQ(b.data.size(), 16u);
    EXPECT_FLOAT_EQ(*b.floatAt(0), 0.9f);
    EXPECT_FLOAT_EQ(*b.floatAt(12), 0.5f);
    EXPECT_FALSE(b.floatAt(13).has_value());
    EXPECT_FALSE(b.floatAt(size_t(-2)).has_value());
    const Bytes raw{{0x01, 0x02, 0x00, 0x00}};
    EXPECT_EQ(*raw.int32At(0), 0x0201);
}

namespace {

void registerRawTestKernel()
{
    static const bool done = [] {
        // Writes x + y × 10 into the red channel of texture 0 (BGRA8) times buffer 0's byte,
        // and counts invocations in buffer 1 (uint32).
        Device::registerRawKernel(
            "Test_RawFill",
            [](RawBindings& b, int gw, int, int y0, int y1) {
                PixelBuffer& t = b.textures[0].buffer();
                const uint8_t k = b.buffers[0].data()[0];
                auto* counter = reinterpret_cast<std::atomic<uint32_t>*>(b.buffers[1].data());
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < gw; ++x) {
                        t.row(y)[x * 4 + 2] = uint8_t((x + y * 10) * k);
                        counter->fetch_add(1, std::memory_order_relaxed);
                    }
            },
            [](const RawBindings& b, int gw, int gh) {
                return b.textures.size() == 1 && b.buffers.size() == 2 && b.buffers[1].size() >= 4 &&
                       b.textures[0].width() >= gw && b.textures[0].height() >= gh &&
                       b.textures[0].format() == PixelFormat::BGRA8;
            });
        return true;
    }();
    (void)done;
}

} // namespace

TEST(DeviceTest, OneSharedDeviceCachesPipelinesByName)
{
    registerRawTestKernel();
    Device& d = Device::shared();
    EXPECT_EQ(&d, &Device::shared());
    EXPECT_EQ(d.pipeline("NoSuchRawKernel"), nullptr);
    auto p1 = d.pipeline("Test_RawFill");
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(d.hasCachedPipeline("Test_RawFill"));
    EXPECT_EQ(d.pipeline("Test_RawFill"), p1);

    // Many threads asking at once all get the same pipeline.
    std::vector<std::thread> threads;
    std::vector<const ComputePipeline*> got(8);
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = d.pipeline("Test_RawFill").get(); });
    for (auto& t : threads)
        t.join();
    for (auto* g : got)
        EXPECT_EQ(g, p1.get());
}

TEST(DeviceTest, RawKernelsWriteIntoWrappedBuffersWithoutCopying)
{
    registerRawTestKernel();
    PixelBuffer frame(12, 9, PixelFormat::BGRA8);
    Texture tex = Texture::wrap(frame);
    EXPECT_TRUE(tex.buffer().sharesMemoryWith(frame));
    RawBindings b;
    b.textures = {tex};
    const uint8_t two = 2;
    b.buffers = {DeviceBuffer::of(&two, 1), DeviceBuffer(4)};
    auto p = Device::shared().pipeline("Test_RawFill");
    ASSERT_TRUE(p->dispatch(b, 12, 9));
    EXPECT_EQ(frame.row(3)[5 * 4 + 2], (5 + 30) * 2);
    uint32_t count;
    std::memcpy(&count, b.buffers[1].data(), 4);
    EXPECT_EQ(count, 12u * 9u);
    // Bindings the kernel rejects: nothing runs.
    RawBindings wrong;
    wrong.textures = {Device::shared().makeTexture(4, 4, PixelFormat::RGBA32F)};
    wrong.buffers = {DeviceBuffer(1), DeviceBuffer(4)};
    EXPECT_FALSE(p->dispatch(wrong, 4, 4));
    EXPECT_FALSE(p->dispatch(b, 0, 4));
}

TEST(DeviceTest, TexturesAndPools)
{
    Device& d = Device::shared();
    EXPECT_TRUE(d.makeTexture(0, 5, PixelFormat::BGRA8).isNull());
    const Texture t = d.makeTexture(5, 4, PixelFormat::RGBA32F);
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.format(), PixelFormat::RGBA32F);
    auto pool = d.makePool(8, 8, PixelFormat::BGRA8, 2);
    ASSERT_NE(pool, nullptr);
    PixelBuffer a = pool->acquire(), b = pool->acquire();
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(pool->acquire().isNull());
    a = PixelBuffer();
    EXPECT_FALSE(pool->acquire().isNull());
}

TEST(DeviceTest, TextureBlurs)
{
    Device& d = Device::shared();
    Texture src = d.makeTexture(9, 7, PixelFormat::BGRA8);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 4; ++c)
                src.buffer().row(y)[x * 4 + c] = 100;
    src.buffer().row(3)[4 * 4] = 255; // one salt pixel in blue
    Texture dst = d.makeTexture(9, 7, PixelFormat::BGRA8);

    struct Case {
        const char* name;
        TextureBlur blur;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"gaussian", {TextureBlurKind::Gaussian, 2.0f}, true},
        {"gaussian sigma 0", {TextureBlurKind::Gaussian, 0.0f}, false},
        {"box 5 × 3", {TextureBlurKind::Box, 0, 5, 3}, true},
        {"box even width", {TextureBlurKind::Box, 0, 4, 3}, false},
        {"tent 3 × 3", {TextureBlurKind::Tent, 0, 3, 3}, true},
        {"tent zero", {TextureBlurKind::Tent, 0, 0, 3}, false},
        {"median 3", {TextureBlurKind::Median, 0, 0, 0, 3}, true},
        {"median even", {TextureBlurKind::Median, 0, 0, 0, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.blur.isValid(), c.valid);
        EXPECT_EQ(blurTexture(src, dst, c.blur), c.valid);
        if (c.valid) {
            // Flat areas stay flat; the salt pixel spreads or vanishes.
            EXPECT_EQ(dst.buffer().row(0)[0], 100);
            EXPECT_LT(dst.buffer().row(3)[4 * 4], 255);
        }
    }
    // The median removes the salt entirely.
    ASSERT_TRUE(blurTexture(src, dst, {TextureBlurKind::Median, 0, 0, 0, 3}));
    EXPECT_EQ(dst.buffer().row(3)[4 * 4], 100);
    // Mismatched textures are refused; blurring in place works.
    Texture other = d.makeTexture(8, 7, PixelFormat::BGRA8);
    EXPECT_FALSE(blurTexture(src, other, {TextureBlurKind::Gaussian, 1.0f}));
    Texture gray = d.makeTexture(9, 7, PixelFormat::Gray8);
    EXPECT_FALSE(blurTexture(gray, gray, {TextureBlurKind::Gaussian, 1.0f}));
    EXPECT_TRUE(blurTexture(src, dst, {TextureBlurKind::Gaussian, 1e9f}));
    EXPECT_TRUE(blurTexture(src, dst, {TextureBlurKind::Median, 0, 0, 0, 100001}));
    EXPECT_TRUE(blurTexture(src, src, {TextureBlurKind::Box, 0, 3, 3}));
    EXPECT_LT(src.buffer().row(3)[4 * 4], 255);
}
