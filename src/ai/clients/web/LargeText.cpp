#include "ai/clients/web/LargeText.h"

#include <sys/mman.h>

#include <cstdint>

namespace kiplo::web {

namespace {
constexpr std::size_t kHugePage = 2u << 20;
}

void reserveText(std::string& text, std::size_t size)
{
    if (size <= text.capacity())
        return;
    text.reserve(size);
    if (size < 4 * kHugePage)
        return;
    // The whole huge pages inside the new block; advice only, so a refusal changes nothing.
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + text.capacity()) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace kiplo::web
