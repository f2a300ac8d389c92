#pragma once
// The Focus lens (lens index 3): a shallow depth of field. The depth model gives a depth map of
// the photo, the face-focused depth effect takes the depth at the largest face (the centre
// without one) as the focus and blurs the photo by each pixel's distance from it. The blur
// radius at intensity I is L = max(8 I, 1) when 8 I > 0, else 0.
//
// Two entry points:
// - apply() / processImageSync() block their thread: up to 45 s for the model to load (polled
//   every 100 ms; a failed load ends the wait at once), the prediction itself, and up to 5 s for
//   the face-focused render, which answers on its own thread, so any thread may wait, the main
//   thread included. Every failure gives the input.
// - applyToUIImage() is called on the main thread and answers there, once: the blurred photo, or
//   the input when a step fails. While it waits for its depth map a second call is dropped
//   without an answer.
//
// The depth service, the face-focused effect and the waiting's clock are reached through small
// interfaces so they can be replaced.

#include "depth/AutoFocusDepthEffect.h"
#include "depth/DepthAnything.h"
#include "lens/LensEffectModel.h"

#include <functional>
#include <memory>
#include <string>

namespace kiplo {

class DispatchSemaphore;

class LensEffectModel_DepthBlur : public LensEffectModel {
public:
    static constexpr double maskSmoothness = 4.0;
    static constexpr double depthRange = 1.0;
    static constexpr double maxBlurRadius = 8.0;
    // Waiting for the model: the poll interval and the longest wait; the longest wait for the
    // face-focused render.
    static constexpr double kModelPollInterval = 0.1;
    static constexpr double kModelWaitLimit = 45.0;
    static constexpr double kAutoFocusWaitLimit = 5.0;

    // What the lens uses of the depth model.
    class DepthService {
    public:
        using State = DepthAnything::ModelLoadingState;
        using DepthResult = DepthAnything::DepthResult;
        virtual ~DepthService() = default;
        virtual State modelLoadingState() const = 0;
        virtual void loadModel() = 0;
        virtual DepthResult depthImageSync(const gpu::PlatformImage& image) = 0;
        // Answers once, on the main thread.
        virtual void depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion) = 0;
    };
    // What the lens uses of the face-focused depth effect.
    class AutoFocus {
    public:
        virtual ~AutoFocus() = default;
        virtual void processWithAutoFocus(const gpu::PlatformImage& photo, const gpu::PlatformImage& depthMap,
                                          AutoFocusDepthEffect::Parameters parameters, bool sync,
                                          AutoFocusDepthEffect::Completion completion) = 0;
    };
    // The clock of the waits, in seconds: now() on a steady clock, the poll's sleep, and a
    // semaphore wait with a timeout (false when it ran out).
    struct Timing {
        std::function<double()> now;
        std::function<void(double)> sleep;
        std::function<bool(DispatchSemaphore&, double)> wait;
        static Timing real();
    };

    // The process's shared depth model, looked up at each use.
    static std::shared_ptr<DepthService> sharedDepthService();
    // A new face-focused depth effect; null when its renderer cannot be made.
    static std::shared_ptr<AutoFocus> makeAutoFocus();

    // The process's shared depth model and a new face-focused effect (none when its renderer
    // cannot be made).
    LensEffectModel_DepthBlur();
    // The given parts; a null autoFocus is an effect that could not be made.
    LensEffectModel_DepthBlur(std::shared_ptr<DepthService> depthAnything, std::shared_ptr<AutoFocus> autoFocusEffect,
                              Timing timing = Timing::real());
    ~LensEffectModel_DepthBlur() override;

    std::string name() const override { return "Focus"; }
    gpu::Image apply(const gpu::Image& image) override;

    // The blurred photo at intensity I, or the input; blocks (see above).
    gpu::PlatformImage processImageSync(const gpu::PlatformImage& image, float intensity);
    // Main thread only; see above.
    void applyToUIImage(const gpu::PlatformImage& image, float intensity,
                        std::function<void(gpu::PlatformImage)> completion);

    // True while an applyToUIImage call waits for its depth map.
    bool isProcessing() const;
    bool hasAutoFocusEffect() const { return autoFocusEffect_ != nullptr; }

    // I × 8, and the radius handed to the face-focused effect: max(I × 8, 1) when above 0, else 0
    // (also for a non-finite I).
    static float blurRadius(float intensity);
    static float effectiveBlurRadius(float intensity);

private:
    struct AsyncState;
    AutoFocusDepthEffect::Parameters parametersFor(float intensity) const;

    std::shared_ptr<AutoFocus> autoFocusEffect_;
    std::shared_ptr<DepthService> depthAnything_;
    Timing timing_;
    // Outlives the effect as long as an asynchronous call holds it; the calls hold it weakly.
    std::shared_ptr<AsyncState> asyncState_;
};

} // namespace kiplo
