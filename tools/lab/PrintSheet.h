#pragma once
// A sheet of every print effect: each date print, frame and instant-photo card once and the 32
// film overlays, each on a generated landscape and portrait photo, labelled by name; then the
// twenty prints of the flat print choice and six of sixty successive "8mm Frame" renders.

#include <QDate>
#include <QString>

namespace kiplo::lab {

// Renders the sheet for prints dated `date` and writes it as PNG; false with `error` on failure.
bool writePrintSheet(const QString& outPath, const QDate& date, QString* error);

} // namespace kiplo::lab
