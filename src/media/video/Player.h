#pragma once
// Playing a movie file: an item (the movie and its loading status) and a player that shows its
// pictures in time and plays its sound.
//
// The player and its items belong to the main thread: every call, every published value and
// every callback happens there. Decoding runs on the player's worker queue, a few pictures ahead.
// The sound goes to the computer's audio output, and the sound's position is the clock the
// pictures follow; without an output (or with KIPLO_AUDIO_OUTPUT=none) the clock is the main
// queue's scheduler, so a test's manual scheduler drives playback. A picture whose time has
// passed before it could be shown is skipped and counted.
//
// An item with a video composition shows the pictures the composition makes from the decoded
// ones: they are decoded at their own size and prepared in order on the composition's render
// queue while the decoder goes on, then rendered and scaled to fit the view on the player's
// render stage, two at once where there are the processors for it, and kept in order. A picture
// that would be late once made (by how long the last pictures took to make) is dropped unmade and
// counted as skipped, so a chain slower than the movie shows fewer pictures, each on time. A
// movie whose pictures stop decoding while it plays fails its item: a log line, a black picture,
// the player paused.

#include "media/video/MovieAsset.h"
#include "media/video/VideoComposition.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {

// Posted on the default notification center, on the main thread, with the item as its object
// (std::shared_ptr<PlayerItem>), when playback reaches the end of the item.
inline constexpr const char* kPlayerItemDidPlayToEndTime = "AVPlayerItemDidPlayToEndTimeNotification";

enum class PlayerItemStatus : int { unknown = 0, readyToPlay = 1, failed = 2 };

// Whether a player's pictures move: paused, asked to play but waiting for its first pictures (or
// its sound), or playing.
enum class TimeControlStatus : int { paused = 0, waitingToPlayAtSpecifiedRate = 1, playing = 2 };

class PlayerItem {
public:
    // An item of the movie at `path`: unknown until its asset has loaded on a worker, then
    // readyToPlay or failed (on the main queue).
    explicit PlayerItem(std::string path);
    // An item of a loaded asset: ready at once.
    explicit PlayerItem(std::shared_ptr<const MovieAsset> asset);
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    Published<PlayerItemStatus> status{PlayerItemStatus::unknown};
    const std::string& path() const { return path_; }
    // The asset once ready; null before and when loading failed.
    const std::shared_ptr<const MovieAsset>& asset() const { return asset_; }
    // Why the item failed (empty otherwise).
    const std::string& error() const { return error_; }
    // The movie's length; invalid until the item is ready.
    MediaTime duration() const;

    // What the item's pictures are drawn through (none: shown as decoded). Any thread; a player
    // takes a new one up from the next picture it decodes.
    void setVideoComposition(std::shared_ptr<const VideoComposition> composition);
    std::shared_ptr<const VideoComposition> videoComposition() const;

    // Marks the item failed with the reason (the player does when its pictures stop decoding).
    // Main thread.
    void setFailed(std::string error);

    struct CompositionSlot;

private:
    std::string path_;
    std::shared_ptr<const MovieAsset> asset_;
    std::string error_;
    std::shared_ptr<CompositionSlot> composition_;
    Lifetime lifetime_;
    friend class Player;
};

struct TimeObserverToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Player {
public:
    Player();
    explicit Player(std::shared_ptr<PlayerItem> item);
    // Finishes the worker's current picture; nothing is called back afterwards.
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // 1 while playing, 0 while paused; set by play(), pause() and the end of the item. Read and
    // subscribe to it; change it only through play() and pause().
    Published<float> rate{0.0f};
    // Follows play(), pause(), the clock starting once the pictures are there, the end of the
    // item and a failure; published only when it changes.
    Published<TimeControlStatus> timeControlStatus{TimeControlStatus::paused};
    void play();
    void pause();
    // Moves to `time` (clamped to the item); `completion` gets true once the picture there is
    // decoded, false when another seek or item came first.
    void seek(MediaTime time, std::function<void(bool finished)> completion = {});
    // Plays `item` from its start; the rate is kept. Null leaves the player without an item.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    const std::shared_ptr<PlayerItem>& currentItem() const;
    MediaTime currentTime() const;

    // `block` gets the current time every `interval` of playback, and when playback starts,
    // stops or jumps. The observer stays until removed.
    TimeObserverToken addPeriodicTimeObserver(MediaTime interval, std::function<void(MediaTime)> block);
    void removeTimeObserver(TimeObserverToken token);

    // The pictures: `show` gets each picture when it is due (and the current one at once).
    Cancellable addVideoOutput(std::function<void(const VideoFrame&)> show);
    std::optional<VideoFrame> currentFrame() const;
    // Pictures are decoded scaled down to fit inside `box` (device pixels of the largest view
    // showing them); empty: their own size.
    void setVideoFitSize(VideoSize box);

    // How far pictures are decoded ahead of the current time (the item's end once all are).
    MediaTime bufferedUntil() const;
    int64_t shownFrames() const;
    // Pictures dropped because a later one was already due when they could be shown.
    int64_t skippedFrames() const;
    // True while the item's sound goes to an audio output (and is the clock).
    bool playsSound() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace kiplo::media
