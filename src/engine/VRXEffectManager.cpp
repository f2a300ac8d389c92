/*
 * Runs an image through seven processors, each one's output becoming the next one's input, and
 * records when a saved change makes the last result stale. The chain advances by nested
 * completions: each processor calls back into applyNext, which starts the following one until the
 * list ends. Photo and video differ in their key prefix, in how they return the result and in the
 * print text, which the photo chain sets before it runs.
 */
#include "engine/VRXEffectManager.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"

namespace kiplo {

// Processors hold their delegate weakly, which needs an object owned by a shared_ptr; this small
// forwarder is that object. It is declared after the processors in the manager, so it is destroyed
// before them and a late save finds no delegate.
struct VRXEffectManager::Relay : VRXEffectDelegate {
    explicit Relay(VRXEffectManager& m) : manager(m) {}
    void effectorDidChange(VRXEffectorBase& effector) override { manager.effectorDidChange(effector); }
    VRXEffectManager& manager;
};

VRXEffectManager::VRXEffectManager(const std::string& prefix)
    : basicProcessor(prefix + "vrx_basic"), cinemaProcessor(prefix + "vrx_cinema"), filterProcessor(prefix + "vrx_filter"),
      effectProcessor(prefix + "vrx_effect"), frameProcessor(prefix + "vrx_frame"),
      overlayProcessor(prefix + "vrx_overlay"), printProcessor(prefix + "vrx_print"),
      relay_(std::make_shared<Relay>(*this))
{
    for (VRXEffectorBase* p : std::initializer_list<VRXEffectorBase*>{&basicProcessor, &cinemaProcessor, &filterProcessor,
                                                                      &effectProcessor, &frameProcessor, &overlayProcessor,
                                                                      &printProcessor})
        p->delegate = relay_;
}

VRXEffectManager::~VRXEffectManager() = default;

void VRXEffectManager::effectorDidChange(VRXEffectorBase&) { needsReprocess = true; }

VRXEffectManager::Chain VRXEffectManager::chain()
{
    // Unlike the construction order, overlay and print come before the frame, so they work on the
    // unframed picture.
    return {&basicProcessor,   &cinemaProcessor, &filterProcessor, &effectProcessor,
            &overlayProcessor, &printProcessor,  &frameProcessor};
}

void VRXEffectManager::applyNext(const gpu::Image& image, const Chain& list, size_t index, const Completion& completion)
{
    // With seven steps, index 0 starts step 1, and index 6 gives next = 7, which ends the chain.
    // The lambda holds the list and completion by reference, so a processor that kept its callback
    // for later would leave them dangling.
    const size_t next = index + 1;
    if (next < list.size())
        list[next]->applyEffect(image, [this, &list, next, &completion](const gpu::Image& out) {
            applyNext(out, list, next, completion);
        });
    else
        completion(image);
}

void VRXEffectManager::run(const gpu::Image& image, const Chain& list, const Completion& completion)
{
    // Cleared before the first step, not after the last, so a change reported during the run
    // leaves the flag set.
    needsReprocess = false;
    if (list.empty()) {
        completion(image);
        return;
    }
    list.front()->applyEffect(image, [this, &list, &completion](const gpu::Image& out) { applyNext(out, list, 0, completion); });
}

// ---- photo

VRXEffectManager_Photo& VRXEffectManager_Photo::shared()
{
    static SharedInstance<VRXEffectManager_Photo> instance;
    return instance.get();
}

VRXEffectManager_Photo::VRXEffectManager_Photo() : VRXEffectManager("") {}

void VRXEffectManager_Photo::applyEffects(const gpu::Image& image, const Completion& completion)
{
    log("applyEffects");
    needsReprocess = false;
    // Must precede run, because the print step executes inside that call.
    printProcessor.setCustomText(filterProcessor.currentPreset.value());
    run(image, chain(), completion);
}

// ---- video

VRXEffectManager_Video& VRXEffectManager_Video::shared()
{
    static SharedInstance<VRXEffectManager_Video> instance;
    return instance.get();
}

// With this prefix, brightness is stored under "com.kiplo.effect.video_vrx_basic.brightness".
VRXEffectManager_Video::VRXEffectManager_Video() : VRXEffectManager("video_") {}

gpu::Image VRXEffectManager_Video::applyEffects(const gpu::Image& frame)
{
    gpu::Image stored = frame;
    // Capturing a local by reference relies on the chain finishing before run returns.
    run(frame, chain(), [&stored](const gpu::Image& out) { stored = out; });
    return stored;
}

} // namespace kiplo
