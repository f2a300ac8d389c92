/*
 * Writes and reads little-endian TIFF containers with one uncompressed picture in them. The two
 * encoders describe their picture as a list of tagged entries plus a callback that appends the
 * pixels, and a shared writer turns these into offsets, directory, values and strip. The decoder
 * goes the other way: it maps the directory to bounds-checked value positions, checks the layout,
 * gathers the strips and develops the samples into an 8-bit sRGB picture. A float buffer with
 * curve and gains removed is what the DNG encoder expects as input. No state is kept between
 * calls.
 */
#include "media/capture/Dng.h"

#include "media/capture/WhiteBalance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace kiplo::media {

namespace {

// TIFF field type codes; the numbers go into the file as they stand, so they must not be
// renumbered.
enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };

// Bytes per value of a field type. Zero marks a type the decoder does not handle, and it skips
// such entries.
size_t typeSize(uint16_t t)
{
    switch (t) {
    case BYTE:
    case ASCII: return 1;
    case SHORT: return 2;
    case LONG: return 4;
    case RATIONAL:
    case SRATIONAL: return 8;
    default: return 0;
    }
}

// `count` is the number of values and not of bytes: three SHORTs have count 3 and six bytes.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> bytes; // little-endian value bytes
};

void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Entry shorts(uint16_t tag, std::vector<uint16_t> v)
{
    Entry e{tag, SHORT, uint32_t(v.size()), {}};
    for (auto x : v)
        put16(e.bytes, x);
    return e;
}
Entry longs(uint16_t tag, std::vector<uint32_t> v)
{
    Entry e{tag, LONG, uint32_t(v.size()), {}};
    for (auto x : v)
        put32(e.bytes, x);
    return e;
}
Entry bytes(uint16_t tag, std::vector<uint8_t> v) { return {tag, BYTE, uint32_t(v.size()), std::move(v)}; }
// The terminating NUL belongs to the count, so "Kiplo" gives count 6 and six bytes, too many to
// fit inside the directory entry.
Entry ascii(uint16_t tag, const std::string& s)
{
    Entry e{tag, ASCII, uint32_t(s.size() + 1), std::vector<uint8_t>(s.begin(), s.end())};
    e.bytes.push_back(0);
    return e;
}
// Stores values as fractions over a fixed 1000000, so six decimals survive: 0.008 becomes
// 8000/1000000. Unsigned values below zero are stored as 0. Signed ones must stay within about
// ±2147 for the numerator to fit 32 bits.
Entry rationals(uint16_t tag, const std::vector<double>& v, bool isSigned)
{
    Entry e{tag, isSigned ? SRATIONAL : RATIONAL, uint32_t(v.size()), {}};
    for (double x : v) {
        const int32_t den = 1000000;
        if (isSigned) {
            put32(e.bytes, uint32_t(int32_t(std::lround(x * den))));
        } else {
            put32(e.bytes, uint32_t(std::lround(std::max(0.0, x) * den)));
        }
        put32(e.bytes, uint32_t(den));
    }
    return e;
}

// Fills a row-major XYZ to camera matrix: 65% of the XYZ to linear sRGB matrix plus 35% of Y,
// which the middle column multiplies. The first row's middle value is 0.65 * -1.5372 + 0.35, about
// -0.649.
void cameraFromXYZ(double m[9])
{
    const double srgb[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = 0.65 * srgb[r * 3 + c] + (c == 1 ? 0.35 : 0.0);
}

// The sRGB curve removed: a straight line near black and a power above it, so 0.5 becomes about
// 0.214. The next function is its inverse, and the two must change together.
float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f; }

// A read past the end returns 0 and clears `ok`, which stays cleared. Callers can thus do several
// reads and test once. The vector is held by reference and must outlive the reader.
struct Reader {
    const std::vector<uint8_t>& d;
    bool ok = true;
    uint16_t u16(size_t off)
    {
        if (off + 2 > d.size()) {
            ok = false;
            return 0;
        }
        return uint16_t(d[off] | (d[off + 1] << 8));
    }
    uint32_t u32(size_t off)
    {
        if (off + 4 > d.size()) {
            ok = false;
            return 0;
        }
        // The bytes are widened before shifting, as a top byte of 128 or more would otherwise be
        // shifted into the sign bit of an int.
        return uint32_t(d[off]) | (uint32_t(d[off + 1]) << 8) | (uint32_t(d[off + 2]) << 16) | (uint32_t(d[off + 3]) << 24);
    }
};

