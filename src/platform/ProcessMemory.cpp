/*
 * Caps glibc's malloc at one arena, where that option exists.
 */
#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace kiplo {

void shareOneAllocatorHeap()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace kiplo
