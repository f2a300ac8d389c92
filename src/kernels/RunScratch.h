#pragma once
// Scratch data of one run of an image kernel: `prepare` builds a whole-image intermediate (a
// first pass, a blurred copy) once, `rows` read it from every thread, and it is dropped when the
// last row of the run is written.
//
// A run is identified by its parameter object (one per Kernel::apply) and the memory of its
// first input. Two renders of the same image over the same input memory compute the same
// scratch, so a second one joining a run in progress shares it.

#include "gpu/Kernel.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kiplo::kernels {

template <class T>
class RunScratch {
public:
    using Key = std::pair<const void*, const void*>;

    static Key keyOf(const gpu::KernelParams& params, const std::vector<gpu::FloatImage>& inputs)
    {
        return {&params, inputs.empty() ? nullptr : static_cast<const void*>(inputs[0].data)};
    }

    // Registers `rows` rows of a run with its scratch. When the run is already registered the
    // existing scratch is kept (it was built from the same parameters and input).
    void begin(const Key& key, std::shared_ptr<const T> scratch, int rows)
    {
        std::lock_guard lock(mutex_);
        auto& entry = entries_[key];
        if (!entry.scratch)
            entry.scratch = std::move(scratch);
        entry.rowsLeft += rows;
    }

    std::shared_ptr<const T> get(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.scratch;
    }

    // Marks `rows` rows done; the scratch goes when no row of the run is left.
    void done(const Key& key, int rows)
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && (it->second.rowsLeft -= rows) <= 0)
            entries_.erase(it);
    }

    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::shared_ptr<const T> scratch;
        long rowsLeft = 0;
    };
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

// An image kernel whose `build` makes the scratch of a run (null rejects the run) and whose
// `rows` write output rows from it.
template <class T>
gpu::ImageKernelFn scratchKernel(
    std::function<std::shared_ptr<const T>(const gpu::KernelParams&, const std::vector<gpu::FloatImage>&, int width,
                                           int height)>
        build,
    std::function<void(const T&, const gpu::KernelParams&, const std::vector<gpu::FloatImage>&,
                       const gpu::FloatImageOut&, int y0, int y1)>
        rows)
{
    auto runs = std::make_shared<RunScratch<T>>();
    gpu::ImageKernelFn fn;
    fn.prepare = [runs, build](const gpu::KernelParams& p, const std::vector<gpu::FloatImage>& in, int w, int h) {
        auto scratch = build(p, in, w, h);
        if (!scratch)
            return false;
        runs->begin(RunScratch<T>::keyOf(p, in), std::move(scratch), h);
        return true;
    };
    fn.rows = [runs, rows](const gpu::KernelParams& p, const std::vector<gpu::FloatImage>& in,
                           const gpu::FloatImageOut& out, int y0, int y1) {
        const auto key = RunScratch<T>::keyOf(p, in);
        if (const auto scratch = runs->get(key))
            rows(*scratch, p, in, out, y0, y1);
        runs->done(key, y1 - y0);
    };
    return fn;
}

} // namespace kiplo::kernels
