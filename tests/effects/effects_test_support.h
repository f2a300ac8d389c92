#pragma once
// Helpers of the renderer tests: small images and a recorder of kernel runs.

#include "../kernels/kernels_test_support.h"

#include "effects/KernelCall.h"

#include <mutex>
#include <string>
#include <vector>

namespace kiplo::testing {

// Records every kernel run while it lives.
class KernelCalls {
public:
    KernelCalls()
    {
        previous_ = setKernelCallObserver([this](const KernelCallRecord& r) {
            std::lock_guard lock(mutex_);
            calls_.push_back(r);
        });
    }
    ~KernelCalls() { setKernelCallObserver(previous_); }
    KernelCalls(const KernelCalls&) = delete;
    KernelCalls& operator=(const KernelCalls&) = delete;

    std::vector<KernelCallRecord> of(const std::string& kernel) const
    {
        std::lock_guard lock(mutex_);
        std::vector<KernelCallRecord> out;
        for (const auto& c : calls_)
            if (c.kernel == kernel)
                out.push_back(c);
        return out;
    }
    size_t count(const std::string& kernel) const { return of(kernel).size(); }
    // Every run, in order.
    std::vector<KernelCallRecord> all() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<KernelCallRecord> calls_;
    KernelCallObserver previous_;
};

// A smooth, colourful, opaque test picture.
inline gpu::Image colourfulImage(int w, int h)
{
    return makeImage(w, h, [w, h](int x, int y) {
        const float u = float(x) / float(w), v = float(y) / float(h);
        return Rgba4{0.15f + 0.7f * u, 0.2f + 0.6f * v, 0.8f - 0.6f * u * v, 1};
    }, true);
}

} // namespace kiplo::testing
