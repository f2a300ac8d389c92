#include "media/video/Player.h"

#include "gpu/Kernel.h"
#include "media/video/OrderedStage.h"
#include "media/video/PlayerSound.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Signal.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace kiplo::media {

// ---- PlayerItem

// The item's composition, shared with the decoding worker of a player showing the item.
struct PlayerItem::CompositionSlot {
    mutable std::mutex mutex;
    std::shared_ptr<const VideoComposition> composition;

    std::shared_ptr<const VideoComposition> get() const
    {
        std::lock_guard lock(mutex);
        return composition;
    }
};

PlayerItem::PlayerItem(std::string path) : path_(std::move(path)), composition_(std::make_shared<CompositionSlot>())
{
    runOnWorker(
        lifetime_, [path = path_] { return MovieAsset::load(path); },
        [this](Expected<std::shared_ptr<const MovieAsset>> loaded) {
            if (loaded) {
                asset_ = *loaded;
                status = PlayerItemStatus::readyToPlay;
            } else {
                error_ = loaded.error().message;
                status = PlayerItemStatus::failed;
            }
        });
}

PlayerItem::PlayerItem(std::shared_ptr<const MovieAsset> asset)
    : path_(asset ? asset->path() : std::string()), asset_(std::move(asset)),
      composition_(std::make_shared<CompositionSlot>())
{
    if (asset_) {
        status = PlayerItemStatus::readyToPlay;
    } else {
        error_ = "No movie was given";
        status = PlayerItemStatus::failed;
    }
}

MediaTime PlayerItem::duration() const
{
    return asset_ ? asset_->duration() : MediaTime::invalid();
}

void PlayerItem::setVideoComposition(std::shared_ptr<const VideoComposition> composition)
{
    std::shared_ptr<const VideoComposition> old;
    {
        std::lock_guard lock(composition_->mutex);
        old = std::exchange(composition_->composition, std::move(composition));
    }
}

std::shared_ptr<const VideoComposition> PlayerItem::videoComposition() const
{
    return composition_->get();
}

void PlayerItem::setFailed(std::string error)
{
    error_ = std::move(error);
    status = PlayerItemStatus::failed;
}

// ---- Player

