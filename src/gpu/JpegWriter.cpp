/*
 * Encodes a picture as a JPEG, reading its pixels in place and turning them upright strip by strip
 * on the way into libjpeg. writeJpeg picks the pixel layout and the turn, cuts the height into
 * bands of whole MCU rows and has each band encoded as a complete file, in parallel when there are
 * several. joinBands then keeps the first band's headers and strings the bands' entropy-coded data
 * together with restart markers between them. This works because the bands share one quality and
 * one set of tables, and because the restart interval equals the MCU count of a full band.
 */
#include "gpu/JpegWriter.h"

#include "gpu/Kernel.h"

#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace kiplo::gpu {

namespace {

// Where the stored pixel of upright pixel (x, y) lies: (x0 + xx·x + xy·y, y0 + yx·x + yy·y).
struct Turn {
    int width = 0, height = 0; // upright
    int x0 = 0, xx = 1, xy = 0;
    int y0 = 0, yx = 0, yy = 1;
    bool identity() const { return x0 == 0 && xx == 1 && xy == 0 && y0 == 0 && yx == 0 && yy == 1; }
};

// The turn orientedUpright makes, read off a small probe whose pixels name their own place.
Turn turnOf(ImageOrientation orientation, int storedWidth, int storedHeight)
{
    // The probe is wider than it is high, so that a quarter turn shows as a changed width.
    QImage probe(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            probe.setPixel(x, y, qRgb(x, y, 0));
    const QImage upright = orientedUpright(probe, orientation).convertToFormat(QImage::Format_RGB32);
    const auto at = [&](int x, int y) { return std::pair(qRed(upright.pixel(x, y)), qGreen(upright.pixel(x, y))); };
    const auto [ox, oy] = at(0, 0);
    const auto [rx, ry] = at(1, 0);
    const auto [dx, dy] = at(0, 1);
    Turn t;
    // Differences between neighbouring upright pixels are the steps through the stored picture.
    // For a clockwise quarter turn the upright corner reads (0, 1), its right neighbour (0, 0) and
    // the pixel below it (1, 1), which gives xx = 0, yx = -1, xy = 1, yy = 0, and later x0 = 0, y0
    // = storedHeight - 1.
    t.xx = rx - ox;
    t.yx = ry - oy;
    t.xy = dx - ox;
    t.yy = dy - oy;
    const bool swaps = upright.width() != probe.width();
    t.width = swaps ? storedHeight : storedWidth;
    t.height = swaps ? storedWidth : storedHeight;
    // The probe's corner pixel stands for the same corner of the real picture.
    t.x0 = ox == 0 ? 0 : storedWidth - 1;
    t.y0 = oy == 0 ? 0 : storedHeight - 1;
    return t;
}

struct Layout {
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int bytes = 0;
};

// Zero bytes mark a format that is not taken; writeJpeg answers it with an empty result.
Layout layoutOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // QImage keeps these formats as native 32-bit words 0xAARRGGBB, so on a little-endian host
        // blue comes first in memory and the ignored byte last.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            return {JCS_EXT_BGRX, 4};
        return {JCS_EXT_XRGB, 4};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return {JCS_EXT_RGBX, 4};
    case QImage::Format_RGB888: return {JCS_EXT_RGB, 3};
    case QImage::Format_BGR888: return {JCS_EXT_BGR, 3};
    default: return {};
    }
}

// One band's job: upright rows [y0, y1) of the picture, written as a JPEG file of their own.
struct Band {
    const QImage* stored = nullptr;
    Turn turn;
    Layout layout;
    int quality = 0;
    int y0 = 0, y1 = 0;
    unsigned restartInterval = 0; // MCUs; 0: none
    int dotsPerInchX = 0, dotsPerInchY = 0;
    unsigned char* out = nullptr; // malloc'd by libjpeg
    unsigned long size = 0;
};

// The manager has to stay the first member: libjpeg hands back a pointer to it, and jumpOut casts
// that pointer to the whole struct to reach the jump buffer.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default one ends the process. This one
// goes back to the setjmp in encodeBand.
void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

constexpr int kStripRows = 16; // one MCU row at 4:2:0

