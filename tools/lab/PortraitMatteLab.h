#pragma once
// kiplo-lab portrait-matte, callable from tests: 0 with the matte written, 1 when the photo holds
// no usable matte or OUT cannot be written, 2 for bad arguments.

#include <QStringList>

namespace kiplo::lab {

int portraitMatte(const QStringList& args);

} // namespace kiplo::lab
