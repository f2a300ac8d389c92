#pragma once
// The overlay the camera screen may show while a capture is finished (`processingMotionView`).
// The capture flows only ever take it away: they fade it out and reset the screen afterwards.

#include <functional>

namespace kiplo {

class ProcessingOverlay {
public:
    virtual ~ProcessingOverlay() = default;
    // Fades the overlay out, removes it, then runs `completion`. Main thread.
    virtual void hide(std::function<void()> completion) = 0;
};

} // namespace kiplo
