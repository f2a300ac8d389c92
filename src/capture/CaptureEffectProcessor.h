#pragma once
// CaptureEffectProcessor turns the camera-prepared image of one capture into the finished photo:
// selfie mirror, crop to the screen ratio, film look, lens effect (waiting for the depth model
// when the lens is the depth blur), film simulator (skin smoothing, grain, film burn), print, and
// one render into a platform image (scale 1, up). Every choice comes from the capture's record.
//
// Called on the main thread; answers there. The chain runs off the interface thread (the film
// burn, whose shape cache the simulator screen shares, is built on the main thread); the depth
// wait polls every 100 ms on the main-queue clock without blocking it and sends its progress
// texts through onProgressUpdate, always on the main thread. The post-capture queue runs one
// capture at a time, so the processor's own lens instances serve one capture at a time.

#include "capture/CaptureSettings.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"
#include "lens/LensEffectModel_DepthBlur.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class FilmSimulatorModel;
class PrintSimulatorModel;

class CaptureEffectProcessor {
public:
    using DepthModel = LensEffectModel_DepthBlur::DepthService;
    using LensList = std::vector<std::shared_ptr<LensEffectModel>>;
    using Completion = std::function<void(std::optional<gpu::PlatformImage>)>;

    // The depth wait: poll interval, a progress text after every 50th poll, at most 450 polls.
    static constexpr double kDepthPollInterval = 0.1;
    static constexpr int kPollsPerProgressText = 50;
    static constexpr int kMaximumPolls = 450;

    // What the processor is built from; each empty part takes the process's own.
    struct Parts {
        std::function<LensList()> makeLensEffects;  // default: the registry's lenses, fresh
        std::shared_ptr<DepthModel> depthModel;     // default: the shared depth model
        // The final render; none when it fails. Default: the shared render context.
        std::function<std::optional<gpu::PlatformImage>(const gpu::Image&)> render;
    };

    static CaptureEffectProcessor& shared();

    CaptureEffectProcessor();
    explicit CaptureEffectProcessor(Parts parts);
    ~CaptureEffectProcessor();
    CaptureEffectProcessor(const CaptureEffectProcessor&) = delete;
    CaptureEffectProcessor& operator=(const CaptureEffectProcessor&) = delete;

    // The processor's own lens instances in lens-index order, made on first use.
    const LensList& allLensEffects();
    FilmSimulatorModel& filmSimulator;
    PrintSimulatorModel& printSimulator;
    // The lens step's progress texts; main thread.
    std::function<void(const std::string&)> onProgressUpdate;

    // The finished photo, or none when the final render fails (or the processor went away
    // before the work began). `withFilm` false leaves the film look out (photos already looked).
    // Main thread; the completion runs there.
    void processCapture(const gpu::Image& image, const CaptureSettings& settings, Completion completion,
                        bool withFilm = true);
    // The lens at `lensIndex` with that intensity; the input for an index outside the list or a
    // depth model that did not load. Main thread; the completion runs there.
    void applyDepthEffect(const gpu::Image& image, std::int64_t lensIndex, float intensity,
                          std::function<void(gpu::Image)> completion);
    // The image cut to the screen-ratio code (1 16:9, 2 1:1, 3 3:2; any other: whole). Sizes and
    // origins are rounded to whole pixels each, so 3:2 of a 3024-pixel side is 2691 pixels.
    static gpu::Image cropToScreenSize(const gpu::Image& image, std::int64_t screenSize);

private:
    struct Run;
    void progress(const std::string& text);
    void waitForDepthModel(std::shared_ptr<LensEffectModel> lens, gpu::Image image, std::function<void(gpu::Image)> completion);
    void pollDepthModel(int polls, double start, std::shared_ptr<LensEffectModel> lens, gpu::Image image,
                        std::function<void(gpu::Image)> completion);
    void applyDepthBlur(std::shared_ptr<LensEffectModel> lens, gpu::Image image, std::function<void(gpu::Image)> completion);

    Parts parts_;
    LensList lenses_;
    bool lensesMade_ = false;
    // Work it posted runs on only while it lives (last: it ends first).
    Lifetime lifetime_;
};

} // namespace kiplo
