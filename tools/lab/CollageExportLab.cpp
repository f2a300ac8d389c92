// kiplo-lab collage-export: photos placed slot by slot in a grid collage (generated ones when none
// are given), each turned into a slot's working copy as the picker does, then the share action
// run N times; each saved file printed as "collage: <path> <W>x<H>". The look is set on the model
// without being stored, so the user's stored collage colour and spacing stay as they were.

#include "collage/grid/CollageFile.h"
#include "collage/grid/CollageRenderer.h"
#include "collage/grid/CollageViewModel.h"
#include "gpu/PhotoReader.h"
#include "lab/CollageNames.h"
#include "lab/Lab.h"

#include <QFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace kiplo::lab {

namespace {

// A photo to fill slot `i`: a coloured gradient with a grid, a frame along its edge and its
// number, in one of a few shapes, so crops show.
gpu::PlatformImage generatedPhoto(int i)
{
    // The shapes repeat after five: slot 6 takes 6 % 5 = 1, the 1200 x 1600 one.
    static constexpr QSize kShapes[] = {{1600, 1200}, {1200, 1600}, {1400, 1400}, {1920, 1080}, {1000, 1500}};
    const QSize size = kShapes[i % std::size(kShapes)];
    QImage bitmap(size, QImage::Format_RGB32);
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    // Hues step by 47 degrees so that neighbouring slots differ, and the remainder keeps them in
    // the 0 to 359 that fromHsv accepts: slot 8 has 376 % 360 = 16, running to 76 in the far
    // corner.
    g.setColorAt(0, QColor::fromHsv((i * 47) % 360, 170, 235));
    g.setColorAt(1, QColor::fromHsv((i * 47 + 60) % 360, 220, 120));
    p.fillRect(bitmap.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 70), 3));
    for (int x = 0; x < size.width(); x += 100)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 100)
        p.drawLine(0, y, size.width(), y);
    p.setPen(QPen(Qt::white, 24));
    // The pen is 24 wide and centred on the line, so an inset of 12 puts the frame's outer edge
    // right on the bitmap's edge; without it half the stroke would be cut off.
    p.drawRect(QRectF(bitmap.rect()).adjusted(12, 12, -12, -12));
    QFont font;
    // A third of the height: 400 pixels on a picture 1200 high.
    font.setPixelSize(size.height() / 3);
    font.setBold(true);
    p.setFont(font);
    p.drawText(bitmap.rect(), Qt::AlignCenter, QString::number(i + 1));
    return gpu::PlatformImage(bitmap);
}

} // namespace

