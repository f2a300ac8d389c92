#pragma once
// The compute device as the depth renderers use it: one shared manager holding the device, a
// command queue, the kernel library (every registered raw kernel) and a cache of compute
// pipelines by kernel name.
//
// Work is recorded into command buffers and committed to the manager's command queue, a serial
// queue: a committed buffer's steps run there in order, then its completion handlers (the
// queue's thread plays the GPU's completion thread).

#include "gpu/Device.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiplo {

class DispatchQueue;
class CommandBuffer;

// Records kernel dispatches into its command buffer, each with the pipeline, textures and
// bytes bound at the time of the dispatch.
class ComputeCommandEncoder {
public:
    void setComputePipelineState(std::shared_ptr<const gpu::ComputePipeline> pipeline);
    void setTexture(const gpu::Texture& texture, int index);
    void setBytes(const void* bytes, size_t length, int index);
    // One kernel invocation per cell of a gridWidth × gridHeight grid.
    void dispatch(int gridWidth, int gridHeight);
    void endEncoding();

private:
    friend class CommandBuffer;
    explicit ComputeCommandEncoder(std::shared_ptr<CommandBuffer> buffer) : buffer_(std::move(buffer)) {}
    std::shared_ptr<CommandBuffer> buffer_;
    std::shared_ptr<const gpu::ComputePipeline> pipeline_;
    gpu::RawBindings bindings_;
};

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    enum class Status { notEnqueued, committed, completed, error };

    // A step of work; false marks the buffer as failed and skips the steps after it.
    void encode(std::function<bool()> step);
    // An encoder recording into this buffer; null once the buffer is committed.
    std::unique_ptr<ComputeCommandEncoder> makeComputeCommandEncoder();
    // Runs after the steps, on the command queue, in the order added.
    void addCompletedHandler(std::function<void(CommandBuffer&)> handler);
    // Hands the buffer to its queue; later encodes are ignored. Committing twice does nothing.
    void commit();
    // Blocks until the buffer has run, its completed handlers included (not from the command
    // queue's own thread).
    void waitUntilCompleted();
    Status status() const;

    explicit CommandBuffer(DispatchQueue& queue) : queue_(queue) {}

private:
    void run();
    DispatchQueue& queue_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::function<bool()>> steps_;
    std::vector<std::function<void(CommandBuffer&)>> handlers_;
    Status status_ = Status::notEnqueued;
    bool handled_ = false; // the completed handlers have run
};

class MetalDeviceManager {
public:
    // The shared manager, made on first use (null when no device can be had; never on the
    // desktop, whose device is the processor).
    static std::shared_ptr<MetalDeviceManager> shared();

    MetalDeviceManager();
    virtual ~MetalDeviceManager();

    gpu::Device& device() const { return *device_; }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() const;

    // The pipeline of the kernel `name`, from the cache or built and cached; null (logged with
    // the library's functions) when no kernel has that name.
    virtual std::shared_ptr<const gpu::ComputePipeline> pipelineState(const std::string& name);

    // The kernel library's function names, sorted.
    std::vector<std::string> functionNames() const;

private:
    gpu::Device* device_;
    DispatchQueue* commandQueue_;
    mutable std::shared_mutex cacheMutex_;
    std::unordered_map<std::string, std::shared_ptr<const gpu::ComputePipeline>> pipelineStateCache_;
};

} // namespace kiplo
