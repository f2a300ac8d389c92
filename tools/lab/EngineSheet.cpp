/*
 * Renders one photo through the basic, cinema, filter and effect processors and returns the
 * results as a single labelled picture. Section by section, a setting is changed, the photo is run
 * through the processor and the image is stored in a row. Painting starts only when the sections
 * are complete, because their rows decide the height. The processors last for one call, and each
 * run starts from the same GPU image, so results do not build on one another.
 */
#include "lab/EngineSheet.h"

#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "engine/VRXBasicProcessor.h"
#include "engine/VRXEffectProcessor.h"
#include "engine/VRXLookProcessors.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <QPainter>

#include <vector>

namespace kiplo::lab {

namespace {

constexpr int kGap = 4;
constexpr int kHeader = 24;

QImage rendered(const gpu::Image& image)
{
    auto out = Kiplo_GpuContextHelper::shared().uiImage(image);
    return out ? out->uprightBitmap() : QImage();
}

// Relies on applyEffect calling back before it returns: nothing waits here, and the callback
// writes to a local variable.
QImage through(VRXEffectorBase& processor, const gpu::Image& source)
{
    gpu::Image out;
    processor.applyEffect(source, [&](const gpu::Image& image) { out = image; });
    return rendered(out);
}

struct Row {
    QString name;
    std::vector<QImage> cells;
};

} // namespace

// The cells are drawn without scaling, so the photo should already be w by h; larger results would
// run into their neighbours. `progress` may be empty; otherwise it is called once for each
// finished row with the count so far, the total and a name.
QImage renderEngineSheet(const QImage& photo, int w, int h, int labelWidth,
                         const std::function<void(int, int, const QString&)>& progress)
{
    const gpu::Image source = gpu::Image::fromQImage(photo, true);
    struct Section {
        QString title;
        QStringList columns;
        std::vector<Row> rows;
    };
    std::vector<Section> sections;
    int total = 0, done = 0;
    auto report = [&](const QString& name) {
        if (progress)
            progress(++done, total, name);
    };

    VRXBasicProcessor basic("lab_basic");
    VRXCinemaProcessor cinema("lab_cinema");
    VRXFilterProcessor filter("lab_filter");
    VRXEffectProcessor effect("lab_effect");
    using Adjustment = Published<double> VRXBasicProcessor::*;
    // Pointers to members let one loop set each parameter in turn by its label.
    const std::pair<const char*, Adjustment> adjustments[] = {
        {"brightness", &VRXBasicProcessor::brightness}, {"contrast", &VRXBasicProcessor::contrast},
        {"saturation", &VRXBasicProcessor::saturation}, {"exposure", &VRXBasicProcessor::exposure},
        {"highlight", &VRXBasicProcessor::highlight},   {"shadow", &VRXBasicProcessor::shadow},
        {"temperature", &VRXBasicProcessor::temperature}, {"tint", &VRXBasicProcessor::tint},
        {"sharpness", &VRXBasicProcessor::sharpness},   {"noise", &VRXBasicProcessor::noise},
    };
    const char* films[] = {"KD Ektar 100.jpg", "KD Gold 200.jpg", "KD TMax 100.jpg"};
    using Strength = Published<double> VRXEffectProcessor::*;
    const std::pair<const char*, Strength> effects[] = {{"grain", &VRXEffectProcessor::grainIntensity},
                                                       {"bloom", &VRXEffectProcessor::bloomIntensity},
                                                       {"vignette", &VRXEffectProcessor::vignetteIntensity}};
    // One step for each row: 10 adjustments, 3 films and 3 effects plus the cinema presets, so 20
    // presets would give 36. It has to be set before the first report, which passes it on.
    total = int(std::size(adjustments) + cinema.presetManager->presets.size() + std::size(films) + std::size(effects));

    Section basicSection{QStringLiteral("Basic"), {QStringLiteral("−1"), QStringLiteral("+1")}, {}};
    // The parameter goes back to 0 after its two pictures; otherwise its last value, +1, would
    // still act in the rows that follow.
    for (const auto& [name, parameter] : adjustments) {
        Row row{QString::fromLatin1(name), {}};
        for (double v : {-1.0, 1.0}) {
            (basic.*parameter) = v;
            row.cells.push_back(through(basic, source));
        }
        (basic.*parameter) = 0.0;
        basicSection.rows.push_back(std::move(row));
        report(QStringLiteral("basic ") + QString::fromLatin1(name));
    }
    sections.push_back(std::move(basicSection));

    Section cinemaSection{QStringLiteral("Cinema"), {QStringLiteral("intensity 1")}, {}};
    // Set once for the whole section, as only the preset changes from row to row. These rows fill
    // just the first of the two columns.
    cinema.currentIntensity = 1.0;
    for (const auto& preset : cinema.presetManager->presets) {
        cinema.currentPreset = preset->name;
        cinemaSection.rows.push_back({QString::fromStdString(preset->name), {through(cinema, source)}});
        report(QStringLiteral("cinema ") + QString::fromStdString(preset->name));
    }
    sections.push_back(std::move(cinemaSection));

    Section filterSection{QStringLiteral("Filter"), {QStringLiteral("0.5"), QStringLiteral("1")}, {}};
    // The lookup is loaded once for each film and serves both strengths. With the preset set
    // alone, the first picture could be rendered before the queued load had run.
    for (const char* film : films) {
        filter.currentPreset = film;
        filter.loadLookupImage(film); // the binding would load it on the main queue
        Row row{QString::fromLatin1(film), {}};
        for (double v : {0.5, 1.0}) {
            filter.currentIntensity = v;
            row.cells.push_back(through(filter, source));
        }
        filterSection.rows.push_back(std::move(row));
        report(QStringLiteral("filter ") + QString::fromLatin1(film));
    }
    sections.push_back(std::move(filterSection));

    Section effectSection{QStringLiteral("Effect"), {QStringLiteral("0.5"), QStringLiteral("1")}, {}};
    // Works as in the basic section, including the return to 0 that keeps grain out of the bloom
    // row and bloom out of the vignette row.
    for (const auto& [name, parameter] : effects) {
        Row row{QString::fromLatin1(name), {}};
        for (double v : {0.5, 1.0}) {
            (effect.*parameter) = v;
            row.cells.push_back(through(effect, source));
        }
        (effect.*parameter) = 0.0;
        effectSection.rows.push_back(std::move(row));
        report(QStringLiteral("effect ") + QString::fromLatin1(name));
    }
    sections.push_back(std::move(effectSection));

    // Adds up the same steps by which y advances while painting, so the two must change together.
    // With h = 160, ten basic rows take 24 + 10 × 164 = 1664.
    int height = 0;
    for (const Section& s : sections)
        height += kHeader + int(s.rows.size()) * (h + kGap);
    // The width has room for two columns, the most that a section uses; a third would fall outside
    // the picture.
    QImage sheet(labelWidth + 2 * (w + kGap), height, QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 24));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    int y = 0;
    for (const Section& s : sections) {
        painter.drawText(QRect(6, y, labelWidth, kHeader), Qt::AlignVCenter | Qt::AlignLeft, s.title);
        for (int c = 0; c < s.columns.size(); ++c)
            painter.drawText(QRect(labelWidth + c * (w + kGap), y, w, kHeader), Qt::AlignCenter, s.columns[c]);
        y += kHeader;
        for (const Row& row : s.rows) {
            painter.drawText(QRect(6, y, labelWidth - 8, h), Qt::AlignVCenter | Qt::AlignLeft, row.name);
            // A null image draws nothing, so a failed rendering leaves its place empty without
            // moving the others.
            for (size_t c = 0; c < row.cells.size(); ++c)
                painter.drawImage(QPoint(labelWidth + int(c) * (w + kGap), y), row.cells[c]);
            y += h + kGap;
        }
    }
    // Painting has to end before the picture is handed to the caller, as the painter would
    // otherwise still be attached to it.
    painter.end();
    return sheet;
}

} // namespace kiplo::lab