KIPLO_LAB_COMMAND(collageExport, "collage-export",
                  "[PHOTO…] [--layout NAME] [--ratio NAME|custom:W:H] [--spacing S] [--color RRGGBB[AA]] [--times N]",
                  "photos (generated ones when none are given) placed slot by slot in a grid collage, then the share "
                  "action run N times: \"collage: <path> <W>x<H>\" per saved file")
{
    // Each recognised option is taken out of `rest`, so what remains at the end is the list of
    // photos. The arguments are all checked before the model is made, and a bad value ends the run
    // with nothing exported.
    QStringList rest = args;
    CollageLayout layout = CollageLayout::grid2x2;
    AspectRatio ratio = AspectRatio::square;
    double spacing = 0;
    QColor color = Qt::black;
    int times = 1;
    if (auto v = takeOption(rest, "--layout")) {
        const auto named = layoutNamed(*v);
        if (!named) {
            std::fprintf(stderr, "collage-export: no layout %s (horizontal2 … grid3x3)\n", qPrintable(*v));
            return usageError("collage-export");
        }
        layout = *named;
    }
    if (auto v = takeOption(rest, "--ratio")) {
        const auto named = ratioNamed(*v);
        if (!named) {
            std::fprintf(stderr, "collage-export: no ratio %s (square, portrait, landscape, instagram, wide, custom:W:H)\n",
                         qPrintable(*v));
            return usageError("collage-export");
        }
        ratio = *named;
    }
    if (auto v = takeOption(rest, "--spacing")) {
        bool ok = false;
        spacing = v->toDouble(&ok);
        // The comparison is negated as a whole so that a NaN, which fails both bounds, is refused
        // too.
        if (!ok || !(spacing >= 0 && spacing <= CollageViewModel::kMaxSpacing)) {
            std::fprintf(stderr, "collage-export: the spacing is a number of points from 0 to 10\n");
            return usageError("collage-export");
        }
    }
    if (auto v = takeOption(rest, "--color")) {
        const auto named = colorNamed(*v);
        if (!named) {
            std::fprintf(stderr, "collage-export: the colour is RRGGBB or RRGGBBAA in hexadecimal\n");
            return usageError("collage-export");
        }
        color = *named;
    }
    if (auto v = takeOption(rest, "--times")) {
        bool ok = false;
        times = v->toInt(&ok);
        if (!ok || times < 1) {
            std::fprintf(stderr, "collage-export: --times takes a whole number from 1\n");
            return usageError("collage-export");
        }
    }
    // The known options are gone by now, so anything still starting with "--" is a mistake;
    // without this check it would be opened as a photo.
    for (const QString& arg : rest)
        if (arg.startsWith("--"))
            return usageError("collage-export");

    // The order matters: the layout is chosen, then the items are rebuilt for it, and only then
    // are photos put in by slot number.
    CollageViewModel model;
    model.selectedLayout = layout;
    model.updateCollageItems();
    model.selectedAspectRatio = ratio;
    model.configuration.modify([&](CollageConfiguration& c) {
        c.spacing = spacing;
        c.backgroundColor = color;
    });
    const int slotCount = layout.slotCount();
    // Surplus photos bring a message, not an error: with 4 slots and 6 photos the first 4 are used
    // and the run goes on.
    if (rest.size() > slotCount)
        std::fprintf(stderr, "collage-export: %s has %d slots; the photos after the %dth are left out\n",
                     std::string(layout.displayName()).c_str(), slotCount, slotCount);
    // Generated pictures are used for all slots or none; with 2 photos for 4 slots, the last two
    // get no picture.
    if (rest.isEmpty()) {
        for (int i = 0; i < slotCount; ++i)
            model.updateImage(collage::collagePhoto(generatedPhoto(i)), i);
    } else {
        // A photo that cannot be read ends the command with 1 before anything is exported, even if
        // earlier ones were placed.
        for (int i = 0; i < std::min<int>(slotCount, int(rest.size())); ++i) {
            auto photo = gpu::PhotoReader::fromFile(rest[i]).read();
            if (!photo) {
                std::fprintf(stderr, "collage-export: cannot read %s: %s\n", qPrintable(rest[i]),
                             gpu::describe(photo.error()).c_str());
                return 1;
            }
            model.updateImage(collage::collagePhoto(*photo), i);
        }
    }

    int saved = 0;
    for (int run = 0; run < times; ++run) {
        // Fresh for each run, so that a save in an earlier run cannot hide one that produced
        // nothing.
        bool shared = false;
        collage::exportAndShare(model, [&](const QString& path) {
            shared = true;
            ++saved;
            // The size is read back from the saved file, so the line reports what was written and
            // not what the model intended. QImageReader can usually tell it without decoding the
            // picture; a file it cannot read prints as -1x-1.
            const QSize size = QImageReader(path).size();
            std::printf("collage: %s %dx%d\n", qPrintable(path), size.width(), size.height());
            std::fflush(stdout);
        });
        // Runs go one after another: the next starts once isSharing has fallen. This relies on
        // exportAndShare having set isSharing by the time it returns, and on the callback coming
        // before it is cleared; otherwise the check below would report that nothing was saved.
        if (!waitUntil([&] { return !model.isSharing.value(); }, 60000)) {
            std::fprintf(stderr, "collage-export: the export did not end within 60 s\n");
            return 1;
        }
        if (!shared) {
            std::fprintf(stderr, "collage-export: nothing was saved\n");
            return 1;
        }
    }
    // Runs without a save have already returned above, so the counts differ here only if the
    // callback came more than once in a run.
    return saved == times ? 0 : 1;
}

} // namespace kiplo::lab
