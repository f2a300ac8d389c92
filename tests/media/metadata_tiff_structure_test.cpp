// Whether TIFF-based data is a whole image: the camera's DNG and TIFF, and a DNG dated by the
// library, are; the same files cut anywhere, or whose directories point outside the data, loop or
// hold no picture, are not.
#include "media/capture/Dng.h"
#include "media/metadata/TiffDate.h"
#include "media/metadata/TiffStructure.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace kiplo;
using media::tiffImageProblem;

namespace {

QByteArray bytesOf(const std::vector<std::uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

QByteArray cameraDng()
{
    gpu::PixelBuffer linear(24, 16, gpu::PixelFormat::RGBA32F);
    return bytesOf(media::encodeDng(linear, {}));
}

QByteArray cameraTiff()
{
    gpu::PixelBuffer bgra(20, 10, gpu::PixelFormat::BGRA8);
    return bytesOf(media::encodeTiff(bgra));
}

void put32(QByteArray& d, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xFF);
}

std::uint16_t u16(const QByteArray& d, qsizetype at) { return std::uint16_t(std::uint8_t(d[at]) | (std::uint8_t(d[at + 1]) << 8)); }

// Where the first directory of a little-endian TIFF lies.
qsizetype firstDirectory(const QByteArray& d) { return qsizetype(u16(d, 4)) | (qsizetype(u16(d, 6)) << 16); }

// The offset of the value of `tag` in the first directory of a little-endian TIFF.
qsizetype valueOf(const QByteArray& d, std::uint16_t tag)
{
    const qsizetype ifd = firstDirectory(d);
    for (int i = 0; i < u16(d, ifd); ++i)
        if (u16(d, ifd + 2 + i * 12) == tag)
            return ifd + 2 + i * 12 + 8;
    return -1;
}

} // namespace

TEST(TiffStructure, WholeFilesPassAndEveryCutOrBrokenLinkFails)
{
    const QByteArray dng = cameraDng(), tiff = cameraTiff();
    const auto dated = media::withTiffDateTimeOriginal(dng, QDateTime::fromMSecsSinceEpoch(1700000000123));
    ASSERT_TRUE(dated);
    for (const QByteArray& whole : {dng, tiff, *dated})
        EXPECT_FALSE(tiffImageProblem(whole)) << tiffImageProblem(whole)->toStdString();

    // Cut anywhere: header, directory, values, strip.
    for (const QByteArray& whole : {dng, tiff, *dated})
        for (qsizetype n = 0; n < whole.size(); n += n < 400 ? 1 : 97)
            EXPECT_TRUE(tiffImageProblem(whole.left(n))) << "cut to " << n << " of " << whole.size();

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> change;
    };
    const Case cases[] = {
        {"not a TIFF", [](QByteArray& d) { d[0] = 'X'; }},
        {"the first directory outside the data", [](QByteArray& d) { put32(d, 4, std::uint32_t(d.size()) + 8); }},
        {"the strip outside the data", [](QByteArray& d) { put32(d, valueOf(d, 273), std::uint32_t(d.size())); }},
        {"a strip of no bytes", [](QByteArray& d) { put32(d, valueOf(d, 279), 0); }},
        {"no width", [](QByteArray& d) { put32(d, valueOf(d, 256), 0); }},
        {"the directory linking to itself",
         [](QByteArray& d) {
             const qsizetype ifd = firstDirectory(d);
             put32(d, ifd + 2 + u16(d, ifd) * 12, std::uint32_t(ifd));
         }},
        {"no image data", [](QByteArray& d) {
             for (std::uint16_t tag : {273, 279}) {
                 const qsizetype value = valueOf(d, tag);
                 d[value - 8] = char(0xFE); // another tag, which no reader knows
                 d[value - 7] = char(0xFE);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray broken = dng;
        ASSERT_GE(valueOf(broken, 273), 0);
        c.change(broken);
        const auto problem = tiffImageProblem(broken);
        ASSERT_TRUE(problem);
        EXPECT_FALSE(problem->isEmpty());
    }
}
