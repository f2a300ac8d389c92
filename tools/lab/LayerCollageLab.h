#pragma once
// kiplo-lab layer-collage, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

namespace kiplo::lab {

int layerCollage(const QStringList& args);

} // namespace kiplo::lab
