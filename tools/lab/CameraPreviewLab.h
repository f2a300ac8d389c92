#pragma once
// kiplo-lab camera-preview, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

namespace kiplo::lab {

int cameraPreview(const QStringList& args);

} // namespace kiplo::lab
