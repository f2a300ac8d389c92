#pragma once
// kiplo-lab grid-collage, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

namespace kiplo::lab {

int gridCollage(const QStringList& args);

} // namespace kiplo::lab
