// A movie's container from its first bytes, whatever the file is named: the box format's brands
// (stills in the same format excluded), older QuickTime files, AVI, Matroska and WebM.
#include "media/video/MovieFormat.h"
#include "MovieTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kiplo;
using media::MovieContainer;

namespace {

// Builds the start of a box file: size, "ftyp", the four-character brand and eight zero bytes.
// With largeSize the 32-bit size is 1 and a 64-bit size follows the type, which moves the brand
// from offset 8 to offset 16.
QByteArray boxed(const char* brand, bool largeSize = false)
{
    // The second literal is split after \x18 because a hex escape would also swallow the f of
    // "ftyp". The lengths are explicit because the data holds zero bytes.
    QByteArray head = largeSize ? QByteArray("\0\0\0\1ftyp\0\0\0\0\0\0\0\x20", 16) : QByteArray("\0\0\0\x18" "ftyp", 8);
    return head + QByteArray(brand, 4) + QByteArray(8, 0);
}

} // namespace

TEST(MovieFormat, TheFirstBytesNameTheContainer)
{
    // Several rows differ only late in the head: AVI and WAVE share "RIFF" and part at offset 8,
    // while Matroska and WebM share their first seven bytes. A test of the leading magic alone
    // would confuse them.
    const struct {
        const char* what;
        QByteArray head;
        std::optional<MovieContainer> container;
    } cases[] = {
        {"QuickTime", boxed("qt  "), MovieContainer::quickTime},
        {"MPEG-4", boxed("isom"), MovieContainer::mpeg4},
        {"MPEG-4, 64-bit box size", boxed("mp42", true), MovieContainer::mpeg4},
        {"M4V", boxed("M4V "), MovieContainer::m4v},
        {"3GPP", boxed("3gp5"), MovieContainer::threeGpp},
        {"3GPP2", boxed("3g2a"), MovieContainer::threeGpp},
        {"HEIC photo", boxed("heic"), std::nullopt},
        {"HEIF photo", boxed("mif1"), std::nullopt},
        {"AVIF photo", boxed("avif"), std::nullopt},
        {"old QuickTime", QByteArray("\0\0\0\x08wide\0\0\0\0mdat", 16), MovieContainer::quickTime},
        {"AVI", QByteArray("RIFF\0\0\0\0AVI LIST", 16), MovieContainer::avi},
        {"WAVE", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16), std::nullopt},
        {"Matroska", QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska", 16), MovieContainer::matroska},
        {"WebM", QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", 12), MovieContainer::webm},
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), std::nullopt},
        {"a few bytes", QByteArray("\0\0\0", 3), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::sniffMovieContainer(c.head), c.container) << c.what;
}

TEST(MovieFormat, OurOwnMoviesAreQuickTime)
{
    const auto clip = kiplo::testing::writeClip("own.mov", 64, 48, 3);
    ASSERT_TRUE(clip);
    QFile file(QString::fromStdString(clip->path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only kMovieSniffBytes are read, so what identifies the container must lie within that many
    // bytes of a real file.
    EXPECT_EQ(media::sniffMovieContainer(file.read(media::kMovieSniffBytes)), MovieContainer::quickTime);
}