namespace {

constexpr size_t kFramesAhead = 6;   // pictures decoded ahead of the clock
constexpr size_t kComposedAhead = 4; // the same through a composition: a change shows sooner
// Composed pictures rendered at once: one renders while the next is prepared and rendered; each
// render runs its rows on every processor, two fill the gaps of one.
int rendersAtOnce()
{
    return std::clamp(gpu::usableProcessors() / 2, 1, 2);
}
constexpr size_t kPrerollFrames = 2; // decoded before the clock starts
constexpr double kPollSeconds = 1.0 / 60; // while waiting for pictures or following the sound
constexpr double kTimeSlack = 1e-6;       // a picture this close ahead of the clock is due
constexpr double kMinWait = 1e-5;         // between two ticks at least
constexpr double kMakingWeight = 0.25;     // of the latest picture in the running making time
constexpr double kMaxMakingLead = 4;       // pictures' times: the most one picture's making counts for
// Following the sound: the clock runs at most this much faster or slower than the wall clock to
// close a gap to the sound's position, and jumps only for a gap larger than kResyncSeconds.
constexpr double kSlew = 0.25;
constexpr double kResyncSeconds = 0.15;

MediaTime timeOf(double seconds)
{
    return MediaTime::fromSeconds(seconds, 90000);
}

// The decoded pictures of one item, shared by the main thread and the worker.
struct FrameSource {
    FrameSource(std::string p, std::shared_ptr<PlayerItem::CompositionSlot> c)
        : path(std::move(p)), composition(std::move(c))
    {
    }
    const std::string path;
    const std::shared_ptr<PlayerItem::CompositionSlot> composition;
    std::mutex mutex;
    std::deque<VideoFrame> frames;
    uint64_t generation = 0; // raised by every seek; older work is dropped
    bool ended = false;      // the decoder is past the last picture of this generation
    std::string failure;     // with `ended`: why the pictures stopped decoding
    bool filling = false;    // decoding work for this generation is queued or running
    int composing = 0;       // pictures on a composition's queue, not stored yet (any generation)
    // The clock's time while it runs (else negative), and the pictures dropped because they were
    // late before they were made.
    std::atomic<double> playhead{-1};
    std::atomic<int64_t> dropped{0};
    double lateSeconds = 1.0 / 30; // one picture's time
    // How long making one picture took lately (the scheduler's clock): a picture that would be
    // ready only after its time has passed by more than lateSeconds is not made.
    std::atomic<double> makingSeconds{0};
    VideoSize fit;
    MediaTime decodedUntil;
    std::atomic<bool> closed{false};
    // Worker only.
    VideoReader reader;
    bool opened = false;
    VideoSize readerFit;
    std::shared_ptr<DispatchQueue> routed; // the queue the last composed picture went through
    // Renders prepared pictures, a few at once, and stores them in order.
    const std::shared_ptr<OrderedStage> stage =
        OrderedStage::make(DispatchQueue::global(QoS::userInitiated), rendersAtOnce());
};

using Notify = std::function<void(uint64_t generation)>;

bool current(FrameSource& s, uint64_t generation)
{
    std::lock_guard lock(s.mutex);
    return s.generation == generation && !s.closed;
}

void applyFit(FrameSource& s)
{
    VideoSize fit;
    {
        std::lock_guard lock(s.mutex);
        fit = s.fit;
    }
    if (s.composition->get())
        fit = {}; // the composition gets whole pictures and scales what it makes
    if (!(fit == s.readerFit)) {
        s.reader.setFitInside(fit);
        s.readerFit = fit;
    }
}

size_t framesAhead(const FrameSource& s)
{
    return s.composition->get() ? kComposedAhead : kFramesAhead;
}

// Worker: why the reader gave no picture, when it is not the end of the movie.
std::string failureOf(const FrameSource& s)
{
    if (!s.opened)
        return s.reader.error().empty() ? "The movie cannot be opened" : s.reader.error();
    return s.reader.error();
}

// Worker: stores one decoded picture (none: the end, or the failure `failure`); false when the
// work is out of date. `news` tells whether the main thread waits for it (the first pictures, or
// the end).
bool store(FrameSource& s, uint64_t generation, std::optional<VideoFrame> frame, bool& news,
           const std::string& failure = {})
{
    std::lock_guard lock(s.mutex);
    if (s.generation != generation || s.closed)
        return false;
    news = s.frames.size() < kPrerollFrames;
    if (!frame) {
        s.ended = true;
        s.failure = failure;
        s.filling = false;
        return true;
    }
    s.decodedUntil = frame->time;
    s.frames.push_back(std::move(*frame));
    return true;
}

// Stores a picture (or the end) and tells the main thread when it waits for it, or `always`.
void storeAndTell(FrameSource& s, uint64_t generation, std::optional<VideoFrame> frame, const std::string& failure,
                  bool always, const Notify& notify)
{
    bool news = false;
    const bool last = !frame;
    if (store(s, generation, std::move(frame), news, failure) && (news || last || always))
        notify(generation);
}

// Worker: hands one decoded picture (none: the end, or the failure `failure`) on. With a
// composition the picture is made and stored on the composition's queue while the decoder goes
// on; pictures keep their order, as whatever follows a composed picture takes the same queue
// while any is under way. `always` tells the main thread even when it does not wait (a seek's
// picture). False when the work is out of date.
bool deliver(const std::shared_ptr<FrameSource>& s, uint64_t generation, std::optional<VideoFrame> frame,
             const std::string& failure, bool always, const Notify& notify)
{
    const std::shared_ptr<const VideoComposition> composition = frame ? s->composition->get() : nullptr;
    std::shared_ptr<DispatchQueue> queue;
    VideoSize fit;
    {
        std::lock_guard lock(s->mutex);
        if (s->generation != generation || s->closed)
            return false;
        queue = composition ? composition->queue : s->composing > 0 ? s->routed : nullptr;
        if (queue)
            ++s->composing;
        fit = s->fit;
    }
    if (!queue) {
        storeAndTell(*s, generation, std::move(frame), failure, always, notify);
        return true;
    }
    s->routed = queue;
    queue->async([s, generation, frame = std::move(frame), failure, always, notify, composition, fit]() mutable {
        const double playhead = s->playhead.load();
        const double making = s->makingSeconds.load();
        if (composition && frame && playhead >= 0 && frame->time.seconds() + s->lateSeconds < playhead + making) {
            // Late by the time it would be made: it would only show late; the next ones are in time.
            ++s->dropped;
            bool idle = false;
            {
                std::lock_guard lock(s->mutex);
                idle = --s->composing == 0;
            }
            if (idle) // the decoder stopped for want of room: the main thread sets it going again
                notify(generation);
            return;
        }
        // Prepared here in order; rendered on the render stage beside the pictures before and
        // after it, stored in order.
        struct Picture {
            std::optional<VideoFrame> frame;
            VideoComposition::Render render;
            std::optional<VideoFrame> made;
            double begun = 0;
        };
        auto picture = std::make_shared<Picture>();
        if (composition && frame && current(*s, generation)) {
            picture->begun = MainQueue::now();
            picture->render = composition->prepare(frame, frame->time, fit);
        }
        picture->frame = std::move(frame);
        std::function<void()> render;
        if (picture->render)
            render = [picture] { picture->made = picture->render(); };
        s->stage->submit(std::move(render), [s, generation, picture, failure, always, notify] {
            std::optional<VideoFrame> frame = std::move(picture->frame);
            if (picture->made) {
                // One slow picture (a stall) counts for a few pictures' times at most.
                const double took = std::clamp(MainQueue::now() - picture->begun, 0.0, kMaxMakingLead * s->lateSeconds);
                s->makingSeconds = s->makingSeconds.load() * (1 - kMakingWeight) + took * kMakingWeight;
                if (!picture->made->buffer.isNull())
                    frame = std::move(picture->made);
            }
            storeAndTell(*s, generation, std::move(frame), failure, always, notify);
            std::lock_guard lock(s->mutex);
            --s->composing;
        });
    });
    return true;
}

// Worker: decodes until kFramesAhead pictures wait or are being made, or the item ends.
void fill(const std::shared_ptr<FrameSource>& s, uint64_t generation, const Notify& notify)
{
    for (;;) {
        {
            std::lock_guard lock(s->mutex);
            if (s->generation != generation || s->closed)
                return;
            if (s->ended || s->frames.size() + size_t(s->composing) >= framesAhead(*s)) {
                s->filling = false;
                return;
            }
        }
        applyFit(*s);
        std::optional<VideoFrame> frame = s->reader.nextFrame();
        const bool last = !frame;
        const std::string failure = last ? failureOf(*s) : std::string();
        if (!deliver(s, generation, std::move(frame), failure, false, notify) || last)
            return;
    }
}

// Worker: positions the decoder on the picture shown at `time`, then decodes ahead.
void seekAndFill(const std::shared_ptr<FrameSource>& s, uint64_t generation, MediaTime time, const Notify& notify)
{
    if (!current(*s, generation))
        return;
    if (!s->opened)
        s->opened = s->reader.open(s->path);
    std::optional<VideoFrame> frame;
    if (s->opened) {
        applyFit(*s);
        if (time <= MediaTime::zero())
            frame = s->reader.rewind() ? s->reader.nextFrame() : std::nullopt;
        else
            frame = s->reader.frameAt(time);
    }
    const bool last = !frame;
    const std::string failure = last ? failureOf(*s) : std::string();
    if (deliver(s, generation, std::move(frame), failure, true, notify) && !last)
        fill(s, generation, notify);
}

} // namespace

