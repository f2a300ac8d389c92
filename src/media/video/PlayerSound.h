#pragma once
// The player's sound: the movie's audio track decoded on a worker and pulled by the computer's
// audio output; its position is the player's clock. Internal to the player. Main thread.

#include "media/video/MovieAsset.h"

#include <memory>

namespace kiplo::media::detail {

class PlayerSound {
public:
    // The sound of `asset` on the default audio output; null when the movie has no sound, the
    // computer has no output, or KIPLO_AUDIO_OUTPUT is "none".
    static std::unique_ptr<PlayerSound> make(const MovieAsset& asset);
    virtual ~PlayerSound() = default;

    // Decodes from `seconds` into the movie on (stopping what plays).
    virtual void prepare(double seconds) = 0;
    // True once enough is decoded after prepare() to start without a gap.
    virtual bool isReady() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Seconds into the movie of what the output plays: stands still while paused and while the
    // decoder falls behind.
    virtual double position() const = 0;
};

} // namespace kiplo::media::detail
