#include "platform/SharedInstance.h"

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
} // namespace

void detail::registerSharedReset(std::function<void()> reset)
{
    std::lock_guard lock(regMutex());
    registry().push_back(std::move(reset));
}

void resetSharedInstances()
{
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(regMutex());
        copy = registry();
    }
    for (auto& r : copy)
        r();
}

} // namespace kiplo
