#pragma once
// Internal: the test scene of the synthetic cameras, and the same exposure / white-balance /
// zoom / torch model applied to a picture (an image or video file played as a camera).
//
// The scene is described in world units (the wide camera sees a height of 2, centred on the
// origin, y pointing down) and rendered procedurally at the resolution asked for: sky and ground
// gradients, a brick wall and a sign with small text (fine texture), a colour chart, a chrome
// ball and a lamp (bright specular highlights), and people with simply drawn faces that a
// frontal-face cascade finds. Every point has a known depth and person mask. Frames sway a
// little and a glint moves over the chrome ball, so consecutive frames differ.

#include "media/capture/detail/DeviceBackend.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kiplo::media::detail {

enum class SceneKind { outdoor, selfie, picture };

class SyntheticScene {
public:
    // fieldScale: 1 for a wide camera, < 1 for a telephoto (narrower view), > 1 for ultra-wide.
    SyntheticScene(SceneKind kind, double fieldScale);
    ~SyntheticScene();

    // For SceneKind::picture: the picture (BGRA8) shown instead of the drawn scene, at a depth
    // of 2 m. Replaces the previous one.
    void setPicture(const gpu::PixelBuffer& bgra);
    bool hasContent() const;
    // For a picture that stands still (a photo as camera): a number that changes with every new
    // picture; none for the drawn scenes, which move.
    std::optional<uint64_t> stillPictureVersion() const;

    // One frame at `seconds` with the device's controls: the picture of a `size` frame, drawn
    // at `shown` (no larger, the same shape) when a smaller one is all that is needed (a
    // preview's): it looks as the full frame reduced by area would. Depth keeps its size.
    void renderFrame(const DeviceState& state, Dimensions size, double seconds, bool wantDepth, bool wantFaces,
                     FrameBundle& out, Dimensions shown = {});
    // A still: no sway, no noise beyond the ISO's; depth and person matte when asked.
    StillImage renderStill(const DeviceState& state, Dimensions size, bool wantDepth, bool wantMatte);

    // The vector width the shading runs at: the widest the processor runs (16, 8 or 4 lanes), or
    // at most `narrowTo` from now on (0 lifts it; tests compare the widths).
    static int shadingLanes(int narrowTo = -1);

    // What the automatic controls aim at: the gain that exposes the scene well, the gains that
    // neutralise its light, and the lens position that focuses the point of interest.
    double neededGain() const { return 1.0; }
    // How far the meter wavers (EV) at `seconds` as the glint crosses the chrome ball: the
    // exposure stays, the metered offset moves by a few hundredths of a stop.
    static float meteringWaver(double seconds);
    // The neutral gains as the automatic white balance measures them at `seconds`: red and blue
    // waver by a fifth of a percent (a few kelvin), too little to see.
    WhiteBalanceGains neutralGainsAt(double seconds) const;
    WhiteBalanceGains neutralGains() const;
    float lensPositionAt(PointF pointOfInterest, const DeviceState& state) const;

    // Lens position (0 near … 1 far) that focuses a distance in metres.
    static float lensPositionForDistance(double metres);
    static constexpr float kIlluminantTemperature = 5000.0f;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::media::detail
