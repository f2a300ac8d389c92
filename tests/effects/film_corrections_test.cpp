// Film corrections against reference renders: every film of the catalogue and of the series,
// and a film missing from the bundle, filmed at a few settings, must render the pixels stored in
// tests/effects/fixtures/film_corrections_*.png (within one 8-bit level).
//
// The references hold one 16-bit tile per film, stacked top to bottom in the order of
// filmNames(). They are written by the same test with KIPLO_UPDATE_FIXTURES=1; only do that for
// a deliberate change of a film's look.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/FilmProcessing.h"
#include "resources/FilmNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

constexpr int kTileWidth = 32;
constexpr int kTileHeight = 20;

std::vector<std::string> filmNames()
{
    std::vector<std::string> names;
    for (auto n : resources::kDefaultFilmNames)
        names.emplace_back(n);
    for (auto n : resources::kSeriesFilmNames)
        names.emplace_back(n);
    // No table of this name: the previous film's table stays, no correction applies.
    names.emplace_back("Missing Film.jpg");
    return names;
}

// One table for every film, so that the tiles differ only by the films' corrections: warm
// highlights, lifted blacks, a little crosstalk between the channels.
gpu::Image referenceTable()
{
    return makeImage(512, 512, [](int x, int y) {
        const int b = (y / 64) * 8 + x / 64;
        const float r = float(x % 64) / 63.0f, g = float(y % 64) / 63.0f, bl = float(b) / 63.0f;
        return Rgba4{0.04f + 0.9f * std::pow(r, 0.9f) + 0.05f * g, 0.03f + 0.85f * g + 0.08f * r * bl,
                     0.06f + 0.8f * bl * bl + 0.1f * g, 1};
    }, true);
}

// Deep shadows on the left, bright highlights and a lamp on the right, colour across; the bottom
// rows half transparent and stored premultiplied.
gpu::Image referenceScene()
{
    return makeImage(kTileWidth, kTileHeight, [](int x, int y) {
        const float u = float(x) / float(kTileWidth - 1), v = float(y) / float(kTileHeight - 1);
        float base = x < kTileWidth / 2 ? 0.03f + 0.25f * v : 0.65f + 0.3f * v;
        const float dx = float(x - 24), dy = float(y - 5);
        base += 0.6f * std::exp(-(dx * dx + dy * dy) / 6.0f);
        const float a = y >= kTileHeight - 4 ? 0.5f : 1.0f;
        return Rgba4{std::min(1.0f, base * (0.7f + 0.5f * u)) * a, std::min(1.0f, base * (1.1f - 0.4f * v)) * a,
                     std::min(1.0f, base * (0.5f + 0.5f * (1 - u))) * a, a};
    }, false, gpu::AlphaType::Premultiplied);
}

struct Setting {
    const char* file;
    float radius, opacity, bloom;
};

// Grain and bloom with the tone chains at work; lookup only; no lookup at all (the black and
// white films still grey); a negative bloom (the final pass runs without bloom).
const Setting kSettings[] = {
    {"film_corrections_grain_bloom.png", 0.8f, 0.7f, 0.3f},
    {"film_corrections_lookup.png", 0.0f, 0.5f, 0.0f},
    {"film_corrections_no_lookup.png", 0.35f, 0.0f, 0.0f},
    {"film_corrections_negative_bloom.png", 0.0f, 0.9f, -0.5f},
};

class FilmCorrections : public ::testing::Test {
protected:
    void SetUp() override
    {
        FilmProcessing::reset();
        const gpu::Image table = referenceTable();
        FilmProcessing::setTableLoader([table](const std::string& name) -> std::optional<gpu::Image> {
            if (name == "Missing Film.jpg")
                return std::nullopt;
            return table;
        });
        CommonProcessing::setGrainTimeSource([] { return int64_t(417); });
    }
    void TearDown() override
    {
        FilmProcessing::setTableLoader(nullptr);
        CommonProcessing::setGrainTimeSource(nullptr);
        FilmProcessing::reset();
    }
};