// Upright rows [y, y + rows) of the band's picture into `strip` (rows × width pixels).
void fillStrip(const Band& band, int y, int rows, unsigned char* strip)
{
    const Turn& t = band.turn;
    const int bpp = band.layout.bytes;
    const size_t rowBytes = size_t(t.width) * size_t(bpp);
    const uchar* base = band.stored->constBits();
    const qsizetype stride = band.stored->bytesPerLine();
    // Pixel steps in bytes along an upright row and down an upright column.
    const qsizetype alongRow = qsizetype(t.xx) * bpp + qsizetype(t.yx) * stride;
    const qsizetype downColumn = qsizetype(t.xy) * bpp + qsizetype(t.yy) * stride;
    // Address of upright pixel (0, y), from which the two steps reach the rest of the strip. Steps
    // may be negative, hence the signed type: in a clockwise quarter turn alongRow is -stride and
    // downColumn is +bpp, so an upright row climbs a stored column.
    const uchar* first = base + qsizetype(t.x0 + t.xy * y) * bpp + qsizetype(t.y0 + t.yy * y) * stride;
    if (bpp == 4) {
        // Down the strip's rows first: a turned picture reads them from one stored row.
        for (int x = 0; x < t.width; ++x) {
            const uchar* p = first + qsizetype(x) * alongRow;
            for (int r = 0; r < rows; ++r, p += downColumn)
                std::memcpy(strip + size_t(r) * rowBytes + size_t(x) * 4, p, 4);
        }
        return;
    }
    for (int x = 0; x < t.width; ++x) {
        const uchar* p = first + qsizetype(x) * alongRow;
        for (int r = 0; r < rows; ++r, p += downColumn)
            std::memcpy(strip + size_t(r) * rowBytes + size_t(x) * 3, p, 3);
    }
}

// Encodes one band; false when libjpeg failed (band.out then holds nothing).
bool encodeBand(Band& band, unsigned char* strip)
{
    jpeg_compress_struct info;
    ErrorExit error;
    // jpeg_std_error fills in all the handlers, so the replacements have to come after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOut;
    error.manager.emit_message = quiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(band.out);
        band.out = nullptr;
        band.size = 0;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &band.out, &band.size);
    info.image_width = JDIMENSION(band.turn.width);
    info.image_height = JDIMENSION(band.y1 - band.y0);
    info.input_components = band.layout.bytes;
    info.in_color_space = band.layout.space;
    // The defaults depend on in_color_space, which therefore has to be set first. The call also
    // resets density and restart interval, so those are set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, band.quality, TRUE);
    if (band.dotsPerInchX > 0 && band.dotsPerInchY > 0) {
        info.density_unit = 1;
        info.X_density = UINT16(band.dotsPerInchX);
        info.Y_density = UINT16(band.dotsPerInchY);
    }
    info.restart_interval = band.restartInterval;
    // TRUE writes the full set of tables, so each band is a file that findScan can walk.
    jpeg_start_compress(&info, TRUE);
    const bool direct = band.turn.identity();
    const size_t rowBytes = size_t(band.turn.width) * size_t(band.layout.bytes);
    JSAMPROW rows[kStripRows];
    for (int y = band.y0; y < band.y1; y += kStripRows) {
        const int n = std::min(kStripRows, band.y1 - y);
        // Upright rows go to libjpeg straight from the picture. The const_cast only satisfies its
        // pointer type, as the compressor just reads them.
        if (direct) {
            for (int r = 0; r < n; ++r)
                rows[r] = const_cast<JSAMPROW>(band.stored->constScanLine(y + r));
        } else {
            fillStrip(band, y, n, strip);
            for (int r = 0; r < n; ++r)
                rows[r] = strip + size_t(r) * rowBytes;
        }
        // One call may take fewer lines than it is offered, so the rest are offered again.
        for (int done = 0; done < n;)
            done += int(jpeg_write_scanlines(&info, rows + done, JDIMENSION(n - done)));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return band.out != nullptr;
}

// Where a JPEG file's headers end (just past its start-of-scan segment) and where its frame
// header's height lies; false when it does not look like one libjpeg wrote.
bool findScan(const unsigned char* data, size_t size, size_t& scanStart, size_t& heightAt)
{
    heightAt = 0;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const unsigned char marker = data[at + 1];
        // The big-endian length counts its own two bytes but not the marker's, so the next segment
        // starts at at + 2 + length. In a frame header one precision byte follows the length,
        // which puts the height at at + 5.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (marker == 0xC0 || marker == 0xC1)
            heightAt = at + 5;
        if (marker == 0xDA) {
            scanStart = at + 2 + length;
            return heightAt != 0 && scanStart + 2 <= size;
        }
        at += 2 + length;
    }
    return false;
}

