// kiplo-lab lens-sheet: every lens effect at four intensities on a generated photo with small
// bright highlights, then the stored lens choice through the lens model.

#include "gpu/Context.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/Lab.h"
#include "lens/LensEffects.h"
#include "lens/LensSimulatorModel.h"
#include "platform/OwnFiles.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kiplo::lab {

namespace {

constexpr int kCellWidth = 320, kCellHeight = 240, kLabelWidth = 150, kGap = 4, kHeader = 24;
constexpr float kIntensities[] = {0.0f, 0.3f, 0.7f, 1.0f};

// An evening street: a sky gradient, dark buildings with lit windows, a row of small street
// lamps, a face-like disc, colour patches and a thin grid that shows distortions.
QImage eveningPhoto(int w, int h)
{
    // Everything below is placed as a fraction of w and h, so the scene keeps its layout at other
    // sizes.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(25, 35, 80));
    sky.setColorAt(0.55, QColor(200, 120, 90));
    sky.setColorAt(1, QColor(40, 35, 35));
    p.fillRect(img.rect(), sky);
    // A fixed seed lights the same windows on each run with the same C library, which keeps the
    // printed changes comparable between runs.
    std::srand(7);
    for (int b = 0; b < 7; ++b) {
        // Tops cycle through 0.25, 0.30 and 0.35 of the height and each building ends at 0.75. At
        // 320 x 240 the first spans x 6.4 to 41.6 and y 60 to 180.
        const double bx = w * (0.02 + 0.14 * b), bw = w * 0.11, top = h * (0.25 + 0.05 * (b % 3));
        p.fillRect(QRectF(bx, top, bw, h * 0.75 - top), QColor(30 + 5 * b, 30, 40));
        for (double wy = top + h * 0.03; wy < h * 0.7; wy += h * 0.05)
            for (double wx = bx + bw * 0.12; wx < bx + bw * 0.85; wx += bw * 0.25)
                if (std::rand() % 3 == 0)
                    p.fillRect(QRectF(wx, wy, bw * 0.12, h * 0.025), QColor(255, 214, 150));
    }
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    for (int gx = 1; gx < 12; ++gx)
        p.drawLine(QPointF(w * gx / 12.0, 0), QPointF(w * gx / 12.0, h));
    for (int gy = 1; gy < 9; ++gy)
        p.drawLine(QPointF(0, h * gy / 9.0), QPointF(w, h * gy / 9.0));
    // Without this the disc and the lamps below would be outlined with the grid's translucent pen.
    p.setPen(Qt::NoPen);
    const QColor patches[] = {QColor(200, 40, 40), QColor(40, 170, 60), QColor(40, 70, 200), QColor(230, 200, 40)};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(w * (0.55 + 0.1 * i), h * 0.8, w * 0.08, h * 0.12), patches[i]);
    p.setBrush(QColor(224, 172, 140));
    p.drawEllipse(QPointF(w * 0.3, h * 0.6), w * 0.06, h * 0.11);
    // Street lamps: small white cores with a warm falloff.
    for (int i = 0; i < 6; ++i) {
        const QPointF c(w * (0.08 + 0.17 * i), h * (0.18 + 0.06 * (i % 2)));
        // At a width of 320, r is 3.84 and the lamp reaches 9.6 pixels from its centre. The
        // near-white part ends at 0.3 of that, about 2.9 pixels, and the rest fades to full
        // transparency, so no hard rim shows.
        const double r = w * 0.012;
        QRadialGradient lamp(c, r * 2.5);
        lamp.setColorAt(0, QColor(255, 255, 255));
        lamp.setColorAt(0.3, QColor(255, 250, 235));
        lamp.setColorAt(1, QColor(255, 200, 120, 0));
        p.setBrush(lamp);
        p.drawEllipse(c, r * 2.5, r * 2.5);
    }
    return img;
}

// Mean absolute change of the RGB channels in 8-bit steps.
double meanChange(const QImage& a, const QImage& b)
{
    // A failed render is a null image of size 0 x 0, so against a real picture it gives NAN. Two
    // null images pass this test but end in 0 / 0, which is NAN as well.
    if (a.size() != b.size())
        return NAN;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888), y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        // Bytes run R, G, B, A in this format, so every fourth one is alpha and is skipped. A
        // single pixel that moves by 10, 20 and 30 gives 60 / 3 = 20.
        for (int i = 0; i < x.width() * 4; ++i)
            if (i % 4 != 3)
                sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// Without a GPU context the result is a null image: its cell keeps the sheet's background and its
