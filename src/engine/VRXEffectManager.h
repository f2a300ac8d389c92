#pragma once
// The two process-wide chains of the layered engine: the photo editor's and the video editor's,
// each owning its seven processors under keys of its own ("vrx_*" and "video_vrx_*"), so photo and
// video settings stay apart. A manager is its processors' delegate: every loud save sets
// `needsReprocess`, and each chain run clears it when it starts.
//
// The chain runs entirely on the caller's thread and in a fixed order: basic, cinema, filter,
// grain-bloom-vignette, overlay, print, frame. Every processor calls its completion before it
// returns, so a run has delivered exactly one image when the call returns.

#include "engine/VRXBasicProcessor.h"
#include "engine/VRXEffectProcessor.h"
#include "engine/VRXFrameProcessor.h"
#include "engine/VRXLookProcessors.h"
#include "engine/VRXOverlayProcessor.h"
#include "engine/VRXPrintProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class VRXEffectManager {
public:
    using Completion = VRXEffectorBase::Completion;
    using Chain = std::vector<VRXEffectorBase*>;

    virtual ~VRXEffectManager();
    VRXEffectManager(const VRXEffectManager&) = delete;
    VRXEffectManager& operator=(const VRXEffectManager&) = delete;

    Published<bool> needsReprocess{false};
    // Made in this order, each reading its stored parameters.
    VRXBasicProcessor basicProcessor;
    VRXCinemaProcessor cinemaProcessor;
    VRXFilterProcessor filterProcessor;
    VRXEffectProcessor effectProcessor;
    VRXFrameProcessor frameProcessor;
    VRXOverlayProcessor overlayProcessor;
    VRXPrintProcessor printProcessor;

    // Any loud save of one of the processors: the image needs processing again.
    void effectorDidChange(VRXEffectorBase& effector);

    // The seven processors in chain order (the frame last).
    Chain chain();
    // Continues a chain after the processor at `index` put out `image`: the next one runs on it,
    // or `completion` receives it after the last.
    void applyNext(const gpu::Image& image, const Chain& list, size_t index, const Completion& completion);

protected:
    // `prefix` goes before every processor's key ("" or "video_").
    explicit VRXEffectManager(const std::string& prefix);
    // Clears the flag and runs `list` from its first step.
    void run(const gpu::Image& image, const Chain& list, const Completion& completion);

private:
    struct Relay;
    std::shared_ptr<Relay> relay_; // the delegate the processors hold weakly
};

class VRXEffectManager_Photo : public VRXEffectManager {
public:
    static VRXEffectManager_Photo& shared();
    VRXEffectManager_Photo();

    // Logs "applyEffects", clears the flag, hands the print step the filter's preset name as its
    // text, then runs the chain; `completion` has run once when this returns.
    void applyEffects(const gpu::Image& image, const Completion& completion);
};

class VRXEffectManager_Video : public VRXEffectManager {
public:
    static VRXEffectManager_Video& shared();
    VRXEffectManager_Video();

    // One video frame through the chain: clears the flag and returns the last step's output. The
    // print step keeps its own text.
    gpu::Image applyEffects(const gpu::Image& frame);
};

} // namespace kiplo