// `offset` points at the values whether they sit inside the directory entry or elsewhere, so
// lookups need not tell the cases apart.
struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t offset = 0; // where the values are
};

} // namespace

// Expects BGRA8 input. A byte has 256 possible values, so the curve is worked out once for each
// and looked up per sample. Byte 188 is about 0.503 linear; with a gain of 2 it is stored as about
// 0.251.
gpu::PixelBuffer linearFromProcessed(const gpu::PixelBuffer& bgra, WhiteBalanceGains gains)
{
    gpu::PixelBuffer out(bgra.width(), bgra.height(), gpu::PixelFormat::RGBA32F);
    std::array<float, 256> lut{};
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = srgbToLinear(i / 255.0f);
    // The floor of 0.001 keeps the division finite for a zero gain and limits the factor to about
    // 1000.
    const float inv[3] = {1.0f / std::max(1e-3f, gains.redGain), 1.0f / std::max(1e-3f, gains.greenGain),
                          1.0f / std::max(1e-3f, gains.blueGain)};
    for (int y = 0; y < bgra.height(); ++y) {
        const uint8_t* s = bgra.row(y);
        auto* o = reinterpret_cast<float*>(out.row(y));
        for (int x = 0; x < bgra.width(); ++x) {
            o[x * 4 + 0] = lut[s[x * 4 + 2]] * inv[0];
            o[x * 4 + 1] = lut[s[x * 4 + 1]] * inv[1];
            o[x * 4 + 2] = lut[s[x * 4 + 0]] * inv[2];
            o[x * 4 + 3] = 1.0f;
        }
    }
    return out;
}

namespace {

// A little-endian TIFF of one IFD holding `entries` (sorted by tag; tag 273, the strip's offset,
// is filled in) and one strip of `stripBytes` that `writeStrip` appends. Layout: header, IFD,
// out-of-line values, strip.
std::vector<uint8_t> writeTiff(std::vector<Entry> entries, uint32_t stripBytes,
                               const std::function<void(std::vector<uint8_t>&)>& writeStrip)
{
    // Layout: header, IFD, out-of-line values, strip.
    const uint32_t ifdOffset = 8;
    // Two bytes of entry count, 12 per entry and four for the next directory's offset. Fifteen
    // entries take 186 bytes, so out-of-line values start at 194.
    const uint32_t ifdSize = 2 + uint32_t(entries.size()) * 12 + 4;
    uint32_t extra = ifdOffset + ifdSize;
    std::vector<uint32_t> valueOffsets;
    for (const auto& e : entries) {
        // Values over four bytes get a place after the directory, padded to an even length so that
        // the next one starts on a word boundary. Smaller ones get a placeholder 0, which keeps
        // `valueOffsets` parallel to `entries`.
        if (e.bytes.size() > 4) {
            valueOffsets.push_back(extra);
            extra += uint32_t(e.bytes.size() + (e.bytes.size() & 1));
        } else {
            valueOffsets.push_back(0);
        }
    }
    // Rounds up to a multiple of 16: 194 becomes 208, and 208 stays.
    const uint32_t stripOffset = (extra + 15) & ~15u;
    // This can happen after the offsets are laid out because the caller's placeholder is one LONG
    // too: four bytes before and after, still inside the entry.
    for (auto& e : entries)
        if (e.tag == 273)
            e.bytes = longs(273, {stripOffset}).bytes;

    std::vector<uint8_t> out{'I', 'I', 42, 0};
    out.reserve(size_t(stripOffset) + stripBytes);
    put32(out, ifdOffset);
    put16(out, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.bytes.size() > 4) {
            put32(out, valueOffsets[i]);
        } else {
            // Short values are left-aligned and filled with zeros: a SHORT of 1 is written as 01
            // 00 00 00.
            std::vector<uint8_t> v = e.bytes;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        }
    }
    put32(out, 0); // no next IFD
    // Must keep the order and padding of the sizing loop above, or the offsets already written
    // would point at the wrong bytes.
    for (const auto& e : entries) {
        if (e.bytes.size() > 4) {
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
            if (e.bytes.size() & 1)
                out.push_back(0);
        }
    }
    // Fills the gap up to the offset already stored under tag 273, so the strip begins exactly
    // there.
    out.resize(stripOffset, 0);
    writeStrip(out);
    return out;
}

} // namespace

