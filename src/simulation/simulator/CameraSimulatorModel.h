#pragma once
// The camera simulator's model: the test photo being shown and the same photo after the lens,
// the film look and the print, rendered with the current choices of the shared lens, film and
// print models. The photo follows the test image manager's selection.
//
// Main thread. The chain runs on the calling thread except for the Focus lens, whose depth blur
// answers later; only the newest request publishes its result.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class FilmSimulatorModel;
class LensSimulatorModel;
class PrintSimulatorModel;
class TestImageManager;

class CameraSimulatorModel {
public:
    static CameraSimulatorModel& shared();

    // The shared lens, film, print and test image models.
    CameraSimulatorModel();
    // Models of the caller's (tests); they must outlive this model.
    CameraSimulatorModel(LensSimulatorModel& lensModel, FilmSimulatorModel& filmSimulatorModel,
                         PrintSimulatorModel& printSimulatorModel, TestImageManager& imageManager);
    ~CameraSimulatorModel();
    CameraSimulatorModel(const CameraSimulatorModel&) = delete;
    CameraSimulatorModel& operator=(const CameraSimulatorModel&) = delete;

    LensSimulatorModel& lensModel;
    FilmSimulatorModel& filmSimulatorModel;
    PrintSimulatorModel& printSimulatorModel;
    TestImageManager& imageManager;

    // The photo being simulated (an image may come without a bitmap).
    Published<std::optional<gpu::PlatformImage>> originalImage;
    // The photo as a GPU image, and after the lens, film and print (always a rendered bitmap).
    Published<std::optional<gpu::Image>> originalRenderImage;
    Published<std::optional<gpu::Image>> processedRenderImage;

    // Logs "CS setImage: <image>" and takes the photo; one without a bitmap leaves the GPU image
    // as it was and renders nothing. Renders when `applyEffect` is true.
    void setOriginalImage(const gpu::PlatformImage& image, bool applyEffect);
    // Renders processedRenderImage from originalRenderImage with the current choices. With the
    // Focus lens the depth blur starts and the result follows on the main queue (a call made
    // while one blurs is dropped by the lens); otherwise the whole chain runs now. A step that
    // yields no image hands its input on.
    void applyCurrentEffect();

    // How the log names an image ("<image 1280 × 960 @1x>").
    static std::string describe(const gpu::PlatformImage& image);

private:
    void setupSubscriptions();
    // Film, print and flattening of a lensed image.
    gpu::Image finishChain(const gpu::Image& lensed);
    void finishDepthBlur(const gpu::PlatformImage& image, uint64_t generation);

    std::vector<Cancellable> cancellables_;
    // Counts the requests: a depth result publishes only while its request is the newest.
    uint64_t generation_ = 0;
    // What the running depth blur was asked for, so that a dropped request for something else
    // runs again once that blur answers.
    struct DepthRequest {
        uint64_t generation = 0;
        gpu::PlatformImage photo;
        float intensity = 0;
    };
    std::optional<DepthRequest> runningDepth_;
    bool depthRerun_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kiplo
