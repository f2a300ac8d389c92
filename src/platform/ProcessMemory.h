#pragma once
// How the process's allocator keeps memory.

namespace kiplo {

// Every thread allocates from one shared heap instead of a heap per thread. With a heap per
// thread, each worker that once encoded a photo's bands or drew a layer keeps what it freed
// (5–10 MB a thread, some 90 MB over a burst of photos); large pixel blocks come from the render
// pool, so the one heap is seldom contended. The process entry's first step, before any thread
// starts.
void shareOneAllocatorHeap();

} // namespace kiplo