struct Player::Impl : std::enable_shared_from_this<Player::Impl> {
    explicit Impl(Player& p) : owner(&p) {}
    ~Impl() { closeSource(); }

    Player* owner;            // null once the player is gone
    DispatchQueue queue{"player.decode"};
    std::shared_ptr<PlayerItem> item;
    Cancellable itemStatus;
    std::shared_ptr<FrameSource> source; // of the ready item
    std::unique_ptr<detail::PlayerSound> sound;

    bool playing = false;      // rate 1
    bool clockRunning = false; // playing and the pictures (and sound) are there
    double anchorWall = 0;     // scheduler time and movie time when the clock started
    double anchorMedia = 0;
    double position = 0;       // the current time while the clock stands, else at the last tick
    mutable bool soundFollowed = false; // the smoothed sound clock (soundClock())
    mutable double followed = 0, followedAt = 0;
    std::optional<VideoFrame> shown;
    int64_t shownCount = 0, skippedCount = 0;
    VideoSize fit;

    struct Observer {
        uint64_t id;
        double interval;
        std::function<void(MediaTime)> block;
        int64_t bucket;
    };
    std::vector<Observer> observers;
    uint64_t nextObserverId = 1;
    Signal<const VideoFrame&> outputs;
    std::shared_ptr<DispatchWorkItem> tickItem;

