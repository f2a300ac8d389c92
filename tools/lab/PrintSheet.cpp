/*
 * Draws a contact sheet of print effects and writes it as one PNG. Two synthetic photos, one
 * landscape and one portrait, run through a list of effects for the grid at the top; below it the
 * landscape photo is shown through the flat print choice, then through six of sixty successive
 * renders of a moving overlay. The heights of the three sections are worked out first because the
 * sheet is allocated once, and painting then moves down it. Progress goes to stderr.
 */
#include "lab/PrintSheet.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/OwnFiles.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/Print8mmFrame.h"
#include "simulation/print/PrintEffectLists.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <vector>

namespace kiplo::lab {

namespace {

constexpr int kBox = 220;  // each photo is shown fitted in a box this high
constexpr int kGap = 8;
constexpr int kLabel = 22;
constexpr int kColumns = 4;

gpu::Image scenePhoto(int w, int h)
{
    return gpu::Image::fromBuffer(media::SyntheticCamera::renderScene({w, h}, media::DevicePosition::back, 0.8), true);
}

QImage rendered(const gpu::Image& image)
{
    // A render that yields nothing becomes a null image, which drawFitted passes over, so the
    // sheet shows an empty slot with its label.
    const auto out = Kiplo_GpuContextHelper::shared().uiImage(image);
    return out ? out->uprightBitmap() : QImage();
}

// The order here is the order in the grid, filled row by row. The grid's row count follows the
// list's size, so an added print needs no layout change.
std::vector<std::shared_ptr<BasicEffectClass>> everyPrint()
{
    std::vector<std::shared_ptr<BasicEffectClass>> prints = {
        std::make_shared<DatePrintFrame_Default>(), std::make_shared<DatePrintFrame>(),
        std::make_shared<DatePrintFrame_white>(),   std::make_shared<DatePrintFrame_Mono>(),
        std::make_shared<DatePrintFrame_nn>(),      std::make_shared<DatePrintFrame_dots>(),
        std::make_shared<DatePrintFrame_dot2>(),    std::make_shared<DatePrintFrame_hand01>(),
        std::make_shared<DatePrintFrame_hand02>(),  std::make_shared<DatePrintFrame_hand03>(),
        std::make_shared<DatePrintFrame_film>(),    std::make_shared<FilmOverFrame_01>(),
        std::make_shared<FilmOverFrame_02>(),       std::make_shared<FilmOverFrame_03>(),
        std::make_shared<FilmOverFrame_04>(),       std::make_shared<PolaroidFrame_Type1>(),
        std::make_shared<PolaroidFrame_Type2>(),    std::make_shared<PolaroidFrame_Type3>(),
        std::make_shared<PolaroidFrame_Type4>(),    std::make_shared<PolaroidFrame_Type5>(),
        std::make_shared<PolaroidFrame_Type8>(),    std::make_shared<PolaroidFrame_Type9>(),
        std::make_shared<PolaroidFrame_Type10>(),   std::make_shared<PolaroidFrame_Type11>(),
        std::make_shared<PolaroidFrame_Type12>(),
    };
    for (const auto& p : FilmOverlayEffectList().effects())
        prints.push_back(p);
    return prints;
}

// Draws `image` fitted and centred in `box`.
void drawFitted(QPainter& painter, const QImage& image, const QRect& box)
{
    if (image.isNull())
        return;
    // Small images are enlarged just as large ones are reduced. A 500 by 500 result in a 330 by
    // 220 box becomes 220 by 220 and is drawn 55 pixels in from the left.
    const QImage shown = image.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPoint(box.x() + (box.width() - shown.width()) / 2, box.y() + (box.height() - shown.height()) / 2),
                      shown);
}

constexpr int kFlatColumns = 10;
constexpr int kFlatBox = 130;
constexpr int kMovieFrames = 60;
// kMovieFrames has to stay a multiple of this: with 65 frames the step would still be 10, and
// render 61 would land in a seventh cell at the sheet's edge.
constexpr int kMovieShown = 6;

} // namespace

