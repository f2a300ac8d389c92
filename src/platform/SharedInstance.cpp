/*
 * Keeps the reset callbacks of the shared instances and, per thread, a stack of the slots under
 * construction. A slot is marked while its factory runs, which lets a blocked thread tell its own
 * re-entry from another thread's work.
 */
#include "platform/SharedInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kiplo {

namespace {
std::mutex& regMutex()
{
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& registry()
{
    static std::vector<std::function<void()>> r;
    return r;
}
// The slots whose factories run on this thread, innermost last.
thread_local std::vector<const void*> constructing;
} // namespace

bool detail::constructingOnThisThread(const void* slot)
{
    return std::find(constructing.begin(), constructing.end(), slot) != constructing.end();
}

detail::ConstructionMark::ConstructionMark(const void* s) : slot(s) { constructing.push_back(slot); }
// Marks nest as the factories do, so the last entry is this one, also when a factory throws.
detail::ConstructionMark::~ConstructionMark() { constructing.pop_back(); }

void detail::registerSharedReset(std::function<void()> reset)
{
    std::lock_guard lock(regMutex());
    registry().push_back(std::move(reset));
}

void detail::sharedInstanceReentered(const char* typeName)
{
    std::fprintf(stderr, "SharedInstance<%s>: its constructor asked for the instance it is making\n", typeName);
    std::abort();
}

void resetSharedInstances()
{
    // The resets run from a copy, outside the lock: a destructor may first use, and so register,
    // another shared instance.
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(regMutex());
        copy = registry();
    }
    for (auto& r : copy)
        r();
}

} // namespace kiplo