QImage renderSheet(const Setting& s)
{
    const auto names = filmNames();
    const gpu::Image scene = referenceScene();
    QImage sheet(kTileWidth, kTileHeight * int(names.size()), QImage::Format_RGBA64);
    for (size_t i = 0; i < names.size(); ++i) {
        const Pixels p = render(FilmProcessing::applyFilm(names[i], scene, s.radius, s.opacity, s.bloom));
        EXPECT_EQ(p.width, kTileWidth) << names[i];
        if (p.width != kTileWidth || p.height != kTileHeight)
            continue;
        for (int y = 0; y < kTileHeight; ++y) {
            auto* row = reinterpret_cast<QRgba64*>(sheet.scanLine(int(i) * kTileHeight + y));
            for (int x = 0; x < kTileWidth; ++x) {
                auto level = [&](int c) { return quint16(std::lround(std::clamp(p(x, y, c), 0.0f, 1.0f) * 65535.0f)); };
                row[x] = QRgba64::fromRgba64(level(0), level(1), level(2), level(3));
            }
        }
    }
    return sheet;
}

} // namespace

TEST_F(FilmCorrections, EveryFilmRendersItsReferencePixels)
{
    const auto names = filmNames();
    const bool update = qEnvironmentVariableIsSet("KIPLO_UPDATE_FIXTURES");
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.file);
        const QString path = sourcePath(QStringLiteral("tests/effects/fixtures/") + QString::fromUtf8(s.file));
        const QImage sheet = renderSheet(s);
        if (update) {
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(sheet.save(path, "PNG")) << path.toStdString();
            continue;
        }
        const QImage reference = QImage(path).convertToFormat(QImage::Format_RGBA64);
        ASSERT_FALSE(reference.isNull()) << path.toStdString();
        ASSERT_EQ(reference.size(), sheet.size());
        for (size_t i = 0; i < names.size(); ++i) {
            int worst = 0;
            for (int y = int(i) * kTileHeight; y < int(i + 1) * kTileHeight; ++y) {
                const auto* a = reinterpret_cast<const QRgba64*>(sheet.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgba64*>(reference.constScanLine(y));
                for (int x = 0; x < kTileWidth; ++x) {
                    worst = std::max({worst, std::abs(int(a[x].red()) - int(b[x].red())),
                                      std::abs(int(a[x].green()) - int(b[x].green())),
                                      std::abs(int(a[x].blue()) - int(b[x].blue())),
                                      std::abs(int(a[x].alpha()) - int(b[x].alpha()))});
                }
            }
            // One 8-bit level is 257 in 16 bits.
            EXPECT_LE(worst, 257) << names[i];
        }
    }
}

TEST_F(FilmCorrections, ReferenceTilesDifferWhereTheFilmsDo)
{
    // The references are only worth something if a correction shows in them: every corrected
    // film differs from an uncorrected one at grain and bloom, and the black and white films are
    // grey in every setting.
    const QImage sheet = renderSheet(kSettings[0]);
    const auto names = filmNames();
    auto tile = [&](const std::string& film) {
        const auto it = std::find(names.begin(), names.end(), film);
        return sheet.copy(0, int(it - names.begin()) * kTileHeight, kTileWidth, kTileHeight);
    };
    const QImage plain = tile("KD Gold 200.jpg");
    for (const char* film : {"Nature.png", "FJ Provia 400.jpg", "BB White.jpg", "BB Wedding.jpg", "KD Ektar 100.jpg",
                             "KD TMax 100.jpg", "Ilford 100.jpg"})
        EXPECT_NE(tile(film), plain) << film;
    EXPECT_EQ(tile("BB White.jpg"), tile("BB Wedding.jpg"));
    EXPECT_EQ(tile("FJ C200.jpg"), plain);
    for (const Setting& s : kSettings) {
        const QImage all = renderSheet(s);
        for (const char* film : {"KD TMax 100.jpg", "Ilford 100.jpg"}) {
            const int i = int(std::find(names.begin(), names.end(), film) - names.begin());
            for (int y = i * kTileHeight; y < (i + 1) * kTileHeight; ++y) {
                const auto* row = reinterpret_cast<const QRgba64*>(all.constScanLine(y));
                for (int x = 0; x < kTileWidth; ++x) {
                    EXPECT_NEAR(row[x].red(), row[x].green(), 2) << film << " " << s.file;
                    EXPECT_NEAR(row[x].green(), row[x].blue(), 2) << film << " " << s.file;
                }
            }
        }
    }
}
