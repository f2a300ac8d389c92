/*
 * Runs kernels and reports the calls to one process-wide observer, held through a shared pointer
 * behind a mutex. A report takes its own reference under the lock and calls the observer after
 * releasing it. An observer may therefore replace or remove itself while it runs, and a replaced
 * one lives until its last call returns.
 */
#include "effects/KernelCall.h"

#include <memory>
#include <mutex>

namespace kiplo {

namespace {

std::mutex observerMutex;
std::shared_ptr<const KernelCallObserver> observer;

std::shared_ptr<const KernelCallObserver> currentObserver()
{
    std::lock_guard lock(observerMutex);
    return observer;
}

} // namespace

KernelCallObserver setKernelCallObserver(KernelCallObserver next)
{
    std::lock_guard lock(observerMutex);
    KernelCallObserver previous = observer ? *observer : KernelCallObserver{};
    observer = next ? std::make_shared<const KernelCallObserver>(std::move(next)) : nullptr;
    return previous;
}

void reportFilterCall(const std::string& filter, const gpu::Params& params, const gpu::Image& input,
                      gpu::PixelFormat format)
{
    if (auto o = currentObserver())
        (*o)({filter, params, format, input.pixelWidth(), input.pixelHeight()});
}

gpu::Image runKernel(const gpu::Kernel& kernel, const std::vector<gpu::Image>& inputs, const gpu::Params& params,
                     gpu::PixelFormat format)
{
    if (inputs.empty())
        return {};
    // Reported before the run, so a call that yields no image is recorded too.
    if (auto o = currentObserver())
        (*o)({kernel.name(), params, format, inputs[0].pixelWidth(), inputs[0].pixelHeight()});
    gpu::Image out = kernel.apply(inputs, params, format);
    return out.isEmpty() ? inputs[0] : out;
}

} // namespace kiplo
