#pragma once
// Helpers of the film-look tests: typed kernel parameters and mean brightness.

#include "effects_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace kiplo::testing {

// The parameter `name` of a recorded kernel run, which must have type T.
template <class T> T param(const KernelCallRecord& r, const std::string& name)
{
    const auto it = r.params.find(name);
    if (it == r.params.end() || !std::holds_alternative<T>(it->second)) {
        ADD_FAILURE() << r.kernel << " has no " << name << " of the expected type";
        return T{};
    }
    return std::get<T>(it->second);
}

inline float meanLuma(const Pixels& p)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            sum += p.luma(x, y);
    return float(sum / (double(p.width) * p.height));
}

} // namespace kiplo::testing
