// kiplo-lab effects-sheet: the classic effectors, glitter, the texture print, the portrait
// effect, framing and nine-slice resizing on the recipe's sample photo, one labelled cell each,
// with one tab-separated line per cell on stdout: "effects", row, cell, output size, mean change
// (mean absolute difference from the input in 8-bit steps).
//
// The effectors store their strengths as they run, so the sheet runs them in a temporary home
// holding a copy of the stored strengths: the user's settings are left as they are.

#include "core/film/EditorFilmChoices.h"
#include "effects/classic/Effector.h"
#include "effects/classic/FilmBurnType1.h"
#include "effects/frame/FrameMaker.h"
#include "effects/portrait/PortaitEffect.h"
#include "effects/util/ImageUtilities.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/Bundle.h"
#include "platform/OwnFiles.h"
#include "platform/UserDefaults.h"
#include "resources/RecipeNames.h"

#include <QApplication>
#include <QPainter>
#include <QSaveFile>

#include <chrono>
#include <cstdio>
#include <optional>

namespace kiplo::lab {

namespace {

// Sizes in pixels: a picture fits a 240 square, the row names take the first 130 and 6 separate
// the columns, so column c starts at 130 + 246c.
constexpr int kCell = 240;
constexpr int kLabel = 130;
constexpr int kGap = 6;
// Passed unchanged both to the effect and to the bundle lookup, so the "(no texture)" note speaks
// of the very file the effect is given.
constexpr const char* kBurnTexture = "03_LO-FI_Leaks_and_Burns_01.jpg";

// One picture of the sheet. Only the title and the output are drawn; the input is kept to measure
// the change against.
struct Cell {
    QString title;
    QImage input;
    QImage output;
};

// Reads a GPU image back as opaque 32-bit pixels. A failed read gives a null image, which the
// sheet treats as a cell without a picture.
QImage rendered(const gpu::Image& image)
{
    const auto out = Kiplo_GpuContextHelper::shared().uiImage(image);
    return out ? out->uprightBitmap().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Mean absolute difference in 8-bit steps, the input scaled to the output's size.
double meanChange(const QImage& input, const QImage& output)
{
    // A null image has no pixels to compare, and a null output would also make the division below
    // one by zero.
    if (input.isNull() || output.isNull())
        return 0;
    // Framing and resizing can change the size, so the input is brought to the output's size to
    // pair the pixels one to one. Both go to RGB32 because the loop reads each scan line as QRgb
    // values.
    const QImage a = input.scaled(output.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage b = output.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < b.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < b.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                   std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    // Averages over three channels as well as over the pixels: a picture whose red alone moves by
    // 12 steps everywhere gives 12 / 3 = 4.0.
    return sum / (3.0 * double(b.width()) * double(b.height()));
}

// Applies an effector and waits for its answer (the beauty effector answers on the main queue).
gpu::Image applyEffector(Effector& effector, const gpu::Image& image)
{
    // Empty until the callback runs, so an effector that answers inside apply() skips the loop
    // altogether. Otherwise events are processed in turns of up to 50 ms, because an answer queued
    // on this thread could not arrive during a plain blocking wait.
    std::optional<gpu::Image> out;
    effector.apply(image, [&out](const gpu::Image& i) { out = i; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!out && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // After 20 seconds without an answer the input itself is returned, so the cell shows the
    // unchanged picture instead of staying empty.
    return out.value_or(image);
}

// Runs the whole recipe with the same wait and the same fallback to the input as applyEffector.
gpu::Image applyRecipe(const EffectRecipe& recipe, const gpu::Image& image)
{
    std::optional<gpu::Image> out;
    recipe.apply(image, [&out](const gpu::Image& i) { out = i; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!out && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return out.value_or(image);
}

// A person mask: white ellipse (the person) on black.
QImage ellipseMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The ellipse spans 30% to 54% of the width and starts at 30% of the height. Its bottom lies
    // at 0.3 + 0.75 = 1.05 of the height, so the lower edge of the picture cuts it off, as with a
    // person standing close.
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.3, size.width() * 0.24, size.height() * 0.75));
    return mask;
}

// A frame image for the nine-slice cells: a dark border with corner marks and a dashed edge.
QImage frameImage()
{
    // The middle stays transparent, which lets the photo show through once the frame is laid over
    // it; only the 20 pixel border is painted.
    QImage frame(200, 150, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 200, 20), QColor(30, 30, 30));
    p.fillRect(QRect(0, 130, 200, 20), QColor(30, 30, 30));
    p.fillRect(QRect(0, 0, 20, 150), QColor(30, 30, 30));
    p.fillRect(QRect(180, 0, 20, 150), QColor(30, 30, 30));
    p.setBrush(QColor(240, 180, 40));
    p.setPen(Qt::NoPen);
    for (QPointF c : {QPointF(10, 10), QPointF(190, 10), QPointF(10, 140), QPointF(190, 140)})
        p.drawEllipse(c, 6, 6);
    p.setBrush(QColor(230, 230, 230));
    // Thirteen dashes, from x = 24 to x = 168, each 6 wide. The last ends at 174, so none reaches
    // the corner marks, whose inner edges are at 16 and 184.
    for (int x = 24; x < 176; x += 12) {
        p.drawRect(QRectF(x, 6, 6, 8));
        p.drawRect(QRectF(x, 136, 6, 8));
    }
    return frame;
}

// Lays the frame over the photo. The photo is stretched to the frame's size without keeping its
// proportions, so that no part of the frame's opening is left uncovered.
QImage over(const QImage& photo, const QImage& frame)
{
    QImage out = photo.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.drawImage(0, 0, frame);
    return out.convertToFormat(QImage::Format_RGB32);
}

} // namespace

} // namespace kiplo::lab

// Gathers all the results into rows first and paints afterwards, since the width of the sheet
// depends on the longest row.
KIPLO_LAB_COMMAND(effectsSheet, "effects-sheet", "OUT.png",
                  "classic effectors, glitter, texture print, portrait, frames and nine-slice on one sheet")
{
    using namespace kiplo;
    using namespace kiplo::lab;
    if (args.size() != 1)
        return usageError("effects-sheet");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the early
    // returns below leave an existing OUT.png as it was. Opening it here also reports an
    // unwritable path before any rendering is done.
    QSaveFile file(args.at(0));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(args.at(0)), qPrintable(file.errorString()));
        return 1;
    }
    QImage sample = Bundle::image(QString::fromStdString(std::string(resources::kRecipeSampleImage)));
    if (sample.isNull()) {
        std::fprintf(stderr, "The bundle has no %s\n", resources::kRecipeSampleImage.data());
        return 1;
    }
    const QImage photo = sample.scaled(480, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const gpu::Image photoImage = gpu::Image::fromQImage(photo, true);

    // The stored strengths, copied into the temporary home.
    Dict strengths;
    // Has to happen before the temporary home is made, while the settings read are still the
    // user's. Keys without a value are left out and rely on the defaults registered below.
    for (const auto& [key, value] : classicEffectDefaults())
        if (auto stored = UserDefaults::standard().object(key))
            strengths[key] = *stored;
    // Must live until the command returns, because the effectors store their strengths during the
    // runs below.
    TemporaryHome home;
    if (!home.isValid()) {
        std::fprintf(stderr, "No temporary folder\n");
        return 1;
    }
    registerClassicEffectDefaults();
    for (const auto& [key, value] : strengths)
        UserDefaults::standard().set(key, value);

    std::vector<std::pair<QString, std::vector<Cell>>> rows;
    // Appends to the last row, so each block has to push its row before it adds a cell; back() on
    // an empty list is undefined.
    auto add = [&rows](const QString& row, Cell cell) { rows.back().second.push_back(std::move(cell)); (void)row; };

    // 0: the default recipe at its stored strengths.
    {
        const EffectRecipe recipe = EffectRecipe::makeDefault();
        QString title = "recipe";
        // Lists the radius of each effector in recipe order with two decimals, so a radius of 0.3
        // is shown as 0.30.
        for (const auto& e : recipe.effectList)
            title += QStringLiteral(" %1").arg(double(e->radius), 0, 'f', 2);
        rows.push_back({"recipe", {}});
        add("recipe", {title, photo, rendered(applyRecipe(recipe, photoImage))});
    }
    // 1, 2: each effector at 0.3 and 0.7.
    for (const float strength : {0.3f, 0.7f}) {
        rows.push_back({QStringLiteral("effectors %1").arg(double(strength)), {}});
        // Each effector gets the untouched photo rather than the result of the one before it, so a
        // cell shows that effector alone.
        for (auto& effector : EffectRecipe::sortedByPriority(EffectRecipe::makeDefault().effectList)) {
            effector->radius = strength;
            add("", {QString::fromStdString(effector->name), photo, rendered(applyEffector(*effector, photoImage))});
        }
    }
    // 3: glitter and the texture print.
    {
        rows.push_back({"glitter, texture", {}});
        Effect_Glitter glitter;
        glitter.radius = 0.8f;
        add("", {"glitter 0.8", photo, rendered(applyEffector(glitter, photoImage))});
        FilmBurnType1 print;
        print.textureName = kBurnTexture;
        // A missing texture does not end the command; it is only noted in the cell's title.
        const bool present = Bundle::imagePath(kBurnTexture).has_value();
        add("", {QStringLiteral("FilmBurnType1%1").arg(present ? "" : " (no texture)"), photo,
                 rendered(print.apply(photoImage, QDateTime::currentDateTime()))});
    }
    // 4: the portrait effect with three slider sets.
    {
        rows.push_back({"portrait", {}});
        const QImage mask = ellipseMask(photo.size());
        // The mask is shown as a cell of its own. Its mean change compares the mask with the photo
        // and therefore measures no effect.
        add("", {"mask", photo, mask});
        const gpu::Image maskImage = gpu::Image::fromQImage(mask, true);
        struct Set {
            float a, b, c;
        };
        // Three equal low values, an uneven set and three ones; each title gives the numbers in
        // the order they are passed.
        for (const Set s : {Set{0.3f, 0.3f, 0.3f}, Set{0.7f, 0.2f, 0.5f}, Set{1.0f, 1.0f, 1.0f}})
            add("", {QStringLiteral("a %1 b %2 c %3").arg(double(s.a)).arg(double(s.b)).arg(double(s.c)), photo,
                     rendered(PortaitEffect::apply(photoImage, maskImage, s.a, s.b, s.c))});
    }
    // 5: frames of a 400 × 300 photo.
    {
        rows.push_back({"frames", {}});
        // Proportions are ignored to get exactly 400 × 300, the size that the "Origin" frame below
        // names as its ratio.
        const QImage small = sample.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const gpu::Image smallImage = gpu::Image::fromQImage(small, true);
        using L = FramePaddingLevel::PaddingLevel;
        struct Frame {
            const char* title;
            FrameSizeRatio ratio;
            L padding;
            double corner;
            QColor colour;
        };
        const Frame frames[] = {{"1:1 small 0.08", {1, 1, false}, L::small, 0.08, Qt::white},
                                {"9:16 none 0", {9, 16, false}, L::none, 0, QColor(23, 23, 23)},
                                {"Origin extraLarge 0.2", {400, 300, true}, L::extraLarge, 0.2, QColor(226, 9, 18)}};
        for (const Frame& f : frames) {
            FrameMaker maker;
            const auto framed = maker.applyFrame(smallImage, f.ratio, f.padding, f.colour, {f.corner});
            // A frame that could not be made keeps its place and title, with no picture and no
            // line on stdout.
            add("", {f.title, small, framed ? rendered(*framed) : QImage()});
        }
    }
    // 6: nine-slice resizing of a frame image, stretched and tiled.
    {
        rows.push_back({"nine-slice", {}});
        const gpu::PlatformImage frame(frameImage());
        const NineScaleResizer resizer(frame, 0.15, 0.12, 0.15, 0.12);
        for (const bool tile : {false, true}) {
            const gpu::PlatformImage out = resizer.resize(360, 240, tile);
            // The input recorded here is the bare frame, so the mean change of these cells also
            // counts the photo laid beneath it.
            add("", {tile ? "tiled 360x240" : "stretched 360x240", frame.bitmap(), over(photo, out.uprightBitmap())});
        }
    }

    int columns = 0;
    for (const auto& r : rows)
        columns = std::max(columns, int(r.second.size()));
    // Each row takes 268 pixels: the 240 of the cell, 2 of space, 22 for the title and 4 before
    // the next row. Seven rows make 1876.
    QImage sheet(kLabel + columns * (kCell + kGap), int(rows.size()) * (kCell + 28), QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 24));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = int(r) * (kCell + 28);
        painter.drawText(QRect(6, y, kLabel - 8, kCell), Qt::AlignVCenter | Qt::AlignLeft, rows[r].first);
        for (size_t c = 0; c < rows[r].second.size(); ++c) {
            const Cell& cell = rows[r].second[c];
            const int x = kLabel + int(c) * (kCell + kGap);
            painter.drawText(QRect(x, y + kCell + 2, kCell, 22), Qt::AlignCenter, cell.title);
            // The title is already drawn by now. The column number still advances, so the numbers
            // on stdout match the places on the sheet even after an empty cell.
            if (cell.output.isNull())
                continue;
            // Scaled to fit and then centred: a 480 × 320 output becomes 240 × 160 and is drawn 40
            // pixels below the top of its cell. The line printed below uses the output at full
            // size.
            const QImage shown = cell.output.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPoint(x + (kCell - shown.width()) / 2, y + (kCell - shown.height()) / 2), shown);
            std::printf("effects\t%zu\t%zu\t%dx%d\t%.1f\n", r, c, cell.output.width(), cell.output.height(),
                        meanChange(cell.input, cell.output));
        }
    }
    painter.end();
    std::fflush(stdout);
    // A true result from commit means failure here, hence no negation. When the PNG cannot be
    // written, commit is not reached and the target is not replaced.
    if (!sheet.save(&file, "PNG") || kiplo::OwnFiles::commit(file)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(args.at(0)), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
