#include "editor/kit/EditorRenderQueue.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>

#include <mutex>

namespace kiplo {

namespace {

struct RenderQueues {
    std::mutex mutex;
    std::shared_ptr<DispatchQueue> photo, video;
    bool endRegistered = false;

    std::shared_ptr<DispatchQueue> get(EditorRenderQueue which)
    {
        std::lock_guard lock(mutex);
        std::shared_ptr<DispatchQueue>& queue = which == EditorRenderQueue::photo ? photo : video;
        if (!queue) {
            queue = std::make_shared<DispatchQueue>(which == EditorRenderQueue::photo ? "com.kiplo.photoEditor.render"
                                                                                      : "com.kiplo.videoEditor.render",
                                                    DispatchQueue::Kind::serial, 1, QoS::userInitiated);
            if (!endRegistered && QCoreApplication::instance()) {
                endRegistered = true;
                qAddPostRoutine(&RenderQueues::end);
            }
        }
        return queue;
    }
    static void end();
};

RenderQueues& renderQueues()
{
    static SharedInstance<RenderQueues> instance;
    return instance.get();
}

void RenderQueues::end()
{
    std::shared_ptr<DispatchQueue> photo, video;
    {
        RenderQueues& queues = renderQueues();
        std::lock_guard lock(queues.mutex);
        photo = std::move(queues.photo);
        video = std::move(queues.video);
        queues.endRegistered = false;
    }
    // The queues go here: the work already queued runs, then their threads end.
}

} // namespace

std::shared_ptr<DispatchQueue> editorRenderQueue(EditorRenderQueue which)
{
    return renderQueues().get(which);
}

} // namespace kiplo
