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

void put16(QByteArray& d, qsizetype at, std::uint16_t v)
{
    d[at] = char(v & 0xFF);
    d[at + 1] = char(v >> 8);
}

std::uint16_t u16(const QByteArray& d, qsizetype at) { return std::uint16_t(std::uint8_t(d[at]) | (std::uint8_t(d[at + 1]) << 8)); }

std::uint32_t u32(const QByteArray& d, qsizetype at) { return u16(d, at) | (std::uint32_t(u16(d, at + 2)) << 16); }

// Where the first directory of a little-endian TIFF lies.
qsizetype firstDirectory(const QByteArray& d) { return qsizetype(u32(d, 4)); }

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

// Offsets and lengths of image data are SHORT or LONG numbers, links to directories SHORT, LONG or
// IFD; a field of any other type the walker cannot read as a number (a FLOAT offset once read as
// 0, so a DNG cut short passed as whole). Each type on the camera's files as written, their strips
// renumbered as tiles, and the dated DNG's link to its Exif directory; whole, and cut in what the
// field points at: the strip's last byte gone, or the Exif directory and all after it (the dated
// DNG ends in a pad byte that nothing points at).
TEST(TiffStructure, OffsetsLengthsAndLinksOfAnyTypeButANumberFail)
{
    const QByteArray dng = cameraDng(), tiff = cameraTiff();
    const auto dated = media::withTiffDateTimeOriginal(dng, QDateTime::fromMSecsSinceEpoch(1700000000123));
    ASSERT_TRUE(dated);
    const auto tiled = [](QByteArray d) {
        put16(d, valueOf(d, 273) - 8, 324); // TileOffsets
        put16(d, valueOf(d, 279) - 8, 325); // TileByteCounts
        return d;
    };
    struct Field {
        const char* what;
        std::uint16_t tag;
        std::vector<QByteArray> files;
        bool link;
    };
    const Field fields[] = {
        {"strip offsets", 273, {dng, tiff}, false},
        {"strip lengths", 279, {dng, tiff}, false},
        {"tile offsets", 324, {tiled(dng), tiled(tiff)}, false},
        {"tile lengths", 325, {tiled(dng), tiled(tiff)}, false},
        {"the link to the Exif directory", 0x8769, {*dated}, true},
    };
    enum Reads { never, asNumbers, asLinks };
    struct Type {
        std::uint16_t type;
        const char* name; // as the problem names it
        Reads reads;
    };
    const Type types[] = {
        {3, "SHORT", asNumbers},  {4, "LONG", asNumbers},     {13, "IFD", asLinks},         {1, "BYTE", never},
        {5, "RATIONAL", never},   {7, "UNDEFINED", never},    {8, "SSHORT", never},         {9, "SLONG", never},
        {10, "SRATIONAL", never}, {11, "FLOAT", never},       {12, "DOUBLE", never},        {0, "unknown type 0", never},
        {99, "unknown type 99", never}, {16, "unknown type 16", never}, // LONG8, which only BigTIFF has
    };
    for (const Field& field : fields)
        for (const QByteArray& file : field.files)
            for (const Type& type : types) {
                SCOPED_TRACE(std::string(field.what) + " of type " + type.name + ", in a file of "
                             + std::to_string(file.size()) + " bytes");
                QByteArray whole = file;
                ASSERT_GE(valueOf(whole, field.tag), 0);
                put16(whole, valueOf(whole, field.tag) - 6, type.type);
                const auto problem = tiffImageProblem(whole);
                if (type.reads == asNumbers || (type.reads == asLinks && field.link)) {
                    EXPECT_FALSE(problem) << problem->toStdString();
                } else {
                    EXPECT_TRUE(problem && problem->contains(QStringLiteral("of type %1, not SHORT").arg(QLatin1String(type.name))))
                        << (problem ? problem->toStdString() : "taken as whole");
                }
                const qsizetype cut = field.link ? qsizetype(u32(whole, valueOf(whole, field.tag))) : whole.size() - 1;
                EXPECT_TRUE(tiffImageProblem(whole.left(cut))) << "cut to " << cut;
            }
}