bool writePrintSheet(const QString& outPath, const QDate& date, QString* error)
{
    // QSaveFile replaces outPath only on commit, so a failed run leaves an existing file as it
    // was. Opening it here reports an unwritable path before the long rendering.
    QSaveFile file(outPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(outPath, file.errorString());
        return false;
    }
    const gpu::Image landscape = scenePhoto(1200, 800), portrait = scenePhoto(800, 1200);
    const QDateTime when(date, QTime(12, 0));
    const auto prints = everyPrint();
    // With the sizes above this is 330 + 146 + 24 = 500 pixels, so four columns and the closing
    // gap make the sheet 2008 wide.
    const int cellWidth = kBox * 3 / 2 + kBox * 2 / 3 + 3 * kGap;
    // Rounds up so that a partly filled last row is counted: 25 prints in four columns give 28 / 4
    // = 7 rows.
    const int rows = int((prints.size() + kColumns - 1) / kColumns);
    const int sheetWidth = kColumns * cellWidth + kGap;
    const int gridHeight = rows * (kBox + kLabel + kGap) + kGap;
    // Below the grid: the twenty prints of the flat print choice, then six of sixty successive
    // "8mm Frame" renders.
    const int flatRows = (20 + kFlatColumns - 1) / kFlatColumns;
    // One heading and two rows: 22 + 2 * (130 + 22 + 8) = 342 pixels. The row count assumes twenty
    // choices; more would run into the strip below.
    const int flatHeight = kLabel + flatRows * (kFlatBox + kLabel + kGap);
    const int movieHeight = kLabel + kBox + kLabel + kGap;
    QImage sheet(sheetWidth, gridHeight + flatHeight + movieHeight, QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 24));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::white);
    for (size_t i = 0; i < prints.size(); ++i) {
        const int x = kGap + int(i % kColumns) * cellWidth, y = kGap + int(i / kColumns) * (kBox + kLabel + kGap);
        // Each result fitted into its own slot: the landscape photo's, then the portrait one's.
        const QRect boxes[2] = {QRect(x, y, kBox * 3 / 2, kBox), QRect(x + kBox * 3 / 2 + kGap, y, kBox * 2 / 3, kBox)};
        const gpu::Image* photos[2] = {&landscape, &portrait};
        for (int k = 0; k < 2; ++k)
            drawFitted(painter, rendered(prints[i]->apply(*photos[k], when)), boxes[k]);
        painter.drawText(QRect(x, y + kBox, cellWidth - kGap, kLabel), Qt::AlignCenter,
                         QString::fromStdString(prints[i]->name()));
        std::fprintf(stderr, "[%zu/%zu] %s\n", i + 1, prints.size(), prints[i]->name().c_str());
    }

    // The flat print choice, index 0 ("None") first, printed with today's date.
    int y = gridHeight;
    painter.drawText(QRect(kGap, y, sheetWidth - 2 * kGap, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Print choice 0–19 (PrintSimulatorModel)"));
    y += kLabel;
    {
        PrintSimulatorModel model;
        const PrintEffectList all = model.allEffects();
        const int flatCell = (sheetWidth - kGap) / kFlatColumns;
        for (size_t i = 0; i < all.size(); ++i) {
            const int x = kGap + int(i % kFlatColumns) * flatCell;
            const int top = y + int(i / kFlatColumns) * (kFlatBox + kLabel + kGap);
            drawFitted(painter, rendered(model.applyEffectWithoutSaving(landscape, int64_t(i))),
                       QRect(x, top, flatCell - kGap, kFlatBox));
            painter.drawText(QRect(x, top + kFlatBox, flatCell - kGap, kLabel), Qt::AlignCenter,
                             QStringLiteral("%1 %2").arg(i).arg(QString::fromStdString(all[i]->name())));
            QCoreApplication::processEvents();
        }
        std::fprintf(stderr, "print choice: %zu prints\n", all.size());
    }
    y += flatRows * (kFlatBox + kLabel + kGap);

    // "8mm Frame" over successive renders: the overlay video advances one frame per render.
    painter.drawText(QRect(kGap, y, sheetWidth - 2 * kGap, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("8mm Frame: renders 1, 11, 21, 31, 41, 51 of %1").arg(kMovieFrames));
    y += kLabel;
    {
        // One instance serves all sixty renders, because the overlay's progress carries over from
        // one apply to the next.
        Print_8mmFrame movie;
        const int movieCell = (sheetWidth - kGap) / kMovieShown;
        for (int n = 0; n < kMovieFrames; ++n) {
            const QImage out = rendered(movie.apply(landscape, when));
            // All sixty renders are made, but one in ten is drawn: n = 0, 10 up to 50 gives k = 0
            // to 5 and the labels 1, 11 up to 51.
            if (n % (kMovieFrames / kMovieShown) == 0) {
                const int k = n / (kMovieFrames / kMovieShown);
                const QRect box(kGap + k * movieCell, y, movieCell - kGap, kBox);
                drawFitted(painter, out, box);
                painter.drawText(QRect(box.x(), y + kBox, box.width(), kLabel), Qt::AlignCenter,
                                 QStringLiteral("render %1").arg(n + 1));
            }
            // The overlay's next frame is decoded and handed over before the next render.
            if (auto composer = movie.overlayComposer())
                composer->waitIdle();
            QCoreApplication::processEvents();
            // Events handled just above can give the composer further work, so the wait and the
            // event pass are repeated. The composer is fetched anew and may be absent.
            if (auto composer = movie.overlayComposer())
                composer->waitIdle();
            QCoreApplication::processEvents();
        }
        std::fprintf(stderr, "8mm Frame: %d renders\n", kMovieFrames);
    }

    painter.end();
    // A true result from commit counts as failure here. When encoding fails, commit is not reached
    // and outPath stays untouched, as QSaveFile drops uncommitted data.
    if (!sheet.save(&file, "PNG") || kiplo::OwnFiles::commit(file)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(outPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace kiplo::lab