    struct PendingSeek {
        uint64_t generation;
        std::function<void(bool)> completion;
    };
    std::optional<PendingSeek> pendingSeek;

    double duration() const
    {
        const MediaTime d = item ? item->duration() : MediaTime::invalid();
        return d.isValid() ? d.seconds() : 0;
    }

    double clampToItem(double t) const
    {
        const double d = duration();
        return std::clamp(t, 0.0, d > 0 ? d : std::max(t, 0.0));
    }

    // timeControlStatus from `playing` and `clockRunning`, when it changed.
    void publishStatus()
    {
        if (!owner)
            return;
        const TimeControlStatus status = !playing       ? TimeControlStatus::paused
                                         : clockRunning ? TimeControlStatus::playing
                                                        : TimeControlStatus::waitingToPlayAtSpecifiedRate;
        if (owner->timeControlStatus.value() != status)
            owner->timeControlStatus = status;
    }

    double now() const
    {
        if (!clockRunning)
            return position;
        if (sound)
            return clampToItem(soundClock());
        return clampToItem(anchorMedia + (MainQueue::now() - anchorWall));
    }

    // The sound's position, smoothed: the output reports it in steps and now and then a step
    // too far; a small gap is closed gradually, so no picture is skipped for it.
    double soundClock() const
    {
        const double reported = sound->position();
        const double wall = MainQueue::now();
        if (!soundFollowed) {
            soundFollowed = true;
            followedAt = wall;
            return followed = reported;
        }
        const double elapsed = std::max(0.0, wall - followedAt);
        const double predicted = followed + elapsed;
        const double gap = reported - predicted;
        const double next = std::abs(gap) > kResyncSeconds ? reported
                                                           : predicted + std::clamp(gap, -kSlew * elapsed, kSlew * elapsed);
        followed = std::max(followed, next); // never backwards
        followedAt = wall;
        return followed;
    }

    Notify notifier()
    {
        return [weak = weak_from_this()](uint64_t generation) {
            MainQueue::async([weak, generation] {
                if (auto d = weak.lock())
                    d->picturesArrived(generation);
            });
        };
    }

    void closeSource()
    {
        if (source) {
            skippedCount += source->dropped.exchange(0);
            std::lock_guard lock(source->mutex);
            source->closed = true;
            source->frames.clear();
        }
        source.reset();
    }