// Returns an empty vector for a null or non-RGBA32F buffer. The gains are not applied to the
// pixels; they are recorded for the reader to apply.
std::vector<uint8_t> encodeDng(const gpu::PixelBuffer& lin, const DngInfo& info)
{
    if (lin.isNull() || lin.format() != gpu::PixelFormat::RGBA32F)
        return {};
    const uint32_t w = uint32_t(lin.width()), h = uint32_t(lin.height());
    const uint32_t stripBytes = w * h * 6;

    double cm[9];
    cameraFromXYZ(cm);
    const WhiteBalanceGains g = info.asShotGains;
    // Tags must ascend, since writeTiff keeps the order given. The optional tags appended below
    // fit between 305 and 50706 for the same reason.
    std::vector<Entry> entries = {
        longs(254, {0}),
        longs(256, {w}),
        longs(257, {h}),
        shorts(258, {16, 16, 16}),
        shorts(259, {1}),
        shorts(262, {34892}), // LinearRaw
        ascii(271, info.make),
        ascii(272, info.model),
        longs(273, {0}), // the strip's offset, filled in by writeTiff
        shorts(274, {std::clamp<uint16_t>(info.orientation, 1, 8)}),
        shorts(277, {3}),
        longs(278, {h}),
        longs(279, {stripBytes}),
        shorts(284, {1}),
        ascii(305, info.software),
    };
    // Zero means not recorded, so the tag is left out, and decodeDng's default gives 0 back.
    if (info.exposureTime > 0)
        entries.push_back(rationals(33434, {info.exposureTime}, false));
    if (info.aperture > 0)
        entries.push_back(rationals(33437, {info.aperture}, false));
    // The tag holds 16 bits, so the rounded value is held to 1…65535; 0.3 is written as 1.
    if (info.iso > 0)
        entries.push_back(shorts(34855, {uint16_t(std::clamp(std::lround(info.iso), 1L, 65535L))}));
    // DNG version 1.4, readable from 1.1 on. decodeDng refuses a file without the first of these
    // two tags.
    entries.push_back(bytes(50706, {1, 4, 0, 0}));
    entries.push_back(bytes(50707, {1, 1, 0, 0}));
    entries.push_back(ascii(50708, info.make + " " + info.model));
    // Black 0 and white 65535 match the scaling of the samples below; a change there needs a
    // change here.
    entries.push_back(longs(50714, {0, 0, 0}));
    entries.push_back(longs(50717, {65535, 65535, 65535}));
    entries.push_back(rationals(50721, std::vector<double>(cm, cm + 9), true));
    // The neutral is the inverse of the gains: a gain of 2 is stored as 500000/1000000, and
    // decodeDng inverts it again.
    entries.push_back(rationals(50728,
                                {1.0 / std::max(1e-3f, g.redGain), 1.0 / std::max(1e-3f, g.greenGain),
                                 1.0 / std::max(1e-3f, g.blueGain)},
                                false));
    entries.push_back(shorts(50778, {21})); // D65

    return writeTiff(std::move(entries), stripBytes, [&](std::vector<uint8_t>& out) {
        for (uint32_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const float*>(lin.row(int(y)));
            // Values outside 0…1 are clamped before scaling, as they would otherwise wrap in 16
            // bits. 0.5 becomes 32768.
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    put16(out, uint16_t(std::lround(std::clamp(row[x * 4 + c], 0.0f, 1.0f) * 65535.0f)));
        }
    });
}

