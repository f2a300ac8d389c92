/*
 * Keeps both queues in one process-wide holder and looks them up under its mutex, so first
 * requests from two threads at once still end with the same queue.
 */
#include "editor/kit/EditorRenderQueue.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstance.h"

#include <mutex>

namespace kiplo {

namespace {

struct RenderQueues {
    std::mutex mutex;
    std::shared_ptr<DispatchQueue> photo, video;

    std::shared_ptr<DispatchQueue> get(EditorRenderQueue which)
    {
        std::lock_guard lock(mutex);
        // The reference names the slot itself, so the queue made below stays in the holder and
        // later calls find it there.
        std::shared_ptr<DispatchQueue>& queue = which == EditorRenderQueue::photo ? photo : video;
        if (!queue)
            queue = DispatchQueue::holdingProcessEnd(which == EditorRenderQueue::photo ? "com.kiplo.photoEditor.render"
                                                                                       : "com.kiplo.videoEditor.render",
                                                     DispatchQueue::Kind::serial, 1, QoS::userInitiated);
        return queue;
    }
};

RenderQueues& renderQueues()
{
    static SharedInstance<RenderQueues> instance;
    return instance.get();
}

} // namespace

std::shared_ptr<DispatchQueue> editorRenderQueue(EditorRenderQueue which)
{
    return renderQueues().get(which);
}

} // namespace kiplo
