#pragma once
// kiplo-lab album-collage, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

namespace kiplo::lab {

int albumCollage(const QStringList& args);

} // namespace kiplo::lab