    // Everything of the current item goes; `item` becomes the new one.
    void setItem(std::shared_ptr<PlayerItem> next)
    {
        cancelTick();
        closeSource();
        sound.reset();
        clockRunning = false;
        position = 0;
        shown.reset();
        finishSeek(false);
        itemStatus.cancel();
        item = std::move(next);
        if (!item)
            return;
        if (item->status.value() == PlayerItemStatus::readyToPlay) {
            becameReady();
            return;
        }
        itemStatus = item->status.subscribeDropFirst([weak = weak_from_this(), which = item.get()](PlayerItemStatus s) {
            auto d = weak.lock();
            if (d && d->item.get() == which && s == PlayerItemStatus::readyToPlay)
                d->becameReady();
        });
    }

    void becameReady()
    {
        if (!item || !item->asset() || source)
            return;
        source = std::make_shared<FrameSource>(item->asset()->path(), item->composition_);
        source->fit = fit;
        if (item->asset()->frameRate() > 0)
            source->lateSeconds = 1.0 / item->asset()->frameRate();
        sound = detail::PlayerSound::make(*item->asset());
        position = clampToItem(position);
        decodeFrom(position);
        if (playing)
            scheduleTick(0);
    }

    // Drops the decoded pictures and decodes from `seconds`; returns the new generation.
    uint64_t decodeFrom(double seconds)
    {
        uint64_t generation;
        {
            std::lock_guard lock(source->mutex);
            generation = ++source->generation;
            source->frames.clear();
            source->ended = false;
            source->filling = true;
            source->decodedUntil = MediaTime::invalid();
        }
        queue.async([s = source, generation, time = timeOf(seconds), notify = notifier()] {
            seekAndFill(s, generation, time, notify);
        });
        if (sound)
            sound->prepare(seconds);
        return generation;
    }

    void kickDecoder()
    {
        uint64_t generation;
        {
            std::lock_guard lock(source->mutex);
            if (source->filling || source->ended ||
                source->frames.size() + size_t(source->composing) >= framesAhead(*source))
                return;
            source->filling = true;
            generation = source->generation;
        }
        queue.async([s = source, generation, notify = notifier()] { fill(s, generation, notify); });
    }

    void picturesArrived(uint64_t generation)
    {
        if (!source)
            return;
        {
            std::lock_guard lock(source->mutex);
            if (source->generation != generation)
                return;
        }
        auto keep = shared_from_this();
        tick();
        if (owner && pendingSeek && pendingSeek->generation == generation)
            finishSeek(true);
    }

    // Tells a waiting seek its outcome; false when the player went meanwhile.
    bool finishSeek(bool finished)
    {
        if (!pendingSeek)
            return true;
        auto completion = std::move(pendingSeek->completion);
        pendingSeek.reset();
        if (completion) {
            auto keep = shared_from_this();
            completion(finished);
            return owner != nullptr;
        }
        return true;
    }

    void cancelTick()
    {
        if (tickItem)
            tickItem->cancel();
        tickItem.reset();
    }

    void scheduleTick(double seconds)
    {
        cancelTick();
        tickItem = std::make_shared<DispatchWorkItem>([weak = weak_from_this()] {
            if (auto d = weak.lock())
                d->tick();
        });
        MainQueue::asyncAfter(std::max(0.0, seconds), tickItem);
    }

    bool tryStartClock()
    {
        {
            std::lock_guard lock(source->mutex);
            if (!source->ended && source->frames.size() < kPrerollFrames)
                return false;
        }
        if (sound && !sound->isReady())
            return false;
        clockRunning = true;
        anchorWall = MainQueue::now();
        anchorMedia = position;
        source->playhead = position;
        soundFollowed = false;
        if (sound)
            sound->play();
        if (!notifyObservers(true))
            return false;
        publishStatus();
        return owner != nullptr;
    }

    // Calls the observers whose interval was crossed (all with `force`); false when the player
    // went meanwhile.
    bool notifyObservers(bool force)
    {
        const double t = position;
        std::vector<std::pair<uint64_t, std::function<void(MediaTime)>>> due;
        for (Observer& o : observers) {
            const auto bucket = int64_t(std::floor((t + kTimeSlack) / o.interval));
            if (force || bucket != o.bucket) {
                o.bucket = bucket;
                due.emplace_back(o.id, o.block);
            }
        }
        if (due.empty())
            return true;
        auto keep = shared_from_this();
        for (auto& [id, block] : due) {
            const bool stillThere = std::any_of(observers.begin(), observers.end(), [id = id](const Observer& o) {
                return o.id == id;
            });
            if (stillThere)
                block(timeOf(t));
            if (!owner)
                return false;
        }
        return true;
    }

