/*
 * Records compute work and runs it later on one serial queue. An encoder turns each dispatch into
 * a step of its command buffer; commit closes the buffer to new work and queues run, which
 * executes the steps, sets the final status, calls the handlers and then wakes the waiters. The
 * buffer's mutex guards its status and lists but is never held while a step or handler runs. The
 * manager supplies the buffers and keeps pipelines by name under a separate reader-writer lock.
 */
#include "depth/MetalDeviceManager.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

namespace kiplo {

void ComputeCommandEncoder::setComputePipelineState(std::shared_ptr<const gpu::ComputePipeline> pipeline)
{
    pipeline_ = std::move(pipeline);
}

void ComputeCommandEncoder::setTexture(const gpu::Texture& texture, int index)
{
    if (index < 0)
        return;
    // Grows the list to reach the index: index 2 on an empty list makes three slots, with 0 and 1
    // left default until they are set.
    if (bindings_.textures.size() <= size_t(index))
        bindings_.textures.resize(size_t(index) + 1);
    bindings_.textures[size_t(index)] = texture;
}

void ComputeCommandEncoder::setBytes(const void* bytes, size_t length, int index)
{
    if (index < 0)
        return;
    if (bindings_.buffers.size() <= size_t(index))
        bindings_.buffers.resize(size_t(index) + 1);
    bindings_.buffers[size_t(index)] = gpu::DeviceBuffer::of(bytes, length);
}

// Records only; the kernel runs after the commit. Bindings stay set afterwards, so the next
// dispatch need set only what changes.
void ComputeCommandEncoder::dispatch(int gridWidth, int gridHeight)
{
    if (!buffer_)
        return;
    auto pipeline = pipeline_;
    auto bindings = bindings_; // textures share their pixels; the bytes are copied per dispatch
    buffer_->encode([pipeline, bindings, gridWidth, gridHeight]() mutable {
        // A missing pipeline is not noticed at recording time: the step returns false when it
        // runs, which ends the buffer in error.
        return pipeline && pipeline->dispatch(bindings, gridWidth, gridHeight);
    });
}

// Dropping the buffer turns later dispatches on this encoder into no-ops.
void ComputeCommandEncoder::endEncoding() { buffer_.reset(); }

void CommandBuffer::encode(std::function<bool()> step)
{
    std::lock_guard lock(mutex_);
    if (status_ == Status::notEnqueued)
        steps_.push_back(std::move(step));
}

std::unique_ptr<ComputeCommandEncoder> CommandBuffer::makeComputeCommandEncoder()
{
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::notEnqueued)
            return nullptr;
    }
    // The constructor is private, open to this class as a friend, so std::make_unique could not
    // call it. shared_from_this needs the buffer to be owned by a shared_ptr, as makeCommandBuffer
    // arranges.
    return std::unique_ptr<ComputeCommandEncoder>(new ComputeCommandEncoder(shared_from_this()));
}

void CommandBuffer::addCompletedHandler(std::function<void(CommandBuffer&)> handler)
{
    std::lock_guard lock(mutex_);
    if (status_ == Status::notEnqueued)
        handlers_.push_back(std::move(handler));
}

void CommandBuffer::commit()
{
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::notEnqueued)
            return;
        // Changed under the same lock as the test, so of two threads committing at once only one
        // queues the buffer.
        status_ = Status::committed;
    }
    // The closure owns a reference, so the buffer survives until it has run even if the caller
    // drops it.
    queue_.async([self = shared_from_this()] { self->run(); });
}

void CommandBuffer::run()
{
    std::vector<std::function<bool()>> steps;
    std::vector<std::function<void(CommandBuffer&)>> handlers;
    {
        std::lock_guard lock(mutex_);
        // The lists are moved out so that steps and handlers run unlocked; a handler calling
        // status() would otherwise deadlock on the mutex.
        steps.swap(steps_);
        handlers.swap(handlers_);
    }
    bool ok = true;
    // A buffer without steps leaves ok true and completes.
    for (auto& step : steps)
        if (!(ok = step()))
            break;
    {
        std::lock_guard lock(mutex_);
        // Set before the handlers run, so they can read the final status.
        status_ = ok ? Status::completed : Status::error;
    }
    for (auto& handler : handlers)
        handler(*this);
    {
        std::lock_guard lock(mutex_);
        // A separate flag from the status, which is already final while handlers are still
        // running; waiters must outlast those too.
        handled_ = true;
    }
    done_.notify_all();
}

void CommandBuffer::waitUntilCompleted()
{
    std::unique_lock lock(mutex_);
    // A buffer not yet committed returns at once instead of blocking for a run that may never
    // come.
    done_.wait(lock, [&] { return handled_ || status_ == Status::notEnqueued; });
}

CommandBuffer::Status CommandBuffer::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

namespace {

struct SharedManager {
    std::shared_ptr<MetalDeviceManager> manager = std::make_shared<MetalDeviceManager>();
};

// Names a and b give ["a", "b"]; no names give [].
std::string quotedList(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? ", \"" : "\"") + names[i] + "\"";
    return text + "]";
}

} // namespace

std::shared_ptr<MetalDeviceManager> MetalDeviceManager::shared()
{
    static SharedInstance<SharedManager> instance;
    return instance.get().manager;
}

MetalDeviceManager::MetalDeviceManager() : device_(&gpu::Device::shared())
{
    // The device's one queue lives as long as the process: buffers committed by renders that
    // outlive a manager still run, and each holds the process's end until it has run.
    static DispatchQueue* queue =
        DispatchQueue::holdingProcessEnd("kiplo.gpu.commandQueue", DispatchQueue::Kind::serial, 1, QoS::userInitiated)
            .release();
    // Every manager points at the same queue, which is released from its owner and never
    // destroyed, so the pointer cannot dangle.
    commandQueue_ = queue;
}

MetalDeviceManager::~MetalDeviceManager() = default;

std::shared_ptr<CommandBuffer> MetalDeviceManager::makeCommandBuffer() const
{
    return std::make_shared<CommandBuffer>(*commandQueue_);
}

std::vector<std::string> MetalDeviceManager::functionNames() const { return gpu::Device::rawKernelNames(); }

std::shared_ptr<const gpu::ComputePipeline> MetalDeviceManager::pipelineState(const std::string& name)
{
    {
        std::shared_lock lock(cacheMutex_);
        if (auto it = pipelineStateCache_.find(name); it != pipelineStateCache_.end()) {
            // Copied while the lock is held, as the iterator may not be used after the unlock;
            // logging then happens outside the lock.
            auto pipeline = it->second;
            lock.unlock();
            log("MetalDeviceManager: Using cached pipeline for " + name);
            return pipeline;
        }
    }
    if (!gpu::Device::hasRawKernel(name)) {
        log("MetalDeviceManager: Failed to find function '" + name + "' in library");
        log("Available functions: " + quotedList(functionNames()));
        return nullptr;
    }
    auto pipeline = device_->pipeline(name);
    if (!pipeline) {
        log("Failed to create pipeline state for " + name + ": the kernel was removed");
        return nullptr;
    }
    log("MetalDeviceManager: Successfully created pipeline for " + name);
    // The exclusive lock covers only the insert, not the build. Two threads that miss together
    // both build, the later one replaces the entry, and the earlier caller's pipeline lives on
    // through its shared_ptr.
    std::unique_lock lock(cacheMutex_);
    pipelineStateCache_[name] = pipeline;
    return pipeline;
}

} // namespace kiplo