QByteArray joinBands(std::vector<Band>& bands, int height)
{
    size_t total = 0;
    std::vector<std::pair<size_t, size_t>> scans; // [start, end) of each band's entropy-coded data
    size_t headerEnd = 0, heightAt = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        size_t start = 0, at = 0;
        const Band& b = bands[i];
        // findScan has to be tested first: its success means at least two bytes follow the
        // headers, so size - 2 cannot wrap.
        if (!findScan(b.out, b.size, start, at) || b.out[b.size - 2] != 0xFF || b.out[b.size - 1] != 0xD9)
            return {};
        if (i == 0) {
            headerEnd = start;
            heightAt = at;
        }
        scans.emplace_back(start, b.size - 2);
        total += b.size - 2 - start + 2;
    }
    QByteArray out;
    out.resize(qsizetype(headerEnd + total));
    char* p = out.data();
    std::memcpy(p, bands[0].out, headerEnd);
    // The first band's header holds only that band's height. The full height replaces it, high
    // byte first: 1080 becomes 0x04 0x38.
    p[heightAt] = char((height >> 8) & 0xFF);
    p[heightAt + 1] = char(height & 0xFF);
    p += headerEnd;
    // A full band is exactly one restart interval, so its own data holds no restart marker and the
    // numbering starts here. Numbers cycle through 0 to 7: the tenth band (i = 9) is followed by
    // 0xD1, and the last band by the end-of-image marker.
    for (size_t i = 0; i < bands.size(); ++i) {
        const size_t n = scans[i].second - scans[i].first;
        std::memcpy(p, bands[i].out + scans[i].first, n);
        p += n;
        *p++ = char(0xFF);
        *p++ = char(i + 1 < bands.size() ? 0xD0 + (i % 8) : 0xD9);
    }
    return out;
}

} // namespace

QByteArray writeJpeg(const QImage& stored, ImageOrientation orientation, int quality, int bandCount)
{
    const Layout layout = layoutOf(stored.format());
    if (stored.isNull() || layout.bytes == 0)
        return {};
    const Turn turn = turnOf(orientation, stored.width(), stored.height());
    if (turn.width > JPEG_MAX_DIMENSION || turn.height > JPEG_MAX_DIMENSION)
        return {};
    const int mcuRows = (turn.height + kStripRows - 1) / kStripRows;
    const long long mcusPerRow = (turn.width + kStripRows - 1) / kStripRows;
    int wanted = bandCount > 0 ? bandCount
                 : (long long)turn.width * turn.height < JpegBands::kBandedFrom
                     ? 1
                     : std::min(JpegBands::kMostBands, 2 * usableProcessors());
    wanted = std::clamp(wanted, 1, mcuRows);
    // A restart interval counts at most 65535 MCUs.
    long long perBand = (mcuRows + wanted - 1) / wanted;
    // The cap can raise the band count above the wanted one. A 20000 × 30000 picture has 1875 rows
    // of 1250 MCUs; 24 bands would hold 79 rows, or 98750 MCUs, so perBand drops to 52 and count
    // becomes 37.
    if (wanted > 1 && perBand * mcusPerRow > 65535)
        perBand = 65535 / mcusPerRow;
    if (perBand < 1)
        wanted = 1;
    const int count = wanted == 1 ? 1 : int((mcuRows + perBand - 1) / perBand);
    std::vector<Band> bands(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Band& b = bands[size_t(i)];
        b.stored = &stored;
        b.turn = turn;
        b.layout = layout;
        b.quality = std::clamp(quality, 1, 100);
        // Bands start at multiples of 16 rows, so only the last can end in a partial MCU row. For
        // 1920 × 1080 and 16 wanted bands, 68 MCU rows give perBand = 5, count = 14 and an
        // interval of 600 MCUs; the last band covers rows 1040 to 1080.
        b.y0 = count == 1 ? 0 : int(std::min<long long>(turn.height, i * perBand * kStripRows));
        b.y1 = count == 1 ? turn.height : int(std::min<long long>(turn.height, (i + 1) * perBand * kStripRows));
        b.restartInterval = count == 1 ? 0 : unsigned(perBand * mcusPerRow);
        b.dotsPerInchX = int(stored.dotsPerMeterX() * 0.0254 + 0.5);
        b.dotsPerInchY = int(stored.dotsPerMeterY() * 0.0254 + 0.5);
    }
    // Flags are char because std::vector<bool> packs its elements into shared bytes, which threads
    // could not set independently.
    std::vector<char> failed(static_cast<size_t>(count), 0);
    const size_t stripBytes = turn.identity() ? 0 : size_t(kStripRows) * size_t(turn.width) * size_t(layout.bytes);
    const auto run = [&](int b0, int b1) {
        // Each call has a strip of its own, so threads do not share one. It is empty for an
        // upright picture, where encodeBand does not touch it.
        std::vector<unsigned char> strip(stripBytes);
        for (int i = b0; i < b1; ++i)
            failed[size_t(i)] = !encodeBand(bands[size_t(i)], strip.data());
    };
    if (count == 1)
        run(0, 1);
    else
        parallelRows(count, run);
    QByteArray out;
    if (std::none_of(failed.begin(), failed.end(), [](char f) { return f != 0; }))
        out = count == 1 ? QByteArray(reinterpret_cast<const char*>(bands[0].out), qsizetype(bands[0].size))
                         : joinBands(bands, turn.height);
    for (Band& b : bands)
        std::free(b.out);
    return out;
}

} // namespace kiplo::gpu