    // Shows the newest picture due at `t`; the older due ones are skipped. False when the player
    // went meanwhile.
    bool present(double t, std::optional<double>& next, bool& drained)
    {
        std::optional<VideoFrame> due;
        int popped = 0;
        {
            std::lock_guard lock(source->mutex);
            auto& frames = source->frames;
            while (!frames.empty() && frames.front().time.seconds() <= t + kTimeSlack) {
                due = std::move(frames.front());
                frames.pop_front();
                ++popped;
            }
            drained = source->ended && frames.empty();
            if (!frames.empty())
                next = frames.front().time.seconds();
        }
        kickDecoder();
        if (!due)
            return true;
        skippedCount += popped - 1;
        ++shownCount;
        shown = std::move(due);
        outputs.fire(*shown);
        return owner != nullptr;
    }

    // Why the pictures stopped decoding, once every picture decoded before was taken; empty while
    // there is no such failure.
    std::string failureReached() const
    {
        std::lock_guard lock(source->mutex);
        return source->ended && source->frames.empty() ? source->failure : std::string();
    }

    // The item cannot be played on: it fails, a black picture replaces the last one, the player
    // pauses. No end of the item is announced.
    void failPlayback(const std::string& why)
    {
        log("❌ [Player] Playback of " + (item ? item->path() : std::string()) + " failed: " + why);
        auto keep = shared_from_this();
        const VideoSize size = shown ? VideoSize{shown->buffer.width(), shown->buffer.height()}
                               : item && item->asset() ? item->asset()->size()
                                                       : VideoSize{16, 16};
        position = now();
        clockRunning = false;
        playing = false;
        cancelTick();
        closeSource();
        sound.reset();
        gpu::PixelBuffer black(std::max(1, size.width), std::max(1, size.height), gpu::PixelFormat::BGRA8);
        for (int y = 0; y < black.height(); ++y)
            for (int x = 0; x < black.width(); ++x)
                black.row(y)[4 * x + 3] = 255;
        shown = VideoFrame{std::move(black), timeOf(position)};
        outputs.fire(*shown);
        if (!owner || !finishSeek(false))
            return;
        if (item)
            item->setFailed(why);
        if (owner)
            owner->rate = 0.0f;
        publishStatus();
    }

    void tick()
    {
        auto keep = shared_from_this();
        tickItem.reset();
        if (!source)
            return;
        if (const std::string failure = failureReached(); !failure.empty())
            return failPlayback(failure);
        std::optional<double> next;
        bool drained = false;
        if (playing && !clockRunning && !tryStartClock()) {
            if (present(position, next, drained) && playing)
                scheduleTick(kPollSeconds);
            return;
        }
        if (!owner)
            return;
        const double t = now();
        if (!present(t, next, drained) || !clockRunning)
            return;
        position = t;
        if (source)
            source->playhead = t;
        if (!notifyObservers(false))
            return;
        const double end = duration();
        if ((end > 0 && t >= end) || (end <= 0 && drained))
            return reachEnd();
        if (!playing)
            return;
        // Without sound the clock is the scheduler's: wake when the next picture is due (it lies
        // more than the slack ahead, so this wait is never nothing).
        scheduleTick(next && !sound ? std::max(*next - t - kTimeSlack / 2, kMinWait) : kPollSeconds);
    }

    void reachEnd()
    {
        position = duration() > 0 ? duration() : position;
        clockRunning = false;
        if (source)
            source->playhead = -1;
        playing = false;
        if (sound)
            sound->pause();
        cancelTick();
        auto keep = shared_from_this();
        auto ended = item;
        if (!notifyObservers(true))
            return;
        owner->rate = 0.0f;
        publishStatus();
        if (!owner)
            return;
        NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTime, std::any(ended));
    }

    void stopClock()
    {
        if (!clockRunning)
            return;
        position = now();
        clockRunning = false;
        if (source)
            source->playhead = -1;
        if (sound)
            sound->pause();
    }
};

