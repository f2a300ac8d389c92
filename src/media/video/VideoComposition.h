#pragma once
// What a player item (or an export) draws its pictures through instead of showing them as
// decoded: a function that makes each picture from the decoded one, on the composition's serial
// render queue. A `GpuVideoComposition` makes these; a new one replaces the item's when the
// composition's render size changes.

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
    // The picture at `time` made from `source` (none: no decoded picture there), scaled down to
    // fit inside `fitInside` (empty: its own size). Call it on `queue` only. A null buffer when
    // the picture could not be made.
    using Compose =
        std::function<VideoFrame(const std::optional<VideoFrame>& source, MediaTime time, VideoSize fitInside)>;

    gpu::Size renderSize; // the composition's render size when this was made
    std::shared_ptr<DispatchQueue> queue;
    Compose compose;
};

} // namespace kiplo::media
