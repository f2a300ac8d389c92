#pragma once
// The export preview's zoom and pan as a pure reducer: the state, the gestures that change it,
// and whether a change is to be shown through the preview's spring (response 0.5, damping 1).
//
//   pinch (changes of 0.01 and more): scale = lastScale × m while it moves, without bounds; on its
//     end lastScale = scale, and a scale below 1 springs back to 1 (the offset stays);
//   drag (after 10 points): offset = lastOffset + translation; on its end lastOffset = offset,
//     and at a scale of 1 or less the offset springs back to zero;
//   double tap: above 1 everything back to 1 and zero; else scale = lastScale = 2, offset kept.
// A magnification of 0 or below, or one that is not finite, would zero or poison the zoom: it is
// ignored.

#include <QPointF>

namespace kiplo {

struct PreviewZoomState {
    double scale = 1;
    double lastScale = 1;
    QPointF offset;     // points, after scaling
    QPointF lastOffset;
    bool operator==(const PreviewZoomState&) const = default;
};

struct PreviewZoomEvent {
    enum class Kind { pinchChanged, pinchEnded, dragChanged, dragEnded, doubleTap };
    Kind kind;
    double magnification = 1; // pinchChanged: since the pinch began
    QPointF translation;      // dragChanged: since the drag began

    static PreviewZoomEvent pinchChanged(double m) { return {Kind::pinchChanged, m, {}}; }
    static PreviewZoomEvent pinchEnded() { return {Kind::pinchEnded, 1, {}}; }
    static PreviewZoomEvent dragChanged(QPointF t) { return {Kind::dragChanged, 1, t}; }
    static PreviewZoomEvent dragEnded() { return {Kind::dragEnded, 1, {}}; }
    static PreviewZoomEvent doubleTap() { return {Kind::doubleTap, 1, {}}; }
};

struct PreviewZoomStep {
    PreviewZoomState state;
    // The change is shown through the spring rather than at once.
    bool animated = false;
};

PreviewZoomStep reduce(const PreviewZoomState& state, const PreviewZoomEvent& event);

} // namespace kiplo
