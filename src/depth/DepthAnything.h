#pragma once
// DepthAnything: the depth model service. One per process; it loads the monocular depth model
// from the bundle once, in the background, posts "DepthModelLoading" when loading starts and
// "DepthModelLoaded" when it has succeeded (both on the main thread), queues requests that
// arrive while the model loads, and answers with a grey depth image at the photo's pixel size
// (RGBA, equal colour channels, larger values nearer).
//
// Waiters of asynchronous requests are called on the main thread, in order, before
// "DepthModelLoaded"; synchronous requests are woken by the loading task itself, so they may
// wait on any thread. `observeModelLoadingState` tells of every change of the loading state on
// the main thread (after the waiters).

#include "gpu/PixelBuffer.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Expected.h"

#include <functional>
#include <memory>
#include <string>

namespace kiplo {

namespace media::ml {
class OnnxModel;
}

enum class DepthAnythingError {
    modelNotLoaded,
    invalidImage,
    pixelBufferCreationFailed,
    depthImageCreationFailed,
    predictionFailed, // the model's own run failed (its text is logged)
};
std::string describe(DepthAnythingError error);

// The model's input: the photo stretched to 518 × 392, BGRA8 with the alpha byte skipped.
struct DepthAnythingV2SmallF16Input {
    static constexpr int width = 518;
    static constexpr int height = 392;
    gpu::PixelBuffer image;
};

// The model wrapper: "DepthAnythingV2SmallF16" of the bundle, run through the ml layer.
class DepthAnythingV2SmallF16 {
public:
    // Loads the bundle's model; the loader's error text on failure.
    static Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> load();
    // Loads a model file with the depth model's contract.
    static Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> load(const std::string& path);

    explicit DepthAnythingV2SmallF16(std::shared_ptr<media::ml::OnnxModel> model);

    // The output "depth" (GrayF32 of the model's output size); the error text on failure.
    Expected<gpu::PixelBuffer, std::string> prediction(const DepthAnythingV2SmallF16Input& input) const;

private:
    std::shared_ptr<media::ml::OnnxModel> model_;
};

class DepthAnything {
public:
    enum class ModelLoadingState { notLoaded = 0, loading = 1, loaded = 2, failed = 3 };
    using DepthResult = Expected<gpu::PlatformImage, DepthAnythingError>;
    using ModelFactory = std::function<Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string>()>;

    static DepthAnything& shared();
    // The shared instance, held alive by the caller (a worker's call a reset may overlap).
    static std::shared_ptr<DepthAnything> pinned();

    DepthAnything();
    ~DepthAnything();
    DepthAnything(const DepthAnything&) = delete;
    DepthAnything& operator=(const DepthAnything&) = delete;

    ModelLoadingState modelLoadingState() const;
    // Every change of the state, delivered on the main thread.
    Cancellable observeModelLoadingState(std::function<void(ModelLoadingState)> observer);

    // Starts loading when nothing has been loaded yet; returns at once.
    void loadModel();
    // The depth image of a photo; the completion is always called on the main thread.
    void depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion);
    // The same, blocking; waits up to 10 s while the model loads. Not from the command queue.
    DepthResult depthImageSync(const gpu::PlatformImage& image);
    // Runs the model on the caller's thread (the photo's bitmap as stored, orientation ignored).
    DepthResult predictDepth(const gpu::PlatformImage& image);

    // The waiter list: each is called once, on the main thread, in order, with the load result.
    void appendLoadingCompletion(std::function<void(bool)> completion);

    // The model's input: the bitmap stretched to 518 × 392; null for an empty bitmap.
    static gpu::PixelBuffer makeModelInputBuffer(const QImage& bitmap);
    // The model's output scaled bilinearly to width × height, clamped to 0…1 as 0…255, as an
    // opaque 32-bit bitmap with equal colour channels (R, G, B, A and B, G, R, A read alike); null
    // on failure.
    static QImage depthImageFromBuffer(const gpu::PixelBuffer& output, int width, int height);

    // Test seams: how the model is made (default: the bundle's model) and how long a
    // synchronous request waits for loading (default 10 s).
    void setModelFactory(ModelFactory factory);
    void setSyncWaitTimeout(double seconds);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

// The holder through which the camera screen, the capture pipeline and the simulator reach the
// service.
class DepthAnythingV2Model {
    std::shared_ptr<DepthAnything> keep_; // the model below lives as long as this does

public:
    static DepthAnythingV2Model& shared();
    // The shared instance, held alive by the caller (a worker's call a reset may overlap).
    static std::shared_ptr<DepthAnythingV2Model> pinned();
    DepthAnythingV2Model();
    DepthAnything& depthAnything;
};

} // namespace kiplo
