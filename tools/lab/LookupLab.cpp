// `kiplo-lab lookup`: the colour lookup of a table on a picture, as the film renderer runs it
// (8-bit pixels, intensity 1), for comparisons with other tools: the table written as a Hald
// image and as a .cube file, the lookup timed over repeated frames, and its result compared with
// another tool's.

#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "lab/Lab.h"
#include "lab/ProcessTime.h"
#include "lab/LookupLab.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace kiplo::lab {

namespace {

// Renders a picture through a lookup table, then times, saves or compares the result. The table's
// bitmap is read twice: entriesOf unpacks it for the Hald and .cube files, and ColorLookupTable
// takes it for the rendering; the command stops unless both accept it. The table files are written
// before anything is rendered. Timed frames go into the same buffer that is later saved and
// compared.
void complain(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// The table's entries, 8-bit RGB with red fastest, then green, then blue, from its tile layout.
struct TableEntries {
    // The side of the cube; rgb holds n x n x n entries of 3 bytes.
    int n = 0;
    std::vector<uint8_t> rgb;
};

// The table has one pixel for each entry, so the side is the cube root of the pixel count: 512 x
// 512 is 262144 pixels, n = 64, in 8 x 8 tiles. Each tile is one blue level, with red running
// across and green down.
std::optional<TableEntries> entriesOf(const QImage& table)
{
    const QImage t = table.convertToFormat(QImage::Format_RGBA8888);
    const int w = t.width(), h = t.height();
    const int n = int(std::lround(std::cbrt(double(w) * double(h))));
    // Multiplying back catches a rounded root: 100 x 100 gives n = 22, but 22 cubed is 10648, so
    // it is refused. The tiles must also fill both sides exactly and number n. An empty image
    // fails at n < 2.
    if (n < 2 || n * n * n != w * h || w % n != 0 || h % n != 0 || (w / n) * (h / n) != n)
        return std::nullopt;
    TableEntries e{n, std::vector<uint8_t>(size_t(n) * n * n * 3)};
    const int tiles = w / n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // With n = 64 and 8 tiles to a row, blue 10 is in tile row 1, column 2, so green 5
                // and red 3 are read at y = 69, x = 131.
                const uchar* p = t.constScanLine((b / tiles) * n + g) + ((b % tiles) * n + r) * 4;
                std::copy(p, p + 3, e.rgb.begin() + std::ptrdiff_t(((size_t(b) * n + g) * n + r) * 3));
            }
    return e;
}

// A Hald image of level L holds a cube of side L² in L³ × L³ pixels, red fastest.
bool writeHald(const TableEntries& e, const QString& path)
{
    // A side of 64 gives level 8 and a 512 x 512 image; 33 rounds to level 6, whose square is 36,
    // and is refused.
    const int level = int(std::lround(std::sqrt(double(e.n))));
    if (level * level != e.n) {
        complain(QStringLiteral("A Hald image needs a cube whose side is a square; this one's is %1").arg(e.n));
        return false;
    }
    const int side = level * level * level;
    QImage hald(side, side, QImage::Format_RGB888);
    // Entry i goes to pixel i in reading order, and the pixel count equals the entry count. For a
    // 512-wide image, entry 600 lands in row 1, column 88.
    for (int i = 0; i < side * side; ++i)
        std::copy_n(e.rgb.begin() + std::ptrdiff_t(size_t(i) * 3), 3, hald.scanLine(i / side) + (i % side) * 3);
    return hald.save(path, "PNG");
}

bool writeCube(const TableEntries& e, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QByteArray text = "LUT_3D_SIZE " + QByteArray::number(e.n) + "\n";
    // Values lie between 0 and 1 and take 8 characters each, so a line is 27 characters long and
    // fits.
    char line[64];
    for (size_t i = 0; i < e.rgb.size(); i += 3) {
        // Scales 0 to 255 down to 0 to 1: 128 is written as 0.501961.
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", e.rgb[i] / 255.0, e.rgb[i + 1] / 255.0, e.rgb[i + 2] / 255.0);
        text += line;
    }
    return f.write(text) == text.size();
}

} // namespace

KIPLO_LAB_COMMAND(lookup, "lookup",
                  "TABLE PICTURE [--frames N] [--out OUT.png] [--hald HALD.png] [--cube TABLE.cube] [--against OTHER.png]",
                  "a table's colour lookup on a picture: timed over frames, written, compared with another tool's, "
                  "the table as a Hald image and a .cube file")
{
    return runLookup(args);
}

