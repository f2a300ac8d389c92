/*
 * Renders generated test pictures through the film looks and writes the results as one labelled
 * PNG. writeContactSheet opens the output first, then either takes a finished sheet from the
 * engine renderer or draws its own grid, where a look renders the photo and then its clip frames
 * in order, as it may keep state between them. The cinema section is stacked below at the end. The
 * command parses the arguments, sends print sheets to their own writer and sets up a temporary
 * home before the rendering starts.
 */
#include "lab/ContactSheet.h"

#include "lab/CinemaSheet.h"
#include "lab/EngineSheet.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/VideoEffectorList.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/PrintSheet.h"
#include "lab/TemporaryHome.h"
#include "platform/OwnFiles.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace kiplo::looks {

namespace {

// Shared by the look rows, the engine sheet and the cinema section, so that their labels get one
// width.
constexpr int kLabelWidth = 170;

// A test picture: a sky gradient, a grey ramp, colour patches, a bright lamp and a face-like
// disc; `t` moves the lamp and the disc so the clip frames differ.
QImage testPicture(int w, int h, double t)
{
    // The image starts with undefined pixels; the sky fills all of it before anything else is
    // drawn.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(0.6, QColor(230, 190, 150));
    sky.setColorAt(1, QColor(60, 50, 40));
    p.fillRect(img.rect(), sky);
    QLinearGradient ramp(0, 0, w, 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    p.fillRect(QRectF(0, h * 0.85, w, h * 0.15), ramp);
    const QColor patches[] = {QColor(200, 40, 40), QColor(40, 170, 60), QColor(40, 70, 200), QColor(230, 200, 40),
                              QColor(200, 60, 180), QColor(50, 190, 200)};
    // Patches are 0.12 of the width, 0.15 apart: the last runs from 0.80 to 0.92. They end at 0.81
    // of the height, above the ramp at 0.85.
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(w * (0.05 + 0.15 * i), h * 0.68, w * 0.12, h * 0.13), patches[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 172, 140));
    p.drawEllipse(QPointF(w * (0.35 + 0.05 * std::sin(t)), h * 0.38), w * 0.09, h * 0.17);
    // Gradient and ellipse share centre and radius, so the lamp fades out exactly at its edge. At
    // t = 0 the centre is at 0.83 of the width.
    QRadialGradient lamp(QPointF(w * (0.75 + 0.08 * std::cos(t)), h * 0.25), w * 0.06);
    lamp.setColorAt(0, Qt::white);
    lamp.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(lamp);
    p.drawEllipse(QPointF(w * (0.75 + 0.08 * std::cos(t)), h * 0.25), w * 0.06, w * 0.06);
    return img;
}

// When nothing could be rendered the result is a null image; drawing it does nothing, and the cell
// stays the sheet's grey.
QImage renderCell(Kiplo_Effector& look, const QImage& picture, float strength)
{
    const gpu::Image out = look.apply(gpu::Image::fromQImage(picture, true), strength);
    auto rendered = Kiplo_GpuContextHelper::shared().uiImage(out);
    return rendered ? rendered->uprightBitmap() : QImage();
}

} // namespace