Player::Player() : d(std::make_shared<Impl>(*this)) {}

Player::Player(std::shared_ptr<PlayerItem> item) : Player()
{
    replaceCurrentItem(std::move(item));
}

Player::~Player()
{
    d->owner = nullptr;
    d->cancelTick();
    d->itemStatus.cancel();
    d->pendingSeek.reset();
    d->observers.clear();
}

void Player::play()
{
    d->playing = true;
    rate = 1.0f;
    if (d->source && d->owner) {
        if (!d->clockRunning)
            d->scheduleTick(0);
    }
    d->publishStatus();
}

void Player::pause()
{
    const bool wasRunning = d->clockRunning;
    d->stopClock();
    d->playing = false;
    d->cancelTick();
    auto keep = d;
    if (wasRunning && !d->notifyObservers(true))
        return;
    rate = 0.0f;
    d->publishStatus();
}

void Player::seek(MediaTime time, std::function<void(bool)> completion)
{
    auto keep = d;
    if (!d->finishSeek(false))
        return;
    const double at = d->clampToItem(time.isValid() ? time.seconds() : 0);
    d->stopClock();
    d->position = at;
    if (!d->source) {
        if (completion)
            completion(true); // taken up when the item is ready
        return;
    }
    d->pendingSeek = Impl::PendingSeek{d->decodeFrom(at), std::move(completion)};
    if (!d->notifyObservers(true))
        return;
    if (d->playing)
        d->scheduleTick(kPollSeconds);
    d->publishStatus();
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    auto keep = d;
    d->setItem(std::move(item));
    d->publishStatus();
}

const std::shared_ptr<PlayerItem>& Player::currentItem() const
{
    return d->item;
}

MediaTime Player::currentTime() const
{
    return timeOf(d->now());
}

TimeObserverToken Player::addPeriodicTimeObserver(MediaTime interval, std::function<void(MediaTime)> block)
{
    const double seconds = interval.isValid() && interval.seconds() > 0 ? interval.seconds() : 1.0;
    const uint64_t id = d->nextObserverId++;
    d->observers.push_back({id, seconds, std::move(block), int64_t(std::floor((d->position + kTimeSlack) / seconds))});
    return TimeObserverToken{id};
}

void Player::removeTimeObserver(TimeObserverToken token)
{
    std::erase_if(d->observers, [&](const Impl::Observer& o) { return o.id == token.id; });
}

Cancellable Player::addVideoOutput(std::function<void(const VideoFrame&)> show)
{
    if (d->shown)
        show(*d->shown);
    return d->outputs.connect(std::move(show));
}

std::optional<VideoFrame> Player::currentFrame() const
{
    return d->shown;
}

void Player::setVideoFitSize(VideoSize box)
{
    if (box == d->fit)
        return;
    d->fit = box;
    if (!d->source)
        return;
    {
        std::lock_guard lock(d->source->mutex);
        d->source->fit = box;
    }
    // A paused picture is decoded again at the new size; playback takes it up as it goes.
    if (!d->playing && d->shown)
        d->decodeFrom(d->position);
}

MediaTime Player::bufferedUntil() const
{
    if (!d->source)
        return MediaTime::invalid();
    std::lock_guard lock(d->source->mutex);
    if (d->source->ended)
        return d->item ? d->item->duration() : d->source->decodedUntil;
    return d->source->decodedUntil;
}

int64_t Player::shownFrames() const
{
    return d->shownCount;
}

int64_t Player::skippedFrames() const
{
    return d->skippedCount + (d->source ? d->source->dropped.load() : 0);
}

bool Player::playsSound() const
{
    return d->sound != nullptr;
}

} // namespace kiplo::media
