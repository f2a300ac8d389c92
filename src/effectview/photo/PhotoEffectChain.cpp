#include "effectview/photo/PhotoEffectChain.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <QObject>
#include <QPointer>

namespace kiplo {

const char* photoEffectStepName(PhotoEffectStep step)
{
    switch (step) {
    case PhotoEffectStep::edit: return "Edit";
    case PhotoEffectStep::filter: return "Filter";
    case PhotoEffectStep::overlay: return "Overlay";
    case PhotoEffectStep::effect: return "Effect";
    case PhotoEffectStep::cinema: return "Cinema";
    case PhotoEffectStep::print: return "Print";
    case PhotoEffectStep::frame: return "Frame";
    }
    return "";
}

gpu::Image PhotoEffectChain::run(const gpu::Image& image) const
{
    gpu::Image out = image;
    for (const auto& [step, fn] : steps)
        out = fn(out);
    return out;
}

DispatchQueue& photoEffectRenderQueue()
{
    // Lives as long as the process: a render handed to it holds the process's end until it has
    // run, so none is joined while the process's shared state is destroyed.
    static SharedInstance<DispatchQueue> queue([] {
        return DispatchQueue::holdingProcessEnd("com.kiplo.photoEffectView.render", DispatchQueue::Kind::serial, 1,
                                                QoS::userInitiated);
    });
    return queue.get();
}

void deleteAfterRenderWork(QObject* object)
{
    if (!object)
        return;
    QPointer<QObject> guarded(object);
    photoEffectRenderQueue().async([guarded] {
        MainQueue::async([guarded] { delete guarded.data(); });
    });
}

} // namespace kiplo
