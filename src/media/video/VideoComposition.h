#pragma once
// What a player item (or an export) draws its pictures through instead of showing them as
// decoded: a function that prepares each picture from the decoded one, in order on the
// composition's serial render queue, and hands back its render, which makes the pixels on any
// thread (so one picture renders while the next one is prepared). A `GpuVideoComposition` makes
// these; a new one replaces the item's when the composition's render size changes.

#include "gpu/Image.h"
#include "media/video/VideoTypes.h"

#include <functional>
#include <memory>
#include <optional>

namespace kiplo {
class DispatchQueue;
}

namespace kiplo::media {

struct VideoComposition {
    // Makes the prepared picture's pixels: any thread, once. A null buffer when the picture could
    // not be made.
    using Render = std::function<VideoFrame()>;
    // Prepares the picture at `time` from `source` (none: no decoded picture there), to be scaled
    // down to fit inside `fitInside` (empty: its own size). Call it on `queue` only, in the
    // pictures' order.
    using Prepare =
        std::function<Render(const std::optional<VideoFrame>& source, MediaTime time, VideoSize fitInside)>;

    gpu::Size renderSize; // the composition's render size when this was made
    std::shared_ptr<DispatchQueue> queue;
    Prepare prepare;
};

} // namespace kiplo::media
