#pragma once
// A contact sheet of every film look for reviewing them side by side: one row per look (and
// the Camcorder look), the first column a generated test photo, the others a few frames of a
// generated clip, each at strength 0.7. Below it the cinema section (lab/CinemaSheet.h).

#include <QString>

#include <functional>

namespace kiplo::looks {

struct ContactSheetOptions {
    int cellWidth = 320;
    int cellHeight = 200;
    int clipFrames = 3;
    float strength = 0.7f;
    // The cinema presets, the tone palette and the adjustments below the looks.
    bool cinema = true;
    // Instead of the looks: the photo through the layered engine's processors (lab/EngineSheet.h).
    bool engine = false;
    // Told of each row as it is done (row, rows, look name).
    std::function<void(int, int, const QString&)> progress;
};

// Renders the sheet and writes it as PNG to `outPath`; false with `error` on failure.
bool writeContactSheet(const QString& outPath, const ContactSheetOptions& options, QString* error);

} // namespace kiplo::looks
