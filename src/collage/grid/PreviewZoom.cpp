/*
 * Computes the next zoom state from one gesture event without touching a view; the last* values
 * stand still during a gesture, as the base its running values are computed from.
 */
#include "collage/grid/PreviewZoom.h"

#include <cmath>

namespace kiplo {

PreviewZoomStep reduce(const PreviewZoomState& state, const PreviewZoomEvent& event)
{
    PreviewZoomState s = state;
    using K = PreviewZoomEvent::Kind;
    switch (event.kind) {
    case K::pinchChanged:
        // The magnification counts from the pinch's start, so it multiplies lastScale, not scale:
        // from 2, events of 1.5 and 1.6 give 3 and 3.2.
        if (event.magnification > 0 && std::isfinite(event.magnification))
            s.scale = s.lastScale * event.magnification;
        return {s, false};
    case K::pinchEnded:
        s.lastScale = s.scale;
        if (s.scale < 1) {
            s.scale = s.lastScale = 1;
            return {s, true};
        }
        return {s, false};
    case K::dragChanged:
        s.offset = s.lastOffset + event.translation;
        return {s, false};
    case K::dragEnded:
        s.lastOffset = s.offset;
        if (s.scale <= 1) {
            s.offset = s.lastOffset = QPointF();
            return {s, true};
        }
        return {s, false};
    case K::doubleTap:
        if (s.scale > 1) {
            s = PreviewZoomState();
        } else {
            s.scale = s.lastScale = 2;
        }
        return {s, true};
    }
    return {s, false};
}

} // namespace kiplo
