// The render pool: large pixel blocks freed by one render are kept and handed to the next, so
// that a stream of renders works in memory that is already mapped instead of faulting in and
// zeroing hundreds of megabytes each time. How much it keeps follows the sizes in use: as much as
// the renders have needed at once (a 24-megapixel capture finds all its blocks again), one
// render's worth while renders needing that much come within a few minutes of each other (a
// burst of photos, an edit), the rest only for ten seconds. Smaller renders meanwhile (a camera's
// preview) do not hold a capture's blocks: a few minutes after the last render that needed them,
// they go. Pixel buffers of
// a megabyte or more come from it too (a movie's pictures, decoded, rendered and encoded frame
// after frame).
//
// Large blocks are mapped from the system directly, never from the allocator's heaps: blocks of
// many megabytes allocated on one thread and freed on another leave those heaps fragmented, and
// a long stream of frames then holds hundreds of megabytes that nothing uses.

#include "gpu/Kernel.h"
#include "gpu/detail/BlockPool.h"
#include "gpu/detail/Graph.h"

#include <opencv2/core/mat.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kiplo::gpu::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks below this size come from the ordinary allocator.
constexpr size_t kPooledFrom = kPooledBlockFrom;
// A kept block serves a request of up to this much less than its size.
constexpr size_t kSlackDivisor = 8;
// What the pool keeps at least may reach (renders of small images stay within it); it keeps more
// when the renders in use need more at once.
constexpr size_t kKeptLimit = size_t(768) << 20;
// An unused block beyond one render's worth is released after this long; one render's worth
// stays while renders come at least this often.
constexpr auto kKeptFor = std::chrono::seconds(10);
constexpr auto kWorkingSetFor = std::chrono::seconds(120);
constexpr size_t kAlign = 64;
constexpr size_t kHugePage = size_t(2) << 20;

// Tests: how far the pool's clock has been moved on.
std::atomic<int64_t> passedSeconds{0};
Clock::time_point poolNow() { return Clock::now() + std::chrono::seconds(passedSeconds.load()); }

// A quarter of the machine's memory: the most the pool keeps, whatever the renders need.
size_t keptCeiling()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? size_t(pages) * size_t(page) / 4 : kKeptLimit;
}

class BlockPool {
public:
    static BlockPool& shared()
    {
        static BlockPool* pool = new BlockPool(); // used by renders until the process ends
        return *pool;
    }

    // A block of at least `bytes` (rounded up to the alignment); `size` gets its real size.
    void* take(size_t bytes, size_t& size)
    {
        bytes = (bytes + kAlign - 1) / kAlign * kAlign;
        if (bytes < kPooledFrom)
            return allocate(bytes, size);
        std::vector<Block> dropped;
        std::unique_lock lock(mutex_);
        const auto now = poolNow();
        expire(now, dropped);
        // A kept block serves the request if it is no larger than a fresh block for it would be
        // (sizes round up to whole huge pages), or within an eighth above the request.
        const size_t slack = std::max(bytes / kSlackDivisor, allocatedSize(bytes) - bytes);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->size >= bytes && it->size - bytes <= slack &&
                (best == kept_.end() || it->size < best->size))
                best = it;
        void* p = nullptr;
        if (best != kept_.end()) {
            p = best->data;
            size = best->size;
            keptBytes_ -= best->size;
            kept_.erase(best);
        }
        lock.unlock();
        freeAll(dropped);
        if (!p)
            p = allocate(bytes, size);
        if (p) {
            lock.lock();
            inUse_ += size;
            workingSet_ = std::max(workingSet_, inUse_);
            // Renders of the sizes the working set was made of keep it (within an eighth).
            if (inUse_ >= workingSet_ - workingSet_ / kSlackDivisor)
                workingSetNeeded_ = now;
        }
        return p;
    }

    void give(void* p, size_t size)
    {
        if (!p)
            return;
        if (size < kPooledFrom) {
            release(p, size);
            return;
        }
        std::vector<Block> dropped;
        {
            std::lock_guard lock(mutex_);
            inUse_ -= std::min(inUse_, size);
            const size_t limit = keptLimit();
            if (size > limit) {
                dropped.push_back({p, size, {}});
            } else {
                const auto now = poolNow();
                kept_.push_back({p, size, now});
                keptBytes_ += size;
                expire(now, dropped);
                // Over the limit: the longest unused go first.
                while (keptBytes_ > limit) {
                    keptBytes_ -= kept_.front().size;
                    dropped.push_back(kept_.front());
                    kept_.erase(kept_.begin());
                }
            }
        }
        freeAll(dropped);
    }

    void clear()
    {
        std::vector<Block> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(kept_);
            keptBytes_ = 0;
            workingSet_ = inUse_;
        }
        freeAll(all);
    }

    size_t keptBytes() const
    {
        std::lock_guard lock(mutex_);
        return keptBytes_;
    }

    size_t workingSet() const
    {
        std::lock_guard lock(mutex_);
        return workingSet_;
    }

