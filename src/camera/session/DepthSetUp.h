#pragma once
// Depth (portrait) mode's outputs: a depth-data output and a face metadata output added to the
// session the reset has just built, and one synchroniser over the video, sound, depth and
// metadata outputs (in that order) delivering to the frame path on `videoDepthQueue`.
// The session starts once on every path past the first checks. Main thread.

namespace kiplo {

class CameraSession;
class FrameSink;

// Logs and starts nothing without a wrapper or its video output. A camera without depth keeps
// its plain frame delivery (logged) and starts without a synchroniser; without a frame path the
// synchroniser delivers to nothing.
void setDepthDataDelegate_new(CameraSession& session, FrameSink* frames);

} // namespace kiplo
