#pragma once
// The GPU image layer's holder of a Core Image filter, as the editors keep them: made empty,
// given a filter, and emptied again on reset. The editors' own steps run their filters
// directly.

#include "gpu/CIFilter.h"

namespace kiplo {

struct CIFilterWrapper {
    ci::Filter ciFilter; // null until given one
    bool hasFilter() const { return !ciFilter.isNull(); }
};

} // namespace kiplo