private:
    // Large blocks on 2 MB boundaries, asking for huge pages: a fresh block then costs one fault
    // per 2 MB instead of one per 4 kB, and reads and writes miss the address caches less.
    static size_t allocatedSize(size_t bytes)
    {
        if (bytes < kPooledFrom)
            return bytes;
        const size_t unit = bytes < kHugePage ? pageSize() : kHugePage;
        return (bytes + unit - 1) / unit * unit;
    }

    static size_t pageSize()
    {
        static const size_t page = size_t(std::max(4096L, sysconf(_SC_PAGE_SIZE)));
        return page;
    }

    static void* allocate(size_t bytes, size_t& size)
    {
        size = allocatedSize(bytes);
        if (bytes < kPooledFrom)
            return std::aligned_alloc(kAlign, bytes);
        if (size < kHugePage)
            return map(size, pageSize());
        void* p = map(size, kHugePage);
        if (p)
            madvise(p, size, MADV_HUGEPAGE);
        return p;
    }

    // `size` bytes of fresh memory on an `alignment` boundary (a multiple of the page size).
    static void* map(size_t size, size_t alignment)
    {
        const size_t spare = alignment > pageSize() ? alignment : 0;
        void* raw = mmap(nullptr, size + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        auto* start = static_cast<uint8_t*>(raw);
        auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + alignment - 1) / alignment * alignment);
        if (const size_t head = size_t(aligned - start))
            munmap(start, head);
        if (const size_t tail = spare - size_t(aligned - start))
            munmap(aligned + size, tail);
        return aligned;
    }

    static void release(void* p, size_t size)
    {
        if (size < kPooledFrom)
            std::free(p);
        else
            munmap(p, size);
    }

    // The most the pool keeps: the memory the renders in use have needed at once (so the next
    // render of the same sizes finds all its blocks), at least kKeptLimit, at most a quarter of
    // the machine's memory.
    size_t keptLimit() const { return std::min(ceiling_, std::max(kKeptLimit, workingSet_)); }

    struct Block {
        void* data;
        size_t size;
        Clock::time_point returned;
    };

    // Moves blocks unused for too long to `dropped`, to be freed outside the lock. One render's
    // worth of them (the working set) stays while renders needing that much keep coming; once
    // none has for a few minutes, the working set is forgotten and everything unused goes.
    void expire(Clock::time_point now, std::vector<Block>& dropped)
    {
        if (now - workingSetNeeded_ > kWorkingSetFor) {
            workingSet_ = inUse_;
            workingSetNeeded_ = now;
        }
        const size_t reserve = std::min(workingSet_, keptLimit());
        auto it = kept_.begin();
        while (it != kept_.end() && now - it->returned > kKeptFor && keptBytes_ > reserve) {
            keptBytes_ -= it->size;
            dropped.push_back(*it);
            ++it;
        }
        kept_.erase(kept_.begin(), it);
    }

    static void freeAll(const std::vector<Block>& blocks)
    {
        for (const Block& b : blocks)
            release(b.data, b.size);
    }

    mutable std::mutex mutex_;
    std::vector<Block> kept_; // in the order they were returned
    size_t keptBytes_ = 0;
    size_t inUse_ = 0;      // handed out and not yet returned
    size_t workingSet_ = 0; // the most handed out at once lately
    Clock::time_point workingSetNeeded_ = poolNow(); // when renders last needed about that much
    const size_t ceiling_ = keptCeiling();
};

// OpenCV's allocator interface over the pool (as its standard allocator, with pooled memory).
class PoolAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; i--) {
            if (step) {
                if (data0 && step[i] != size_t(0x7fffffff) /* automatic step */) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= size_t(sizes[i]);
        }
        size_t size = total;
        uchar* data = static_cast<uchar*>(data0);
        if (!data) {
            data = static_cast<uchar*>(BlockPool::shared().take(total, size));
            if (!data)
                CV_Error(cv::Error::StsNoMem, "out of memory");
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = size;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            BlockPool::shared().give(u->origdata, u->size);
            u->origdata = nullptr;
        }
        delete u;
    }
};

} // namespace

cv::MatAllocator* poolAllocator()
{
    static PoolAllocator* allocator = new PoolAllocator(); // Mats may outlive static destruction
    return allocator;
}

cv::Mat pooledMat(int rows, int cols, int type)
{
    cv::Mat m;
    m.allocator = poolAllocator();
    m.create(rows, cols, type);
    return m;
}

void trimPool() { BlockPool::shared().clear(); }

std::shared_ptr<void> pooledBlock(size_t bytes)
{
    size_t size = 0;
    void* p = BlockPool::shared().take(bytes, size);
    if (!p)
        return nullptr;
    return std::shared_ptr<void>(p, [size](void* q) { BlockPool::shared().give(q, size); });
}

size_t pooledBytes() { return BlockPool::shared().keptBytes(); }

size_t poolWorkingSet() { return BlockPool::shared().workingSet(); }

void passPoolTime(int seconds) { passedSeconds += seconds; }

} // namespace kiplo::gpu::detail

namespace kiplo::gpu {

std::shared_ptr<float> renderScratch(size_t floats)
{
    size_t size = 0;
    auto* p = static_cast<float*>(detail::BlockPool::shared().take(floats * sizeof(float), size));
    if (!p)
        throw std::bad_alloc();
    return std::shared_ptr<float>(p, [size](float* q) { detail::BlockPool::shared().give(q, size); });
}

} // namespace kiplo::gpu
