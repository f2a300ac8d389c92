#pragma once
// `kiplo-lab lookup` (LookupLab.cpp): its arguments as the command takes them; 0 on success,
// 1 on a failure or a comparison more than a level apart, 2 on bad usage.

#include <QStringList>

namespace kiplo::lab {

int runLookup(const QStringList& args);

} // namespace kiplo::lab
