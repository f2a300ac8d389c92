#pragma once
// kiplo-lab shutter, callable from tests: the exit code (2 for bad arguments, 1 when a shot
// failed or the camera never showed a picture).

#include <QStringList>

namespace kiplo::lab {

int shutter(const QStringList& args);

} // namespace kiplo::lab