// printed change is nan.
QImage renderImage(const gpu::Image& image)
{
    const auto context = Kiplo_GpuContextHelper::shared().context();
    return context ? context->renderQImage(image) : QImage();
}

} // namespace

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(lensSheet, "lens-sheet", "OUT.png",
                  "every lens effect at four intensities, then the stored lens choice")
{
    using namespace kiplo;
    using namespace kiplo::lab;
    if (args.size() != 1)
        return usageError("lens-sheet");
    const QString out = args.at(0);
    // Opened before any rendering, so an unwritable path fails at once. QSaveFile collects the
    // data apart from the target, and an existing picture stays in place until the commit.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(out), qPrintable(file.errorString()));
        return 1;
    }

    struct Row {
        // Position in makeAllLensEffects() as text, or "-" for the two effects appended by hand,
        // which the sheet's label shows as a dot.
        std::string index;
        std::shared_ptr<LensEffectModel> effect;
    };
    std::vector<Row> rows;
    const auto effects = makeAllLensEffects();
    for (size_t i = 0; i < effects.size(); ++i)
        rows.push_back({std::to_string(i), effects[i]});
    rows.push_back({"-", std::make_shared<LensEffectModel_Macro>()});
    rows.push_back({"-", std::make_shared<LensEffectModel_Reverse>()});

    const QImage photo = eveningPhoto(kCellWidth, kCellHeight);
    const gpu::Image input = gpu::Image::fromQImage(photo, true);
    // The untouched input goes through the same renderer as the results, so whatever the round
    // trip itself alters does not count as an effect's change.
    const QImage reference = renderImage(input);
    const int columns = int(std::size(kIntensities));
    // Four columns make 150 + 4 * 324 = 1446 pixels. The extra row holds the stored choice: 12
    // effect rows give 24 + 13 * 244 = 3196 pixels of height.
    QImage sheet(kLabelWidth + columns * (kCellWidth + kGap), kHeader + int(rows.size() + 1) * (kCellHeight + kGap),
                 QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 24));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (int c = 0; c < columns; ++c)
        painter.drawText(QRect(kLabelWidth + c * (kCellWidth + kGap), 0, kCellWidth, kHeader), Qt::AlignCenter,
                         QStringLiteral("intensity %1").arg(double(kIntensities[c]), 0, 'f', 1));

    // Renders one result, draws it at its grid place and prints a tab-separated line: "lens",
    // index, name, intensity, mean change. Flushing after each line keeps the finished ones
    // visible if a later effect ends the process.
    auto cell = [&](int row, int column, const std::string& index, const std::string& name, float intensity,
                    const gpu::Image& result) {
        const QImage image = renderImage(result);
        const int y = kHeader + row * (kCellHeight + kGap);
        painter.drawImage(QPoint(kLabelWidth + column * (kCellWidth + kGap), y), image);
        std::printf("lens\t%s\t%s\t%.2f\t%.2f\n", index.c_str(), name.c_str(), double(intensity),
                    meanChange(reference, image));
        std::fflush(stdout);
    };

    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const std::string name = row.effect->name();
        painter.drawText(QRect(8, kHeader + int(r) * (kCellHeight + kGap), kLabelWidth - 12, kCellHeight),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString((row.index == "-" ? std::string("·") : row.index) + "  " + name));
        for (int c = 0; c < columns; ++c) {
            // The intensity is state of the effect object, so it has to be set before apply(), and
            // each effect is left at 1.0 after its row.
            row.effect->setIntensity(kIntensities[c]);
            cell(int(r), c, row.index, name, kIntensities[c], row.effect->apply(input));
        }
    }

    LensSimulatorModel& model = LensSimulatorModel::shared();
    const int last = int(rows.size());
    const gpu::Image current = model.applyCurrentLensEffect(input);
    const auto chosen = model.availableEffects.value();
    const int64_t index = model.effectIndex.value();
    // An index outside the list, such as -1, is shown as "None". The size is cast to a signed type
    // so that -1 compares as negative, and the index becomes size_t only after both checks.
    const std::string name = index >= 0 && index < int64_t(chosen.size()) ? chosen[size_t(index)]->name() : "None";
    painter.drawText(QRect(8, kHeader + last * (kCellHeight + kGap), kLabelWidth - 12, kCellHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("current: %1").arg(QString::fromStdString(name)));
    // The stored choice fills just the first column, at the model's own intensity rather than one
    // from kIntensities.
    cell(last, 0, "current", name, model.intensity.value(), current);
    // Drawing has to be finished before the sheet is encoded below, while the painter itself lives
    // until the function returns.
    painter.end();

    // The commit runs only after the PNG was written in full, and a true result from it means
    // failure. If save() fails, the file is never committed and the target keeps its earlier
    // content.
    if (!sheet.save(&file, "PNG") || kiplo::OwnFiles::commit(file)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(out), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