int runLookup(const QStringList& args)
{
    QStringList rest = args;
    const auto frames = takeOption(rest, "--frames");
    const auto out = takeOption(rest, "--out");
    const auto hald = takeOption(rest, "--hald");
    const auto cube = takeOption(rest, "--cube");
    const auto against = takeOption(rest, "--against");
    if (rest.size() != 2)
        return usageError("lookup");
    // A table of the bundle by name, or a file.
    QImage tableBitmap(rest[0]);
    // An existing file wins over a bundle table of the same name; one that exists but cannot be
    // read is an error and is not looked up in the bundle.
    if (tableBitmap.isNull() && !QFile::exists(rest[0]))
        if (const auto path = Bundle::path(rest[0]))
            tableBitmap = QImage(*path);
    const QImage picture = QImage(rest[1]).convertToFormat(QImage::Format_RGBA8888);
    if (tableBitmap.isNull() || picture.isNull()) {
        complain(QStringLiteral("Cannot read %1").arg(tableBitmap.isNull() ? rest[0] : rest[1]));
        return 1;
    }
    const auto entries = entriesOf(tableBitmap);
    const gpu::ColorLookupTable table = gpu::ColorLookupTable::fromImage(gpu::Image::fromQImage(tableBitmap, true));
    if (!entries || table.isNull()) {
        complain(QStringLiteral("%1 is not a lookup table in the tile layout").arg(rest[0]));
        return 1;
    }
    // If the Hald image fails, the .cube file is not attempted.
    if ((hald && !writeHald(*entries, *hald)) || (cube && !writeCube(*entries, *cube))) {
        complain(QStringLiteral("Cannot write the table"));
        return 1;
    }

    const gpu::Image source = gpu::Image::fromQImage(picture, true);
    const auto context = gpu::Context::create();
    gpu::PixelBuffer result(source.pixelWidth(), source.pixelHeight(), gpu::PixelFormat::RGBA8);
    auto render = [&] { return context->renderInto(gpu::colorLookup(source, table, 1.0f), result); };
    // This untimed render shows that the lookup works and keeps any first-run cost out of the
    // timings.
    if (!render()) {
        complain(QStringLiteral("The lookup could not be rendered"));
        return 1;
    }
    if (frames) {
        // Zero, negative numbers and text that is no number become 1, so the median and the
        // division below have a frame to work on.
        const int count = std::max(1, frames->toInt());
        std::vector<double> ms;
        const double cpu0 = processCpuMs();
        for (int i = 0; i < count; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            render();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const double cpu = (processCpuMs() - cpu0) / count;
        // Puts only the middle element in its place. For an even count that is the upper of the
        // two: of 4 frames, the third fastest.
        std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
        const double pixels = double(result.width()) * result.height();
        // Milliseconds a frame times 1e6 are nanoseconds: 8 ms over 2,000,000 pixels is 4 ns a
        // pixel.
        std::printf("lookup %dx%d: %.2f ms a frame (median of %d), %.2f ns of processor time a pixel, %d threads\n",
                    result.width(), result.height(), ms[ms.size() / 2], count, cpu * 1e6 / pixels,
                    gpu::usableProcessors());
    }
    // Wraps the buffer's pixels without copying them, so result has to outlive looked.
    const QImage looked(result.data(), result.width(), result.height(), int(result.stride()), QImage::Format_RGBA8888);
    if (out && !looked.save(*out, "PNG")) {
        complain(QStringLiteral("Cannot write %1").arg(*out));
        return 1;
    }
    if (against) {
        const QImage other = QImage(*against).convertToFormat(QImage::Format_RGBA8888);
        // An unreadable file gives an empty image, whose size differs, so it ends here too.
        if (other.size() != looked.size()) {
            complain(QStringLiteral("%1 is not of the picture's size").arg(*against));
            return 1;
        }
        int worst = 0;
        long beyondOne = 0;
        for (int y = 0; y < looked.height(); ++y) {
            const uchar* a = looked.constScanLine(y);
            const uchar* b = other.constScanLine(y);
            for (int x = 0; x < looked.width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(int(a[x * 4 + c]) - int(b[x * 4 + c]));
                    worst = std::max(worst, d);
                    // One level apart is tolerated: 100 against 101 counts nothing, 100 against
                    // 102 counts one. Alpha is not compared.
                    beyondOne += d > 1;
                }
        }
        std::printf("against %s: largest difference %d levels, %ld values more than one level apart\n",
                    qPrintable(*against), worst, beyondOne);
        return beyondOne == 0 ? 0 : 1;
    }
    return 0;
}

} // namespace kiplo::lab