std::vector<uint8_t> encodeTiff(const gpu::PixelBuffer& bgra)
{
    if (bgra.isNull() || (bgra.format() != gpu::PixelFormat::BGRA8 && bgra.format() != gpu::PixelFormat::RGBA8))
        return {};
    const uint32_t w = uint32_t(bgra.width()), h = uint32_t(bgra.height());
    const uint32_t stripBytes = w * h * 3;
    std::vector<Entry> entries = {
        longs(254, {0}),
        longs(256, {w}),
        longs(257, {h}),
        shorts(258, {8, 8, 8}),
        shorts(259, {1}),
        shorts(262, {2}), // RGB
        longs(273, {0}),
        shorts(277, {3}),
        longs(278, {h}),
        longs(279, {stripBytes}),
        shorts(284, {1}),
    };
    // TIFF wants R, G, B. Red is byte 2 of a BGRA8 pixel but byte 0 of an RGBA8 one.
    const bool swap = bgra.format() == gpu::PixelFormat::BGRA8;
    return writeTiff(std::move(entries), stripBytes, [&](std::vector<uint8_t>& out) {
        for (uint32_t y = 0; y < h; ++y) {
            // Rows are fetched one by one, so padding at the end of a row does not reach the file.
            const uint8_t* p = bgra.row(int(y));
            for (uint32_t x = 0; x < w; ++x, p += 4) {
                out.push_back(p[swap ? 2 : 0]);
                out.push_back(p[1]);
                out.push_back(p[swap ? 0 : 2]);
            }
        }
    });
}