bool writeContactSheet(const QString& outPath, const ContactSheetOptions& options, QString* error)
{
    // Fail before rendering when the file cannot be written.
    QSaveFile file(outPath);
    // QSaveFile collects the output in a temporary file, so a return without a commit leaves an
    // existing outPath as it was.
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(outPath, file.errorString());
        return false;
    }
    // A sheet of its own: neither the looks nor the cinema section are drawn in this case.
    if (options.engine) {
        const QImage sheet = lab::renderEngineSheet(testPicture(std::max(16, options.cellWidth), std::max(16, options.cellHeight), 0),
                                                    std::max(16, options.cellWidth), std::max(16, options.cellHeight),
                                                    kLabelWidth, options.progress);
        // The PNG must be in the file before the commit; a true result from commit counts as
        // failure.
        if (!sheet.save(&file, "PNG") || kiplo::OwnFiles::commit(file)) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(outPath, file.errorString());
            return false;
        }
        return true;
    }
    auto looks = makeVideoEffectorList();
    looks.push_back(std::make_unique<Kiplo_Effector_Camcorder>());
    const int w = std::max(16, options.cellWidth), h = std::max(16, options.cellHeight);
    // The photo column plus the clip frames; a negative clipFrames leaves the photo alone.
    const int columns = 1 + std::max(0, options.clipFrames);
    const int rows = int(looks.size());
    // Cells have a gap of 4 and the captions take 24 at the top: four columns of 320 make 170 + 4
    // * 324 = 1466 across. An image that cannot be allocated is null.
    QImage sheet(kLabelWidth + columns * (w + 4), rows * (h + 4) + 24, QImage::Format_RGB32);
    if (sheet.isNull()) {
        if (error)
            *error = QStringLiteral("The sheet is too large");
        return false;
    }
    sheet.fill(QColor(24, 24, 24));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    painter.drawText(QRect(kLabelWidth, 0, w, 22), Qt::AlignCenter, QStringLiteral("photo"));
    for (int c = 1; c < columns; ++c)
        painter.drawText(QRect(kLabelWidth + c * (w + 4), 0, w, 22), Qt::AlignCenter, QStringLiteral("clip frame %1").arg(c));
    const QImage photo = testPicture(w, h, 0);
    for (int r = 0; r < rows; ++r) {
        Kiplo_Effector& look = *looks[size_t(r)];
        const QString name = QString::fromStdString(look.typeName());
        // Every declared input at the sheet's strength, listed under the look's name.
        QString inputs;
        for (const EffectParameter& p : look.parameters()) {
            // bloom is set on the look itself and stays for all its cells; otherwise the strength
            // reaches the look as the argument of apply.
            if (p.name == "bloom")
                look.bloom = options.strength;
            inputs += QStringLiteral("\n%1 %2").arg(QString::fromUtf8(p.name.data(), qsizetype(p.name.size())))
                          .arg(double(p.clamped(options.strength)), 0, 'f', 2);
        }
        if (inputs.isEmpty())
            inputs = QStringLiteral("\n(no inputs)");
        const int y = 24 + r * (h + 4);
        painter.drawText(QRect(6, y, kLabelWidth - 8, h), Qt::AlignVCenter | Qt::AlignLeft, name + inputs);
        look._isPhoto = true;
        painter.drawImage(QPoint(kLabelWidth, y), renderCell(look, photo, options.strength));
        // Switches from photo to clip before frame 1, with the clip state reset so that the frames
        // do not start from what the photo left.
        look._isPhoto = false;
        look.resetClipState();
        // The 8 mm overlay arrives from its own queue; give the first frame time to come.
        if (auto* film = dynamic_cast<Kiplo_Effector_8mm*>(&look); film && film->hasOverlayComposer()) {
            // Polls every 20 ms for about three seconds at most; without an overlay by then the
            // frames are rendered anyway.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (film->overlayImage().isEmpty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (int c = 1; c < columns; ++c) {
            const QImage frame = testPicture(w, h, double(c) * 0.6);
            painter.drawImage(QPoint(kLabelWidth + c * (w + 4), y), renderCell(look, frame, options.strength));
        }
        if (options.progress)
            options.progress(r + 1, rows, name);
    }
    // The painter must let go of the sheet before it is replaced or saved.
    painter.end();
    if (options.cinema) {
        // These rows are counted apart from the looks, so the progress starts again with the
        // section's own total; rows here hides the grid's.
        const QImage cinema = lab::renderCinemaSection(photo, w, h, kLabelWidth, [&](int row, int rows, const QString& name) {
            if (options.progress)
                options.progress(row, rows, QStringLiteral("cinema: ") + name);
        });
        // As wide as the broader of the two; the fill covers the strip beside the narrower one.
        QImage stacked(std::max(sheet.width(), cinema.width()), sheet.height() + cinema.height(), QImage::Format_RGB32);
        stacked.fill(QColor(24, 24, 24));
        QPainter p(&stacked);
        p.drawImage(0, 0, sheet);
        p.drawImage(0, sheet.height(), cinema);
        p.end();
        sheet = stacked;
    }
    if (!sheet.save(&file, "PNG") || kiplo::OwnFiles::commit(file)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(outPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace kiplo::looks

// Returns 0 when the sheet is written, 1 when the work fails and 2 for a date that does not parse.
KIPLO_LAB_COMMAND(contactSheet, "contact-sheet", "OUT.png [--engine | --prints [--date YYYY-MM-DD]]",
                  "every film look on a generated photo and three clip frames, one row per look, and the cinema "
                  "presets; --engine: the photo through the layered engine's processors; --prints: every print "
                  "effect on a landscape and a portrait photo, the twenty prints of the print choice and six of sixty "
                  "successive 8mm Frame renders")
{
    QStringList rest = args;
    // Flags are taken out first, then --date with its value, so that just the output path remains:
    // "--prints OUT.png --date D" leaves "OUT.png". A second --date or a stray word makes the
    // count wrong and ends in the usage error.
    const bool engine = rest.removeAll(QStringLiteral("--engine")) > 0;
    const bool prints = rest.removeAll(QStringLiteral("--prints")) > 0;
    QDate date = QDate::currentDate();
    if (const qsizetype at = rest.indexOf(QStringLiteral("--date")); at >= 0) {
        if (at + 1 >= rest.size())
            return kiplo::lab::usageError("contact-sheet");
        date = QDate::fromString(rest.at(at + 1), Qt::ISODate);
        if (!date.isValid()) {
            std::fprintf(stderr, "Not a date: %s (YYYY-MM-DD)\n", qPrintable(rest.at(at + 1)));
            return 2;
        }
        rest.remove(at, 2);
    }
    if (rest.size() != 1 || (engine && prints))
        return kiplo::lab::usageError("contact-sheet");
    if (prints) {
        // The print choice reads the stored film and print settings: a home of the command's own
        // keeps the sheet the same for every user.
        kiplo::lab::TemporaryHome home;
        QString error;
        if (!kiplo::lab::writePrintSheet(rest.at(0), date, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    // The editors' processors write their missing settings when made: keep the user's settings
    // out of it with a home of the command's own.
    kiplo::lab::TemporaryHome home;
    // Stops before any processor is made, as its settings would have no home of their own to go
    // to.
    if (!home.isValid()) {
        std::fprintf(stderr, "Cannot make a temporary folder\n");
        return 1;
    }
    kiplo::looks::ContactSheetOptions options;
    options.engine = engine;
    options.progress = [](int row, int rows, const QString& name) {
        std::fprintf(stderr, "[%d/%d] %s\n", row, rows, qPrintable(name));
    };
    QString error;
    if (!kiplo::looks::writeContactSheet(rest.at(0), options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
