// The bloom composite against reference renders made when it was a whole-image step (its input
// copied in full, its output stored): now that it runs inside the row pass, every strength still
// renders the same pixels within one 8-bit level. KIPLO_UPDATE_FIXTURES=1 rewrites the references
// (only for a deliberate change of the look).

#include "kernels_test_support.h"

#include "TestSupport.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

using namespace kiplo;
using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

// Lamps of several sizes over a dark-to-light gradient, the bottom rows half transparent, and a
// colour chain in front so that the bloom reads a lazily computed input.
Image bloomInput(int w, int h)
{
    const Image base = makeImage(w, h, [w, h](int x, int y) {
        const float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
        float lamp = 0;
        for (const auto& [cx, cy, r] : {std::tuple{0.2f, 0.3f, 0.03f}, std::tuple{0.65f, 0.45f, 0.08f},
                                        std::tuple{0.85f, 0.8f, 0.015f}}) {
            const float dx = (u - cx) / r, dy = (v - cy) / r * float(h) / float(w);
            lamp = std::max(lamp, std::exp(-(dx * dx + dy * dy)));
        }
        const float a = y > h - 6 ? 0.5f : 1.0f;
        return Rgba4{std::min(1.2f, 0.1f + 0.5f * u + lamp), std::min(1.2f, 0.15f + 0.4f * v + lamp),
                     std::min(1.2f, 0.3f * (1 - u) + lamp), a};
    });
    return exposure(saturation(base, 1.1f), 0.1f);
}

Image bloom(const Image& in, float s)
{
    return Kernel::named("bloomeffect_composite")
        .apply(in, {{"uniforms", Bytes::of(std::vector<float>{0.9f - 0.1f * s, 2 * s, 1.0f, s})}}, PixelFormat::RGBA16F);
}

} // namespace

TEST(BloomReference, RendersItsReferencePixelsAtEveryStrength)
{
    const bool update = qEnvironmentVariableIsSet("KIPLO_UPDATE_FIXTURES");
    // Sizes with a glow reduced by 1 (small) and by several pixels, and an uneven last block.
    for (const auto& [w, h] : {std::pair{60, 40}, std::pair{301, 203}}) {
        for (const float s : {0.3f, 1.0f, -1.0f}) {
            const std::string name = "bloom_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                     (s < 0 ? "minus" : "") + std::to_string(int(std::lround(std::fabs(s) * 10))) + ".png";
            SCOPED_TRACE(name);
            const Pixels out = render(bloom(bloomInput(w, h), s));
            ASSERT_EQ(out.width, w);
            const QString path = sourcePath(QStringLiteral("tests/kernels/fixtures/") + QString::fromStdString(name));
            // Straight RGBA, 16 bits; values above 1 are kept by storing v / 2.
            if (update) {
                QImage sheet(w, h, QImage::Format_RGBA64);
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<QRgba64*>(sheet.scanLine(y));
                    for (int x = 0; x < w; ++x) {
                        auto level = [&](int c) {
                            return quint16(std::lround(std::clamp(out(x, y, c) / 2, 0.0f, 1.0f) * 65535.0f));
                        };
                        row[x] = QRgba64::fromRgba64(level(0), level(1), level(2), level(3));
                    }
                }
                QDir().mkpath(QFileInfo(path).path());
                ASSERT_TRUE(sheet.save(path, "PNG"));
                continue;
            }
            const QImage reference = QImage(path).convertToFormat(QImage::Format_RGBA64);
            ASSERT_EQ(reference.width(), w) << path.toStdString();
            float worst = 0;
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const QRgba64*>(reference.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const float ref[4] = {row[x].red() / 65535.0f * 2, row[x].green() / 65535.0f * 2,
                                          row[x].blue() / 65535.0f * 2, row[x].alpha() / 65535.0f * 2};
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::fabs(std::clamp(out(x, y, c), 0.0f, 2.0f) - ref[c]));
                }
            }
            EXPECT_LE(worst, 1.0f / 255);
        }
    }
}

TEST(ImageKernels, EveryKernelWritesEveryPixelOfItsOutput)
{
    // Outputs are not cleared before a kernel writes them: with the memory filled with NaN first,
    // a pixel any kernel leaves out would show.
    detail::setOutputPoisoned(true);
    const Image a = makeImage(37, 23, [](int x, int y) {
        return Rgba4{0.1f + 0.02f * float(x), 0.2f + 0.03f * float(y), 0.5f, (x + y) % 5 == 0 ? 0.5f : 1.0f};
    });
    const Image b = makeImage(37, 23, [](int x, int y) { return Rgba4{0.9f - 0.02f * float(x), 0.4f, 0.03f * float(y), 1}; });
    int rendered = 0;
    for (const std::string& name : KernelRegistry::names()) {
        const Kernel k = Kernel::named(name);
        std::vector<Image> inputs;
        for (int i = 0; i < k.info().inputCount; ++i)
            inputs.push_back(i % 2 ? b : a);
        const Pixels p = render(k.apply(inputs, {}));
        if (p.empty())
            continue; // its defaults do not make a run
        EXPECT_TRUE(p.allFinite()) << name << " leaves pixels unwritten";
        ++rendered;
    }
    detail::setOutputPoisoned(false);
    EXPECT_GT(rendered, 20);
}