std::optional<DecodedDng> decodeDng(const std::vector<uint8_t>& data, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<DecodedDng> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (data.size() < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 42 || data[3] != 0)
        return fail("not a little-endian TIFF/DNG file");
    Reader r{data};
    const uint32_t ifd = r.u32(4);
    const uint16_t n = r.u16(ifd);
    // One test covers both reads above, as a failed read leaves `ok` cleared.
    if (!r.ok || n == 0 || n > 512)
        return fail("bad IFD");
    std::map<uint16_t, Field> fields;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        Field f;
        const uint16_t tag = r.u16(at);
        f.type = r.u16(at + 2);
        f.count = r.u32(at + 4);
        const size_t sz = typeSize(f.type);
        if (!r.ok)
            return fail("truncated IFD");
        // An entry of unhandled type or with a huge count is dropped without failing the file. Its
        // tag then counts as absent, and the defaults apply.
        if (sz == 0 || f.count > (1u << 24))
            continue;
        // The sum is 64-bit so that it cannot wrap. Two SHORTs (4 bytes) sit in the entry itself;
        // three (6 bytes) are found through its offset.
        const uint64_t total = uint64_t(sz) * f.count;
        f.offset = total <= 4 ? at + 8 : r.u32(at + 8);
        if (f.offset + total > data.size())
            return fail("tag value outside the file");
        fields[tag] = f;
    }
    // Gives `def` for an absent tag, an index past the count or another type. SHORT, LONG and BYTE
    // are accepted alike, as writers differ in which they use for sizes.
    auto num = [&](uint16_t tag, uint32_t i = 0, uint32_t def = 0) -> uint32_t {
        auto it = fields.find(tag);
        if (it == fields.end() || i >= it->second.count)
            return def;
        const auto& f = it->second;
        if (f.type == SHORT)
            return r.u16(f.offset + i * 2);
        if (f.type == LONG)
            return r.u32(f.offset + i * 4);
        if (f.type == BYTE)
            return data[f.offset + i];
        return def;
    };
    // A zero denominator counts as absent, so the result does not become infinite.
    auto rational = [&](uint16_t tag, uint32_t i, double def) -> double {
        auto it = fields.find(tag);
        if (it == fields.end() || i >= it->second.count || (it->second.type != RATIONAL && it->second.type != SRATIONAL))
            return def;
        const uint32_t a = r.u32(it->second.offset + i * 8), b = r.u32(it->second.offset + i * 8 + 4);
        if (b == 0)
            return def;
        return it->second.type == SRATIONAL ? double(int32_t(a)) / double(int32_t(b)) : double(a) / double(b);
    };
    auto text = [&](uint16_t tag) -> std::string {
        auto it = fields.find(tag);
        if (it == fields.end() || it->second.type != ASCII)
            return {};
        std::string s(reinterpret_cast<const char*>(data.data() + it->second.offset), it->second.count);
        // Cuts at the first NUL; without one, the whole value is kept.
        return s.substr(0, s.find('\0'));
    };
    if (!fields.count(50706))
        return fail("no DNG version tag");
    const uint32_t w = num(256), h = num(257);
    if (w == 0 || h == 0 || w > 20000 || h > 20000)
        return fail("bad image size");
    // An absent compression tag counts as 1, uncompressed. The other tags default to 0, so their
    // absence is refused.
    if (num(277) != 3 || num(258, 0) != 16 || num(259, 0, 1) != 1 || num(262) != 34892)
        return fail("unsupported DNG layout (16-bit uncompressed linear RGB only)");
    // Strips.
    auto so = fields.find(273);
    auto sc = fields.find(279);
    if (so == fields.end() || sc == fields.end() || so->second.count != sc->second.count)
        return fail("missing strips");
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, num(278, 0, h));
    const uint64_t rowBytes = uint64_t(w) * 6;
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(rowBytes * h));
    // Strips are joined in index order until the picture is full; bytes beyond its size are
    // ignored.
    for (uint32_t s = 0; s < so->second.count && pixels.size() < rowBytes * h; ++s) {
        const uint32_t off = num(273, s), cnt = num(279, s);
        if (uint64_t(off) + cnt > data.size())
            return fail("strip outside the file");
        (void)rowsPerStrip;
        pixels.insert(pixels.end(), data.begin() + off, data.begin() + off + cnt);
    }
    if (pixels.size() < rowBytes * h)
        return fail("truncated image data");

    DecodedDng out;
    out.info.make = text(271);
    out.info.model = text(272);
    out.info.software = text(305);
    out.info.orientation = uint16_t(num(274, 0, 1));
    out.info.exposureTime = float(rational(33434, 0, 0));
    out.info.aperture = float(rational(33437, 0, 0));
    out.info.iso = float(num(34855, 0, 0));
    // Without a neutral the gains come out as 1, which leaves the colours as stored.
    const double neutral[3] = {rational(50728, 0, 1), rational(50728, 1, 1), rational(50728, 2, 1)};
    WhiteBalanceGains g{float(1 / std::max(1e-6, neutral[0])), float(1 / std::max(1e-6, neutral[1])),
                        float(1 / std::max(1e-6, neutral[2]))};
    out.info.asShotGains = g;
    const uint32_t white = std::max<uint32_t>(1, num(50717, 0, 65535));
    const uint32_t black = num(50714, 0, 0);
    // The curve is sampled at 4096 linear levels, which spares a power per sample.
    std::array<uint8_t, 4096> toSrgb{};
    for (int i = 0; i < 4096; ++i)
        toSrgb[size_t(i)] = uint8_t(std::lround(std::clamp(linearToSrgb(i / 4095.0f), 0.0f, 1.0f) * 255));
    out.image = gpu::PixelBuffer(int(w), int(h), gpu::PixelFormat::BGRA8);
    const float gains[3] = {g.redGain, g.greenGain, g.blueGain};
    // Keeps the range at 1 or more even when black reaches white: with both at 100 it is 100 - 99
    // = 1.
    const float scale = 1.0f / float(std::max<uint32_t>(1, white - std::min(black, white - 1)));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = pixels.data() + y * rowBytes;
        uint8_t* dst = out.image.row(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = uint16_t(src[x * 6 + c * 2] | (src[x * 6 + c * 2 + 1] << 8));
                // Samples at or below black become 0 instead of wrapping. With black 0 and white
                // 65535, 16384 at a gain of 2 is about 0.5, index 2048, and is written as 188.
                // Results over 1 end at the last index.
                const float lin = float(v > black ? v - black : 0) * scale * gains[c];
                const int idx = std::clamp(int(lin * 4095.0f + 0.5f), 0, 4095);
                dst[x * 4 + (2 - c)] = toSrgb[size_t(idx)];
            }
            dst[x * 4 + 3] = 255;
        }
    }
    return out;
}

} // namespace kiplo::media
