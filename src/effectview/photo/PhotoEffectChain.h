#pragma once
// The photo effect editor's chain: Edit → Filter → Overlay → Effect → Cinema → Print → Frame, a
// step for each panel the editor has made. The editor takes the steps on the interface thread (a
// panel's choices copied there where its step cannot read them itself) and runs them on its one
// serial render worker, so a chain never runs twice at once and a panel's step is run by one
// thread only.

#include "gpu/Image.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace kiplo {

class DispatchQueue;

enum class PhotoEffectStep { edit, filter, overlay, effect, cinema, print, frame };
inline constexpr int kPhotoEffectStepCount = 7;
const char* photoEffectStepName(PhotoEffectStep step);

using PhotoEffectStepFn = std::function<gpu::Image(const gpu::Image&)>;

struct PhotoEffectChain {
    // In chain order; each takes the previous step's output.
    std::vector<std::pair<PhotoEffectStep, PhotoEffectStepFn>> steps;

    void add(PhotoEffectStep step, PhotoEffectStepFn fn) { steps.emplace_back(step, std::move(fn)); }
    // The steps on `image`, in order. On the render worker.
    gpu::Image run(const gpu::Image& image) const;
};

// The editor's render worker: serial, one thread, made on first use and ended with the
// application (the work queued by then still runs).
DispatchQueue& photoEffectRenderQueue();

// Deletes `object` on the main thread once the work queued on the render worker so far has run:
// a panel whose step a queued chain may still call goes only after it.
void deleteAfterRenderWork(QObject* object);

} // namespace kiplo
