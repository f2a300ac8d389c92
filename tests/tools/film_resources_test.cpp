// The generated overlay textures and series sample photos: every name is in the bundle, at its
// size, looking as the editors expect (bright features on black, each family its own look).
#include "TextureDrawing.h"
#include "lut_test_support.h"
#include "resources/FilmNames.h"
#include "resources/TextureNames.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImageReader>

#include <map>
#include <set>

using namespace kiplo;

namespace {

// Reads the stored size from the file's header and hands it out through fullSize, then decodes at
// 256 × 192 so that many large photos stay quick to check. That size is 4:3 like the stored 2048 ×
// 1536 and 1200 × 900, so nothing is stretched. A file that can't be read comes back as a null
// image, which callers must rule out before measure().
QImage decodeSmall(std::string_view name, QSize* fullSize = nullptr)
{
    QImageReader reader(kiplo::testing::bundleFile(name));
    if (fullSize)
        *fullSize = reader.size();
    reader.setScaledSize(QSize(256, 192));
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Levels run from 0 to 255. The last three fields hold sums while measure() runs and means once it
// returns.
struct Light {
    double meanLevel = 0; // mean of the brightest channel
    double peak = 0;      // the brightest channel anywhere
    double bandPeak = 0;  // the brightest channel in the middle 56 % of the width (a portrait crop)
    double red = 0, blue = 0, chroma = 0; // mean colour and channel spread of the bright pixels
};

// Needs a non-empty image, since the mean level divides by the pixel count. At 256 pixels wide the
// portrait band covers columns 56 to 198, because both bounds are cut to whole numbers and x1 is
// exclusive.
Light measure(const QImage& img)
{
    Light l;
    int bright = 0;
    const int x0 = int(img.width() * 0.22), x1 = int(img.width() * 0.78);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            l.meanLevel += hi;
            l.peak = std::max(l.peak, double(hi));
            if (x >= x0 && x < x1)
                l.bandPeak = std::max(l.bandPeak, double(hi));
            // The dark ground is left out of the colour means, or it would pull them all towards
            // zero. A pixel of (120, 60, 30) counts as bright and adds 120 to red, 30 to blue and
            // 90 to chroma.
            if (hi > 96) {
                ++bright;
                l.red += qRed(p);
                l.blue += qBlue(p);
                l.chroma += hi - lo;
            }
        }
    l.meanLevel /= double(img.width()) * img.height();
    // Without a bright pixel the colour fields stay 0 instead of dividing by zero, so a chroma of
    // 0 means either grey or nothing bright.
    if (bright) {
        l.red /= bright;
        l.blue /= bright;
        l.chroma /= bright;
    }
    return l;
}

// Hashes the stored file bytes, not the decoded pixels; the result serves as a short key for
// finding identical files.
QByteArray digest(std::string_view name)
{
    return QCryptographicHash::hash(kiplo::testing::readBundleBytes(name), QCryptographicHash::Md5);
}

} // namespace

TEST(FilmResourcesTest, TexturesAreBrightFeaturesOnBlack)
{
    std::set<QByteArray> digests;
    std::map<std::string_view, std::vector<Light>> byFamily;
    for (const auto& texture : resources::kAllTextureFiles) {
        SCOPED_TRACE(std::string(texture.file));
        QSize size;
        const QImage img = decodeSmall(texture.file, &size);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(size, QSize(2048, 1536));
        const Light l = measure(img);
        EXPECT_LT(l.meanLevel, 90) << "mostly dark";
        EXPECT_GT(l.peak, 100) << "but not all black";
        EXPECT_GT(l.bandPeak, 64) << "a portrait crop still shows something";
        // insert() reports false when the digest is already in the set, which is how a repeated
        // file shows up under its own name.
        EXPECT_TRUE(digests.insert(digest(texture.file)).second) << "equal to another texture";
        byFamily[resources::kTextureFamilies[texture.family].className].push_back(l);
    }
    EXPECT_EQ(digests.size(), 202u);

    // Each family's bright pixels, on average, carry its colours.
    auto mean = [](const std::vector<Light>& list, double Light::*field) {
        double sum = 0;
        for (const auto& l : list)
            sum += l.*field;
        // Each texture weighs the same, however many bright pixels it has. An empty family gives
        // 0/0, which is NaN, and the comparisons below are false for NaN, so a misspelt class name
        // fails.
        return sum / double(list.size());
    };
    for (const char* warm : {"FilmBurnTexture", "OverTexture_Leak"}) {
        SCOPED_TRACE(warm);
        EXPECT_GT(mean(byFamily[warm], &Light::red), mean(byFamily[warm], &Light::blue) + 60);
    }
    for (const char* grey : {"OverTexture_FilmDust", "OverTexture_Film"}) {
        SCOPED_TRACE(grey);
        EXPECT_LT(mean(byFamily[grey], &Light::chroma), 20);
    }
    for (const char* vivid : {"OverTexture_Neon", "OverTexture_Vibrant", "OverTexture_Rainbow", "OverTexture_Bokeh"}) {
        SCOPED_TRACE(vivid);
        EXPECT_GT(mean(byFamily[vivid], &Light::chroma), 60);
    }
}

TEST(FilmResourcesTest, TextureDrawingIsSeeded)
{
    using resgen::TextureLook;
    for (auto look : {TextureLook::filmBurn, TextureLook::bokehPhoto, TextureLook::filmDust, TextureLook::prism,
                      TextureLook::neon, TextureLook::reflect}) {
        SCOPED_TRACE(int(look));
        const QImage a = resgen::drawTexture(look, "Bokeh_dust.jpg", 11, 256, 192);
        // Seed 11 must repeat exactly and seed 12 must change the picture, with look, name and
        // size held the same.
        EXPECT_EQ(a, resgen::drawTexture(look, "Bokeh_dust.jpg", 11, 256, 192));
        EXPECT_NE(a, resgen::drawTexture(look, "Bokeh_dust.jpg", 12, 256, 192));
    }
    EXPECT_THROW(resgen::textureLookOf("OverTexture_Nothing"), std::invalid_argument);
}

TEST(FilmResourcesTest, SeriesSamplesShowTheirFilm)
{
    std::set<QByteArray> digests;
    for (const auto& sample : resources::kSeriesSamplePhotos) {
        SCOPED_TRACE(std::string(sample.file));
        QSize size;
        const QImage img = decodeSmall(sample.file, &size);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(size, QSize(1200, 900));
        EXPECT_TRUE(digests.insert(digest(sample.file)).second) << "equal to another sample";
        const Light l = measure(img);
        // The table a sample is filed under decides which side of 6 its mean channel spread must
        // fall on.
        if (sample.table == "WD Mono.jpg")
            EXPECT_LT(l.chroma, 6) << "the monochrome film";
        else
            EXPECT_GT(l.chroma, 6);
    }
    EXPECT_EQ(digests.size(), 30u);
}
