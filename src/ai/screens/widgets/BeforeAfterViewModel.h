#pragma once
// The state of the before/after comparison: where the boundary between the AI result (left of
// it) and the user's photo (right of it) stands, and the sweep that plays by itself while the
// comparison is on screen. The model jumps to each target; how a change is to be drawn (a 2.0 s
// ease in and out for the sweep, a jump otherwise) is told by `maskAnimation()` while the change
// is delivered. Main thread only; made shared so that the sweep's timer can hold it weakly.

#include "gpu/PlatformImage.h"
#include "platform/Published.h"
#include "ui/controls/Animation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class Timer;

class BeforeAfterViewModel : public std::enable_shared_from_this<BeforeAfterViewModel> {
public:
    static constexpr double kSweepInterval = 3.0; // seconds between the sweep's turns
    static constexpr double kSweepSeconds = 2.0;  // each turn's movement

    static std::shared_ptr<BeforeAfterViewModel> make(std::optional<gpu::PlatformImage> beforeImage,
                                                      std::optional<gpu::PlatformImage> afterImage);
    ~BeforeAfterViewModel();
    BeforeAfterViewModel(const BeforeAfterViewModel&) = delete;
    BeforeAfterViewModel& operator=(const BeforeAfterViewModel&) = delete;

    // The share of the width, from the left, that shows the after image: 0 none, 1 all of it.
    Published<double> maskPosition{0};
    Published<std::optional<gpu::PlatformImage>> beforeImage;
    Published<std::optional<gpu::PlatformImage>> afterImage;
    Published<bool> isLoading{false};                      // not used by the comparison
    Published<std::optional<std::string>> errorMessage;    // not used by the comparison
    Published<bool> isAutoPlaying{false};
    Published<bool> isVisible{false};                      // written, not read
    Published<bool> shouldShowDivider{false};              // on exactly while the sweep plays
    std::vector<Cancellable> cancellables;                 // holds no subscriptions
    std::shared_ptr<Timer> animationTimer;                 // set exactly while the sweep plays

    // Starts the sweep: nothing while it plays or without both images; otherwise the divider
    // shows, the mask turns at once and every 3.0 s after.
    void startAutoPlay();
    // Ends the sweep: no divider, no timer, the mask back to 0 without animation.
    void stopAutoPlay();
    // The slider's write: the sweep ends, then the boundary stands at `value` (no animation).
    void setMaskFromSlider(double value);

    // How the change of `maskPosition` being delivered is to be drawn: none is a jump.
    const std::optional<AnimationCurve>& maskAnimation() const { return maskAnimation_; }

private:
    BeforeAfterViewModel() = default;
    // 1 when the mask is exactly 0, else 0, drawn over the sweep's 2.0 s.
    void toggleMask();
    void setMask(double value, std::optional<AnimationCurve> animation);

    std::optional<AnimationCurve> maskAnimation_;
};

} // namespace kiplo
