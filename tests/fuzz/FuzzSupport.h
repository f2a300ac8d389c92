#pragma once
// What the fuzz targets share: a private folder for files, equality that takes NaN as equal,
// letting posted work run.

#include "platform/Value.h"

#include <QString>

namespace kiplo::fuzz {

// An empty folder of this process for a target's files (emptied on every call).
QString emptyFolder(const char* name);
// Values equal, NaN equal to NaN.
bool sameValue(const Value& a, const Value& b);
// Runs the work posted to the main queue so far.
void settle();

} // namespace kiplo::fuzz
