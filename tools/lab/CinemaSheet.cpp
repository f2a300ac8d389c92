/*
 * Draws one tall image from top to bottom: a table of presets, a colour strip with a scale, and a
 * table of adjustments. The size is worked out first from the number of presets and controls, and
 * then a shared vertical position moves down as the header and cell helpers draw. Each cell is
 * rendered from the same source image, so no look builds on another. The height formula and the
 * steps of that position have to agree, or rows are cut off at the bottom.
 */
#include "lab/CinemaSheet.h"

#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <QPainter>

#include <cmath>

namespace kiplo::lab {

namespace {

constexpr int kGap = 4;
constexpr int kHeader = 24;
const QColor kBackground(24, 24, 24);

// A render that fails gives a null image; drawing that paints nothing, so the cell keeps the
// background colour.
QImage rendered(const gpu::Image& image)
{
    auto out = Kiplo_GpuContextHelper::shared().uiImage(image);
    return out ? out->uprightBitmap() : QImage();
}

} // namespace

// Cell pictures are drawn at their own size, not scaled to `w` and `h`, so the photo should
// already have the cell's size or neighbouring cells overlap.
QImage renderCinemaSection(const QImage& photo, int w, int h, int labelWidth,
                           const std::function<void(int, int, const QString&)>& progress)
{
    Kiplo_photoCinemaPreset_Manager manager;
    const EditControlList& table = EditControl_Video_List::controls();
    const int presetRows = int(manager.presets.size());
    const int controlRows = int(table.size());
    const int paletteHeight = 60;
    // The total told to `progress`: one for each preset and control, plus one for the palette.
    const int rows = presetRows + controlRows + 1;
    const int width = labelWidth + 2 * (w + kGap);
    // With 28 table rows and h = 100 this is 72 + 28 * 104 + 60 + 4 = 3048.
    const int height = 3 * kHeader + (presetRows + controlRows) * (h + kGap) + paletteHeight + kGap;
    QImage section(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    section.fill(kBackground);
    QPainter painter(&section);
    painter.setPen(Qt::white);
    const gpu::Image source = gpu::Image::fromQImage(photo, true);
    int row = 0;
    int y = 0;
    auto header = [&](const QString& title, const QString& left, const QString& right) {
        painter.drawText(QRect(6, y, labelWidth, kHeader), Qt::AlignVCenter | Qt::AlignLeft, title);
        painter.drawText(QRect(labelWidth, y, w, kHeader), Qt::AlignCenter, left);
        painter.drawText(QRect(labelWidth + w + kGap, y, w, kHeader), Qt::AlignCenter, right);
        y += kHeader;
    };
    auto cells = [&](const QString& name, const QImage& a, const QImage& b) {
        painter.drawText(QRect(6, y, labelWidth - 8, h), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter.drawImage(QPoint(labelWidth, y), a);
        painter.drawImage(QPoint(labelWidth + w + kGap, y), b);
        y += h + kGap;
        if (progress)
            progress(++row, rows, name);
    };

    header(QStringLiteral("Cinema presets"), QStringLiteral("intensity 1"), QStringLiteral("intensity 0.5"));
    for (const auto& preset : manager.presets) {
        const QImage full = rendered(manager.applyPreset(source, *preset, 1.0f));
        const QImage half = rendered(manager.applyPreset(source, *preset, 0.5f));
        cells(QString::fromStdString(preset->name), full, half);
    }

    header(QStringLiteral("Tone palette −1 … 1"), QString(), QString());
    // The strip spans both picture columns and the gap between them. With w = 200 it is 404 wide:
    // x = 0 is position −1 and x = 403 is 1.
    const int stripWidth = 2 * w + kGap;
    for (int x = 0; x < stripWidth; ++x) {
        const double position = -1.0 + 2.0 * x / std::max(1, stripWidth - 1);
        const Rgba c = VideoEditor_Filter_Temperature::paletteColor(position);
        painter.fillRect(QRect(labelWidth + x, y, 1, paletteHeight - 16), toQColor(c));
    }
    // Nine ticks, 0.25 apart, on the same scale as the strip: at a width of 404, k = 4 stands at
    // 202 with the label 0, and k = 8 on the last column.
    for (int k = 0; k <= 8; ++k) {
        const int x = labelWidth + int(std::lround(k / 8.0 * (stripWidth - 1)));
        painter.drawLine(x, y + paletteHeight - 16, x, y + paletteHeight - 12);
        painter.drawText(QRect(x - 20, y + paletteHeight - 12, 40, 12), Qt::AlignCenter,
                         QString::number(-1.0 + k * 0.25, 'g', 3));
    }
    y += paletteHeight + kGap;
    if (progress)
        progress(++row, rows, QStringLiteral("palette"));

    header(QStringLiteral("Adjustments"), QStringLiteral("minimum"), QStringLiteral("maximum"));
    for (const auto& control : table) {
        // Sets the value on a copy, since the table's control is shared and would otherwise keep
        // the extreme value.
        auto at = [&](float value) {
            auto own = std::make_shared<Kiplo_EditControl_Type>(*control);
            own->value = value;
            return rendered(Kiplo_EditControl_Render({own}).render(source));
        };
        cells(QStringLiteral("%1 %2 / %3")
                  .arg(QString::fromStdString(control->name))
                  .arg(double(control->minValue))
                  .arg(double(control->maxValue)),
              at(control->minValue), at(control->maxValue));
    }
    // Ended by hand because the image must not be returned while a painter is still active on it.
    painter.end();
    return section;
}

} // namespace kiplo::lab
